// The main window at its design size on a temporary installation, to look at (not a test).
// Arguments: what to show, and how long to stay open in milliseconds (default 8000):
//   calls      the call list after three incoming calls (the last one flashes)
//   port       the port dialog over the window (a LAN server with two ports)
//   card       a customer's card as it opens, browsed
//   card-edit  the same card in edit mode
//   empty      a day without calls
//   call-record  a call whose customer's card opens by itself, with a new support record
//              for the call on its page
//   memo       the memo of the second call of the list, opened from the memo button
//   search-tel / search-cust  the phone-book or customer lookup over the window
//   long-name  a call from a number whose name is longer than the caller panel
//   maintenance  the "保守" button page
#include "clock.h"
#include "dm_cmn_u.h"
#include "folders.h"
#include "fra_cust_u.h"
#include "ini_file.h"
#include "loopback_udp.h"
#include "msg_box.h"
#include "pty_device.h"
#include "ringmate_u.h"
#include "search_u.h"
#include "settings.h"
#include "temp_database.h"
#include "test_env.h"

#include <QApplication>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

namespace {

void fill(TdmCmn& dm)
{
    TCust c;
    c.CUST_TEL = "03-3210-5678";
    c.CUST_NAME = "株式会社さくら商事";
    c.CUST_KANA = "カブシキガイシャサクラショウジ";
    c.FAX_NO = "03-3210-5679";
    c.ZIP_CD = "100-0005";
    c.ADDRESS = "東京都千代田区丸の内1-2-3 さくらビル5F";
    c.EMAIL = "info@sakura-shoji.example.jp";
    c.HP_URL = "https://sakura-shoji.example.jp/";
    c.BIRTH_DT = QDate(1968, 4, 12);
    c.SEX = 1;
    const int custNo = dm.InsertCustData(c);
    dm.InsertTels({"0332105678", "0332105678", "株式会社さくら商事", "さくらしょうじ"});
    dm.InsertTels({"09012345678", "0332105678", "さくら商事 山田様携帯", "やまださま"});
    dm.InsertTels({"0452221111", "", "横浜配送センター", "よこはまはいそう"});
    const char* memos[] = {
        "見積の件で折り返し希望", "", "納品日の確認", "", "請求書再発行の依頼", "", "",
        "担当者不在、夕方に再度"};
    for (int i = 0; i < 8; ++i) {
        TLog log;
        log.DT_FROM = Clock::now().addDays(-i - 1).addSecs(-3600 * i);
        log.TEL_NO = i % 3 == 0 ? "09012345678" : "0332105678";
        log.TEL_TYPE = QStringLiteral("着信");
        log.TEL_MEMO = QString::fromUtf8(memos[i]);
        log.PORT_NO = 1 + i % 2;
        const int logNo = dm.InsertLog(log);
        if (i == 0 || i == 4) {
            TAccept a;
            a.ACT_DT = log.DT_FROM.addSecs(600);
            a.TITLE = i == 0 ? "見積依頼" : "請求書再発行";
            a.CONTENT = "先方より電話あり。" + a.TITLE + "について対応済み。";
            a.CUST_NO = QString::number(custNo);
            a.LOG_NO = QString::number(logNo);
            dm.InsertAccept(a);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    TestEnv::setUp();
    QApplication app(argc, argv);
    const QByteArray view = argc > 1 ? QByteArray(argv[1]) : QByteArray("calls");
    const int stay = argc > 2 ? QByteArray(argv[2]).toInt() : 8000;
    Folders::createAtStart();
    ReadInifile();

    PtyDevice com1;
    PtyDevice com2;
    com1.mapToCom(1);
    com2.mapToCom(2);
    TempDatabase db;
    db.useInSettings();
    AppSettings& settings = gSettings();
    settings.useAccept = true;
    settings.autoCustInfo = view == "call-record";
    if (view == "port") {
        settings.lan = true;
        settings.client = false;
        settings.targetAll = false;
        settings.targetPorts = {1};
        // A server announces on loopback only.
        LoopbackUdp::useInSettings();
    }
    TdmCmn dm;
    MsgBox::setNextAnswer(MsgBox::Yes); // support records in use
    dm.InitTables();
    dm.ReplacePorts({1, 2});
    if (view != "empty")
        fill(dm);

    TfrmMain window(dm, QStringList());
    window.move(0, 0);
    window.show();
    if (view == "call-record") {
        window.queueIncomingCall({QStringLiteral("0332105678"), QString(), 1, QString()});
    } else if (view == "calls") {
        const char* calls[] = {"0452221111", "0332105678", "09012345678"};
        for (const char* number : calls)
            window.queueIncomingCall({QLatin1String(number), QString(), 1, QString()});
    } else if (view == "port") {
        QTimer::singleShot(0, &window, [&window] { window.btnPortClick(); });
    } else if (view == "memo") {
        for (const char* number : {"0452221111", "0332105678"})
            window.queueIncomingCall({QLatin1String(number), QString(), 1, QString()});
        QTimer::singleShot(1500, &window, [&window] {
            window.findChild<QTableWidget*>("sgdLog")->selectRow(1);
            window.findChild<QPushButton*>("btnMemo")->click();
        });
    } else if (view.startsWith("search-")) {
        const TSearchKind kind = view == "search-tel" ? TSearchKind::Tels : TSearchKind::Customers;
        QTimer::singleShot(500, &window, [&window, &dm, kind] {
            TfrmSearch search(dm, kind, &window);
            search.exec();
        });
    } else if (view == "long-name") {
        dm.InsertTels({"0355550000", QString(),
                       QStringLiteral("株式会社さくら商事東京本社営業第一部第二課第三係"
                                      "お客様相談窓口ご担当者様宛"),
                       QString()});
        window.queueIncomingCall({QStringLiteral("0355550000"), QString(), 1, QString()});
    } else if (view == "maintenance") {
        window.findChild<QTabWidget*>("PageMenu")->setCurrentIndex(1);
    } else if (view.startsWith("card")) {
        const int page = window.OpenCustTab("09012345678");
        if (view == "card-edit")
            window.custCard(page)->findChild<QToolButton*>("btnEdit")->click();
    }
    QTimer::singleShot(stay, &app, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
        QApplication::quit();
    });
    return app.exec();
}
