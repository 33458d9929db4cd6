// The lists read a page at a time by key (the support search, a customer's calls): the pages
// give exactly the rows, in the same order, of one full read sorted by the engine, whatever
// the page size; rows deleted between the key read and their page are left out; a reader
// ends with its connection.
#include "accept_search.h"
#include "dm_cmn_u.h"
#include "fb_client.h"
#include "folders.h"
#include "like_pattern.h"
#include "msg_box.h"
#include "row_reader.h"
#include "settings.h"
#include "temp_database.h"
#include "test_env.h"

#include <QtTest>

namespace {

// The customers of the support records; the third is deleted.
const char* const kCustNumbers[] = {"0311110001", "0311110002", "0311110003"};
// First day of both fills: support records run over twelve days from it (50 a day), and the calls
// start at 9:00 on it.
const QDate kFirstDay(2024, 3, 1);

// A support row as the list shows it, in one text.
QString hitText(const TAcceptRow& r)
{
    // The row as one '|'-joined text, so a whole list compares with one QCOMPARE and `cell()` can
    // pick columns by position: 0 is ACT_NO, 6 is CUST_NO (empty when unset). The text fields must
    // hold no '|' for that to work.
    return QStringList{QString::number(r.ACT_NO),
                       r.ACT_DT.toString(Qt::ISODateWithMs),
                       r.TITLE,
                       r.TYPE_NAME,
                       r.RESULT_NAME,
                       r.USERNM,
                       r.CUST_NO ? QString::number(*r.CUST_NO) : QString(),
                       r.CUST_NAME,
                       r.CUST_TEL_NON}
        .join(QLatin1Char('|'));
}

QString callText(const TCallRow& r)
{
    // Same joined form for a call: column 0 is LOG_NO, 2 TEL_NO, 9 ACT_NO. A call without a
    // support record has an empty last column, as does a missing PORT_NO.
    return QStringList{QString::number(r.LOG_NO),
                       r.DT_FROM.toString(Qt::ISODateWithMs),
                       r.TEL_NO,
                       r.TEL_TYPE,
                       r.PORT_NO ? QString::number(*r.PORT_NO) : QString(),
                       r.TEL_MEMO,
                       r.CUST_TEL_NON,
                       r.CALLER,
                       r.READ_NAME,
                       r.ACT_NO ? QString::number(*r.ACT_NO) : QString()}
        .join(QLatin1Char('|'));
}

// Reads a reader to its end, one page per call. Pages shorter than asked are accepted, since rows
// left out shrink a page. A page longer than asked stops the whole run through qFatal.
template<typename Row>
QStringList takenInPages(TRowReader<Row>& reader, int pageSize, QString (*textOf)(const Row&))
{
    QStringList texts;
    while (!reader.atEnd()) {
        const QList<Row> page = reader.take(pageSize);
        if (page.size() > pageSize)
            qFatal("a page of %d rows for %d asked", int(page.size()), pageSize);
        for (const Row& row : page)
            texts << textOf(row);
    }
    return texts;
}

} // namespace

