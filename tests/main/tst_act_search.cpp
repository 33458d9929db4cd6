// "対応履歴検索" from the program's own TfrmMain: the support-record search with its period,
// customer, text, type, result and user conditions, its history of 20 search texts, the
// stepping through hits and the opening of a hit on its customer's card.
#include "act_search_u.h"
#include "clock.h"
#include "cust_lists.h"
#include "dm_cmn_u.h"
#include "folders.h"
#include "fra_cust_u.h"
#include "ini_file.h"
#include "main_window_fixture.h"
#include "modal_driver.h"
#include "msg_box.h"
#include "pty_device.h"
#include "ringmate_u.h"
#include "search_u.h"
#include "settings.h"
#include "test_env.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeView>
#include <QtTest>

#include <memory>

namespace {

// One support record for initTestCase to insert; an empty type, result or user id leaves that
// field empty on the record.
struct Record
{
    // The minutes at 23:59 and 00:00 sit on the edges of 2024-05-10, so a date bound that dropped
    // the last minute of a day, or took in the next day, changes the hits.
    QDateTime at;
    // An index into m_custNos, not a CUST_NO.
    int customer; // 0 山田商店, 1 鈴木工業, 2 a deleted customer
    const char* title;
    const char* content;
    const char* type;
    const char* result;
    const char* user;
};

} // namespace

// Drives TfrmActSearch through the real main window; MainWindowFixture supplies the database, the
// window and the lookup of controls by name, and each test gets a fresh window from init.
class TestActSearch : public QObject, private MainWindowFixture
{
    Q_OBJECT

private:
    // The CUST_NO of each of the three customers, in insertion order; Record::customer and the
    // conditions column "customer" index into it.
    QList<int> m_custNos;
    // Filled from InsertAccept's return value; the five titles differ, so no entry is overwritten.
    QHash<QString, int> m_actNos; // by title

    // Goes through the main window's button as a user would; a second call gives back the same
    // window rather than a second one.
    TfrmActSearch* openSearch()
    {
        child<QPushButton>("btnHistorySearch")->click();
        return m_window->actSearchWindow();
    }

    // Like the fixture's child, but searches under any widget, such as the search window or a
    // customer card; qFatal stops the whole program, so a renamed control shows at once instead of
    // as a string of failures.
    template<typename W>
    static W* in(QWidget* parent, const char* name)
    {
        W* widget = parent->findChild<W*>(QLatin1String(name));
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }

