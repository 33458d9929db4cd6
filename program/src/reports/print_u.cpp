/*
 * Lays out and paints the total reports on A4 pages. Each page has a title, the print time, the
 * page number, two thick rules, column headings and detail rows with dotted rules. The last page
 * adds a summary line after the last row. TotalReport takes the columns, rows and summary from its
 * subclasses and uses one paintPage for printers and PDF writers through render, and for preview
 * images through pageImage. pdfBytes renders into memory at 600 dpi and mends the text map;
 * writePdf saves the result. TfrmPrint1 and TfrmPrint2 supply a portrait and a landscape column
 * set.
 */
#include "print_u.h"

#include "background_task.h"
#include "diag_log.h"
#include "pdf_text_map.h"
#include "report_preview.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>

#include <cmath>

namespace {

// Page geometry in millimetres, measured from the top left of the printable area.
constexpr double kMargin = 15.0;
constexpr double kFirstRuleY = 12.0;
constexpr double kHeadingTop = 12.8;
constexpr double kHeadingHeight = 6.4;
constexpr double kSecondRuleY = 20.0;
// The detail rows start below the second rule at 20 mm, and each row takes 6.5 mm including its
// dotted rule.
constexpr double kRowsTop = 21.0;
constexpr double kRowHeight = 6.5;
constexpr double kSummaryHeight = 9.0;
constexpr double kThickRule = 0.6;
constexpr double kThinRule = 0.15;
constexpr double kCellPadding = 1.0;

// The first installed of the two families is chosen once. When neither is installed, the family is
// empty and the fonts keep the default family.
QString fontFamily()
{
    static const QString family = [] {
        for (const char* candidate : {"Noto Sans CJK JP", "Noto Serif CJK JP"}) {
            if (QFontDatabase::families().contains(QLatin1String(candidate)))
                return QString::fromLatin1(candidate);
        }
        return QString();
    }();
    return family;
}

QFont reportFont(double points, bool bold = false)
{
    QFont font;
    if (!fontFamily().isEmpty())
        font.setFamily(fontFamily());
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// Millimetres to device pixels.
class Mm
{
public:
    // The vertical logical DPI is used for both axes. At 600 dpi one millimetre is about 23.62
    // pixels.
    explicit Mm(const QPaintDevice& device)
        : m_perMm(device.logicalDpiY() / 25.4)
    {
    }
    double operator()(double mm) const { return mm * m_perMm; }
    QRectF rect(double x, double y, double w, double h) const
    {
        return QRectF((*this)(x), (*this)(y), (*this)(w), (*this)(h));
    }

private:
    double m_perMm;
};

QString dateTimeText(const QDateTime& at)
{
    return at.isValid() ? at.toString(QStringLiteral("yyyy/MM/dd H:mm:ss")) : QString();
}

} // namespace

const QString TotalReport::kReportTitle = QStringLiteral("電話番号集計");

TotalReport::TotalReport(QPageLayout::Orientation orientation)
    : m_orientation(orientation)
{
}

TotalReport::~TotalReport() = default;

QPageLayout TotalReport::pageLayout() const
{
    return QPageLayout(QPageSize(QPageSize::A4), m_orientation,
                       QMarginsF(kMargin, kMargin, kMargin, kMargin), QPageLayout::Millimeter);
}

// A4 portrait has 267 mm of printable height: (267 - 21) / 6.5 = 37.8, giving 37 rows. Landscape
// has 180 mm, giving 24. At least one row is always returned.
int TotalReport::rowsPerPage() const
{
    const double height = pageLayout().paintRect(QPageLayout::Millimeter).height();
    return std::max(1, static_cast<int>(std::floor((height - kRowsTop) / kRowHeight)));
}

// Zero rows give zero pages, so no summary is printed either. The summary can add a page of its
// own: 37 portrait rows need 21 + 240.5 + 9 = 270.5 mm, more than 267, which gives 2 pages. 36
// rows need 264 mm and fit on 1 page.
int TotalReport::pageCount() const
{
    const int rows = rowCount();
    if (rows == 0)
        return 0;
    const int perPage = rowsPerPage();
    int pages = (rows + perPage - 1) / perPage;
    if (!summary().isEmpty()) {
        const double height = pageLayout().paintRect(QPageLayout::Millimeter).height();
        const int onLast = rows - (pages - 1) * perPage;
        if (kRowsTop + onLast * kRowHeight + kSummaryHeight > height)
            ++pages;
    }
    return pages;
}

// A negative or out-of-range last means the last page, and an empty range paints nothing and
// reports success. Progress counts pages, not rows. Cancel is checked before each page and returns
// false. newPage is called only between pages, because the painter starts on the device's first
// page.
bool TotalReport::render(QPagedPaintDevice& device, TaskProgress* progress, int first,
                         int last) const
{
    const int pages = pageCount();
    if (last < 0 || last >= pages)
        last = pages - 1;
    if (first > last)
        return true;
    if (progress) {
        progress->maximum.store(last - first + 1);
        progress->value.store(0);
    }
    // A print job that is cancelled or cannot read its rows is dropped before the painter would
    // hand it to the printer.
    const auto dropPrintJob = [&device] {
        // Only a printer job is aborted; other devices such as a PDF writer are simply left as
        // they are.
        if (auto* printer = dynamic_cast<QPrinter*>(&device))
            printer->abort();
    };
    QPainter painter(&device);
    for (int page = first; page <= last; ++page) {
        if (progress && progress->cancel.load()) {
            dropPrintJob();
            return false;
        }
        if (page > first)
            device.newPage();
        try {
            paintPage(painter, device, page, pages);
        } catch (...) {
            dropPrintJob();
            throw;
        }
        if (progress)
            progress->value.store(page - first + 1);
    }
    return true;
}

// The image covers the whole sheet including its margins: A4 portrait at 96 dpi gives 794 by 1123
// pixels. The painter is moved by the margins, so paintPage draws relative to the printable area
// as it does on a printer.
QImage TotalReport::pageImage(int page, double dotsPerInch) const
{
    const QPageLayout layout = pageLayout();
    const QRectF full = layout.fullRect(QPageLayout::Inch);
    QImage image(qRound(full.width() * dotsPerInch), qRound(full.height() * dotsPerInch),
                 QImage::Format_RGB32);
    // Setting dots per metre makes the image's logical DPI equal dotsPerInch, which Mm relies on.
    // 96 dpi gives 3780.
    const int dotsPerMeter = qRound(dotsPerInch / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF paint = layout.paintRect(QPageLayout::Inch);
    painter.translate(paint.left() * dotsPerInch, paint.top() * dotsPerInch);
    paintPage(painter, image, page, pageCount());
    return image;
}

// Sizes are given in millimetres and converted with Mm for the device. page is zero-based, and
// pages tells which page is the last one, the page that gets the summary.
void TotalReport::paintPage(QPainter& painter, const QPaintDevice& device, int page,
                            int pages) const
{
    const Mm mm(device);
    const double width = pageLayout().paintRect(QPageLayout::Millimeter).width();
    painter.setPen(Qt::black);

    // Page header.
    painter.setFont(reportFont(16, true));
    painter.drawText(mm.rect(0, 0, width, 10), Qt::AlignHCenter | Qt::AlignVCenter, lblTitle);
    painter.setFont(reportFont(9));
    painter.drawText(mm.rect(width - 60, 0, 60, 5), Qt::AlignRight | Qt::AlignVCenter,
                     dateTimeText(printedAt));
    painter.drawText(mm.rect(width - 60, 5, 60, 5), Qt::AlignRight | Qt::AlignVCenter,
                     QString::number(page + 1) + QStringLiteral("ページ"));
    QPen thick(Qt::black, mm(kThickRule));
    thick.setCapStyle(Qt::FlatCap);
    painter.setPen(thick);
    painter.drawLine(QPointF(0, mm(kFirstRuleY)), QPointF(mm(width), mm(kFirstRuleY)));
    painter.drawLine(QPointF(0, mm(kSecondRuleY)), QPointF(mm(width), mm(kSecondRuleY)));

    // Column headings; a column of width 0 takes what is left.
    QList<Column> cols = columns();
    double used = 0;
    for (const Column& c : cols)
        used += c.width;
    // Each column of width 0 takes the rest of the width, but never less than 10 mm. For
    // TfrmPrint1 that is 180 - 95 = 85 mm; for TfrmPrint2 it is 267 - 178 = 89 mm.
    for (Column& c : cols) {
        if (c.width <= 0)
            c.width = std::max(10.0, width - used);
    }
    painter.setPen(Qt::black);
    painter.setFont(reportFont(10, true));
    double x = 0;
    for (const Column& c : cols) {
        painter.drawText(
            mm.rect(x + kCellPadding, kHeadingTop, c.width - 2 * kCellPadding, kHeadingHeight),
            c.align | Qt::AlignVCenter, c.heading);
        x += c.width;
    }

    // Detail lines.
    const QFont detail = reportFont(10);
    // The metrics are taken for the device, so eliding matches the device's resolution. A text too
    // long for its cell is cut with an ellipsis instead of running into the next column.
    const QFontMetricsF metrics(detail, &device);
    painter.setFont(detail);
    QPen dotted(Qt::black, mm(kThinRule), Qt::DotLine);
    const int perPage = rowsPerPage();
    // A page past the rows, which holds only the summary, has first at or beyond last and paints
    // no detail line.
    const int first = page * perPage;
    const int last = std::min(rowCount(), first + perPage);
    double y = kRowsTop;
    for (int row = first; row < last; ++row, y += kRowHeight) {
        const QStringList texts = cells(row);
        x = 0;
        painter.setPen(Qt::black);
        for (int c = 0; c < cols.size(); ++c) {
            const double cellWidth = cols[c].width - 2 * kCellPadding;
            const QString shown = metrics.elidedText(texts.value(c), Qt::ElideRight, mm(cellWidth));
            painter.drawText(mm.rect(x + kCellPadding, y, cellWidth, kRowHeight),
                             cols[c].align | Qt::AlignVCenter, shown);
            x += cols[c].width;
        }
        painter.setPen(dotted);
        painter.drawLine(QPointF(0, mm(y + kRowHeight)), QPointF(mm(width), mm(y + kRowHeight)));
    }

    // The summary follows the last row, on the last page.
    const QStringList sum = summary();
    // The summary is drawn 1 mm below the rule of the last row, in a 7 mm band, with each value
    // under its own column.
    if (page == pages - 1 && !sum.isEmpty()) {
        if (last <= first)
            y = kRowsTop;
        painter.setPen(Qt::black);
        painter.setFont(reportFont(10, true));
        x = 0;
        for (int c = 0; c < cols.size(); ++c) {
            painter.drawText(mm.rect(x + kCellPadding, y + 1, cols[c].width - 2 * kCellPadding,
                                     kSummaryHeight - 2),
                             cols[c].align | Qt::AlignVCenter, sum.value(c));
            x += cols[c].width;
        }
    }
}

// The inner scope ends the writer before the buffer is read. A cancelled render returns an empty
// array, which writePdf treats as no file.
QByteArray TotalReport::pdfBytes(TaskProgress* progress) const
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageLayout(pageLayout());
        writer.setResolution(600);
        writer.setTitle(kReportTitle);
        writer.setCreator(QStringLiteral("ringmate"));
        if (!render(writer, progress))
            return QByteArray();
    }
    // Searching the saved report must find the names as printed.
    return PdfTextMap::mend(buffer.data(), reportFont(10));
}

