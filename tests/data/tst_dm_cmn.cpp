// The data module's operations against a real embedded database made with the base tables
// and upgraded as at start.
#include "accept_search.h"
#include "app_error.h"
#include "clock.h"
#include "db_reads.h"
#include "diag_log.h"
#include "dm_cmn_u.h"
#include "fb_client.h"
#include "folders.h"
#include "msg_box.h"
#include "password_hash.h"
#include "settings.h"
#include "temp_database.h"
#include "test_env.h"

// Each test runs against a new temporary database whose tables InitTables has made; m_dm is the
// data module under test.
class TstDmCmn : public QObject
{
    Q_OBJECT

private:
    // Temporary database set in the settings, so the TdmCmn made after it opens this file.
    std::unique_ptr<TempDatabase> m_db;
    // Data module, built after the database is set in the settings; init then runs InitTables on
    // it.
    std::unique_ptr<TdmCmn> m_dm;

    // Counts rows with bound values on sqlWork2, leaving sqlWork to the tests' own reads.
    int count(const QString& sql, const QVariantList& values = {})
    {
        return DbReads::count(m_dm->sqlWork2(), sql, values);
    }

    // Holds single and double quotes, a semicolon, and both SQL comment markers. Stored and read
    // back unchanged, it shows a value reached the database as a bound parameter and not as SQL
    // text.
    static QString hostile() { return QStringLiteral("O'Re'il\"ly; --x /*y*/ ''"); }

private Q_SLOTS:
    void initTestCase() { Folders::createAtStart(); }

    // Resets settings, the logged-in user, the clock and the record of shown boxes. Then a new
    // database and a module opening it are made, and the tables built as at start, with No queued
    // for the box InitTables may show.
    void init()
    {
        gSettings() = AppSettings();
        gLoginUser() = TUser();
        Clock::reset();
        MsgBox::clearShown();
        m_db = std::make_unique<TempDatabase>();
        m_db->useInSettings();
        m_dm = std::make_unique<TdmCmn>();
        MsgBox::setNextAnswer(MsgBox::No);
        m_dm->InitTables();
    }