class TstKeyedLists : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<TdmCmn> m_dm;
    // Customer numbers in the order of kCustNumbers, taken from the inserts. Index 2 is the
    // deleted customer. Cleared in init because fillSupportRecords appends.
    QList<int> m_custNos;

    // 600 support records over three customers, five at each moment (ties), a few without
    // a moment; titles with a latin A, with ア (whose second byte is an A) and with 見積.
    void fillSupportRecords()
    {
        // One type, one result and one user, so the left joins find a name for some records and
        // leave it empty for the others.
        m_dm->ExecSql("insert into ACCEPT_TYPE (TYPE_ID, TYPE_NAME, LIST_ID) values ('T1', ?, "
                      "'1')",
                      {QStringLiteral("電話")});
        m_dm->ExecSql("insert into ACCEPT_RESULT (RESULT_ID, RESULT_NAME, LIST_ID) values ('R1', "
                      "?, '1')",
                      {QStringLiteral("完了")});
        m_dm->ExecSql("insert into USER_M (USERID, USERNM, LISTID) values ('U1', ?, '1')",
                      {QStringLiteral("佐藤")});
        for (const char* number : kCustNumbers) {
            TCust c;
            c.CUST_TEL = QLatin1String(number);
            c.CUST_NAME = QStringLiteral("顧客") + QLatin1String(number).right(1);
            m_custNos << m_dm->InsertCustData(c);
        }
        // Marks the third customer deleted. Both the full read (`c.DEL_DT is null`) and the
        // expected counts leave out its 200 records, so "every record" finds 600 − 200 = 400 and
        // the "nothing found" case, which asks for this customer, finds 0.
        m_dm->ExecSql("update CUSTOMER set DEL_DT = CURRENT_TIMESTAMP where CUST_NO = ?",
                      {m_custNos[2]});
        const QStringList titles{QStringLiteral("A型の件"), QStringLiteral("アンテナ"),
                                 QStringLiteral("見積"), QStringLiteral("納品")};
        for (int i = 0; i < 600; ++i) {
            TAccept a;
            // `i / 50` is the day (0..11). `(i / 5) % 10` is the minute after 9:00, so five
            // consecutive records share a moment. For example, i = 0..4 fall at 9:00 on the first
            // day and i = 5..9 at 9:01. These ties test the ACT_NO tiebreak.
            a.ACT_DT = QDateTime(kFirstDay.addDays(i / 50), QTime(9, (i / 5) % 10));
            // Customers rotate by `i % 3`, so each owns 200 records.
            a.CUST_NO = QString::number(m_custNos[i % 3]);
            // Titles rotate by `i % 4`. For example, "A型の件" falls at i % 12 = 0, 4 or 8, and the
            // last of those belongs to the deleted customer, which leaves 100 hits for the latin
            // A.
            a.TITLE = titles[i % 4];
            a.CONTENT = i % 7 == 0 ? QStringLiteral("見積を送付") : QStringLiteral("確認");
            a.TYPE_ID = i % 2 ? QStringLiteral("T1") : QString();
            a.RESULT_ID = i % 5 == 1 ? QStringLiteral("R1") : QString();
            a.USERID = i % 3 == 1 ? QStringLiteral("U1") : QString();
            const int actNo = m_dm->InsertAccept(a);
            // Clears the moment of i = 3, 100, 197, 294, 391, 488 and 585. A null ACT_DT fails
            // every date condition, so i = 585 is why "from a day on" finds 65 rather than the 66
            // visible records dated from day 10.
            if (i % 97 == 3)
                m_dm->ExecSql("update ACCEPT_T set ACT_DT = null where ACT_NO = ?", {actNo});
        }
    }

    // The hits as one full read sorted by the engine gives them, with the check on whole
    // characters of a searched text.
    QStringList supportFullRead(const TAcceptSearch& s)
    {
        // The inner join on CUSTOMER plus `DEL_DT is null` leaves out records of deleted
        // customers. The other lookups are left joins, so a missing type, result or user only
        // empties its column.
        QString sql = "select a.ACT_NO, a.ACT_DT, a.TITLE, t.TYPE_NAME, r.RESULT_NAME, u.USERNM, "
                      "a.CUST_NO, c.CUST_NAME, c.CUST_TEL_NON, a.CONTENT from ACCEPT_T a join "
                      "CUSTOMER c on c.CUST_NO = a.CUST_NO left join USER_M u on u.USERID = "
                      "a.USERID left join ACCEPT_TYPE t on t.TYPE_ID = a.TYPE_ID left join "
                      "ACCEPT_RESULT r on r.RESULT_ID = a.RESULT_ID where c.DEL_DT is null";
        QVariantList values;
        if (s.from.isValid()) {
            sql += " and a.ACT_DT >= ?";
            values << QDateTime(s.from, QTime(0, 0));
        }
        if (s.to.isValid()) {
            sql += " and a.ACT_DT < ?";
            // The end day is inclusive: the bound is midnight of the next day. For "one day" on
            // day 3, that day's records are i = 150..199; removing the 16 with i % 3 == 2 gives
            // 34.
            values << QDateTime(s.to.addDays(1), QTime(0, 0));
        }
        // -1 means no customer condition.
        if (s.custNo != -1) {
            sql += " and a.CUST_NO = ?";
            values << s.custNo;
        }
        if (!s.typeId.isEmpty()) {
            sql += " and a.TYPE_ID = ?";
            values << s.typeId;
        }
        if (!s.userId.isEmpty()) {
            sql += " and a.USERID = ?";
            values << s.userId;
        }
        // sqlWork2 is a shared query of the data module, so it is closed after the loop before the
        // next read reuses it.
        FbQuery& q = m_dm->sqlWork2();
        // ACT_NO desc breaks ties among the five records at one moment, giving one total order for
        // the pages to match.
        q.setSql(sql + " order by a.ACT_DT desc, a.ACT_NO desc");
        for (const QVariant& value : values)
            q.bind(value);
        QStringList texts;
        // The text condition is applied to each fetched row through LikePattern::holdsWhole rather
        // than in SQL. It takes effect only with a non-empty text and at least one of title or
        // content chosen; otherwise every row of the SQL read is a hit.
        const bool text = !s.text.isEmpty() && (s.inTitle || s.inContent);
        for (q.open(); !q.eof(); q.next()) {
            TAcceptRow r;
            r.ACT_NO = q.field(0).asInt();
            r.ACT_DT = q.field(1).asDateTime();
            r.TITLE = q.field(2).asString();
            r.TYPE_NAME = q.field(3).asString();
            r.RESULT_NAME = q.field(4).asString();
            r.USERNM = q.field(5).asString();
            r.CUST_NO = q.field(6).asInt();
            r.CUST_NAME = q.field(7).asString();
            r.CUST_TEL_NON = q.field(8).asString();
            const QString content = q.field(9).asString();
            if (!text || (s.inTitle && LikePattern::holdsWhole(r.TITLE, s.text, true)) ||
                (s.inContent && LikePattern::holdsWhole(content, s.text, true)))
                texts << hitText(r);
        }
        q.close();
        return texts;
    }

    // A customer with three numbers and 600 calls, four at each moment, a support record on
    // every third call and two on every ninth; calls of another customer in between.
    void fillCalls()
    {
        // All three numbers map to the customer number 0455550001 through the second field of
        // InsertTels, so one customer owns calls from three numbers. 0455559999 belongs to someone
        // else.
        const QStringList numbers{"0455550001", "0455550002", "09055550003"};
        for (const QString& number : numbers)
            m_dm->InsertTels(
                {number, "0455550001", QStringLiteral("順序"), QStringLiteral("じゅんじょ")});
        m_dm->InsertTels({"0455559999", "0455559999", QStringLiteral("他人"), ""});
        for (int i = 0; i < 660; ++i) {
            TLog log;
            log.DT_FROM = QDateTime(kFirstDay, QTime(9, 0)).addSecs((i / 4) * 60);
            // `i % 11 == 10` gives 60 of the 660 calls to the other customer, which leaves 600
            // calls for 0455550001. The rest rotate over the three numbers.
            log.TEL_NO = i % 11 == 10 ? QStringLiteral("0455559999") : numbers.at(i % 3);
            log.TEL_TYPE = i % 2 ? QStringLiteral("着信") : QStringLiteral("発信");
            log.TEL_MEMO = QStringLiteral("メモ") + QString::number(i);
            log.PORT_NO = 1 + i % 2;
            const int logNo = m_dm->InsertLog(log);
            // Two records when i % 9 == 0, one when only i % 3 == 0. Of the 74 multiples of 9
            // below 660, seven (54, 153, …, 648) go to the other customer, which leaves 67 calls
            // with two rows in the joined read.
            for (int k = 0; k < (i % 9 == 0 ? 2 : i % 3 == 0 ? 1 : 0); ++k) {
                TAccept a;
                a.ACT_DT = log.DT_FROM;
                a.LOG_NO = QString::number(logNo);
                m_dm->InsertAccept(a);
            }
        }
    }

    QStringList callsFullRead(const QString& custTelNon)
    {
        FbQuery& q = m_dm->sqlWork2();
        // The left join gives one row per support record, and a call without one appears once with
        // a null ACT_NO. ACT_NO ascending orders the two rows of one call after the call's own
        // desc keys.
        q.setSql("select g.LOG_NO, g.DT_FROM, g.TEL_NO, g.TEL_TYPE, g.PORT_NO, g.TEL_MEMO, "
                 "t.CUST_TEL_NON, t.CALLER, t.READ_NAME, a.ACT_NO from TELS t join LOG g on "
                 "g.TEL_NO = t.TEL_NO left join ACCEPT_T a on a.LOG_NO = g.LOG_NO where "
                 "t.CUST_TEL_NON = ? order by g.DT_FROM desc, g.LOG_NO desc, a.ACT_NO");
        q.bind(custTelNon);
        QStringList texts;
        for (q.open(); !q.eof(); q.next()) {
            TCallRow r;
            r.LOG_NO = q.field(0).asInt();
            r.DT_FROM = q.field(1).asDateTime();
            r.TEL_NO = q.field(2).asString();
            r.TEL_TYPE = q.field(3).asString();
            r.PORT_NO = q.field(4).isNull() ? std::nullopt : std::optional<int>(q.field(4).asInt());
            r.TEL_MEMO = q.field(5).asString();
            r.CUST_TEL_NON = q.field(6).asString();
            r.CALLER = q.field(7).asString();
            r.READ_NAME = q.field(8).asString();
            r.ACT_NO = q.field(9).isNull() ? std::nullopt : std::optional<int>(q.field(9).asInt());
            texts << callText(r);
        }
        q.close();
        return texts;
    }

