// Shows a filled customer card in a window, for looking at it on a desktop (or under Xvfb
// with a screenshot). Arguments: how long to stay open in milliseconds (default 8000), and
// "edit" to show the card in edit mode, "lists" to show its related numbers and support
// records, "record" to show a support record open on its page (read only) or "record-edit"
// the same record while it is edited, "options" the first supplementary page while it is
// edited (a date field's editor open) or "options2" the second one, "reading" the card while
// its lists are still being read (the reads are held until the window closes) and
// "reading-lists" the same with the related numbers and support records shown. The data
// lives in a temporary database.
// With the one argument "--fill-installation" it instead puts the same customer into the
// database of the installation that RINGMATE_APPDATA names, for looking at the card in
// ringmate_main itself.
#include "cust_list_reader.h"
#include "cust_options.h"
#include "dm_cmn_u.h"
#include "folders.h"
#include "fra_cust_u.h"
#include "master_cache.h"
#include "msg_box.h"
#include "settings.h"
#include "support_masters.h"
#include "temp_database.h"
#include "test_env.h"

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QSemaphore>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

namespace {

QByteArray portrait()
{
    QImage image(120, 140, QImage::Format_RGB32);
    image.fill(QColor(225, 236, 248));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(70, 110, 160));
    p.drawEllipse(QPointF(60, 150), 55, 55);
    p.setBrush(QColor(240, 205, 175));
    p.drawEllipse(QPointF(60, 58), 30, 34);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

// Supplementary fields of every kind, with choices for the two of kind "m".
void defineOptions(TdmCmn& dm)
{
    const struct
    {
        int slot;
        const char* label;
        const char* kind;
    } fields[] = {{1, "業種", "m"},         {2, "取引開始日", "d"},   {3, "定休日", "s"},
                  {4, "営業開始時刻", "t"}, {5, "次回訪問予定", "e"}, {6, "顧客コード", "n"},
                  {8, "紹介者", "s"},       {11, "ランク", "m"},      {12, "年間取引額", "n"},
                  {13, "最終訪問日時", "e"}};
    for (const auto& f : fields)
        CustOptions::saveSlot(dm,
                              {f.slot, QString::fromUtf8(f.label), QString::fromLatin1(f.kind)});
    const struct
    {
        int slot;
        const char* id;
        const char* name;
        const char* order;
    } choices[] = {{1, "01", "卸売業", "1"},
                   {1, "02", "小売業", "2"},
                   {1, "03", "製造業", "3"},
                   {11, "A", "ゴールド", "1"},
                   {11, "B", "シルバー", "2"}};
    for (const auto& c : choices)
        SupportMasters::save(dm, TSupportMaster::OptionChoice,
                             {c.id, QString::fromUtf8(c.name), c.order, {}}, c.slot);
}

void fill(TdmCmn& dm)
{
    defineOptions(dm);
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
    c.USERID = "u2";
    c.OTHERS = "毎月末に定期発注あり。\n担当者は総務部の山田様。";
    const char* options[20] = {
        "01",      "2019/04/01", "土曜・日曜・祝日",    "09:00", "2027/01/15 14:30",
        "C-10023", "",           "丸の内商店会 田中様", "",      "",
        "A",       "12000000",   "2026/12/10 10:15"};
    for (int i = 0; i < 20; ++i)
        c.OPTION[size_t(i)] = QString::fromUtf8(options[i]);
    const int custNo = dm.InsertCustData(c);
    dm.SaveImage("CUSTOMER", "AVATER", custNo, "CUST_NO", portrait());
    const struct
    {
        const char* tel;
        const char* caller;
        const char* reading;
    } tels[] = {{"0332105678", "株式会社さくら商事", "さくらしょうじ"},
                {"09012345678", "さくら商事 山田様携帯", "さくらしょうじ やまださま"},
                {"0332105680", "さくら商事 経理部", "さくらしょうじ けいりぶ"}};
    for (const auto& t : tels)
        dm.InsertTels({t.tel, "0332105678", t.caller, t.reading});
    const QDateTime base(QDate(2026, 12, 12), QTime(9, 14, 5));
    const char* memos[] = {"見積書の件、折り返し希望", "", "納品日の確認", "", "請求書再送の依頼"};
    int logNo = 0;
    for (int i = 0; i < 5; ++i) {
        TLog log;
        log.DT_FROM = base.addSecs(-i * 86400 * 3 - i * 3700);
        log.TEL_NO = QString::fromLatin1(tels[i % 3].tel);
        log.TEL_TYPE = i == 3 ? "発信" : "着信";
        log.TEL_MEMO = QString::fromUtf8(memos[i]);
        log.PORT_NO = 1 + i % 2;
        logNo = dm.InsertLog(log);
        if (i == 0 || i == 2) {
            TAccept a;
            a.ACT_DT = log.DT_FROM.addSecs(600);
            a.TITLE = i == 0 ? "見積依頼" : "納品日確認";
            a.CONTENT = "先方より電話あり。" + a.TITLE + "について対応済み。";
            a.USERID = "u2";
            a.TYPE_ID = "0001";
            a.RESULT_ID = "0002";
            a.CUST_NO = QString::number(custNo);
            a.LOG_NO = QString::number(logNo);
            dm.InsertAccept(a);
        }
    }
}

} // namespace

