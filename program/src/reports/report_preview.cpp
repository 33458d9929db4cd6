/*
 * Shows a totals report one page at a time in a modal dialog and hands printing and PDF writing to
 * a background task. TPreviewPage asks the dialog for an image of the current page sized to its
 * free area. pageFitting draws that image through TotalReport::pageImage and keeps it until the
 * page or the size changes. showPage is the one path for every page change (toolbar, spin box,
 * wheel, arrow keys): it clamps, refreshes the controls and repaints. A page that throws while
 * drawing is replaced by a blank one and reported through tellUnreadable.
 */
#include "report_preview.h"

#include "background_task.h"
#include "diag_log.h"
#include "msg_box.h"
#include "print_u.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QSpinBox>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// Subtracted on each side before the page is fitted, so at least this much grey shows around it.
constexpr int kPageGap = 12; // grey border around the page, pixels

} // namespace

// The page area: the shown page scaled to fit, centred on grey; the wheel turns pages.
class TPreviewPage : public QWidget
{
public:
    explicit TPreviewPage(TReportPreview& preview)
        : QWidget(&preview)
        , m_preview(preview)
    {
        setObjectName(QStringLiteral("pnlPage"));
        setMinimumSize(360, 360);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0x80, 0x80, 0x80));
        const qreal ratio = devicePixelRatioF();
        // Room is in device pixels: on a screen with ratio 2, a 900 by 700 widget gives (876 by
        // 676) times 2, which is 1752 by 1352, so the page is drawn at full screen resolution.
        const QSize room = (size() - QSize(2 * kPageGap, 2 * kPageGap)) * ratio;
        // A widget no larger than the two gaps gives an empty size; then no page is fitted and
        // only the grey is drawn.
        if (room.isEmpty())
            return;
        const QImage& page = m_preview.pageFitting(room);
        // pageFitting sets the image ratio to 1, so its pixel size divided by the screen ratio is
        // the logical area it covers, centred below.
        const QSizeF shown = QSizeF(page.size()) / ratio;
        const QRectF target(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2),
                            shown);
        // A darker copy shifted 3 pixels right and down, under the page, acts as its shadow.
        painter.fillRect(target.translated(3, 3), QColor(0x50, 0x50, 0x50));
        painter.drawImage(target, page);
    }

    void wheelEvent(QWheelEvent* event) override
    {
        // One notch of a usual wheel is 120; smaller deltas truncate to 0 and turn no page.
        // Turning up gives a positive delta and so an earlier page.
        const int steps = event->angleDelta().y() / 120;
        if (steps != 0)
            m_preview.showPage(m_preview.currentPage() - steps);
        event->accept();
    }

private:
    TReportPreview& m_preview;
};

