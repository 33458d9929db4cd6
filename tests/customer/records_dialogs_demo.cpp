// Shows the phone-book editor, the call-memo editor or the lookup dialog filled with sample
// data, for looking at them on a desktop (or under Xvfb with a screenshot). Arguments: the
// window ("tels", "tels-edit", "memo", "search-tel", "search-cust"; default "tels") and how
// long to stay open in milliseconds (default 8000). The data lives in a temporary database.
#include "dm_cmn_u.h"
#include "folders.h"
#include "memo_u.h"
#include "msg_box.h"
#include "search_u.h"
#include "settings.h"
#include "tels_u.h"
#include "temp_database.h"
#include "test_env.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

int main(int argc, char** argv)
{
    TestEnv::setUp();
    QApplication app(argc, argv);
    Folders::createAtStart();
    const QString which = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("tels");
    const int stayMs = argc > 2 ? QByteArray(argv[2]).toInt() : 8000;

    TempDatabase db;
    db.useInSettings();
    TdmCmn dm;
    MsgBox::setNextAnswer(MsgBox::No);
    dm.InitTables();
    const QStringList names{QStringLiteral("山田商店"), QStringLiteral("鈴木工業株式会社"),
                            QStringLiteral("有限会社たなか"), QStringLiteral("佐藤歯科医院"),
                            QStringLiteral("100%果汁販売")};
    for (int i = 0; i < names.size(); ++i) {
        const QString tel = QStringLiteral("03%1").arg(12345670 + i * 1111);
        TCust cust;
        cust.CUST_TEL = cust.CUST_TEL_NON = tel;
        cust.CUST_NAME = names[i];
        cust.CUST_KANA = QStringLiteral("カナ%1").arg(i);
        cust.ADDRESS = QStringLiteral("東京都千代田区丸の内%1-1").arg(i + 1);
        cust.ZIP_CD = "1000005";
        cust.OTHERS = QStringLiteral("定期点検の契約あり");
        dm.InsertCustData(cust);
        dm.InsertTels({tel, tel, names[i], QStringLiteral("よみ%1").arg(i)});
    }

    std::unique_ptr<QDialog> dialog;
    if (which.startsWith("tels")) {
        auto* tels = new TfrmTels(dm);
        tels->disableUnhandledRequests();
        tels->Load("0312345670");
        if (which == "tels-edit")
            tels->findChild<QPushButton*>("btnEdit")->click();
        dialog.reset(tels);
    } else if (which == "memo") {
        auto* memo = new TfrmMemo;
        memo->load(1,
                   QStringLiteral("折り返しの電話を希望。\r\n午後3時以降なら在席とのこと。\r\n"));
        dialog.reset(memo);
    } else {
        auto* search =
            new TfrmSearch(dm, which == "search-cust" ? TSearchKind::Customers : TSearchKind::Tels);
        search->show();
        search->findChild<QLineEdit*>("edtVal")->setText("03");
        search->findChild<QPushButton*>("btnSearch")->click();
        dialog.reset(search);
    }
    dialog->show();
    QTimer::singleShot(stayMs, &app, &QApplication::quit);
    return app.exec();
}