    // Column 2 of the hit list holds the title; rows are read in shown order, which the expected
    // lists give newest first.
    static QStringList titles(TfrmActSearch* search)
    {
        auto* list = in<QTreeView>(search, "lvwHistoryList");
        QStringList texts;
        for (int i = 0; i < list->model()->rowCount(); ++i)
            texts << list->model()->index(i, 2).data().toString();
        return texts;
    }

private Q_SLOTS:
    // Unlike prepareOnce, answers Yes to the start-up question so the support-record buttons
    // exist, then builds the data every test reads and never changes.
    void initTestCase()
    {
        Folders::createAtStart();
        ReadInifile();
        m_com1 = std::make_unique<PtyDevice>();
        m_com1->mapToCom(1);
        m_dm = std::make_unique<TdmCmn>();
        MsgBox::setNextAnswer(MsgBox::Yes); // support records: in use
        openWindow();
        // The first window only exists to get past the start-up question; init opens one per test
        // after the data exists.
        m_window.reset();
        gSettings().useAccept = true;

        // Emptying these tables makes the combo contents and every hit depend only on the rows
        // inserted below.
        for (const char* table :
             {"ACCEPT_T", "CUSTOMER", "TELS", "ACCEPT_TYPE", "ACCEPT_RESULT", "USER_M"})
            m_dm->DeleteTable(QLatin1String(table));
        m_dm->ExecSql("insert into ACCEPT_TYPE (TYPE_ID, TYPE_NAME, LIST_ID) values (?, ?, ?)",
                      {"T1", QStringLiteral("電話"), "1"});
        m_dm->ExecSql("insert into ACCEPT_TYPE (TYPE_ID, TYPE_NAME, LIST_ID) values (?, ?, ?)",
                      {"T2", QStringLiteral("訪問"), "2"});
        m_dm->ExecSql(
            "insert into ACCEPT_RESULT (RESULT_ID, RESULT_NAME, LIST_ID) values (?, ?, ?)",
            {"R1", QStringLiteral("完了"), "1"});
        m_dm->ExecSql("insert into USER_M (USERID, USERNM, LISTID) values (?, ?, ?)",
                      {"U1", QStringLiteral("佐藤"), "1"});
        // The number is added both as customer and phone entry, then used as the key to read back
        // the CUST_NO the database assigned.
        const QStringList numbers{"0311112222", "0322223333", "0333334444"};
        const QStringList names{QStringLiteral("山田商店"), QStringLiteral("鈴木工業"),
                                QStringLiteral("削除済み")};
        for (int i = 0; i < 3; ++i) {
            addCustomer(numbers[i], names[i]);
            TCust cust;
            QString key;
            QVERIFY(m_dm->GetCustTelNon(numbers[i], key));
            QVERIFY(m_dm->GetCustData(key, cust));
            m_custNos << cust.CUST_NO;
        }
        // From here the third customer counts as deleted, so its record 見積 on 5/10 12:00 must
        // never be found, even where date and text match it.
        m_dm->ExecSql("update CUSTOMER set DEL_DT = ? where CUST_NO = ?",
                      {QDateTime(QDate(2024, 6, 1), QTime(0, 0)), m_custNos[2]});
        // Day of May 2024, hour, minute.
        const auto at = [](int d, int h, int m) {
            return QDateTime(QDate(2024, 5, d), QTime(h, m));
        };
        // "100%" and "O'Brien" carry a LIKE wildcard and a quote, for the cases that check they
        // are searched as written.
        const Record records[] = {
            {at(10, 9, 0), 0, "見積依頼", "100%の値引き", "T1", "R1", "U1"},
            {at(10, 23, 59), 0, "納品", "配送の確認", "T2", "", ""},
            {at(11, 0, 0), 1, "見積の件", "特になし", "T1", "", "U1"},
            {at(9, 23, 59), 1, "苦情", "O'Brien様より", "", "R1", ""},
            {at(10, 12, 0), 2, "見積", "削除された顧客", "T1", "", ""},
        };
        for (const Record& r : records) {
            TAccept accept;
            accept.ACT_DT = r.at;
            accept.CUST_NO = QString::number(m_custNos[r.customer]);
            accept.TITLE = QString::fromUtf8(r.title);
            accept.CONTENT = QString::fromUtf8(r.content);
            accept.TYPE_ID = QLatin1String(r.type);
            accept.RESULT_ID = QLatin1String(r.result);
            accept.USERID = QLatin1String(r.user);
            m_actNos.insert(accept.TITLE, m_dm->InsertAccept(accept));
        }
    }

    // Empties the remembered search texts so a history check sees only its own texts, and fixes
    // the clock at 2024-05-10 15:00 so the date boxes start on that day.
    void init()
    {
        MsgBox::clearShown();
        gSettings().useAccept = true;
        IniWrite("SEARCH", "CONENT_STRING", QString());
        Clock::setFixed(QDateTime(QDate(2024, 5, 10), QTime(15, 0)));
        openWindow();
    }

    // Clock::reset lets later tests see real time again.
    void cleanup()
    {
        m_window.reset();
        Clock::reset();
    }

    // The database goes last, after cleanup has already dropped every window.
    void cleanupTestCase() { m_dm.reset(); }

