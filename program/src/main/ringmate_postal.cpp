// The main window's import of Japan Post's postal-code list into the postal-code tables.
#include "ringmate_u.h"

#include "app_error.h"
#include "diag_log.h"
#include "dm_cmn_u.h"
#include "fb_client.h"
#include "msg_box.h"
#include "postal_codes.h"
#include "postal_writer.h"
#include "text_helpers.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <exception>

void TfrmMain::itemPostalImportClick()
{
    LogDetail("TfrmMain.itemPostalImportClick");
    QFileDialog dialog(this, QStringLiteral("郵便番号データの取込"), QString(),
                       QStringLiteral("郵便番号データ (*.csv *.CSV);;すべてのファイル (*)"));
    dialog.setObjectName("dlgPostalFile");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The import stops here when the dialog is cancelled or no file was chosen; only the first
    // selected file is used, since the mode allows a single existing file.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    ImportPostalFile(dialog.selectedFiles().constFirst());
}

// The file is parsed, the user confirms, and the tables are replaced on a worker thread. Returns
// true only when the replace reported success; a parse error, a No, a cancel or a failure all
// return false.
bool TfrmMain::ImportPostalFile(const QString& path)
{
    LogDetail("TfrmMain.ImportPostalFile " + path);
    QList<TPostalRow> rows;
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        rows = PostalCodes::parseFile(path);
        // The wait cursor is restored on the success path and in the AppError handler, so a bad
        // file shows its warning under the normal cursor.
        QApplication::restoreOverrideCursor();
    } catch (const AppError& e) {
        QApplication::restoreOverrideCursor();
        MsgBox::show(MsgBox::Kind::Warning, e.message());
        return false;
    }
    // The default button is No, and any answer but Yes ends the import before the database is
    // touched.
    if (MsgBox::show(MsgBox::Kind::Confirmation,
                     QStringLiteral("郵便番号データを%1件取り込みます。\n"
                                    "登録済みの郵便番号データはすべて置き換えられます。"
                                    "よろしいですか？")
                         .arg(GroupedNumber(rows.size())),
                     MsgBox::Yes | MsgBox::No, MsgBox::No) != MsgBox::Yes)
        return false;

    QProgressDialog progress(QStringLiteral("郵便番号データを取り込んでいます..."),
                             QStringLiteral("中止(&C)"), 0, int(rows.size()), this);
    progress.setObjectName("dlgPostalProgress");
    progress.setWindowTitle(QStringLiteral("郵便番号データの取込"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    // With auto reset and auto close off, the dialog stays up when the value reaches the row
    // count, while the writer may still be finishing.
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    progress.setValue(0);

    // The import runs on a worker thread with a connection of its own, so that calls go on
    // being recorded here meanwhile; this thread shows its progress and passes on a cancel.
    std::atomic<int> done{0};
    std::atomic<bool> cancel{false};
    // This holds Replace's result. When it is false and no exception was caught, the import is
    // reported as stopped.
    bool replaced = false;
    std::exception_ptr failure;
    // The path is read on this thread so the worker can build its own TPostalWriter from a plain
    // copy.
    const QString databasePath = m_dm.databasePath();
    // The locals are captured by reference; they stay valid because this method waits for the
    // thread before it returns.
    QThread* worker = QThread::create([&] {
        try {
            // The callback stores how many rows are done and ignores its second argument.
            // Returning false, once cancel is set, asks the writer to stop.
            replaced = TPostalWriter(databasePath).Replace(rows, [&](int rowsDone, int) {
                done.store(rowsDone);
                return !cancel.load();
            });
        } catch (...) {
            // The exception is kept and rethrown on this thread, where message boxes can be shown.
            failure = std::current_exception();
        }
    });
    worker->setObjectName("PostalImport");
    QEventLoop loop;
    connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    QTimer tick;
    tick.setInterval(100);
    // Every 100 ms this thread passes a Cancel click on to the worker through the atomic flag and
    // copies the worker's count into the bar.
    connect(&tick, &QTimer::timeout, &progress, [&] {
        if (progress.wasCanceled())
            cancel.store(true);
        const int now = done.load();
        // Once the count reaches the total and no cancel is pending, the cancel button is removed,
        // because the callback has already reported every row.
        if (now >= int(rows.size()) && !cancel.load()) {
            progress.setLabelText(QStringLiteral("郵便番号データを置き換えています..."));
            progress.setCancelButton(nullptr);
        }
        progress.setValue(now);
    });
    tick.start();
    worker->start();
    loop.exec();
    tick.stop();
    // The worker is joined before it is deleted, so `failure` and `replaced` are final when they
    // are read.
    worker->wait();
    delete worker;
    // This check runs after every outcome, including a failure or a cancel.
    m_dm.CheckPrefTable();
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            progress.close();
            // An AppError gives its own message; any other std::exception gives its what() text.
            const auto* appError = dynamic_cast<const AppError*>(&e);
            const QString message = appError ? appError->message() : QString::fromUtf8(e.what());
            LogError("TfrmMain.ImportPostalFile " + message);
            MsgBox::show(MsgBox::Kind::Error,
                         QStringLiteral("郵便番号データを取り込めませんでした。"
                                        "登録済みの郵便番号データは変わっていません。\n") +
                             message);
            m_dm.ReDBConnect(e);
            return false;
        }
    }
    progress.close();
    if (!replaced) {
        MsgBox::show(MsgBox::Kind::Information,
                     QStringLiteral("郵便番号データの取込を中止しました。"
                                    "登録済みの郵便番号データは変わっていません。"));
        return false;
    }
    // Statistics are recomputed only after a replace that succeeded.
    recomputeIndexStatistics(QStringLiteral("郵便番号データの取込"));
    MsgBox::show(
        MsgBox::Kind::Information,
        QStringLiteral("郵便番号データを%1件取り込みました。").arg(GroupedNumber(rows.size())));
    return true;
}
