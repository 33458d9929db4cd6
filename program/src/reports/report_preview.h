#pragma once

#include <QDialog>
#include <QImage>

class QLabel;
class QSpinBox;
class TotalReport;

// The print preview "印刷プレビュー" of a totals report: one page at a time, drawn when it is
// shown (a report of thousands of pages opens at once), with the page controls, "印刷..."
// and "PDF保存". Printing and the PDF are made on a worker thread with their progress and
// "中止", so the window never freezes. A page whose rows cannot be read (the database is gone)
// shows blank, with a message; printing and the PDF raise the error.
class TReportPreview : public QDialog
{
    Q_OBJECT

public:
    TReportPreview(const TotalReport& report, QWidget* parent = nullptr);
    ~TReportPreview() override;

    // The page shown, counted from 0.
    int currentPage() const { return m_page; }
    void showPage(int page);
    // How many page images were drawn so far (the preview draws only what it shows).
    int pagesDrawn() const { return m_pagesDrawn; }

    // "印刷...": the printer dialog, then the chosen pages printed.
    void printReport();
    // "PDF保存": a file chosen in the save dialog, then the whole report written to it.
    void savePdf();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class TPreviewPage;
    // The shown page as an image fitting `size` (device pixels), drawn once per page and size.
    const QImage& pageFitting(const QSize& size);
    // A page whose rows could not be read: logged, and told once in a box.
    void tellUnreadable(const QString& reason);
    void updateControls();

    const TotalReport& m_report;
    const int m_pages;
    int m_page = 0;
    int m_pagesDrawn = 0;
    bool m_toldUnreadable = false;
    QImage m_image;
    int m_imagePage = -1;
    QSize m_imageSize;
    QSpinBox* m_pageBox = nullptr;
    QLabel* m_pageCount = nullptr;
    QWidget* m_view = nullptr;
    QList<QAction*> m_backActions;
    QList<QAction*> m_forwardActions;
};
