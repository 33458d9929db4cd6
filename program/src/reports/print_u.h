#pragma once

#include "dm_cmn_u.h"

#include <QDateTime>
#include <QList>
#include <QPageLayout>
#include <QString>
#include <QStringList>

#include <memory>

class QImage;
class QPaintDevice;
class QPagedPaintDevice;
class QPainter;
class QPrinter;
class QWidget;
struct TaskProgress;

// The two report layouts of the call totals, drawn in millimetres on A4. Every page has the
// page header (the title centred, the printing date and time and the page number at the
// right, two thick rules around the column headings); each row is one detail line with a
// dotted rule under it. A report without rows has no pages.
//
// Drawing touches no widget: pages may be drawn on a worker thread (PDF, printing) while the
// preview draws the page it shows on the window's thread.
class TotalReport
{
public:
    // The name of every totals report (print job, PDF document title).
    static const QString kReportTitle;

    virtual ~TotalReport();

    bool isEmpty() const { return rowCount() == 0; }
    // A4 in the layout's orientation with 15 mm margins.
    QPageLayout pageLayout() const;
    // The page count the rows need, and how many detail lines a page holds.
    int pageCount() const;
    int rowsPerPage() const;
    // Draws the pages `first` to `last` (counted from 0; -1: to the end) on the device (already
    // set to pageLayout()). With `progress`, counts the pages drawn and stops when it is
    // cancelled: false then (a printer's job is aborted, nothing is printed). Rows that cannot
    // be read raise their error, after the printer's job has been aborted.
    bool render(QPagedPaintDevice& device, TaskProgress* progress = nullptr, int first = 0,
                int last = -1) const;
    // One whole page (margins included) as an image of `dotsPerInch`, for the preview.
    QImage pageImage(int page, double dotsPerInch) const;
    // The report as the bytes of a PDF whose text extracts as printed; empty when cancelled
    // through `progress`.
    QByteArray pdfBytes(TaskProgress* progress = nullptr) const;
    // Writes the report to a PDF file (replaced only when complete); false (with an error-log
    // line) when it cannot, or when cancelled through `progress`. Rows that cannot be read
    // raise their error here, as in render() and pdfBytes().
    bool writePdf(const QString& path, TaskProgress* progress = nullptr) const;
    // The print preview "印刷プレビュー" (TReportPreview), from which the user prints or saves
    // a PDF; shown modally.
    void preview(QWidget* parent) const;

    // The date and time printed in the page header (the time the report was made).
    QDateTime printedAt;
    // The title in the page header (lblTitle).
    QString lblTitle;

protected:
    struct Column
    {
        QString heading;
        double width = 0; // millimetres
        Qt::Alignment align = Qt::AlignLeft;
    };

    explicit TotalReport(QPageLayout::Orientation orientation);
    virtual int rowCount() const = 0;
    virtual QList<Column> columns() const = 0;
    virtual QStringList cells(int row) const = 0;
    // The summary under the last row, as the cells of one line; none by default.
    virtual QStringList summary() const { return {}; }

private:
    void paintPage(QPainter& painter, const QPaintDevice& device, int page, int pages) const;

    QPageLayout::Orientation m_orientation;
};

// The ranking: running number, number, name and count of each PRINT1 row, and the sum.
class TfrmPrint1 : public TotalReport
{
public:
    TfrmPrint1();

    QList<TPrint> rows;
    QString lblCount;
    QString lblNo;
    QString lblName;
    QString lblValue;

protected:
    int rowCount() const override { return static_cast<int>(rows.size()); }
    QList<Column> columns() const override;
    QStringList cells(int row) const override;
    QStringList summary() const override;
};

// The call list: time, number, name, direction, port and memo (line breaks removed) of each
// call, in landscape. The calls are read from the database as pages are drawn; a call deleted
// since the list was made leaves its line empty, and one that cannot be read raises FbError
// from the drawing.
class TfrmPrint2 : public TotalReport
{
public:
    TfrmPrint2();
    ~TfrmPrint2() override;

    std::unique_ptr<TTotalCallList> calls;

protected:
    int rowCount() const override { return calls ? calls->count() : 0; }
    QList<Column> columns() const override;
    QStringList cells(int row) const override;
};