int fillInstallation(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Folders::createAtStart();
    ReadInifile();
    TdmCmn dm;
    MsgBox::setNextAnswer(MsgBox::Yes);
    dm.EnsureDatabaseFile();
    dm.InitTables();
    fill(dm);
    return 0;
}

int main(int argc, char** argv)
{
    if (argc == 2 && QByteArray(argv[1]) == "--fill-installation")
        return fillInstallation(argc, argv);
    TestEnv::setUp();
    QApplication app(argc, argv);
    Folders::createAtStart();
    const int stay = argc > 1 ? QByteArray(argv[1]).toInt() : 8000;
    const QByteArray view = argc > 2 ? QByteArray(argv[2]) : QByteArray();

    // "reading": every read of the lists waits until the window closes.
    static QSemaphore held;
    if (view.startsWith("reading")) {
        TCustListReader::setBeforeReadForTest([] {
            held.acquire();
            held.release();
        });
        QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { held.release(); });
    }

    TempDatabase db;
    db.useInSettings();
    TdmCmn dm;
    MsgBox::setNextAnswer(MsgBox::Yes); // support records in use
    dm.InitTables();
    fill(dm);

    QTabWidget window;
    window.setWindowTitle("ringmate");
    window.addTab(new QWidget, "電話履歴");
    window.addTab(new QWidget, "対応履歴");
    auto* sheet = new QWidget;
    window.addTab(sheet, QString());
    TCustCardSetup setup;
    setup.userNames = QStringList{QString(), "佐藤 一郎", "鈴木 花子"};
    setup.userIds = QStringList{QString(), "u1", "u2"};
    setup.loggedInUserId = "u1";
    TMasterCache masters;
    masters.loadSupportTypes(dm);
    masters.loadSupportResults(dm);
    masters.userNames = setup.userNames;
    masters.userIds = setup.userIds;
    masters.loadOptionDefinitions(dm);
    masters.loadOptionChoices(dm);
    setup.masters = &masters;
    setup.optionLabels = masters.optionLabels;
    setup.optionKinds = masters.optionKinds;
    setup.choiceIds = masters.choiceIds;
    setup.choiceNames = masters.choiceNames;
    auto* card = new TfraCust(sheet, setup, &dm, "09012345678");
    window.setTabText(2, card->Caption().left(15));
    window.setCurrentIndex(2);
    if (view == "edit")
        card->findChild<QToolButton*>("btnEdit")->click();
    if (view == "lists" || view == "reading-lists") {
        card->findChild<QTabWidget*>("PageCust")->setCurrentIndex(2);
        card->findChild<QTabWidget*>("PageHistory")->setCurrentIndex(1);
    }
    if (view.startsWith("record")) {
        auto* list = card->findChild<QTabWidget*>("PageHistory");
        list->setCurrentIndex(1);
        card->OpenAcceptTab(1, QString(), view == "record");
    }
    window.resize(1000, 760);
    window.move(0, 0);
    window.show();
    if (view.startsWith("options")) {
        card->findChild<QToolButton*>("btnEdit")->click();
        const bool second = view == "options2";
        card->findChild<QTabWidget*>("PageCust")->setCurrentIndex(second ? 4 : 3);
        auto* grid = card->findChild<QTableWidget*>(second ? "sgdOption20" : "sgdOption10");
        grid->setCurrentCell(second ? 0 : 4, 1);
    }
    QTimer::singleShot(stay, &app, &QApplication::quit);
    return app.exec();
}