    // The module goes before the database it is attached to. The clock is reset again so a fixed
    // time set by a test does not outlive that test.
    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
        Clock::reset();
    }

    // telNon is the number the customer is found by: the typed number without ASCII hyphens.
    // Full-width hyphens stay, so 03－1111 is stored and found unchanged.
    void customerRoundTrip_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tel");
        QTest::addColumn<QString>("telNon");
        QTest::newRow("apostrophe") << "O'Brien商店"
                                    << "03-1234-5678"
                                    << "0312345678";
        QTest::newRow("hostile") << hostile() << "0120-000-111"
                                 << "0120000111";
        QTest::newRow("full-width hyphens kept") << "山田"
                                                 << "03－1111"
                                                 << "03－1111";
    }

    // Stores a customer with every field filled and reads it back by the hyphen-free number. It
    // then updates name, birthday and fax and reads again, directly and through GetCustInfoBase.
    void customerRoundTrip()
    {
        QFETCH(QString, name);
        QFETCH(QString, tel);
        QFETCH(QString, telNon);
        TCust c;
        c.CUST_NAME = name;
        c.CUST_KANA = "ヤマダ";
        c.CUST_TEL = tel;
        // The stored CUST_TEL_NON is derived from CUST_TEL and this value is dropped, e.g.
        // 03-1234-5678 gives 0312345678.
        c.CUST_TEL_NON = "ignored";
        c.FAX_NO = "03-9999-0000";
        c.ZIP_CD = "100-0001";
        c.ADDRESS = "東京都千代田区" + hostile();
        c.MAP_URL = QString(300, QChar(0x3042)); // 600 bytes
        c.EMAIL = "a@example.com";
        c.HP_URL = "http://example.com/?a=1&b='2'";
        c.BIRTH_DT = QDate(1980, 5, 17);
        c.SEX = 2;
        // 3000 hiragana after a CR LF: a long memo whose line break must read back unchanged.
        c.OTHERS = QString("備考\r\n") + QString(3000, QChar(0x3044));
        c.USERID = "u1";
        for (int i = 0; i < 20; ++i)
            c.OPTION[size_t(i)] = QString("opt%1'").arg(i + 1);

        const int custNo = m_dm->InsertCustData(c);
        QVERIFY(custNo > 0);
        TCust read;
        QVERIFY(m_dm->GetCustData(telNon, read));
        QCOMPARE(read.CUST_NO, custNo);
        QCOMPARE(read.CUST_NAME, name);
        QCOMPARE(read.CUST_TEL, tel);
        QCOMPARE(read.CUST_TEL_NON, telNon);
        // The fax number is reduced the same way: 03-9999-0000 gives 0399990000.
        QCOMPARE(read.FAX_NO_NON, QString("0399990000"));
        QCOMPARE(read.ADDRESS, c.ADDRESS);
        QCOMPARE(read.MAP_URL, c.MAP_URL);
        QCOMPARE(read.HP_URL, c.HP_URL);
        QCOMPARE(read.BIRTH_DT, c.BIRTH_DT);
        QCOMPARE(read.SEX, qint16(2));
        QCOMPARE(read.OTHERS, c.OTHERS);
        QCOMPARE(read.OPTION[19], QString("opt20'"));

        read.CUST_NAME = name + "2";
        // An invalid date and an empty fax are written as empty values: the birthday reads back
        // invalid and the derived fax number empty.
        read.BIRTH_DT = QDate();
        read.FAX_NO = "";
        m_dm->UpdateCustData(read);
        TCust again;
        QVERIFY(m_dm->GetCustData(telNon, again));
        QCOMPARE(again.CUST_NAME, name + "2");
        QVERIFY(!again.BIRTH_DT.isValid());
        QCOMPARE(again.FAX_NO_NON, QString());

        QString foundName, kana;
        // The link is off in the reset settings, so name and reading come from the system
        // database.
        QVERIFY(m_dm->GetCustInfoBase(telNon, foundName, kana));
        QCOMPARE(foundName, name + "2");
        QCOMPARE(kana, QString("ヤマダ"));
    }

    // Lookups match the stored number exactly. Two customers on one number still count as found,
    // hyphens in the asked number are not removed, and a 40-digit number wider than the column
    // finds nothing instead of failing.
    void callerLookup_data()
    {
        QTest::addColumn<QStringList>("customerNumbers");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<bool>("found");
        QTest::newRow("one customer") << QStringList{"0311"} << "0311" << true;
        QTest::newRow("two customers share the number")
            << QStringList{"0322", "0322"} << "0322" << true;
        QTest::newRow("no customer") << QStringList{"0333"} << "0399" << false;
        QTest::newRow("hyphens are not ignored") << QStringList{"0344"} << "03-44" << false;
        QTest::newRow("longer than the column")
            << QStringList{"0355"} << QString(40, QChar('5')) << false;
    }

    void callerLookup()
    {
        QFETCH(QStringList, customerNumbers);
        QFETCH(QString, asked);
        QFETCH(bool, found);
        for (const QString& number : customerNumbers) {
            TCust c;
            c.CUST_TEL = number;
            c.CUST_NAME = "客" + number;
            m_dm->InsertCustData(c);
        }
        // Both outputs start stale: a match sets the name, and a miss must clear name and reading.
        QString name = "stale", kana = "stale";
        QCOMPARE(m_dm->GetCustInfo(asked, name, kana), found);
        // With two customers on one number both have the same name, so either row passes this
        // check.
        QCOMPARE(name, found ? "客" + asked : QString());
        if (!found)
            QCOMPARE(kana, QString());
    }

    void phoneBookAndCustomerNumber()
    {
        TCust c;
        c.CUST_TEL = "03-5555";
        c.CUST_NAME = "田中";
        m_dm->InsertCustData(c);
        // Fields in order: calling number, customer number, caller, reading.
        TTels t{"09011112222", "035555", "田中の携帯'", "たなか"};
        m_dm->InsertTels(t);
        TTels read;
        QVERIFY(m_dm->GetTels("09011112222", read));
        QCOMPARE(read.CALLER, t.CALLER);
        QString custTelNon;
        // GetCustTelNon follows the phone-book entry from the calling number to the customer
        // number it was stored with.
        QVERIFY(m_dm->GetCustTelNon("09011112222", custTelNon));
        QCOMPARE(custTelNon, QString("035555"));

        t.CALLER = hostile();
        t.READ_NAME = QString(50, QChar(0x30A2)); // 100 bytes, as wide as the customer reading
        m_dm->UpdateTels(t);
        QVERIFY(m_dm->GetTels("09011112222", read));
        QCOMPARE(read.CALLER, hostile());
        QCOMPARE(read.READ_NAME, t.READ_NAME);
        // A miss clears the output; TEL_NO from the earlier read is emptied.
        QVERIFY(!m_dm->GetTels("nothing", read));
        QCOMPARE(read.TEL_NO, QString());
    }

    void callHistory()
    {
        TLog log;
        // The milliseconds are dropped on storage: the time reads back to the whole second.
        log.DT_FROM = QDateTime(QDate(2025, 3, 4), QTime(9, 8, 7, 654));
        log.TEL_NO = "0312345678";
        log.TEL_TYPE = "着信";
        log.TEL_TERM = "0:00:00";
        log.PORT_NO = 70000; // wider than a SMALLINT
        const int first = m_dm->InsertLog(log);
        const int second = m_dm->InsertLog(log);
        // Log numbers are handed out one after another.
        QCOMPARE(second, first + 1);

        const QString memo = QString(1999, QChar(0x3042)) + "\r\n"; // exactly 4000 bytes
        // The memo fills the column exactly; one character more, at the end of this test, makes
        // UpdateTelMemo throw FbError.
        m_dm->UpdateTelMemo(first, memo);
        FbQuery& q = m_dm->sqlWork();
        q.setSql("select * from LOG where LOG_NO = ?");
        q.bind(first);
        q.open();
        QCOMPARE(q.field("DT_FROM").asDateTime(), QDateTime(QDate(2025, 3, 4), QTime(9, 8, 7)));
        // DT_TO was never set and reads as NULL.
        QVERIFY(q.field("DT_TO").isNull());
        QCOMPARE(q.field("TEL_TYPE").asString(), QString("着信"));
        QCOMPARE(q.field("TEL_MEMO").asString(), memo);
        QCOMPARE(q.field("PORT_NO").asInt(), 70000);
        q.close();
        QVERIFY_THROWS_EXCEPTION(FbError, m_dm->UpdateTelMemo(first, memo + "x"));
    }

    // The rows of the day list: typed keys, the support record as an optional number, the
    // direction filter, newest first.
    void dayCalls_data()
    {
        // direction is a TCallDirection as int; numbers are the TEL_NO of the expected rows,
        // newest first.
        QTest::addColumn<int>("direction");
        QTest::addColumn<QStringList>("numbers");
        // Calls are 0100 in at 8:00, 0200 out at 9:00 and 0300 in at 10:00, so all, newest first,
        // gives 0300, 0200, 0100.
        QTest::newRow("all") << int(TCallDirection::All) << QStringList{"0300", "0200", "0100"};
        QTest::newRow("incoming") << int(TCallDirection::Incoming) << QStringList{"0300", "0100"};
        QTest::newRow("outgoing") << int(TCallDirection::Outgoing) << QStringList{"0200"};
    }

    void dayCalls()
    {
        QFETCH(int, direction);
        QFETCH(QStringList, numbers);
        const QDate day(2025, 6, 1);
        QList<int> logNos;
        int hour = 8;
        for (const char* type : {"着信", "発信", "着信"}) {
            TLog log;
            log.DT_FROM = QDateTime(day, QTime(hour, 0));
            // Hour 8 gives 0100, 9 gives 0200 and 10 gives 0300; PORT_NO is 1, 2 and 3 in the same
            // order.
            log.TEL_NO = QString("0%1").arg(hour - 7) + "00";
            log.TEL_TYPE = QString::fromUtf8(type);
            log.PORT_NO = hour - 7;
            logNos << m_dm->InsertLog(log);
            ++hour;
        }
        // A call at midnight after the day must fall outside the day's list.
        TLog otherDay;
        otherDay.DT_FROM = QDateTime(day.addDays(1), QTime(0, 0));
        otherDay.TEL_NO = "0999";
        m_dm->InsertLog(otherDay);
        // The phone-book entry gives the 0100 call a caller name and a customer number.
        m_dm->InsertTels({"0100", "0100", QStringLiteral("山田"), QStringLiteral("やまだ")});
        TAccept a;
        a.ACT_DT = QDateTime(day, QTime(12, 0));
        a.LOG_NO = QString::number(logNos[0]);
        a.CUST_NO = "1";
        // One support record, on the earliest call only.
        const int actNo = m_dm->InsertAccept(a);

        const QList<TCallRow> rows = m_dm->DayCalls(day, TCallDirection(direction));
        QStringList shown;
        for (const TCallRow& row : rows)
            shown << row.TEL_NO;
        QCOMPARE(shown, numbers);
        const TCallRow& oldest = rows.last();
        // The 0100 row is the oldest in the lists that hold it; the outgoing list has no such row
        // and skips these checks.
        if (oldest.TEL_NO == "0100") {
            QCOMPARE(oldest.LOG_NO, logNos[0]);
            QCOMPARE(oldest.ACT_NO, std::optional<int>(actNo));
            QCOMPARE(oldest.PORT_NO, std::optional<int>(1));
            QCOMPARE(oldest.CALLER, QStringLiteral("山田"));
            QCOMPARE(oldest.CUST_TEL_NON, QStringLiteral("0100"));
        }
        // The newest row in each list has no support record, so ACT_NO is empty.
        QVERIFY(!rows.first().ACT_NO.has_value());
    }

    // A customer's calls and a day's calls are put in order by the data module: the same rows
    // in the same order as the engine's own sort gives, moments shared by several calls and
    // calls with several support records included.
    void callListsInTheEnginesOrder()
    {
        // The three numbers are phone-book entries of one customer number; 0455559999 belongs to
        // someone else.
        const QStringList numbers{"0455550001", "0455550002", "09055550003"};
        for (const QString& number : numbers)
            m_dm->InsertTels({number, "0455550001", QStringLiteral("順序"), ""});
        m_dm->InsertTels({"0455559999", "0455559999", QStringLiteral("他人"), ""});
        const QDateTime start(QDate(2024, 2, 1), QTime(9, 0));
        // Sixty calls. Each i with i%10 == 9 goes to the other number and the rest cycle through
        // the three; call i gets i%3 support records.
        for (int i = 0; i < 60; ++i) {
            TLog log;
            log.DT_FROM = start.addSecs((i / 4) * 60); // four calls share each minute
            log.TEL_NO = i % 10 == 9 ? QStringLiteral("0455559999") : numbers.at(i % 3);
            log.TEL_MEMO = QString::number(i);
            const int logNo = m_dm->InsertLog(log);
            for (int k = 0; k < i % 3; ++k) {
                TAccept a;
                a.ACT_DT = log.DT_FROM;
                a.LOG_NO = QString::number(logNo);
                m_dm->InsertAccept(a);
            }
        }
        QStringList expected;
        FbQuery& q = m_dm->sqlWork2();
        // Reference order from the engine: newest moment first, then higher LOG_NO first among
        // calls of the same minute, then each call's records by ACT_NO. A call with no record
        // gives one row with an empty ACT_NO.
        q.setSql("select g2.LOG_NO, a.ACT_NO from ( select g.*, t.CUST_TEL_NON from TELS t, LOG g "
                 "where g.TEL_NO = t.TEL_NO and t.CUST_TEL_NON = ? ) g2 left join ACCEPT_T a on "
                 "a.LOG_NO = g2.LOG_NO order by g2.DT_FROM desc, g2.LOG_NO desc, a.ACT_NO");
        q.bind(QStringLiteral("0455550001"));
        for (q.open(); !q.eof(); q.next())
            expected << q.field(0).asString() + "/" + q.field(1).asString();
        q.close();
        QStringList got;
        for (const TCallRow& row : m_dm->CustomerCalls("0455550001"))
            got << QString::number(row.LOG_NO) + "/" +
                       (row.ACT_NO ? QString::number(*row.ACT_NO) : QString());
        // 54 is 60 calls less the 6 with i%10 == 9. Of the 20 calls with i%3 == 2, i = 29 and i =
        // 59 are among those 6, which leaves 18 extra rows.
        QCOMPARE(expected.size(), 54 + 18); // 18 of the calls have two support records
        QCOMPARE(got, expected);

        expected.clear();
        q.setSql("select g.LOG_NO, a.ACT_NO from LOG g left join ACCEPT_T a on a.LOG_NO = "
                 "g.LOG_NO where g.DT_FROM >= ? and g.DT_FROM < ? order by g.DT_FROM desc, "
                 "g.LOG_NO desc, a.ACT_NO");
        q.bind(QDateTime(start.date(), QTime(0, 0)))
            .bind(QDateTime(start.date().addDays(1), QTime(0, 0)));
        for (q.open(); !q.eof(); q.next())
            expected << q.field(0).asString() + "/" + q.field(1).asString();
        q.close();
        got.clear();
        for (const TCallRow& row : m_dm->DayCalls(start.date(), TCallDirection::All))
            got << QString::number(row.LOG_NO) + "/" +
                       (row.ACT_NO ? QString::number(*row.ACT_NO) : QString());
        // All 60 calls fall on the day, plus one extra row for each of the 20 calls with two
        // records.
        QCOMPARE(expected.size(), 60 + 20);
        QCOMPARE(got, expected);
    }

    // The support-record search puts its hits in order itself: the same records in the same
    // order as the engine's sort, records of the same moment included.
    void supportSearchInTheEnginesOrder()
    {
        // Two customers; the second is then marked deleted, so its records must drop out of the
        // search.
        TCust live;
        live.CUST_TEL = live.CUST_TEL_NON = "0466660001";
        live.CUST_NAME = QStringLiteral("検索順");
        const int custNo = m_dm->InsertCustData(live);
        TCust gone = live;
        gone.CUST_TEL = gone.CUST_TEL_NON = "0466660002";
        const int goneNo = m_dm->InsertCustData(gone);
        m_dm->ExecSql("update CUSTOMER set DEL_DT = CURRENT_TIMESTAMP where CUST_NO = ?", {goneNo});
        for (int i = 0; i < 50; ++i) {
            TAccept a;
            // Every record is at 9:00 on one of five days, so many share a moment; each i with i%7
            // == 6 goes to the deleted customer.
            a.ACT_DT = QDateTime(QDate(2023, 4, 1 + i % 5), QTime(9, 0)); // ten share each day
            a.CUST_NO = QString::number(i % 7 == 6 ? goneNo : custNo);
            a.TITLE = i % 2 ? QStringLiteral("見積") : QStringLiteral("納品");
            m_dm->InsertAccept(a);
        }
        // Reference: live customers only, newest first, higher ACT_NO first among equal moments.
        // The extra condition and its values are appended.
        const auto engineOrder = [this](const QString& condition, const QVariantList& values) {
            QStringList numbers;
            FbQuery& q = m_dm->sqlWork2();
            q.setSql("select a.ACT_NO from ACCEPT_T a join CUSTOMER c on c.CUST_NO = a.CUST_NO "
                     "where c.DEL_DT is null " +
                     condition + " order by a.ACT_DT desc, a.ACT_NO desc");
            for (const QVariant& value : values)
                q.bind(value);
            for (q.open(); !q.eof(); q.next())
                numbers << q.field(0).asString();
            q.close();
            return numbers;
        };
        const auto found = [this](const TAcceptSearch& search) {
            QStringList numbers;
            for (const TAcceptRow& row : AcceptSearch::run(*m_dm, search))
                numbers << QString::number(row.ACT_NO);
            return numbers;
        };
        TAcceptSearch all;
        all.custNo = custNo;
        QCOMPARE(found(all), engineOrder("and a.CUST_NO = ?", {custNo}));
        TAcceptSearch titled = all;
        titled.text = QStringLiteral("見積");
        // inContent false limits the text match to the title. Every title is exactly one of two
        // words, so an equality test in the reference selects the same records.
        titled.inContent = false;
        QCOMPARE(found(titled),
                 engineOrder("and a.CUST_NO = ? and a.TITLE = ?", {custNo, titled.text}));
        // 50 records less the 7 of the deleted customer: i = 6, 13, 20, 27, 34, 41, 48.
        QCOMPARE(found(all).size(), 50 - 7);
    }

    // A customer's lists, and the named deletes: a customer goes with its support records,
    // its calls and phone-book numbers stay.
    void customerListsAndNamedDeletes()
    {
        TCust c;
        c.CUST_TEL = "03-1111";
        c.CUST_NAME = "一覧";
        const int custNo = m_dm->InsertCustData(c);
        // Two phone-book entries point at customer number 031111, one at another number.
        m_dm->InsertTels({"031111", "031111", "一覧", ""});
        m_dm->InsertTels({"090", "031111", "一覧携帯", ""});
        m_dm->InsertTels({"080", "0999", "他人", ""});
        QList<int> logNos;
        for (const char* number : {"090", "031111", "080"}) {
            TLog log;
            // Minutes 0, 1 and 2 give the three calls distinct times.
            log.DT_FROM = QDateTime(QDate(2025, 6, 1), QTime(9, int(logNos.size())));
            log.TEL_NO = QLatin1String(number);
            logNos << m_dm->InsertLog(log);
        }
        TAccept a;
        a.ACT_DT = QDateTime(QDate(2025, 6, 2), QTime(9, 0));
        a.CUST_NO = QString::number(custNo);
        a.LOG_NO = QString::number(logNos[0]);
        const int first = m_dm->InsertAccept(a);
        const int second = m_dm->InsertAccept(a);

        // The customer's own number comes first among its phone-book entries.
        QCOMPARE(m_dm->CustomerTels("031111").size(), 2);
        QCOMPARE(m_dm->CustomerTels("031111").first().TEL_NO, QString("031111"));
        QCOMPARE(m_dm->CustomerCalls("031111").size(), 3); // one call with two records
        QCOMPARE(m_dm->CustomerAccepts(custNo).size(), 2);
        QCOMPARE(m_dm->CustomerAccepts(custNo).first().CUST_NO, std::optional<int>(custNo));
        // An empty number or a negative customer number gives an empty list.
        QVERIFY(m_dm->CustomerTels(QString()).isEmpty());
        QVERIFY(m_dm->CustomerCalls(QString()).isEmpty());
        QVERIFY(m_dm->CustomerAccepts(-1).isEmpty());

        m_dm->DeleteAccept(first);
        QCOMPARE(m_dm->CustomerAccepts(custNo).size(), 1);
        QCOMPARE(m_dm->CustomerAccepts(custNo).first().ACT_NO, second);
        // CustomerNumberTaken is true while the customer exists and false after DeleteCustomer;
        // the counts below show the records gone and all three TELS and LOG rows kept.
        QVERIFY(m_dm->CustomerNumberTaken("031111"));
        m_dm->DeleteCustomer(custNo);
        QVERIFY(!m_dm->CustomerNumberTaken("031111"));
        QCOMPARE(count("select count(*) from ACCEPT_T"), 0);
        QCOMPARE(count("select count(*) from TELS"), 3);
        QCOMPARE(count("select count(*) from LOG"), 3);

        // ReplacePorts leaves exactly the listed ports, and an empty list leaves none.
        m_dm->ReplacePorts({4, 2});
        QCOMPARE(count("select count(*) from PORT_T where PORT_NO in (2, 4)"), 2);
        m_dm->ReplacePorts({});
        QCOMPARE(count("select count(*) from PORT_T"), 0);
    }

    // A key taken for an insert that then fails is lost; the next insert takes the next one.
    void keyTakenBeforeAFailedInsertIsLost()
    {
        // A call's texts are cut to their columns, so the refusal comes from the database.
        FbConnection& db = m_dm->IBDatabase1();
        // An exception and a trigger make LOG refuse one number, so the insert fails inside the
        // database after its key was drawn.
        db.executeImmediate("create exception E_REFUSED 'refused'");
        db.executeImmediate("create trigger T_REFUSED for LOG before insert as begin "
                            "if (new.TEL_NO = 'refused') then exception E_REFUSED; end");
        TLog log;
        log.DT_FROM = Clock::now();
        log.TEL_NO = "1";
        const int first = m_dm->InsertLog(log);
        TLog bad = log;
        bad.TEL_NO = "refused";
        QVERIFY_THROWS_EXCEPTION(FbError, m_dm->InsertLog(bad));
        // first + 2: the refused insert used first + 1.
        QCOMPARE(m_dm->InsertLog(log), first + 2);
        QCOMPARE(count("select count(*) from LOG"), 2);
    }

    // The call path never loses a call to a text longer than its column: numbers, names
    // and types are cut to the column in Shift-JIS bytes, and a lookup with the long number
    // finds the entry stored for it.
    void callTextsAreCutToTheirColumns()
    {
        // Forty characters; the number columns hold thirty, so stored and looked-up numbers are
        // both the first thirty.
        const QString longNumber = "0312345678" + QString(30, QChar('9'));
        const QString longName(60, QChar(0x9577)); // 長: 120 bytes in a VARCHAR(100)
        m_dm->InsertTels({longNumber, longNumber, longName, QString(70, QChar(0x3042))});
        TTels tels;
        QVERIFY(m_dm->GetTels(longNumber, tels));
        QCOMPARE(tels.TEL_NO, longNumber.left(30));
        // Fifty full-width characters, 100 bytes, fill the caller column; the rest is cut.
        QCOMPARE(tels.CALLER, longName.left(50));
        tels.CALLER = longName + "x";
        // An update is cut the same way.
        m_dm->UpdateTels(tels);
        QVERIFY(m_dm->GetTels(longNumber, tels));
        QCOMPARE(tels.CALLER, longName.left(50));
        TLog log;
        log.DT_FROM = Clock::now();
        log.TEL_NO = longNumber;
        log.TEL_TYPE = QStringLiteral("着信");
        m_dm->InsertLog(log);
        // The call's number is stored cut to thirty characters too.
        QCOMPARE(count("select count(*) from LOG where TEL_NO = ?", {longNumber.left(30)}), 1);
    }

    void supportRecords()
    {
        // The logged-in user is recorded as UPUSERID, separate from the record's own USERID.
        gLoginUser().USERID = "boss";
        TAccept a;
        a.ACT_DT = QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5));
        a.USERID = "u1";
        a.TYPE_ID = "0001";
        a.RESULT_ID = "0002";
        a.TITLE = hostile();
        a.CONTENT = QString(200, QChar(0x3046));
        // An empty LOG_NO is stored as NULL.
        a.LOG_NO = "";
        a.CUST_NO = "12";
        const int actNo = m_dm->InsertAccept(a);
        TAccept read;
        QVERIFY(m_dm->GetAcceptData(actNo, read));
        QCOMPARE(read.ACT_NO, actNo);
        QCOMPARE(read.TITLE, hostile());
        QCOMPARE(read.CONTENT, a.CONTENT);
        QCOMPARE(read.LOG_NO, QString());
        QCOMPARE(read.CUST_NO, QString());
        QCOMPARE(count("select count(*) from ACCEPT_T where UPUSERID = 'boss' and CUST_NO = 12 "
                       "and LOG_NO is null"),
                 1);

        read.TITLE = "更新";
        read.CUST_NO = "";
        // An empty CUST_NO and LOG_NO 99 are both stored as NULL, as the count below checks.
        read.LOG_NO = "99";
        m_dm->UpdateAccept(read);
        QCOMPARE(count("select count(*) from ACCEPT_T where TITLE = ? and CUST_NO is null and "
                       "LOG_NO is null",
                       {QString("更新")}),
                 1);
        a.LOG_NO = "x";
        // A LOG_NO that is not a number is refused with AppError.
        QVERIFY_THROWS_EXCEPTION(AppError, m_dm->InsertAccept(a));
    }

    // Quotes, semicolons and comment markers in every text field are stored and read back
    // unchanged: values never become part of the SQL text.
    void hostileTextInEveryField()
    {
        // Each text is cut to thirty characters to fit the narrow fields; the leading index keeps
        // the texts distinct.
        auto text = [](int i) {
            return QString("%1:'; drop table LOG; -- /* ''\" */").arg(i).left(30);
        };
        TCust c;
        QString* fields[] = {&c.CUST_TEL, &c.CUST_NAME, &c.CUST_KANA, &c.FAX_NO, &c.ZIP_CD,
                             &c.ADDRESS,  &c.MAP_URL,   &c.EMAIL,     &c.HP_URL, &c.OTHERS};
        for (int i = 0; i < 10; ++i)
            *fields[i] = text(i).left(i == 4 ? 16 : 30);
        c.USERID = "u';--";
        for (int i = 0; i < 20; ++i)
            c.OPTION[size_t(i)] = text(100 + i);
        m_dm->InsertCustData(c);
        TCust read;
        // Looked up by the number with ASCII hyphens (0x2D) removed, the form stored for lookups.
        QVERIFY(m_dm->GetCustData(QString(c.CUST_TEL).remove(QChar(0x2D)), read));
        QString* readFields[] = {&read.CUST_TEL, &read.CUST_NAME, &read.CUST_KANA, &read.FAX_NO,
                                 &read.ZIP_CD,   &read.ADDRESS,   &read.MAP_URL,   &read.EMAIL,
                                 &read.HP_URL,   &read.OTHERS};
        for (int i = 0; i < 10; ++i)
            QCOMPARE(*readFields[i], *fields[i]);
        QCOMPARE(read.USERID, c.USERID);
        QCOMPARE(read.OPTION, c.OPTION);

        const TTels t{text(1), text(2), text(3), text(4)};
        m_dm->InsertTels(t);
        TTels tr;
        QVERIFY(m_dm->GetTels(t.TEL_NO, tr));
        QCOMPARE(tr.CUST_TEL_NON, t.CUST_TEL_NON);
        QCOMPARE(tr.CALLER, t.CALLER);
        QCOMPARE(tr.READ_NAME, t.READ_NAME);

        TLog log;
        log.DT_FROM = Clock::now();
        log.TEL_NO = text(5);
        log.TEL_TYPE = "';--";
        log.TEL_TERM = "/*'*/";
        log.TEL_MEMO = text(6) + "\r\n" + text(7);
        const int logNo = m_dm->InsertLog(log);
        FbQuery& q = m_dm->sqlWork();
        q.setSql("select TEL_NO, TEL_TYPE, TEL_TERM, TEL_MEMO from LOG where LOG_NO = ?");
        q.bind(logNo);
        q.open();
        QCOMPARE(q.field(0).asString(), log.TEL_NO);
        QCOMPARE(q.field(1).asString(), log.TEL_TYPE);
        QCOMPARE(q.field(2).asString(), log.TEL_TERM);
        QCOMPARE(q.field(3).asString(), log.TEL_MEMO);
        q.close();

        m_dm->InsertPrint({text(8), text(9), 1});
        QCOMPARE(count("select count(*) from PRINT1 where TEL_NO = ? and CALLER = ?",
                       {text(8), text(9)}),
                 1);
        // The LOG table still exists after the drop-table text passed through every field.
        QCOMPARE(count("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'LOG'"), 1);
    }

    // Widths are Shift-JIS bytes: ten full-width characters fill a VARCHAR(20) column of the
    // schema, an eleventh is refused with a clear message and nothing is stored.
    void fullWidthTextFillsItsColumn_data()
    {
        QTest::addColumn<int>("characters");
        QTest::addColumn<bool>("stored");
        QTest::newRow("ten") << 10 << true;
        QTest::newRow("eleven") << 11 << false;
    }

    void fullWidthTextFillsItsColumn()
    {
        QFETCH(int, characters);
        QFETCH(bool, stored);
        const QString name(characters, QChar(0x6F22)); // 漢
        // Ten two-byte characters are 20 bytes and fit. Eleven are 22 bytes and fail with a
        // string-truncation code and a user message, leaving no row.
        try {
            m_dm->ExecSql("insert into ACCEPT_TYPE (TYPE_ID, TYPE_NAME, LIST_ID) values ('0009', "
                          "?, '0009')",
                          {name});
            QVERIFY(stored);
        } catch (const FbError& e) {
            QVERIFY(!stored);
            QVERIFY(e.hasCode(FbCode::kStringTruncation));
            QVERIFY(e.message().startsWith(
                "入力された文字が項目の長さを超えているため保存できません。"));
        }
        QCOMPARE(count("select count(*) from ACCEPT_TYPE where TYPE_NAME = ?", {name}),
                 stored ? 1 : 0);
    }

    // Blank, unknown and quote IDs all give the same not-found name; admin is the seeded
    // administrator.
    void userName_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("expected");
        QTest::newRow("blank") << "   "
                               << "該当者なし";
        QTest::newRow("unknown") << "nobody"
                                 << "該当者なし";
        QTest::newRow("seeded administrator") << "admin"
                                              << "管理者";
        QTest::newRow("quote") << "'"
                               << "該当者なし";
    }

    void userName()
    {
        QFETCH(QString, id);
        QFETCH(QString, expected);
        QCOMPARE(m_dm->GetUserName(id), expected);
    }

    // The seeded administrator holds an empty password in the clear: accepted once, then
    // kept only as a hash.
    void clearPasswordIsRewrittenAsHash()
    {
        TUser user;
        // The first login with the empty password turns the stored clear text into a hash.
        QVERIFY(m_dm->CheckUserLogin("admin", "", user));
        QCOMPARE(user.USERNM, QString("管理者"));
        QCOMPARE(user.AUTH, 9999);
        FbQuery& q = m_dm->sqlWork();
        q.setSql("select PASSWD from USER_M where USERID = 'admin'");
        q.open();
        const QString stored = q.field(0).asString();
        q.close();
        QVERIFY(PasswordHash::isHash(stored));
        // The empty password still succeeds against the hash; a wrong one fails and clears the
        // user record.
        QVERIFY(m_dm->CheckUserLogin("admin", "", user));
        QVERIFY(!m_dm->CheckUserLogin("admin", "x", user));
        QCOMPARE(user.USERID, QString());
        QCOMPARE(user.AUTH, 0);

        QFile log(Folders::currentLogFile());
        QVERIFY(log.open(QIODevice::ReadOnly));
        // The hash must not appear in the log file.
        QVERIFY(!log.readAll().contains(stored.toUtf8()));
    }

    // A database the upgrade has not widened yet: the login is verified and succeeds; the
    // password stays as it was until the column can hold its hash.
    void loginSucceedsWhenTheHashCannotBeStored()
    {
        // The schema text is rewritten so PASSWD holds eight characters, too few for a hash.
        TempDatabase narrow([](const QString& sql) {
            return QString(sql).replace("PASSWD   VARCHAR(128)", "PASSWD   VARCHAR(8)");
        });
        narrow.useInSettings();
        TdmCmn dm;
        dm.ExecSql(
            "insert into USER_M (USERID, USERNM, PASSWD, AUTH) values ('old', 'x', 'pw', 1)");
        TUser user;
        // The clear password is compared and the login succeeds. The hash cannot be written, so
        // the stored password stays pw.
        QVERIFY(dm.CheckUserLogin("old", "pw", user));
        QCOMPARE(user.USERID, QString("old"));
        QVERIFY(!dm.CheckUserLogin("old", "px", user));
        FbQuery& q = dm.sqlWork();
        q.setSql("select PASSWD from USER_M where USERID = 'old'");
        q.open();
        QCOMPARE(q.field(0).asString(), QString("pw"));
        q.close();
    }

    void loginValidity_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariant>("fromDt");
        QTest::addColumn<QVariant>("toDt");
        QTest::addColumn<QVariant>("delDt");
        QTest::addColumn<bool>("valid");
        // The same day as the fixed clock set in loginValidity.
        const QDate today(2025, 6, 10);
        const QVariant none;
        QTest::newRow("hash, right password")
            << PasswordHash::make("pw'1") << "pw'1" << none << none << none << true;
        QTest::newRow("hash, wrong password")
            << PasswordHash::make("pw") << "pW" << none << none << none << false;
        QTest::newRow("clear, right") << "abc"
                                      << "abc" << none << none << none << true;
        QTest::newRow("clear, prefix only") << "abc"
                                            << "ab" << none << none << none << false;
        // FROMDT counts from the day itself: valid from today passes, from tomorrow fails.
        QTest::newRow("valid from today") << "p"
                                          << "p" << QVariant(today) << none << none << true;
        QTest::newRow("valid from tomorrow")
            << "p"
            << "p" << QVariant(today.addDays(1)) << none << none << false;
        // TODT ends validity on its own day: invalid from today fails, from tomorrow passes.
        QTest::newRow("invalid from today") << "p"
                                            << "p" << none << QVariant(today) << none << false;
        QTest::newRow("invalid from tomorrow")
            << "p"
            << "p" << none << QVariant(today.addDays(1)) << none << true;
        // Any deletion time refuses the login.
        QTest::newRow("deleted") << "p"
                                 << "p" << none << none
                                 << QVariant(QDateTime(today.addDays(-3), QTime(1, 0))) << false;
    }

    void loginValidity()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(QVariant, fromDt);
        QFETCH(QVariant, toDt);
        QFETCH(QVariant, delDt);
        QFETCH(bool, valid);
        // Noon on the rows' day, so the date limits compare against a fixed moment.
        Clock::setFixed(QDateTime(QDate(2025, 6, 10), QTime(12, 0)));
        m_dm->ExecSql("insert into USER_M (USERID, USERNM, PASSWD, AUTH, FROMDT, TODT, DEL_DT) "
                      "values (?, ?, ?, 1, ?, ?, ?)",
                      {QString("u'1"), QString("一般'"), stored, fromDt, toDt, delDt});
        TUser user;
        QCOMPARE(m_dm->CheckUserLogin("u'1", typed, user), valid);
        QCOMPARE(user.USERID, valid ? QString("u'1") : QString());
        // On success user.PASSWD holds the typed password, not the stored form.
        if (valid)
            QCOMPARE(user.PASSWD, typed);
    }

    // -1 means no row, including the empty and quote keys; 0 a live row; 1 a deleted one. Type
    // 0002 is marked deleted by the test itself.
    void deleteState_data()
    {
        QTest::addColumn<QVariant>("key");
        QTest::addColumn<int>("state");
        QTest::newRow("empty key") << QVariant(QString("")) << -1;
        QTest::newRow("lone quote") << QVariant(QString("'")) << -1;
        QTest::newRow("no row") << QVariant(QString("9999")) << -1;
        QTest::newRow("live row") << QVariant(QString("0001")) << 0;
        QTest::newRow("deleted row") << QVariant(QString("0002")) << 1;
    }

    void deleteState()
    {
        QFETCH(QVariant, key);
        QFETCH(int, state);
        m_dm->ExecSql("update ACCEPT_TYPE set DEL_DT = CURRENT_TIMESTAMP where TYPE_ID = ?",
                      {QString("0002")});
        QCOMPARE(m_dm->GetDeleteState("ACCEPT_TYPE", "TYPE_ID", key), state);
        // RecordExists is true for live and deleted rows alike.
        QCOMPARE(m_dm->RecordExists("ACCEPT_TYPE", "TYPE_ID", key), state >= 0);
    }

    // Table and column names go into the SQL text, so any that are not plain names must be refused
    // with AppError, leaving the one row in place.
    void genericOperationsRefuseNamesThatAreNotPlain_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::newRow("statement in table") << "TELS where 1=1; --"
                                            << "TEL_NO";
        QTest::newRow("blank in column") << "TELS"
                                         << "TEL_NO or 1=1";
        QTest::newRow("quote") << "TELS'"
                               << "TEL_NO";
    }

    void genericOperationsRefuseNamesThatAreNotPlain()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        m_dm->InsertTels({"1", "", "", ""});
        QVERIFY_THROWS_EXCEPTION(AppError, m_dm->DeleteRecord(table, column, QString("1")));
        QVERIFY_THROWS_EXCEPTION(AppError, m_dm->GetDeleteState(table, column, QString("1")));
        // Only the rows whose table is not TELS check DeleteTable, since TELS alone is a plain
        // name.
        if (table != "TELS")
            QVERIFY_THROWS_EXCEPTION(AppError, m_dm->DeleteTable(table));
        QCOMPARE(count("select count(*) from TELS"), 1);
    }

    void deleteRecordAndTable()
    {
        m_dm->InsertTels({"1'", "", "", ""});
        m_dm->InsertTels({"2", "", "", ""});
        // The key with a quote is bound as a value, so only row 1' is deleted.
        m_dm->DeleteRecord("TELS", "TEL_NO", QString("1'"));
        QCOMPARE(count("select count(*) from TELS"), 1);
        m_dm->InsertPrint({"1", "a", 3});
        m_dm->DeleteTable("PRINT1");
        QCOMPARE(count("select count(*) from PRINT1"), 0);
    }

    // The expected format follows from the leading bytes; an empty picture does not load and gives
    // an empty format.
    void pictures_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("none") << QByteArray() << false << QByteArray();
        QTest::newRow("jpeg") << QByteArray("\xff\xd8\xff\xe0 jpeg body", 15) << true
                              << QByteArray("JPEG");
        QTest::newRow("bitmap") << QByteArray("BM\x36\x00 bitmap body", 17) << true
                                << QByteArray("BMP");
    }

    void pictures()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, loaded);
        QFETCH(QByteArray, format);
        TCust c;
        c.CUST_TEL = "1";
        const int custNo = m_dm->InsertCustData(c);
        m_dm->SaveImage("CUSTOMER", "AVATER", custNo, "CUST_NO", stored);
        // Outputs start stale: a missing picture must come back empty, with an empty format.
        QByteArray picture = "stale", readFormat = "stale";
        QCOMPARE(m_dm->LoadImage("CUSTOMER", "AVATER", custNo, "CUST_NO", picture, readFormat),
                 loaded);
        QCOMPARE(picture, stored);
        QCOMPARE(readFormat, format);
    }

    void interfaceInfo()
    {
        m_dm->ExecSql("insert into INTERFACE (IF_NO, IF_NAME, IF_TYPE, COMMAND, START_REQ, "
                      "TEXT_PORT) values (3, ?, 'EXE', ?, 7, '1')",
                      {QString("顧客'管理"), QString("/tel:%TEL%")});
        TInterfaceInfo info;
        QVERIFY(m_dm->GetInterfaceInfo("3", info));
        QCOMPARE(info.IF_NAME, QString("顧客'管理"));
        QCOMPARE(info.START_REQ, 7);
        // END_REQ was not inserted and reads as 0.
        QCOMPARE(info.END_REQ, 0);
        QCOMPARE(info.TEXT_PORT, QString("1"));
        QVERIFY(!m_dm->GetInterfaceInfo("4", info));
        // A key with an always-true condition finds nothing, and the miss clears the record.
        QVERIFY(!m_dm->GetInterfaceInfo("3 or 1=1", info));
        QCOMPARE(info.IF_NAME, QString());
    }

    void postalCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("address");
        QTest::newRow("plain") << "1000001"
                               << "東京都千代田区千代田";
        QTest::newRow("hyphen") << "100-0001"
                                << "東京都千代田区千代田";
        QTest::newRow("full-width hyphen") << "100－0001"
                                           << "東京都千代田区千代田";
        QTest::newRow("unknown") << "9999999"
                                 << "";
    }

    void postalCode()
    {
        QFETCH(QString, code);
        QFETCH(QString, address);
        // The test makes its own three postal tables and one row in each.
        m_dm->IBDatabase1().executeImmediate(
            "create table POST_M (POST_NO VARCHAR(7), AREA_NAME VARCHAR(100), CITY_CD "
            "INTEGER, PREF_CD INTEGER)");
        m_dm->IBDatabase1().executeImmediate(
            "create table CITY_M (CITY_CD INTEGER, CITY_NAME VARCHAR(100))");
        m_dm->IBDatabase1().executeImmediate(
            "create table PREF_M (PREF_CD INTEGER, PREF_NAME VARCHAR(20))");
        m_dm->ExecSql("insert into POST_M values ('1000001', ?, 101, 13)", {QString("千代田")});
        m_dm->ExecSql("insert into CITY_M values (101, ?)", {QString("千代田区")});
        m_dm->ExecSql("insert into PREF_M values (13, ?)", {QString("東京都")});
        // ASCII and full-width hyphens are both ignored. The address joins prefecture, city and
        // area, and an unknown code gives an empty string.
        QCOMPARE(m_dm->GetZipAddress(code), address);
    }

    // The connection is cut (its attachment killed by another one); the next statement fails
    // with a lost-connection code and ReDBConnect brings the module back.
    void reconnectAfterLostConnection()
    {
        QString name, kana;
        // A first statement makes sure the module is attached before its attachment id is read.
        m_dm->GetCustInfoBase("1", name, kana);
        FbQuery& q = m_dm->sqlWork();
        q.setSql("select CURRENT_CONNECTION from RDB$DATABASE");
        q.open();
        const qint64 attachment = q.field(0).asInt64();
        q.close();

        // A second attachment deletes the first from the monitoring table, which ends it on the
        // server.
        FbConnection killer;
        killer.setDatabaseName(m_db->path());
        killer.setLogin("SYSDBA", "x");
        FbQuery kill(killer);
        kill.setSql("delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID = ?");
        kill.bind(attachment);
        QCOMPARE(kill.exec(), 1);

        try {
            TTels t;
            m_dm->GetTels("1", t);
            QFAIL("the cut connection still answered");
        } catch (const FbError& e) {
            QVERIFY2(e.isConnectionLost(), qPrintable(e.message()));
            // ReDBConnect gets the error it caught and attaches the module again.
            m_dm->ReDBConnect(e);
        }
        TTels t;
        QVERIFY(!m_dm->GetTels("1", t));
        q.setSql("select CURRENT_CONNECTION from RDB$DATABASE");
        q.open();
        // The module now runs on a new attachment.
        QVERIFY(q.field(0).asInt64() != attachment);
        q.close();
    }

    void reconnectLeavesAHealthyConnectionAlone()
    {
        FbQuery& q = m_dm->sqlWork();
        q.setSql("select CURRENT_CONNECTION from RDB$DATABASE");
        q.open();
        const qint64 attachment = q.field(0).asInt64();
        q.close();
        // The text names a lost connection but the code is a unique-key violation; the attachment
        // below is unchanged, so the code decides, not the text.
        m_dm->ReDBConnect("Error while parsing: lost connection words",
                          {FbCode::kUniqueKeyViolation});
        q.open();
        QCOMPARE(q.field(0).asInt64(), attachment);
        q.close();
    }

    void passwordIsNeverLogged()
    {
        // A second module reads the password from the environment. The log must show the database
        // path line but never that password.
        qputenv("RINGMATE_DB_PASSWORD", "S3cret-for-log-test");
        TdmCmn other;
        TTels t;
        other.GetTels("1", t);
        qunsetenv("RINGMATE_DB_PASSWORD");
        QFile log(Folders::currentLogFile());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray text = log.readAll();
        QVERIFY(text.contains("GTelDbPath="));
        QVERIFY(!text.contains("S3cret-for-log-test"));
        QVERIFY(!text.contains("plovdirek"));
    }
};

RINGMATE_TEST_MAIN_CORE(TstDmCmn)
#include "tst_dm_cmn.moc"