private Q_SLOTS:
    // Runs once. The database and data module are remade before each test function in init.
    void initTestCase() { Folders::createAtStart(); }

    void init()
    {
        // Settings are reset before the new temporary database writes itself into them, so nothing
        // from an earlier test function carries over.
        gSettings() = AppSettings();
        m_db = std::make_unique<TempDatabase>();
        m_db->useInSettings();
        m_dm = std::make_unique<TdmCmn>();
        MsgBox::setNextAnswer(MsgBox::No);
        m_dm->InitTables();
        m_custNos.clear();
    }

    void cleanup()
    {
        // The data module, which holds the connections, goes before the temporary database it
        // uses.
        m_dm.reset();
        m_db.reset();
    }

    // Each case: the conditions (customer by position, -1 none) and the number of hits the
    // full read finds; each taken in pages of 1, 7 and 256 rows.
    void supportPagesSameAsFullRead_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<int>("customer");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("inTitle");
        QTest::addColumn<bool>("inContent");
        QTest::addColumn<QString>("typeId");
        QTest::addColumn<QString>("userId");
        QTest::addColumn<int>("hits");
        struct Case
        {
            const char* name;
            QDate from;
            QDate to;
            int customer;
            QString text;
            bool inTitle;
            bool inContent;
            QString typeId;
            QString userId;
            int hits;
        };
        // The hit counts follow from the fill's arithmetic over the 400 visible records. For
        // example, "type and user" needs i odd and i % 3 == 1, that is i % 6 == 1, which gives
        // 100.
        const Case cases[] = {
            {"every record (ties, no moment)", {}, {}, -1, {}, true, true, {}, {}, 400},
            {"one day", kFirstDay.addDays(3), kFirstDay.addDays(3), -1, {}, true, true, {}, {}, 34},
            {"from a day on", kFirstDay.addDays(10), {}, -1, {}, true, true, {}, {}, 65},
            {"one customer", {}, {}, 0, {}, true, true, {}, {}, 200},
            {"latin A in the title, not inside ア", {}, {}, -1, "A", true, false, {}, {}, 100},
            {"ア in title or content", {}, {}, -1, QStringLiteral("ア"), true, true, {}, {}, 100},
            {"見積 in title or content",
             {},
             {},
             -1,
             QStringLiteral("見積"),
             true,
             true,
             {},
             {},
             144},
            {"type and user", {}, {}, -1, {}, true, true, "T1", "U1", 100},
            {"nothing found", {}, {}, 2, {}, true, true, {}, {}, 0},
        };
        for (const Case& c : cases)
            QTest::newRow(c.name) << c.from << c.to << c.customer << c.text << c.inTitle
                                  << c.inContent << c.typeId << c.userId << c.hits;
    }

    void supportPagesSameAsFullRead()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(int, customer);
        QFETCH(QString, text);
        QFETCH(bool, inTitle);
        QFETCH(bool, inContent);
        QFETCH(QString, typeId);
        QFETCH(QString, userId);
        QFETCH(int, hits);
        fillSupportRecords();
        TAcceptSearch search;
        search.from = from;
        search.to = to;
        // Positions become customer numbers only after the fill, since the numbers come from the
        // inserts.
        search.custNo = customer < 0 ? -1 : m_custNos[customer];
        search.text = text;
        search.inTitle = inTitle;
        search.inContent = inContent;
        search.typeId = typeId;
        search.userId = userId;
        const QStringList expected = supportFullRead(search);
        QCOMPARE(expected.size(), hits);
        for (int pageSize : {1, 7, 256}) {
            // A fresh reader for each page size, because a reader is used up once taken to its
            // end. Its count is checked before any page is taken.
            const auto reader = AcceptSearch::find(*m_dm, search);
            QCOMPARE(reader->count(), hits);
            QCOMPARE(takenInPages<TAcceptRow>(*reader, pageSize, hitText), expected);
        }
    }

    void callPagesSameAsFullRead_data()
    {
        QTest::addColumn<int>("pageSize");
        for (int pageSize : {1, 7, 256})
            QTest::addRow("pages of %d", pageSize) << pageSize;
    }

    void callPagesSameAsFullRead()
    {
        QFETCH(int, pageSize);
        fillCalls();
        const QStringList expected = callsFullRead("0455550001");
        QCOMPARE(expected.size(), 600 + 67); // 67 calls with two support records
        const auto reader = m_dm->FindCustomerCalls("0455550001");
        QCOMPARE(reader->count(), int(expected.size()));
        QCOMPARE(takenInPages<TCallRow>(*reader, pageSize, callText), expected);
        // An empty number finds no calls.
        QCOMPARE(m_dm->FindCustomerCalls(QString())->count(), 0);
    }

    // Rows deleted after the key read, or no longer the customer's, are left out of their
    // page; nothing takes their place. Rows taken before stay as they were.
    void rowsGoneBeforeTheirPageAreLeftOut()
    {
        const auto cell = [](const QString& text, int column) {
            return text.section(QLatin1Char('|'), column, column);
        };
        fillSupportRecords();
        // With no conditions this is all 400 visible records in list order.
        const QStringList hitsBefore = supportFullRead(TAcceptSearch());
        auto hits = AcceptSearch::find(*m_dm, TAcceptSearch());
        QStringList got;
        // Three rows taken before any change; they stay in the expected list exactly as read.
        for (const TAcceptRow& row : hits->take(3))
            got << hitText(row);
        m_dm->DeleteAccept(cell(hitsBefore.at(5), 0).toInt());
        // Positions 5 and 300 are past the rows already taken.
        m_dm->DeleteAccept(cell(hitsBefore.at(300), 0).toInt());
        const QString goneCustomer = QString::number(m_custNos[1]);
        // Deleting customer 1 removes its remaining rows from later pages. The check below, more
        // than 190 fewer than before, shows they were really left out, not just the two deleted
        // records.
        m_dm->ExecSql("update CUSTOMER set DEL_DT = CURRENT_TIMESTAMP where CUST_NO = ?",
                      {m_custNos[1]});
        got << takenInPages<TAcceptRow>(*hits, 7, hitText);
        QStringList expected = hitsBefore.mid(0, 3);
        for (int i = 3; i < hitsBefore.size(); ++i) {
            if (i != 5 && i != 300 && cell(hitsBefore.at(i), 6) != goneCustomer)
                expected << hitsBefore.at(i);
        }
        QVERIFY(expected.size() < hitsBefore.size() - 190);
        QCOMPARE(got, expected);

        fillCalls();
        const QStringList callsBefore = callsFullRead("0455550001");
        auto calls = m_dm->FindCustomerCalls("0455550001");
        QStringList taken;
        for (const TCallRow& row : calls->take(10))
            taken << callText(row);
        const QString deletedCall = cell(callsBefore.at(20), 0);
        m_dm->ExecSql("delete from ACCEPT_T where LOG_NO = ?", {deletedCall.toInt()});
        // The call's support records are deleted first, then the call itself, so all its rows
        // disappear.
        m_dm->ExecSql("delete from LOG where LOG_NO = ?", {deletedCall.toInt()});
        const QString deletedRecord = cell(callsBefore.at(37), 9);
        // Makes sure row 37 has a support record, so deleting it has something to leave out. After
        // deletion that row is not replaced by a record-less row of the same call.
        QVERIFY(!deletedRecord.isEmpty());
        m_dm->DeleteAccept(deletedRecord.toInt());
        // Moving this number to the other customer takes a third of the calls, with their extra
        // rows, out of the remaining pages. The check below allows for this, as more than 180
        // fewer.
        m_dm->ExecSql("update TELS set CUST_TEL_NON = '0455559999' where TEL_NO = '09055550003'");
        taken << takenInPages<TCallRow>(*calls, 256, callText);
        QStringList expectedCalls = callsBefore.mid(0, 10);
        for (int i = 10; i < callsBefore.size(); ++i) {
            const QString& text = callsBefore.at(i);
            if (cell(text, 0) != deletedCall && cell(text, 9) != deletedRecord &&
                cell(text, 2) != QLatin1String("09055550003"))
                expectedCalls << text;
        }
        QVERIFY(expectedCalls.size() < callsBefore.size() - 180);
        QCOMPARE(taken, expectedCalls);
    }

    // The connection closing ends a reader, also when it opens again at once (it may then
    // name another database); a reader that outlives its data module ends and is dropped
    // safely. The data module's own reads go on.
    void readerEndsWithItsConnection()
    {
        fillSupportRecords();
        fillCalls();
        TAcceptSearch every;
        auto hits = AcceptSearch::find(*m_dm, every);
        auto calls = m_dm->FindCustomerCalls("0455550001");
        QCOMPARE(hits->take(7).size(), 7);
        QCOMPARE(calls->take(7).size(), 7);
        m_dm->IBDatabase1().close();
        // Reopening at once must still end both readers: after this, take gives nothing even
        // though the connection is open.
        m_dm->IBDatabase1().open();
        QVERIFY(hits->atEnd());
        QVERIFY(hits->take(5).isEmpty());
        QVERIFY(calls->take(5).isEmpty());
        hits.reset();
        // The data module's own reads work on the reopened connection: a full search again finds
        // 400.
        QCOMPARE(AcceptSearch::run(*m_dm, every).size(), 400);

        auto other = std::make_unique<TdmCmn>();
        // A reader from a second data module that is destroyed while the reader lives.
        auto orphan = other->FindCustomerCalls("0455550001");
        QCOMPARE(orphan->take(1).size(), 1);
        other.reset();
        // With its module gone, the reader reports its end and gives empty pages, and is then
        // dropped.
        QVERIFY(orphan->atEnd());
        QVERIFY(orphan->take(3).isEmpty());
        orphan.reset();
        calls.reset();
        // The main module's full read is untouched by the other readers: 600 calls plus 67 second
        // rows.
        QCOMPARE(m_dm->CustomerCalls("0455550001").size(), 600 + 67);
    }
};

RINGMATE_TEST_MAIN_CORE(TstKeyedLists)
#include "tst_keyed_lists.moc"
