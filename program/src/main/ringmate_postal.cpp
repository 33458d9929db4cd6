// The main window's import of Japan Post's postal-code list into the postal-code tables.
#include "ringmate_u.h"

#include "app_error.h"
#include "diag_log.h"
#include "dm_cmn_u.h"
#include "fb_client.h"
#include "msg_box.h"
#include "postal_codes.h"

#include <QApplication>
#include <QFileDialog>
#include <QProgressDialog>

void TfrmMain::itemPostalImportClick()
{
    LogDetail("TfrmMain.itemPostalImportClick");
    QFileDialog dialog(this, QStringLiteral("郵便番号データの取込"), QString(),
                       QStringLiteral("郵便番号データ (*.csv *.CSV);;すべてのファイル (*)"));
    dialog.setObjectName("dlgPostalFile");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    ImportPostalFile(dialog.selectedFiles().constFirst());
}

bool TfrmMain::ImportPostalFile(const QString& path)
{
    LogDetail("TfrmMain.ImportPostalFile " + path);
    QList<TPostalRow> rows;
    try {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        rows = PostalCodes::parseFile(path);
        QApplication::restoreOverrideCursor();
    } catch (const AppError& e) {
        QApplication::restoreOverrideCursor();
        MsgBox::show(MsgBox::Kind::Warning, e.message());
        return false;
    }
    if (MsgBox::show(MsgBox::Kind::Confirmation,
                     QStringLiteral("郵便番号データを%1件取り込みます。\n"
                                    "登録済みの郵便番号データはすべて置き換えられます。"
                                    "よろしいですか？")
                         .arg(rows.size()),
                     MsgBox::Yes | MsgBox::No, MsgBox::No) != MsgBox::Yes)
        return false;

    QProgressDialog progress(QStringLiteral("郵便番号データを取り込んでいます..."),
                             QStringLiteral("中止"), 0, int(rows.size()), this);
    progress.setObjectName("dlgPostalProgress");
    progress.setWindowTitle(QStringLiteral("郵便番号データの取込"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setAutoReset(false);
    progress.setAutoClose(false);
    bool replaced = false;
    try {
        replaced = m_dm.ReplacePostalCodes(rows, [&progress](int done, int total) {
            if (done == total)
                progress.setLabelText(QStringLiteral("郵便番号データを置き換えています..."));
            progress.setValue(done);
            return !progress.wasCanceled();
        });
    } catch (const AppError& e) {
        progress.close();
        LogError("TfrmMain.ImportPostalFile " + e.message());
        MsgBox::show(MsgBox::Kind::Error,
                     QStringLiteral("郵便番号データを取り込めませんでした。"
                                    "登録済みの郵便番号データは変わっていません。\n") +
                         e.message());
        m_dm.ReDBConnect(e);
        return false;
    }
    progress.close();
    if (!replaced) {
        MsgBox::show(MsgBox::Kind::Information,
                     QStringLiteral("郵便番号データの取込を中止しました。"
                                    "登録済みの郵便番号データは変わっていません。"));
        return false;
    }
    MsgBox::show(MsgBox::Kind::Information,
                 QStringLiteral("郵便番号データを%1件取り込みました。").arg(rows.size()));
    return true;
}