    // One window at most, opened on today with every filter cleared; closing frees it.
    void oneWindowFreedOnClose()
    {
        QVERIFY(child<QPushButton>("btnHistorySearch")->isEnabled());
        TfrmActSearch* search = openSearch();
        QVERIFY(search);
        QVERIFY(search->isVisible());
        QCOMPARE(search->windowTitle(), QStringLiteral("対応履歴検索"));
        // A second click brings back the one open window instead of making another.
        QCOMPARE(openSearch(), search);
        QCOMPARE(in<QDateEdit>(search, "dtpFrom")->date(), QDate(2024, 5, 10));
        QVERIFY(in<QCheckBox>(search, "chkFrom")->isChecked() &&
                in<QCheckBox>(search, "chkTo")->isChecked());
        QVERIFY(in<QCheckBox>(search, "cbxTitle")->isChecked() &&
                in<QCheckBox>(search, "cbxMemo")->isChecked());
        // Two types were inserted; the third item is the entry at position 0, which the conditions
        // cases use as no type condition.
        QCOMPARE(in<QComboBox>(search, "cbxTaiouActType")->count(), 3);
        QCOMPARE(in<QComboBox>(search, "cbxTaiouPerson")->itemText(1), QStringLiteral("佐藤"));
        // -1 means no customer filter.
        QCOMPARE(search->customer(), -1);
        in<QPushButton>(search, "btnClose")->click();
        // The pointer clears only once the closed window is gone, after the click has returned, so
        // the check waits for it.
        QTRY_VERIFY(!m_window->actSearchWindow());
    }

