// Shows the registration dialog of linked programs with two registered programs, for looking
// at it on a desktop (or under Xvfb with a screenshot). Arguments: how long to stay open in
// milliseconds (default 8000), and "add" to show a new TXT row being entered or "exe" to
// show the first row being edited. The data lives in a temporary database.
#include "dm_cmn_u.h"
#include "folders.h"
#include "interface_u.h"
#include "settings.h"
#include "temp_database.h"
#include "test_env.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>

int main(int argc, char** argv)
{
    TestEnv::setUp();
    QApplication app(argc, argv);
    Folders::createAtStart();
    ReadInifile();
    TempDatabase db;
    db.useInSettings();
    TdmCmn dm;
    dm.InitTables();
    TInterfaceInfo sales;
    sales.IF_NO = 1;
    sales.IF_NAME = QStringLiteral("販売管理システム");
    sales.IF_TYPE = "EXE";
    sales.EXEC_PATH = "/opt/sales/bin/sales";
    sales.COMMAND = "--customer=";
    sales.CAPTION = QStringLiteral("販売管理 - 顧客検索");
    sales.END_REQ = 2;
    sales.EVERY_CLOSE = sales.TEXT_PORT = sales.TEXT_DT = "0";
    dm.InsertInterface(sales);
    TInterfaceInfo web = sales;
    web.IF_NO = 2;
    web.IF_NAME = QStringLiteral("顧客ポータル");
    web.IF_TYPE = "URL";
    web.EXEC_PATH.clear();
    web.COMMAND = "https://crm.example.jp/search?tel=";
    dm.InsertInterface(web);

    const QStringList args = app.arguments();
    const int stay = args.size() > 1 ? args[1].toInt() : 8000;
    TfrmInterface dialog(dm);
    dialog.show();
    if (args.contains("add")) {
        dialog.btnAddClick();
        dialog.findChild<QLineEdit*>("edtIfNo")->setText("3");
        dialog.findChild<QLineEdit*>("edtIfName")->setText(QStringLiteral("受付アプリ"));
        dialog.findChild<QComboBox*>("cbxIfType")->setCurrentText("TXT");
        dialog.findChild<QLineEdit*>("edtExecPath")->setText("/opt/desk/desk");
        dialog.findChild<QLineEdit*>("edtTextPath")->setText("/srv/desk/call.txt");
        dialog.findChild<QCheckBox*>("chkTextPort")->setChecked(true);
        dialog.findChild<QLineEdit*>("edtCaption")->setFocus();
    } else if (args.contains("exe")) {
        dialog.btnEditClick();
    }
    QTimer::singleShot(stay, &app, &QApplication::quit);
    return app.exec();
}
