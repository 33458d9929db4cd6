// Shows one administration dialog filled with sample users, for looking at it on a desktop
// (or under Xvfb with a screenshot). Arguments: the dialog ("login", "search", "user", "set",
// "set-link" or "set-web") and how long to stay open in milliseconds (default 8000). The data
// lives in a temporary database.
#include "accept_master_u.h"
#include "clock.h"
#include "dm_cmn_u.h"
#include "folders.h"
#include "login_u.h"
#include "msg_box.h"
#include "search_user_u.h"
#include "set_u.h"
#include "settings.h"
#include "temp_database.h"
#include "test_env.h"
#include "user_u.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>

#include <memory>

namespace {

// Adds four sample users beside the existing rows: one with AUTH 9999, one valid from 30 days ago,
// one valid until 60 days ahead and one deleted 2 days ago. Each has its own LISTID text. It also
// adds one INTERFACE row.
void fill(TdmCmn& dm)
{
    const QDateTime now = Clock::now();
    // An invalid QVariant stands for an empty FROMDT, TODT or DEL_DT column.
    const QVariant none;
    struct Row
    {
        const char* id;
        const char* name;
        int auth;
        const char* order;
        QVariant from, to, deleted;
    };
    // The dates are offsets from Clock::now, so the sample rows stay past, future and deleted
    // relative to whatever time the demo runs.
    const Row rows[] = {
        {"sato", "佐藤 一郎", 9999, "1", none, none, none},
        {"suzuki", "鈴木 花子", 1, "2", QVariant(now.addDays(-30)), none, none},
        {"takaha", "高橋 健太", 1, "3", none, QVariant(now.addDays(60)), none},
        {"tanaka", "田中 美咲", 1, "4", none, none, QVariant(now.addDays(-2))},
    };
    for (const Row& r : rows)
        dm.ExecSql("insert into USER_M (USERID, USERNM, PASSWD, AUTH, LISTID, FROMDT, TODT, "
                   "DEL_DT) values (?, ?, '', ?, ?, ?, ?, ?)",
                   {QString(r.id), QString::fromUtf8(r.name), r.auth, QString(r.order), r.from,
                    r.to, r.deleted});
    // Gives the admin row the order text '0', ahead of the sample rows' '1' to '4'.
    dm.ExecSql("update USER_M set LISTID = '0' where USERID = 'admin'");
    dm.ExecSql("insert into INTERFACE (IF_NO, IF_NAME, IF_TYPE) values (1, '顧客台帳', '1')");
}

} // namespace

int main(int argc, char** argv)
{
    TestEnv::setUp();
    QApplication app(argc, argv);
    // With no arguments the login dialog is shown. A second argument that is not a number gives
    // toInt 0, so the quit timer fires on the first pass of the event loop.
    const QString which = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("login");
    const int stay = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 8000;
    Folders::createAtStart();
    ReadInifile();
    TempDatabase database;
    database.useInSettings();
    TdmCmn dm;
    // Queues No as the answer to a question the table set-up may ask, so no box waits for a click.
    MsgBox::setNextAnswer(MsgBox::No);
    dm.InitTables();
    fill(dm);

    // main owns the dialog, which is deleted only after app.exec has returned.
    std::unique_ptr<QDialog> dialog;
    if (which == "login") {
        auto* login = new TfrmLogin(dm);
        // Types a user ID and calls edtUserIdExit, as leaving that field would, before the
        // password is filled in.
        login->findChild<QLineEdit*>("edtUserId")->setText("sato");
        login->edtUserIdExit();
        login->findChild<QLineEdit*>("edtPwd")->setText("secret");
        dialog.reset(login);
    } else if (which == "search") {
        dialog = std::make_unique<TfrmSearchUser>(dm);
    } else if (which == "user") {
        auto* user = new TfrmUser(dm);
        user->findChild<QCheckBox*>("cbxDeleteView")->setChecked(true);
        dialog.reset(user);
    } else if (which == "accept-type") {
        SupportMasters::save(dm, TSupportMaster::Type,
                             {"0003", QStringLiteral("訪問"), "0003", {}});
        SupportMasters::save(dm, TSupportMaster::Type,
                             {"0004", QStringLiteral("来社"), "0004", {}});
        SupportMasters::softDelete(dm, TSupportMaster::Type, "0002");
        auto* master = new TfrmAcceptType(dm);
        master->findChild<QCheckBox*>("cbxDeleteView")->setChecked(true);
        dialog.reset(master);
    } else {
        // Any other name opens the settings dialog. The three flags are switched on before TfrmSet
        // is built, so the dialog starts with them on.
        gSettings().jouchu = true;
        gSettings().speakEnabled = true;
        gSettings().linkEnabled = true;
        auto* set = new TfrmSet(dm);
        // set-link picks the tab by its index, while set-web finds tabWeb by its object name and
        // ticks the enable box.
        if (which == "set-link")
            set->findChild<QTabWidget*>("PageSet")->setCurrentIndex(1);
        if (which == "set-web") {
            auto* pages = set->findChild<QTabWidget*>("PageSet");
            pages->setCurrentWidget(pages->findChild<QWidget*>("tabWeb"));
            set->findChild<QCheckBox*>("chkWebEnabled")->setChecked(true);
        }
        dialog.reset(set);
    }
    dialog->show();
    QTimer::singleShot(stay, &app, &QApplication::quit);
    return app.exec();
}