    // Each case: dates (empty: unticked), customer (-1 none), text with its two boxes, the
    // type, result and user positions, and the titles found, newest first.
    void conditions_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("customer");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("inTitle");
        QTest::addColumn<bool>("inContent");
        QTest::addColumn<QList<int>>("choices");
        QTest::addColumn<QStringList>("found");
        // Position 0 in the type, result and user boxes: no condition.
        const QList<int> none{0, 0, 0};
        const QString noText;
        // 納品 at 23:59 and 見積依頼 at 09:00 fall on the day; 見積 of the deleted customer, 苦情 at 5/9
        // 23:59 and 見積の件 at 5/11 00:00 stay out.
        QTest::newRow("one day, whole day, deleted customer left out")
            << "2024-05-10"
            << "2024-05-10" << -1 << noText << true << true << none
            << QStringList{QStringLiteral("納品"), QStringLiteral("見積依頼")};
        // Only 見積の件 at 5/11 00:00 starts on or after the 11th.
        QTest::newRow("start only") << "2024-05-11"
                                    << "" << -1 << noText << true << true << none
                                    << QStringList{QStringLiteral("見積の件")};
        // 苦情 at 5/9 23:59 shows the end day counts to its last minute.
        QTest::newRow("end only") << ""
                                  << "2024-05-09" << -1 << noText << true << true << none
                                  << QStringList{QStringLiteral("苦情")};
        QTest::newRow("one customer")
            << ""
            << "" << 0 << noText << true << true << none
            << QStringList{QStringLiteral("納品"), QStringLiteral("見積依頼")};
        // 見積 is in the titles 見積の件 and 見積依頼; the deleted customer's 見積 still stays out.
        QTest::newRow("text in title or content")
            << ""
            << "" << -1 << QStringLiteral("見積") << true << true << none
            << QStringList{QStringLiteral("見積の件"), QStringLiteral("見積依頼")};
        QTest::newRow("text in content only") << ""
                                              << "" << -1 << QStringLiteral("配送") << false << true
                                              << none << QStringList{QStringLiteral("納品")};
        // 配送 only appears in the content of 納品, so a title-only search finds nothing.
        QTest::newRow("text in title only")
            << ""
            << "" << -1 << QStringLiteral("配送") << true << false << none << QStringList{};
        // With both boxes unticked the text is ignored and all four live records come back.
        QTest::newRow("neither box: no text condition")
            << ""
            << "" << -1 << QStringLiteral("配送") << false << false << none
            << QStringList{QStringLiteral("見積の件"), QStringLiteral("納品"),
                           QStringLiteral("見積依頼"), QStringLiteral("苦情")};
        // Only 100%の値引き holds a percent sign; a wildcard would have matched every record.
        QTest::newRow("percent taken literally")
            << ""
            << "" << -1 << "%" << true << true << none << QStringList{QStringLiteral("見積依頼")};
        QTest::newRow("quote taken literally")
            << ""
            << "" << -1 << "O'B" << true << true << none << QStringList{QStringLiteral("苦情")};
        // Position 1 picks T1 here: 見積の件 and 見積依頼, with the deleted customer's T1 record left out.
        QTest::newRow("type") << ""
                              << "" << -1 << noText << true << true << QList<int>{1, 0, 0}
                              << QStringList{QStringLiteral("見積の件"),
                                             QStringLiteral("見積依頼")};
        // Position 1 picks R1, set on 見積依頼 and 苦情.
        QTest::newRow("result") << ""
                                << "" << -1 << noText << true << true << QList<int>{0, 1, 0}
                                << QStringList{QStringLiteral("見積依頼"), QStringLiteral("苦情")};
        // Both records of type T1 also have user U1, so adding the user narrows nothing.
        QTest::newRow("user and type")
            << ""
            << "" << -1 << noText << true << true << QList<int>{1, 0, 1}
            << QStringList{QStringLiteral("見積の件"), QStringLiteral("見積依頼")};
    }

    void conditions()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, customer);
        QFETCH(QString, text);
        QFETCH(bool, inTitle);
        QFETCH(bool, inContent);
        QFETCH(QList<int>, choices);
        QFETCH(QStringList, found);
        TfrmActSearch* search = openSearch();
        // A box is ticked only when its date is given; an unticked box drops that bound.
        in<QCheckBox>(search, "chkFrom")->setChecked(!from.isEmpty());
        in<QCheckBox>(search, "chkTo")->setChecked(!to.isEmpty());
        if (!from.isEmpty())
            in<QDateEdit>(search, "dtpFrom")->setDate(QDate::fromString(from, Qt::ISODate));
        if (!to.isEmpty())
            in<QDateEdit>(search, "dtpTo")->setDate(QDate::fromString(to, Qt::ISODate));
        // Only the number filters; the name is just what the search window shows for it.
        if (customer >= 0)
            search->setCustomer(m_custNos[customer], QStringLiteral("山田商店"));
        in<QComboBox>(search, "cbxSearchContent")->setCurrentText(text);
        in<QCheckBox>(search, "cbxTitle")->setChecked(inTitle);
        in<QCheckBox>(search, "cbxMemo")->setChecked(inContent);
        in<QComboBox>(search, "cbxTaiouActType")->setCurrentIndex(choices[0]);
        in<QComboBox>(search, "cbxTaiouActResult")->setCurrentIndex(choices[1]);
        in<QComboBox>(search, "cbxTaiouPerson")->setCurrentIndex(choices[2]);
        in<QPushButton>(search, "btnOk")->click();
        QCOMPARE(titles(search), found);
        // No valid condition may raise a message.
        QVERIFY(MsgBox::shownSoFar().isEmpty());
        // init emptied the history, so a typed text is its only entry.
        if (!text.isEmpty())
            QCOMPARE(search->searchHistory(), QStringList{text});
    }

    // An end before the start is refused and the hits stay.
    void endBeforeStartKeepsTheHits()
    {
        TfrmActSearch* search = openSearch();
        // The defaults (both dates today, 5/10) find 納品 and 見積依頼.
        in<QPushButton>(search, "btnOk")->click();
        QCOMPARE(titles(search).size(), 2);
        in<QDateEdit>(search, "dtpFrom")->setDate(QDate(2024, 5, 11));
        // Answers the warning in advance, since the message box would otherwise wait for a click.
        MsgBox::setNextAnswer(MsgBox::Ok);
        in<QPushButton>(search, "btnOk")->click();
        QCOMPARE(MsgBox::shownSoFar(),
                 QStringList{QStringLiteral(
                     "Warning: 終了期間より開始期間の方が大きい日付になっています。")});
        // The refused search leaves the earlier two hits in the list.
        QCOMPARE(titles(search).size(), 2);
    }

    // The 21st distinct text pushes out the oldest; a repeated text is kept once; the history
    // comes back in the next window, texts with blanks, commas and quotes included.
    void historyOfTwentyTexts()
    {
        TfrmActSearch* search = openSearch();
        auto* box = in<QComboBox>(search, "cbxSearchContent");
        QStringList typed;
        for (int i = 1; i <= 21; ++i)
            typed << (i == 5 ? QStringLiteral("a b,\"c\"") : QStringLiteral("語%1").arg(i));
        for (const QString& text : typed) {
            box->setCurrentText(text);
            in<QPushButton>(search, "btnOk")->click();
        }
        // 語4 is already remembered; the expected list shows it neither added again nor moved, and
        // 語1, the oldest of 21, gone.
        box->setCurrentText(typed[3]);
        in<QPushButton>(search, "btnOk")->click();
        QCOMPARE(search->searchHistory(), typed.mid(1));
        in<QPushButton>(search, "btnClose")->click();
        QTRY_VERIFY(!m_window->actSearchWindow());
        // The new window reads the history back from the settings.
        QCOMPARE(openSearch()->searchHistory(), typed.mid(1));
        // The box starts empty even though texts are remembered.
        QCOMPARE(in<QComboBox>(m_window->actSearchWindow(), "cbxSearchContent")->currentText(),
                 QString());
    }

    // With a settings file that cannot be written the search still runs with the text typed:
    // the box keeps it (an older remembered text never takes its place), no message.
    void unwritableSettingsKeepTheTypedText()
    {
        // Seeds the history with 苦情, the text the box must not fall back to.
        IniWrite("SEARCH", "CONENT_STRING", QStringLiteral("苦情"));
        TfrmActSearch* search = openSearch();
        auto* box = in<QComboBox>(search, "cbxSearchContent");
        QCOMPARE(search->searchHistory(), QStringList{QStringLiteral("苦情")});
        in<QCheckBox>(search, "chkFrom")->setChecked(false);
        in<QCheckBox>(search, "chkTo")->setChecked(false);
        // A folder under the settings file's name makes every write to that file fail.
        QFile::remove(Folders::settingsFile());
        QVERIFY(QDir().mkpath(Folders::settingsFile()));
        box->setCurrentText(QStringLiteral("見積"));
        in<QPushButton>(search, "btnOk")->click();
        // Removed before the checks, because a failed QCOMPARE returns early and would leave the
        // folder in the way of later tests.
        QDir(Folders::settingsFile()).removeRecursively();
        QCOMPARE(box->currentText(), QStringLiteral("見積"));
        // With no date bounds, 見積 finds 見積の件 and 見積依頼, so the search ran with the typed text.
        QCOMPARE(titles(search),
                 (QStringList{QStringLiteral("見積の件"), QStringLiteral("見積依頼")}));
        QCOMPARE(MsgBox::shownSoFar(), QStringList());
    }

    // ">" and "<" with nothing selected only select; with a selection they step and open the
    // hit on its customer's card (a new page when none is open), support record selected.
    void steppingOpensHits()
    {
        TfrmActSearch* search = openSearch();
        in<QCheckBox>(search, "chkFrom")->setChecked(false);
        in<QCheckBox>(search, "chkTo")->setChecked(false);
        // With no dates the four live hits are, newest first: 見積の件, 納品, 見積依頼, 苦情.
        in<QPushButton>(search, "btnOk")->click();
        auto* list = in<QTreeView>(search, "lvwHistoryList");
        QCOMPARE(list->model()->rowCount(), 4);
        auto* pages = child<QTabWidget>("PageMain");
        const int pagesBefore = pages->count();

        // With nothing selected ">" selects the first hit and opens no page.
        in<QPushButton>(search, "btnNext")->click();
        QCOMPARE(list->currentIndex().row(), 0);
        QCOMPARE(pages->count(), pagesBefore);
        list->clearSelection();
        // With nothing selected "<" selects the last hit, 苦情.
        in<QPushButton>(search, "btnPref")->click();
        QCOMPARE(list->currentIndex().row(), 3);
        QCOMPARE(pages->count(), pagesBefore);

        // From the last hit "<" opens the one before it: 見積依頼 of 山田商店.
        in<QPushButton>(search, "btnPref")->click();
        QCOMPARE(list->currentIndex().siblingAtColumn(2).data().toString(),
                 QStringLiteral("見積依頼"));
        // No card of 山田商店 was open, so a page is added.
        QCOMPARE(pages->count(), pagesBefore + 1);
        TfraCust* card = m_window->custCard(pages->currentIndex());
        QVERIFY(card);
        // The card is keyed by the customer's phone number.
        QCOMPARE(card->CustKey(), QString("0311112222"));
        // Page 1 of the card's history holds the support records.
        QCOMPARE(in<QTabWidget>(card, "PageHistory")->currentIndex(), 1);
        // The card fills its lists after it opens, so the grid is read only once loading ends.
        QTRY_VERIFY(!card->ListsLoading());
        auto* grid = in<QTableWidget>(card, "sgdAccept");
        QCOMPARE(grid->item(grid->currentRow(), CustLists::AcceptActNo)->text(),
                 QString::number(m_actNos.value(QStringLiteral("見積依頼"))));
        // The other record of the same customer: its page is reused.
        list->setCurrentIndex(list->model()->index(1, 0));
        // Emitting the signal runs the same opening as a double click; row 1 is 納品 of the same
        // customer.
        Q_EMIT list->doubleClicked(list->model()->index(1, 0));
        QCOMPARE(pages->count(), pagesBefore + 1);
        QCOMPARE(grid->item(grid->currentRow(), CustLists::AcceptActNo)->text(),
                 QString::number(m_actNos.value(QStringLiteral("納品"))));
        // The first hit has no "<"; the last no ">".
        list->setCurrentIndex(list->model()->index(0, 0));
        // Row 0 has nothing before it, so the selection stays.
        in<QPushButton>(search, "btnPref")->click();
        QCOMPARE(list->currentIndex().row(), 0);
    }

    // "...": the customer lookup; the chosen customer becomes the filter and the main
    // window's number box is emptied.
    void customerFromTheLookup()
    {
        // A number in the main window's box, to show that choosing a customer empties it.
        child<QLineEdit>("edtCall")->setText("0399999999");
        TfrmActSearch* search = openSearch();
        // Set up before the click, because the lookup runs modally inside that click and the test
        // cannot act until it closes.
        whenModal<TfrmSearch>([](TfrmSearch* lookup) {
            lookup->findChild<QComboBox*>("cbxItem")->setCurrentIndex(1);
            lookup->findChild<QLineEdit*>("edtVal")->setText(QStringLiteral("鈴木"));
            lookup->findChild<QPushButton*>("btnSearch")->click();
            lookup->findChild<QPushButton*>("btnOk")->click();
        });
        in<QPushButton>(search, "btnSearch")->click();
        // The lookup's choice becomes the filter: the CUST_NO of 鈴木工業.
        QCOMPARE(search->customer(), m_custNos[1]);
        QCOMPARE(in<QLabel>(search, "pnlCustName")->text(), QStringLiteral("鈴木工業"));
        QCOMPARE(child<QLineEdit>("edtCall")->text(), QString());
        in<QCheckBox>(search, "chkFrom")->setChecked(false);
        in<QCheckBox>(search, "chkTo")->setChecked(false);
        in<QPushButton>(search, "btnOk")->click();
        // Without dates the filter leaves 鈴木工業's two records, 見積の件 and 苦情.
        QCOMPARE(titles(search), (QStringList{QStringLiteral("見積の件"), QStringLiteral("苦情")}));
    }
};

RINGMATE_TEST_MAIN_WIDGETS(TestActSearch)
#include "tst_act_search.moc"