bool TotalReport::writePdf(const QString& path, TaskProgress* progress) const
{
    LogDetail("TotalReport.writePdf " + path);
    const QByteArray pdf = pdfBytes(progress);
    if (pdf.isEmpty())
        return false;
    // QSaveFile replaces the target only when commit succeeds, so a failed write leaves any
    // existing file in place; the error is logged and false is returned.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit()) {
        LogError("TotalReport.writePdf failed " + path + ": " + file.errorString());
        return false;
    }
    return true;
}

void TotalReport::preview(QWidget* parent) const
{
    // Runs the preview modally; this report is used by the preview while the dialog is open.
    TReportPreview dialog(*this, parent);
    dialog.exec();
}

TfrmPrint1::TfrmPrint1()
    : TotalReport(QPageLayout::Portrait)
{
}

QList<TotalReport::Column> TfrmPrint1::columns() const
{
    // Widths are in millimetres; the name column has width 0 and so takes the space left over.
    return {{lblCount, 15, Qt::AlignRight},
            {lblNo, 45, Qt::AlignLeft},
            {lblName, 0, Qt::AlignLeft},
            {lblValue, 35, Qt::AlignRight}};
}

QStringList TfrmPrint1::cells(int row) const
{
    const TPrint& r = rows.at(row);
    // The first cell is the one-based row number.
    return {QString::number(row + 1), r.TEL_NO, r.CALLER, QString::number(r.TOTAL)};
}