TReportPreview::TReportPreview(const TotalReport& report, QWidget* parent)
    : QDialog(parent)
    , m_report(report)
    , m_pages(report.pageCount())
{
    setObjectName(QStringLiteral("dlgPreview"));
    setWindowTitle(QStringLiteral("印刷プレビュー"));
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("barPreview"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Makes one text-only toolbar action with its object name, tooltip and shortcut, and wires
    // triggered to a lambda or a member of the dialog.
    const auto action = [&](const char* name, const QString& text, const QString& hint,
                            const QKeySequence& keys, auto slot) {
        QAction* a = bar->addAction(text);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(hint);
        a->setShortcut(keys);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    // Back and forward actions are kept in lists so updateControls can switch them off on the
    // first and last page.
    m_backActions << action("actFirstPage", QStringLiteral("先頭"),
                            QStringLiteral("最初のページを表示します。"),
                            QKeySequence(Qt::Key_Home), [this] { showPage(0); })
                  << action("actPrevPage", QStringLiteral("前へ"),
                            QStringLiteral("前のページを表示します。"),
                            QKeySequence(Qt::Key_PageUp), [this] { showPage(m_page - 1); });
    m_pageBox = new QSpinBox(bar);
    m_pageBox->setObjectName(QStringLiteral("spnPage"));
    // A report without pages still gets the range 1 to 1, since the box needs a minimum not above
    // its maximum; showPage then clamps to page 0.
    m_pageBox->setRange(1, std::max(1, m_pages));
    m_pageBox->setToolTip(QStringLiteral("表示するページの番号です。"));
    // The box is 1-based and pages are 0-based; updateControls blocks this signal while it writes
    // the box, so only user edits reach showPage.
    connect(m_pageBox, &QSpinBox::valueChanged, this, [this](int page) { showPage(page - 1); });
    bar->addWidget(m_pageBox);
    m_pageCount = new QLabel(QStringLiteral(" / %1 ページ ").arg(m_pages), bar);
    m_pageCount->setObjectName(QStringLiteral("lblPageCount"));
    bar->addWidget(m_pageCount);
    m_forwardActions << action("actNextPage", QStringLiteral("次へ"),
                               QStringLiteral("次のページを表示します。"),
                               QKeySequence(Qt::Key_PageDown), [this] { showPage(m_page + 1); })
                     << action("actLastPage", QStringLiteral("最後"),
                               QStringLiteral("最後のページを表示します。"),
                               QKeySequence(Qt::Key_End), [this] { showPage(m_pages - 1); });
    bar->addSeparator();
    action("actPrint", QStringLiteral("印刷..."), QStringLiteral("このレポートを印刷します。"),
           QKeySequence::Print, &TReportPreview::printReport);
    action("actSavePdf", QStringLiteral("PDF保存"),
           QStringLiteral("このレポートをPDFファイルに保存します。"), QKeySequence::Save,
           &TReportPreview::savePdf);
    bar->addSeparator();
    action("actClose", QStringLiteral("閉じる"), QStringLiteral("プレビューを閉じます。"),
           QKeySequence(), &QDialog::accept);

    m_view = new TPreviewPage(*this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_view, 1);
    resize(900, 760);
    // Brings the box and the buttons in line with page 0 before the dialog is shown.
    updateControls();
}

TReportPreview::~TReportPreview() = default;

void TReportPreview::showPage(int page)
{
    // Out-of-range requests go to the nearest page: with 5 pages, -1 gives 0 and 7 gives 4; with
    // no pages every request gives 0.
    page = std::clamp(page, 0, std::max(0, m_pages - 1));
    // An unchanged page returns early, so repeated presses at either end neither redraw nor
    // recount.
    if (page == m_page)
        return;
    m_page = page;
    updateControls();
    m_view->update();
}

void TReportPreview::updateControls()
{
    const QSignalBlocker quiet(m_pageBox);
    m_pageBox->setValue(m_page + 1);
    for (QAction* a : m_backActions)
        a->setEnabled(m_page > 0);
    for (QAction* a : m_forwardActions)
        a->setEnabled(m_page + 1 < m_pages);
}

const QImage& TReportPreview::pageFitting(const QSize& size)
{
    if (m_imagePage == m_page && m_imageSize == size)
        return m_image;
    const QRectF full = m_report.pageLayout().fullRect(QPageLayout::Inch);
    // The scale makes the whole page fit both ways: A4 portrait is about 8.27 by 11.69 inches, so
    // room of 800 by 1000 gives min(96.7, 85.5), which is 85.5 dpi, an image of about 707 by 1000.
    // The floor of 10 dpi keeps a tiny area from giving an almost empty image.
    const double dotsPerInch =
        std::max(10.0, std::min(size.width() / full.width(), size.height() / full.height()));
    try {
        // Drawing reads report rows and may throw; the cache fields below are set either way, so a
        // failed page is not drawn again on every repaint.
        m_image = m_report.pageImage(m_page, dotsPerInch);
    } catch (const std::exception& e) {
        // The page stays blank until it is shown again; the user is told once, after painting.
        m_image = QImage(qRound(full.width() * dotsPerInch), qRound(full.height() * dotsPerInch),
                         QImage::Format_RGB32);
        m_image.fill(Qt::white);
        tellUnreadable(QString::fromUtf8(e.what()));
    }
    // With ratio 1 the image's size() is its pixel count, which paintEvent divides by the screen
    // ratio itself.
    m_image.setDevicePixelRatio(1.0);
    m_imagePage = m_page;
    m_imageSize = size;
    // Counts every image made, blank ones included; returns from the cache do not count.
    ++m_pagesDrawn;
    return m_image;
}

void TReportPreview::tellUnreadable(const QString& reason)
{
    // Every failure is logged with its 1-based page number; only the first one opens a box.
    LogError("TReportPreview page " + QString::number(m_page + 1) + " unreadable: " + reason);
    if (m_toldUnreadable)
        return;
    m_toldUnreadable = true;
    // The box is queued to the event loop instead of opening inside pageFitting; with the dialog
    // as context, it is dropped if the dialog is destroyed first.
    QTimer::singleShot(0, this, [reason] {
        MsgBox::show(MsgBox::Kind::Error,
                     QStringLiteral("このページを表示できませんでした。\r\n") + reason);
    });
}

void TReportPreview::keyPressEvent(QKeyEvent* event)
{
    // Arrow keys turn pages; every other key, Escape included, keeps the dialog's usual handling.
    if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Right) {
        showPage(m_page + 1);
        return;
    }
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Left) {
        showPage(m_page - 1);
        return;
    }
    QDialog::keyPressEvent(event);
}

