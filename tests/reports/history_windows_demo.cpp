// Shows the history deletion window and the support-record search with a few hits, for
// looking at them on a desktop (or under Xvfb with a screenshot). Argument: how long to stay
// open in milliseconds (default 8000).
#include "act_search_u.h"
#include "clock.h"
#include "dm_cmn_u.h"
#include "folders.h"
#include "logdel_u.h"
#include "master_cache.h"
#include "msg_box.h"
#include "settings.h"
#include "temp_database.h"
#include "test_env.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QTimer>

int main(int argc, char** argv)
{
    TestEnv::setUp();
    QApplication app(argc, argv);
    Folders::createAtStart();
    const int stayMs = app.arguments().value(1, "8000").toInt();
    TempDatabase db;
    db.useInSettings();
    TdmCmn dm;
    MsgBox::setNextAnswer(MsgBox::Yes);
    dm.InitTables();
    dm.ExecSql("insert into ACCEPT_TYPE (TYPE_ID, TYPE_NAME, LIST_ID) values ('T1', ?, '1')",
               {QStringLiteral("電話")});
    dm.ExecSql("insert into USER_M (USERID, USERNM, LISTID) values ('U1', ?, '1')",
               {QStringLiteral("佐藤")});
    const QStringList names{QStringLiteral("山田商店"), QStringLiteral("鈴木工業")};
    for (int i = 0; i < names.size(); ++i) {
        TCust cust;
        cust.CUST_TEL = QStringLiteral("031111222%1").arg(i);
        cust.CUST_NAME = names[i];
        const int custNo = dm.InsertCustData(cust);
        for (int k = 0; k < 3; ++k) {
            TAccept accept;
            accept.ACT_DT = Clock::now().addSecs(-3600 * (k + 3 * i));
            accept.CUST_NO = QString::number(custNo);
            accept.TITLE = QStringLiteral("見積のお問い合わせ %1").arg(k + 1);
            accept.CONTENT = QStringLiteral("見積書を送付しました。");
            accept.TYPE_ID = "T1";
            accept.USERID = "U1";
            dm.InsertAccept(accept);
        }
    }
    TMasterCache cache;
    cache.loadAll(dm, Clock::now().date());

    TfrmDelete deletion(dm);
    deletion.move(20, 20);
    deletion.show();
    // The search window frees itself when it closes (also when the application quits).
    auto* search = new TfrmActSearch(dm, cache);
    search->move(20, 220);
    search->show();
    search->findChild<QComboBox*>("cbxSearchContent")->setCurrentText(QStringLiteral("見積"));
    search->btnOkClick();
    QTimer::singleShot(stayMs, &app, &QCoreApplication::quit);
    return app.exec();
}