// Sums TOTAL over every row into a qint64. The label and the sum sit under the name and value
// columns, and having a summary makes pageCount reserve room for it.
QStringList TfrmPrint1::summary() const
{
    qint64 sum = 0;
    for (const TPrint& r : rows)
        sum += r.TOTAL;
    return {QString(), QString(), QStringLiteral("合計："), QString::number(sum)};
}

TfrmPrint2::TfrmPrint2()
    : TotalReport(QPageLayout::Landscape)
{
}

TfrmPrint2::~TfrmPrint2() = default;

QList<TotalReport::Column> TfrmPrint2::columns() const
{
    return {{QStringLiteral("発着信日時"), 42, Qt::AlignLeft},
            {QStringLiteral("電話番号"), 36, Qt::AlignLeft},
            {QStringLiteral("名前"), 60, Qt::AlignLeft},
            {QStringLiteral("発着信区分"), 24, Qt::AlignLeft},
            {QStringLiteral("ポート"), 16, Qt::AlignRight},
            {QStringLiteral("メモ"), 0, Qt::AlignLeft}};
}

QStringList TfrmPrint2::cells(int row) const
{
    // A row that cannot be read gives an empty list, and its cells print blank because paintPage
    // reads them with value().
    const std::optional<TTotalCallRow> call = calls->row(row);
    if (!call)
        return {};
    const TTotalCallRow& r = *call;
    QString memo = r.TEL_MEMO;
    // CR and LF are removed so the memo stays on its single line in the cell.
    memo.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    return {dateTimeText(r.DT_FROM),
            r.TEL_NO,
            r.CALLER,
            r.TEL_TYPE,
            r.PORT_NO ? QString::number(*r.PORT_NO) : QString(),
            memo};
}