void TReportPreview::printReport()
{
    LogDetail("TReportPreview.printReport");
    // The printer starts with the report's own layout, so the dialog opens on A4 in the report's
    // orientation.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(m_report.pageLayout());
    printer.setDocName(TotalReport::kReportTitle);
    QPrintDialog dialog(&printer, this);
    dialog.setObjectName(QStringLiteral("dlgPrint"));
    dialog.setMinMax(1, m_pages);
    if (dialog.exec() != QDialog::Accepted)
        return;
    int first = 0;
    int last = m_pages - 1;
    // The dialog gives 1-based pages and render counts from 0. A range of 2 to 4 becomes first 1,
    // last 3, and the current page prints alone. Any other choice prints page 0 to the last page.
    if (printer.printRange() == QPrinter::PageRange) {
        first = printer.fromPage() - 1;
        last = printer.toPage() - 1;
    } else if (printer.printRange() == QPrinter::CurrentPage) {
        first = last = m_page;
    }
    // The task reaches printer, first and last by reference, so it relies on run returning only
    // after the task has ended; savePdf relies on the same when it reads written.
    BackgroundTask::run(
        this, QStringLiteral("印刷"), QStringLiteral("印刷しています..."),
        [&](TaskProgress& progress) { m_report.render(printer, &progress, first, last); });
}

void TReportPreview::savePdf()
{
    QFileDialog files(this, QStringLiteral("PDFファイルに保存"), QDir::homePath(),
                      QStringLiteral("PDFファイル (*.pdf)"));
    files.setObjectName(QStringLiteral("dlgSavePdf"));
    files.setAcceptMode(QFileDialog::AcceptSave);
    files.setDefaultSuffix(QStringLiteral("pdf"));
    // The suggested file is the report title plus .pdf in the home folder; setDefaultSuffix adds
    // .pdf to a typed name without a suffix.
    files.selectFile(TotalReport::kReportTitle + QStringLiteral(".pdf"));
    if (files.exec() != QDialog::Accepted || files.selectedFiles().isEmpty())
        return;
    const QString path = files.selectedFiles().constFirst();
    bool written = false;
    const BackgroundTask::Outcome outcome = BackgroundTask::run(
        this, QStringLiteral("PDF保存"), QStringLiteral("PDFファイルを作成しています..."),
        [&](TaskProgress& progress) { written = m_report.writePdf(path, &progress); });
    // Only a task that ran to its end yet wrote nothing gets the error box; a cancelled save
    // leaves written false but shows nothing.
    if (outcome == BackgroundTask::Outcome::Done && !written)
        MsgBox::show(MsgBox::Kind::Error,
                     QStringLiteral("PDFファイルを保存できませんでした。\r\n") +
                         QDir::toNativeSeparators(path));
}
