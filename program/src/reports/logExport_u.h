#pragma once

#include "log_export_run.h"

#include <QDialog>
#include <QString>
#include <QTimer>

#include <memory>

class QFileDialog;
class QLineEdit;
class QThread;

namespace Ui {
class TfrmExport;
}

// The data export window "データ出力": the call history or the support records of a period,
// or the customer list, written to a comma-separated Shift-JIS text file or a spreadsheet
// chosen by the file's extension. The export runs on a worker thread with its own database
// connection: the window keeps painting, shows the progress and can stop the run; the
// target file appears (or is replaced) only when it is complete.
class TfrmExport : public QDialog
{
    Q_OBJECT

public:
    // The remembered values the window reads and changes (the main window keeps them with
    // its per-user values): the path chosen with each page's "参照..." button, and the
    // line-break choices, stored when the window is destroyed.
    struct Memory
    {
        QString expPath;
        QString expTaiPath;
        QString expCustPath;
        bool exportDelCrlfTel = true;
        bool exportDelCrlfTai = true;
        bool exportDelCrlfCust = true;
    };

    TfrmExport(const QString& databasePath, Memory& memory, QWidget* parent = nullptr);
    ~TfrmExport() override;

    // Sets the four period pickers (the main window passes the day of its call list).
    void setDates(const QDate& day);

    // Runs the export of the visible page.
    void btnOkClick();
    bool running() const { return m_thread != nullptr; }
    // The file the last successful export wrote.
    QString writtenFile() const { return m_writtenFile; }

    // The file dialog of the "参照..." buttons (created on first use), for tests.
    QFileDialog* saveDialog() const { return m_saveDialog; }

Q_SIGNALS:
    // An export ended: true when the file was written, false for a refusal, a cancel or an
    // error (each already told to the user).
    void exportFinished(bool written);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    enum class Page
    {
        Tels,
        Taiou,
        Cust
    };

    void FormCreate();
    void FormDestroy();
    void browse(Page page);
    void SaveDialog1TypeChange(const QString& filter);
    QLineEdit* pathBox(Page page) const;
    Page currentPage() const;
    bool checkPath(Page page, const QString& path);
    void setRunning(bool on);
    void showProgress();
    void runFinished();
    void requestCancel();

    const std::unique_ptr<Ui::TfrmExport> ui;
    QString m_databasePath;
    Memory& m_memory;
    QFileDialog* m_saveDialog = nullptr;
    QTimer m_progressTimer;
    QThread* m_thread = nullptr;
    std::unique_ptr<LogExport::Progress> m_progress;
    LogExport::Request m_request;
    LogExport::Outcome m_outcome = LogExport::Outcome::Done;
    QString m_error;
    QString m_writtenFile;
};
