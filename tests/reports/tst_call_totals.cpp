// The call totals against a real embedded database: the ranking kept in the work table with
// its cut and "その他" row, the period and direction rules, per-customer rankings, the call
// list, rankings made at the same time by two stations, the window's refusals, enabling rules
// and remembered choices, and the report written to PDF and read back with pdftotext.
#include "clock.h"
#include "db_login.h"
#include "dm_cmn_u.h"
#include "fb_client.h"
#include "folders.h"
#include "ini_file.h"
#include "modal_driver.h"
#include "msg_box.h"
#include "print_u.h"
#include "report_preview.h"
#include "settings.h"
#include "temp_database.h"
#include "test_env.h"
#include "total_u.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kIn = QStringLiteral("着信");
const QString kOut = QStringLiteral("発信");
const QDate kDay(2026, 3, 10);

// The text of a PDF as pdftotext reads it, exactly: a search in the saved report must find
// what was printed.
QString pdfText(const QString& pdf)
{
    QProcess run;
    run.start("pdftotext", {"-layout", pdf, "-"});
    if (!run.waitForFinished(30000) || run.exitCode() != 0)
        return QString();
    return QString::fromUtf8(run.readAllStandardOutput());
}

} // namespace

class TestCallTotals : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<TdmCmn> m_dm;
    int m_logNo = 0;

    void call(const QString& telNo, const QDateTime& at, const QString& type = kIn,
              const QString& memo = QString())
    {
        m_dm->ExecSql("insert into LOG (LOG_NO, DT_FROM, TEL_NO, TEL_TYPE, PORT_NO, TEL_MEMO) "
                      "values (?, ?, ?, ?, 1, ?)",
                      {++m_logNo, at, telNo, type, memo});
    }
    void calls(const QString& telNo, int count, const QString& type = kIn)
    {
        for (int i = 0; i < count; ++i)
            call(telNo, QDateTime(kDay, QTime(9, 0).addSecs(i)), type);
    }
    void entry(const QString& telNo, const QString& caller, const QString& custTelNon = {})
    {
        m_dm->InsertTels({telNo, custTelNon, caller, QString()});
    }

    static TTotalCriteria dayCriteria(TTotalGrouping grouping = TTotalGrouping::PerNumber)
    {
        TTotalCriteria c;
        c.from = kDay;
        c.to = kDay;
        c.grouping = grouping;
        return c;
    }

    template<typename T>
    static T* child(QObject* parent, const char* name)
    {
        T* found = parent->findChild<T*>(QLatin1String(name));
        if (!found)
            qFatal("no child %s", name);
        return found;
    }

    // `count` calls of 0311110001 on kDay from 8:00, a millisecond apart, of no direction.
    void manyCalls(int count)
    {
        m_dm->IBDatabase1().executeImmediate(
            QString("execute block as declare i integer = 0; begin while (i < %1) do begin "
                    "insert into LOG (LOG_NO, DT_FROM, TEL_NO, PORT_NO) values (100000 + :i, "
                    "dateadd(:i millisecond to timestamp '2026-03-10 08:00:00'), '0311110001', "
                    "1); i = i + 1; end end")
                .arg(count));
    }

    // Five numbers called 10, 9, 8, 7 and 6 times on kDay.
    void fiveNumbers()
    {
        const QList<int> counts{10, 9, 8, 7, 6};
        for (int i = 0; i < counts.size(); ++i) {
            const QString number = QString("031111000%1").arg(i + 1);
            entry(number, QStringLiteral("顧客%1").arg(i + 1));
            calls(number, counts[i]);
        }
    }

    std::unique_ptr<TTotalCallList> newCallList() const
    {
        return std::make_unique<TTotalCallList>(m_db->path(), DbLogin::user(), DbLogin::password());
    }

    // Every call of the totals' call list of `c`, read by key as the report reads them.
    QList<TTotalCallRow> listedCalls(const TTotalCriteria& c) const
    {
        const std::unique_ptr<TTotalCallList> calls = newCallList();
        if (!calls->readKeys(c))
            qFatal("the keys were not read");
        QList<TTotalCallRow> rows;
        for (int i = 0; i < calls->count(); ++i) {
            const std::optional<TTotalCallRow> row = calls->row(i);
            if (!row)
                qFatal("call %d missing", i);
            rows << *row;
        }
        return rows;
    }

    // A call's key written in capitals (digits do not come back from the PDF's memo column,
    // and small letters may be joined into ligatures).
    static QString keyMark(int key)
    {
        QString mark = QString::number(key);
        for (QChar& c : mark)
            c = QChar('A' + c.digitValue());
        return 'Q' + mark + 'Q';
    }
    static int keyOfMark(const QString& mark)
    {
        QString digits = mark.mid(1, mark.size() - 2);
        for (QChar& c : digits)
            c = QChar('0' + (c.unicode() - 'A'));
        return digits.toInt();
    }

    static QString rowText(const TTotalCallRow& r)
    {
        return QStringList{QString::number(r.LOG_NO),
                           r.DT_FROM.toString(Qt::ISODateWithMs),
                           r.TEL_NO,
                           r.CALLER,
                           r.TEL_TYPE,
                           r.PORT_NO ? QString::number(*r.PORT_NO) : QStringLiteral("null"),
                           r.TEL_MEMO}
            .join('|');
    }

    // The call list of `c` as the engine's own statement reads it in LOG_NO order (the rows as
    // rowText), with its keys.
    QStringList engineList(const TTotalCriteria& c, QList<int>& keys)
    {
        QString sql = "select g.LOG_NO, g.DT_FROM, g.TEL_NO, t.CALLER, g.TEL_TYPE, g.PORT_NO, "
                      "g.TEL_MEMO from LOG g join TELS t on g.TEL_NO = t.TEL_NO where g.DT_FROM "
                      ">= ? and g.DT_FROM < ?";
        QVariantList values{QDateTime(c.from, QTime(0, 0)),
                            QDateTime(c.to.addDays(1), QTime(0, 0))};
        if (!c.telNo.isEmpty()) {
            sql += " and g.TEL_NO = ?";
            values << c.telNo;
        }
        if (!c.custTelNon.isEmpty()) {
            sql += " and t.CUST_TEL_NON = ?";
            values << c.custTelNon;
        }
        if (c.direction != TTotalDirection::All) {
            sql += " and g.TEL_TYPE = ?";
            values << (c.direction == TTotalDirection::Incoming ? kIn : kOut);
        }
        FbQuery& q = m_dm->sqlWork2();
        q.setSql(sql + " order by g.LOG_NO");
        for (const QVariant& value : values)
            q.bind(value);
        QStringList rows;
        for (q.open(); !q.eof(); q.next()) {
            TTotalCallRow r;
            r.LOG_NO = q.field(0).asInt();
            r.DT_FROM = q.field(1).asDateTime();
            r.TEL_NO = q.field(2).asString();
            r.CALLER = q.field(3).asString();
            r.TEL_TYPE = q.field(4).asString();
            if (!q.field(5).isNull())
                r.PORT_NO = q.field(5).asInt();
            r.TEL_MEMO = q.field(6).asString();
            rows << rowText(r);
            keys << r.LOG_NO;
        }
        q.close();
        return rows;
    }

private Q_SLOTS:
    void initTestCase()
    {
        Folders::createAtStart();
        Clock::setFixed(QDateTime(kDay, QTime(18, 0)));
    }

    void init()
    {
        m_db = std::make_unique<TempDatabase>();
        m_db->useInSettings();
        m_dm = std::make_unique<TdmCmn>();
        MsgBox::setNextAnswer(MsgBox::No);
        m_dm->InitTables();
        m_logNo = 0;
        MsgBox::clearShown();
        gSettings().custDbLink = false;
        QFile::remove(Folders::settingsFile());
    }

    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
    }

    // The cut after N rows and the "その他" row, placed by its count like any other row.
    void ranking_data()
    {
        QTest::addColumn<int>("limit"); // -1: no limit
        QTest::addColumn<QStringList>("numbers");
        QTest::addColumn<QList<int>>("totals");
        QTest::newRow("top 3 over 10 9 8 7 6: others first")
            << 3 << QStringList{"-", "0311110001", "0311110002", "0311110003"}
            << QList<int>{13, 10, 9, 8};
        QTest::newRow("top 5 over five: nothing left over")
            << 5
            << QStringList{"0311110001", "0311110002", "0311110003", "0311110004", "0311110005"}
            << QList<int>{10, 9, 8, 7, 6};
        QTest::newRow("top 1") << 1 << QStringList{"-", "0311110001"} << QList<int>{30, 10};
        QTest::newRow("no limit") << -1
                                  << QStringList{"0311110001", "0311110002", "0311110003",
                                                 "0311110004", "0311110005"}
                                  << QList<int>{10, 9, 8, 7, 6};
    }

    void ranking()
    {
        QFETCH(int, limit);
        QFETCH(QStringList, numbers);
        QFETCH(QList<int>, totals);
        fiveNumbers();
        const int run =
            m_dm->TotalTops(dayCriteria(), limit < 0 ? std::nullopt : std::optional<int>(limit));
        const QList<TPrint> rows = m_dm->PrintRows(run);
        QStringList gotNumbers;
        QList<int> gotTotals;
        int sum = 0;
        for (const TPrint& r : rows) {
            gotNumbers << r.TEL_NO;
            gotTotals << r.TOTAL;
            sum += r.TOTAL;
        }
        QCOMPARE(gotNumbers, numbers);
        QCOMPARE(gotTotals, totals);
        QCOMPARE(sum, 40);
        if (numbers.first() == "-")
            QCOMPARE(rows.first().CALLER, QStringLiteral("その他"));
        else
            QCOMPARE(rows.first().CALLER, QStringLiteral("顧客1"));
    }

    // The ranking counts the calls per number before it joins the phone book; it gives the
    // same rows as the plain grouping of the joined calls, for each grouping and filter.
    void rankingSameAsPlainGrouping_data()
    {
        QTest::addColumn<int>("grouping");
        QTest::addColumn<int>("direction");
        QTest::addColumn<QString>("telNo");
        QTest::addColumn<QString>("custTelNon");
        for (int grouping : {0, 1}) {
            for (int direction : {0, 1, 2}) {
                QTest::addRow("grouping %d, direction %d", grouping, direction)
                    << grouping << direction << QString() << QString();
            }
            QTest::addRow("grouping %d, one number", grouping)
                << grouping << 2 << "0311110003" << QString();
            QTest::addRow("grouping %d, one customer", grouping)
                << grouping << 2 << QString() << "0311110001";
        }
    }

    void rankingSameAsPlainGrouping()
    {
        QFETCH(int, grouping);
        QFETCH(int, direction);
        QFETCH(QString, telNo);
        QFETCH(QString, custTelNon);
        // Numbers of two customers (one deleted), numbers without a representative number
        // (null and empty), a number outside the phone book; calls on three days.
        for (int i = 1; i <= 8; ++i) {
            const QString number = QString("031111000%1").arg(i);
            const QString representative = i <= 3   ? QStringLiteral("0311110001")
                                           : i <= 5 ? QStringLiteral("0311110004")
                                           : i == 6 ? QString()
                                                    : QStringLiteral("");
            m_dm->InsertTels({number, representative, QStringLiteral("電話%1").arg(i), QString()});
        }
        m_dm->ExecSql("update TELS set CUST_TEL_NON = null where TEL_NO = '0311110006'");
        TCust live;
        live.CUST_TEL = live.CUST_TEL_NON = "0311110001";
        live.CUST_NAME = QStringLiteral("山田商事");
        m_dm->InsertCustData(live);
        TCust gone = live;
        gone.CUST_TEL = gone.CUST_TEL_NON = "0311110004";
        gone.CUST_NAME = QStringLiteral("削除済");
        m_dm->InsertCustData(gone);
        m_dm->ExecSql("update CUSTOMER set DEL_DT = CURRENT_TIMESTAMP where CUST_TEL_NON = ?",
                      {gone.CUST_TEL_NON});
        for (int i = 0; i < 90; ++i) {
            const QString number = i % 11 == 10 ? QStringLiteral("0399999999")
                                                : QString("031111000%1").arg(1 + (i * 5) % 8);
            call(number, QDateTime(kDay.addDays(i % 3 - 1), QTime(9, 0).addSecs(i)),
                 i % 4 == 0 ? kOut : kIn);
        }
        TTotalCriteria c = dayCriteria(TTotalGrouping(grouping));
        c.to = kDay.addDays(1);
        c.direction = TTotalDirection(direction);
        c.telNo = telNo;
        c.custTelNon = custTelNon;

        const QString key =
            grouping == 0 ? "coalesce(t.TEL_NO, '')" : "coalesce(t.CUST_TEL_NON, '')";
        const QString name = grouping == 0
                                 ? QStringLiteral("r.CALLER")
                                 : QStringLiteral("coalesce((select max(c.CUST_NAME) from CUSTOMER "
                                                  "c where c.CUST_TEL_NON = r.K and r.K <> '' "
                                                  "and c.DEL_DT is null), r.CALLER)");
        QString sql = "select r.K, " + name + ", r.TOTAL from (select " + key +
                      " K, max(t.CALLER) CALLER, count(g.TEL_NO) TOTAL from LOG g join TELS t on "
                      "g.TEL_NO = t.TEL_NO where g.DT_FROM >= ? and g.DT_FROM < ?";
        QVariantList values{QDateTime(c.from, QTime(0, 0)),
                            QDateTime(c.to.addDays(1), QTime(0, 0))};
        if (!telNo.isEmpty()) {
            sql += " and g.TEL_NO = ?";
            values << telNo;
        }
        if (!custTelNon.isEmpty()) {
            sql += " and t.CUST_TEL_NON = ?";
            values << custTelNon;
        }
        if (direction != 2) {
            sql += " and g.TEL_TYPE = ?";
            values << (direction == 0 ? kIn : kOut);
        }
        FbQuery& q = m_dm->sqlWork2();
        q.setSql(sql + " group by 1) r");
        for (const QVariant& value : values)
            q.bind(value);
        QStringList expected;
        for (q.open(); !q.eof(); q.next()) {
            const QString number = q.field(0).asString();
            expected << (number.isEmpty() ? QStringLiteral("　") : number) + "|" +
                            q.field(1).asString() + "|" + q.field(2).asString();
        }
        q.close();
        QStringList ranked;
        for (const TPrint& row : m_dm->PrintRows(m_dm->TotalTops(c, std::nullopt)))
            ranked << row.TEL_NO + "|" + row.CALLER + "|" + QString::number(row.TOTAL);
        QVERIFY(!expected.isEmpty());
        expected.sort();
        ranked.sort();
        QCOMPARE(ranked, expected);
    }

    // The call list is put in LOG_NO order by the data module: the same rows in the same
    // order as the engine's own sort, whatever order the rows were stored in.
    void callListInLogNoOrder()
    {
        entry("0311110001", QStringLiteral("山田"));
        entry("0311110002", QStringLiteral("鈴木"));
        for (int i = 0; i < 40; ++i) {
            const int logNo = 5000 + (i * 17) % 40; // stored out of number order
            m_dm->ExecSql("insert into LOG (LOG_NO, DT_FROM, TEL_NO, TEL_TYPE, PORT_NO, TEL_MEMO) "
                          "values (?, ?, ?, ?, 1, ?)",
                          {logNo, QDateTime(kDay, QTime(9, 0).addSecs(40 - i)),
                           i % 2 ? QStringLiteral("0311110001") : QStringLiteral("0311110002"), kIn,
                           QString::number(i)});
        }
        TTotalCriteria c = dayCriteria();
        QStringList expected;
        FbQuery& q = m_dm->sqlWork2();
        q.setSql("select g.LOG_NO, g.TEL_MEMO from LOG g join TELS t on g.TEL_NO = t.TEL_NO where "
                 "g.DT_FROM >= ? and g.DT_FROM < ? and g.TEL_TYPE = ? order by g.LOG_NO");
        q.bind(QDateTime(kDay, QTime(0, 0)))
            .bind(QDateTime(kDay.addDays(1), QTime(0, 0)))
            .bind(kIn);
        for (q.open(); !q.eof(); q.next())
            expected << q.field(0).asString() + "/" + q.field(1).asString();
        q.close();
        QStringList listed;
        for (const TTotalCallRow& row : listedCalls(c))
            listed << QString::number(row.LOG_NO) + "/" + row.TEL_MEMO;
        QCOMPARE(listed.size(), 40);
        QCOMPARE(listed, expected);
    }

    // The report's call list reads the keys first and the calls of each page by key: it gives
    // exactly the rows, the order and the pages of the engine's own full read in LOG_NO order.
    // Calls are stored out of key order, with numbers outside the phone book, a number stored
    // with a trailing blank, calls without port, memos with line breaks and calls that miss
    // the criteria around them.
    void pagedListSameAsFullRead_data()
    {
        const int perPage = TfrmPrint2().rowsPerPage();
        QTest::addColumn<int>("count");      // calls that meet the criteria
        QTest::addColumn<QString>("filter"); // "", "tel", "cust" or "out"
        QTest::addColumn<bool>("oneMoment"); // every call at the same moment
        QTest::newRow("empty period") << 0 << "" << false;
        QTest::newRow("one call") << 1 << "" << false;
        QTest::newRow("exactly one page") << perPage << "" << false;
        QTest::newRow("one call over a page") << perPage + 1 << "" << false;
        QTest::newRow("over a block of keys") << 300 << "" << false;
        QTest::newRow("ties: one moment") << 2 * perPage + 3 << "" << true;
        QTest::newRow("one number") << perPage + 2 << "tel" << false;
        QTest::newRow("one customer") << perPage + 2 << "cust" << false;
        QTest::newRow("outgoing") << perPage - 1 << "out" << false;
    }

    void pagedListSameAsFullRead()
    {
        QFETCH(int, count);
        QFETCH(QString, filter);
        QFETCH(bool, oneMoment);
        entry("0311110001", QStringLiteral("山田商事"), "0311110001");
        entry("0311110002", QStringLiteral("山田商事 支店"), "0311110001");
        entry("0311110003", QStringLiteral("鈴木"), "0311110003");
        entry("0311110004", QStringLiteral("佐藤"));
        const QStringList listed = filter == "tel"    ? QStringList{"0311110001"}
                                   : filter == "cust" ? QStringList{"0311110001", "0311110002"}
                                                      : QStringList{"0311110001", "0311110002",
                                                                    "0311110003", "0311110004 "};
        const QString listedType = filter == "out" ? kOut : kIn;
        // Calls that must not be listed: outside the phone book, outside the period, and the
        // ones the filter leaves out.
        struct Other
        {
            QString number;
            QDateTime at;
            QString type;
        };
        QList<Other> others{
            {"0399999999", QDateTime(kDay, QTime(10, 0)), listedType},
            {"0311110001", QDateTime(kDay.addDays(-1), QTime(23, 59, 59)), listedType},
            {"0311110001", QDateTime(kDay.addDays(1), QTime(0, 0)), listedType}};
        if (filter == "tel")
            others.append({"0311110002", QDateTime(kDay, QTime(11, 0)), listedType});
        if (filter == "cust")
            others.append({"0311110003", QDateTime(kDay, QTime(11, 0)), listedType});
        if (!filter.isEmpty())
            others.append(
                {"0311110001", QDateTime(kDay, QTime(12, 0)), listedType == kIn ? kOut : kIn});
        QList<int> keys;
        for (int i = 0; i < count + others.size(); ++i)
            keys << 7000 + i;
        std::shuffle(keys.begin(), keys.end(), QRandomGenerator(29));
        for (int i = 0; i < keys.size(); ++i) {
            Other call{listed.at(i % listed.size()),
                       oneMoment ? QDateTime(kDay, QTime(9, 0))
                                 : QDateTime(kDay, QTime(9, 0).addSecs(i)),
                       filter.isEmpty() && i % 3 == 0 ? kOut : listedType};
            if (i >= count)
                call = others.at(i - count);
            const QVariant port = i % 5 == 0 ? QVariant() : QVariant(i % 3 + 1);
            const QString memo =
                keyMark(keys.at(i)) + (i % 4 == 0 ? QStringLiteral("\r\n折り返し") : QString());
            m_dm->ExecSql("insert into LOG (LOG_NO, DT_FROM, TEL_NO, TEL_TYPE, PORT_NO, TEL_MEMO) "
                          "values (?, ?, ?, ?, ?, ?)",
                          {keys.at(i), call.at, call.number, call.type, port, memo});
        }
        TTotalCriteria c = dayCriteria();
        c.direction = filter.isEmpty()  ? TTotalDirection::All
                      : filter == "out" ? TTotalDirection::Outgoing
                                        : TTotalDirection::Incoming;
        if (filter == "tel")
            c.telNo = "0311110001";
        if (filter == "cust")
            c.custTelNon = "0311110001";

        QList<int> expectedKeys;
        const QStringList expected = engineList(c, expectedKeys);
        QCOMPARE(expected.size(), count);

        TfrmPrint2 report;
        report.calls = newCallList();
        QVERIFY(report.calls->readKeys(c));
        QCOMPARE(report.calls->count(), count);
        // Pages asked for out of order, as the preview may: the last page first.
        if (count > 0)
            QVERIFY(report.calls->row(count - 1).has_value());
        QStringList got;
        for (int i = 0; i < report.calls->count(); ++i)
            got << rowText(report.calls->row(i).value());
        QCOMPARE(got, expected);

        const int perPage = report.rowsPerPage();
        QCOMPARE(report.pageCount(), (count + perPage - 1) / perPage);
        if (count == 0) {
            QVERIFY(report.isEmpty());
            return;
        }
        // Each printed page holds exactly its share of the calls, in order (the memo carries
        // the key).
        QTemporaryDir out;
        const QString pdf = out.filePath("list.pdf");
        QVERIFY(report.writePdf(pdf));
        const QStringList pages = pdfText(pdf).split('\f', Qt::SkipEmptyParts);
        QCOMPARE(pages.size(), report.pageCount());
        static const QRegularExpression marker("Q[A-J]+Q");
        for (int p = 0; p < pages.size(); ++p) {
            QList<int> printed;
            for (const QRegularExpressionMatch& m : marker.globalMatch(pages.at(p)))
                printed << keyOfMark(m.captured(0));
            QCOMPARE(printed, expectedKeys.mid(p * perPage, perPage));
        }
    }

    // Over many calls the keys are read with the phone book joined through a hash instead of
    // its index: the same calls in the same order, numbers outside the phone book left out.
    void manyCallsSameAsFullRead()
    {
        entry("0311110001", QStringLiteral("山田"));
        entry("0311110002", QStringLiteral("鈴木"));
        const int count = 20500; // more than the list looks up one by one
        m_dm->IBDatabase1().executeImmediate(
            QString("execute block as declare i integer = 0; begin while (i < %1) do begin "
                    "insert into LOG (LOG_NO, DT_FROM, TEL_NO, TEL_TYPE, PORT_NO, TEL_MEMO) values "
                    "(100000 + mod(:i * 7919, %1), dateadd(:i millisecond to timestamp "
                    "'2026-03-10 08:00:00'), iif(mod(:i, 3) = 0, '0311110001', iif(mod(:i, 3) = "
                    "1, '0311110002', '0399999999')), iif(mod(:i, 2) = 0, '%2', '%3'), 1, 'm' || "
                    ":i); i = i + 1; end end")
                .arg(count)
                .arg(kIn, kOut));
        TTotalCriteria c = dayCriteria();
        c.direction = TTotalDirection::All;
        QList<int> keys;
        const QStringList expected = engineList(c, keys);
        QCOMPARE(expected.size(), 13667);
        QStringList listed;
        for (const TTotalCallRow& row : listedCalls(c))
            listed << rowText(row);
        QCOMPARE(listed, expected);
    }

    // A call deleted after the list was made leaves its line empty; the others stay in place.
    void deletedCallLeavesItsLineEmpty()
    {
        entry("0311110001", QStringLiteral("山田"));
        calls("0311110001", 5);
        TTotalCriteria c = dayCriteria();
        TfrmPrint2 report;
        report.calls = newCallList();
        QVERIFY(report.calls->readKeys(c));
        m_dm->ExecSql("delete from LOG where LOG_NO = 3");
        QCOMPARE(report.calls->count(), 5);
        QCOMPARE(report.calls->row(1)->LOG_NO, 2);
        QVERIFY(!report.calls->row(2).has_value());
        QCOMPARE(report.calls->row(3)->LOG_NO, 4);
        QCOMPARE(report.pageCount(), 1);
        QVERIFY(!report.pageImage(0, 50).isNull());
    }

    // The list's connection is cut (as when the server restarts): the next page is read on a
    // new one.
    void listReadsOnAfterItsConnectionWasCut()
    {
        entry("0311110001", QStringLiteral("山田"));
        calls("0311110001", 300);
        const std::unique_ptr<TTotalCallList> list = newCallList();
        QVERIFY(list->readKeys(dayCriteria()));
        QCOMPARE(list->row(0)->LOG_NO, 1);
        m_dm->ExecSql("delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID <> CURRENT_CONNECTION");
        QCOMPARE(list->row(299)->LOG_NO, 300);
        QCOMPARE(list->row(5)->LOG_NO, 6);
    }

    // The period runs from the first day's 0:00:00 to the last second of the last day; the
    // direction picks incoming, outgoing or every call; numbers without a phone-book entry
    // never count.
    void criteria_data()
    {
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("expected");
        QTest::newRow("incoming") << 0 << 3;
        QTest::newRow("outgoing") << 1 << 1;
        QTest::newRow("all") << 2 << 4;
    }

    void criteria()
    {
        QFETCH(int, direction);
        QFETCH(int, expected);
        entry("0311110001", QStringLiteral("山田"));
        const QDate next = kDay.addDays(1);
        call("0311110001", QDateTime(kDay.addDays(-1), QTime(23, 59, 59))); // before
        call("0311110001", QDateTime(kDay, QTime(0, 0, 0)));                // first second
        call("0311110001", QDateTime(kDay, QTime(12, 0)), kOut);
        call("0311110001", QDateTime(kDay, QTime(23, 59, 30)));
        call("0311110001", QDateTime(kDay, QTime(23, 59, 59, 500))); // last second, fraction
        call("0311110001", QDateTime(next, QTime(0, 0, 0)));         // next day: not counted
        call("0399999999", QDateTime(kDay, QTime(10, 0)));           // not in the phone book
        TTotalCriteria c = dayCriteria();
        c.direction = static_cast<TTotalDirection>(direction);
        const QList<TPrint> rows = m_dm->PrintRows(m_dm->TotalTops(c, std::nullopt));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().TEL_NO, QStringLiteral("0311110001"));
        QCOMPARE(rows.first().TOTAL, expected);
        QCOMPARE(listedCalls(c).size(), expected);
    }

    // Per customer: numbers sharing a representative number count together, named by the
    // customer's own name; entries without one (null or empty) form one row printed as a
    // full-width space. A chosen number or customer narrows the count.
    void perCustomer_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("custTelNon");
        QTest::addColumn<QStringList>("numbers");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<int>>("totals");
        QTest::newRow("every customer")
            << -1 << QString() << QStringList{"0311110001", "　", "0333330001"}
            << QStringList{"山田商事", "個人A", "個人C"} << QList<int>{5, 4, 1};
        QTest::newRow("cut with others") << 1 << QString() << QStringList{"0311110001", "-"}
                                         << QStringList{"山田商事", "その他"} << QList<int>{5, 5};
        QTest::newRow("one customer") << -1 << "0311110001" << QStringList{"0311110001"}
                                      << QStringList{"山田商事"} << QList<int>{5};
    }

    void perCustomer()
    {
        QFETCH(int, limit);
        QFETCH(QString, custTelNon);
        QFETCH(QStringList, numbers);
        QFETCH(QStringList, names);
        QFETCH(QList<int>, totals);
        TCust customer;
        customer.CUST_TEL = "03-1111-0001";
        customer.CUST_TEL_NON = "0311110001";
        customer.CUST_NAME = QStringLiteral("山田商事");
        m_dm->InsertCustData(customer);
        // The largest phone-book name of the customer's numbers is not the customer's name.
        entry("0311110001", QStringLiteral("有限会社山田商事 本店"), "0311110001");
        entry("0311110002", QStringLiteral("有限会社山田商事 支店"), "0311110001");
        // A representative number without a live customer keeps the phone-book name.
        entry("0333330001", QStringLiteral("個人C"), "0333330001");
        entry("0322220001", QStringLiteral("個人A"));
        entry("0322220002", QStringLiteral("個人A"));
        m_dm->ExecSql("update TELS set CUST_TEL_NON = null where TEL_NO = '0322220001'");
        m_dm->ExecSql("update TELS set CUST_TEL_NON = '' where TEL_NO = '0322220002'");
        calls("0311110001", 2);
        calls("0311110002", 3);
        calls("0322220001", 2);
        calls("0322220002", 2);
        calls("0333330001", 1);
        TTotalCriteria c = dayCriteria(TTotalGrouping::PerCustomer);
        c.custTelNon = custTelNon;
        const QList<TPrint> rows = m_dm->PrintRows(
            m_dm->TotalTops(c, limit < 0 ? std::nullopt : std::optional<int>(limit)));
        QStringList gotNumbers;
        QStringList gotNames;
        QList<int> gotTotals;
        for (const TPrint& r : rows) {
            gotNumbers << r.TEL_NO;
            gotNames << r.CALLER;
            gotTotals << r.TOTAL;
        }
        QCOMPARE(gotNumbers, numbers);
        QCOMPARE(gotNames, names);
        QCOMPARE(gotTotals, totals);
    }

    // Two stations rank at the same time on one database: each reads only its own rows,
    // a station's next ranking replaces only its own previous one, and a ranking left over
    // from a day ago is cleared.
    void twoStationsKeepTheirRowsApart()
    {
        fiveNumbers();
        TdmCmn other; // a second station: a connection and ranking of its own
        TTotalCriteria outgoing = dayCriteria();
        outgoing.direction = TTotalDirection::Outgoing;
        calls("0311110001", 4, kOut);

        const int mine = m_dm->TotalTops(dayCriteria(), 3);         // 4 rows, 40 calls
        const int theirs = other.TotalTops(outgoing, std::nullopt); // 1 row, 4 calls
        QVERIFY(mine != theirs);
        const auto sumOf = [](const QList<TPrint>& rows) {
            int sum = 0;
            for (const TPrint& r : rows)
                sum += r.TOTAL;
            return sum;
        };
        QCOMPARE(m_dm->PrintRows(mine).size(), 4);
        QCOMPARE(sumOf(m_dm->PrintRows(mine)), 40);
        QCOMPARE(other.PrintRows(theirs).size(), 1);
        QCOMPARE(sumOf(other.PrintRows(theirs)), 4);

        // The first station ranks again: its old rows go, the other station's stay.
        const int again = m_dm->TotalTops(dayCriteria(), std::nullopt);
        QCOMPARE(m_dm->PrintRows(mine).size(), 0);
        QCOMPARE(m_dm->PrintRows(again).size(), 5);
        QCOMPARE(other.PrintRows(theirs).size(), 1);

        // A day later the other station's forgotten ranking is cleared by the next one.
        Clock::setFixed(QDateTime(kDay.addDays(1), QTime(18, 0, 1)));
        const int later = m_dm->TotalTops(dayCriteria(), 2);
        Clock::setFixed(QDateTime(kDay, QTime(18, 0)));
        QCOMPARE(other.PrintRows(theirs).size(), 0);
        QCOMPARE(m_dm->PrintRows(later).size(), 3);
    }

    // The window's refusals: a warning, the focus on the control concerned, no report.
    void refusals_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("message");
        QTest::newRow("ranking, top count 0")
            << 1 << 0 << "telTop num0"
            << "edtTelNum" << QStringLiteral("上位表示件数を１以上で設定してください。");
        QTest::newRow("ranking per customer, top count 0")
            << 1 << 1 << "custNum0"
            << "edtCustNum" << QStringLiteral("上位表示件数を１以上で設定してください。");
        QTest::newRow("list, one number, none typed")
            << 0 << 0 << "telOne"
            << "edtTelTel" << QStringLiteral("発着信電話番号を指定してください。");
        QTest::newRow("list, number not in the phone book")
            << 0 << 0 << "tel 0399999999"
            << "edtTelTel" << QStringLiteral("登録されている電話番号を指定してください。");
        QTest::newRow("ranking per customer, none typed")
            << 1 << 1 << "custOne"
            << "edtCustTel" << QStringLiteral("顧客を指定してください。");
        QTest::newRow("ranking per customer, no such customer")
            << 1 << 1 << "cust 0399999999"
            << "edtCustTel" << QStringLiteral("登録されている顧客を指定してください。");
    }

    void refusals()
    {
        QFETCH(int, value);
        QFETCH(int, item);
        QFETCH(QString, setUp);
        QFETCH(QString, focus);
        QFETCH(QString, message);
        entry("0311110001", QStringLiteral("山田"));
        calls("0311110001", 2);
        TfrmTotal window(*m_dm);
        window.setPreviewEnabled(false);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        child<QComboBox>(&window, "cbxValue")->setCurrentIndex(value);
        child<QComboBox>(&window, "cbxItem")->setCurrentIndex(item);
        window.setDates(kDay);
        if (setUp.startsWith("telTop"))
            child<QCheckBox>(&window, "cbxTelAll")->setChecked(true);
        if (setUp.endsWith("num0"))
            child<QSpinBox>(&window, "edtTelNum")->setValue(0);
        if (setUp == "custNum0") {
            child<QCheckBox>(&window, "cbxCustAll")->setChecked(true);
            child<QSpinBox>(&window, "edtCustNum")->setValue(0);
        }
        if (setUp == "telOne")
            child<QRadioButton>(&window, "rabTelOne")->setChecked(true);
        if (setUp == "custOne")
            child<QRadioButton>(&window, "rabCustOne")->setChecked(true);
        if (setUp.startsWith("tel "))
            child<QLineEdit>(&window, "edtTelTel")->setText(setUp.mid(4));
        if (setUp.startsWith("cust "))
            child<QLineEdit>(&window, "edtCustTel")->setText(setUp.mid(5));
        child<QPushButton>(&window, "btnPrint")->click();
        QCOMPARE(MsgBox::shownSoFar(), QStringList{"Warning: " + message});
        QVERIFY(!window.lastReport());
        QWidget* target = child<QWidget>(&window, qPrintable(focus));
        if (target->isEnabled())
            QTRY_COMPARE(QApplication::focusWidget(), target);
    }

    // A top count of 0 stored by an earlier version means no limit: the list is made although
    // the (disabled) count holds 0, and a ranking comes unticked, uncut, with the default count.
    void storedTopCountZeroIsNoLimit_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("pages");
        QTest::newRow("list") << "0" << 2;
        QTest::newRow("ranking") << "1" << 1;
    }

    void storedTopCountZeroIsNoLimit()
    {
        QFETCH(QString, value);
        QFETCH(int, pages);
        fiveNumbers();
        IniWriteAll({{"TOTAL", "VALUE", value},
                     {"TOTAL", "TEL_ALL", "1"},
                     {"TOTAL", "TEL_TOP", "1"},
                     {"TOTAL", "TEL_NUM", "0"}});
        TfrmTotal window(*m_dm);
        window.setPreviewEnabled(false);
        window.setDates(kDay);
        QVERIFY(!child<QCheckBox>(&window, "cbxTelAll")->isChecked());
        QCOMPARE(child<QSpinBox>(&window, "edtTelNum")->value(), 10);
        child<QPushButton>(&window, "btnPrint")->click();
        QCOMPARE(MsgBox::shownSoFar(), QStringList());
        QVERIFY(window.lastReport());
        QCOMPARE(window.lastReport()->pageCount(), pages);
        QTemporaryDir out;
        QVERIFY(window.lastReport()->writePdf(out.filePath("r.pdf")));
        QVERIFY(pdfText(out.filePath("r.pdf")).contains("0311110005"));
    }

    // What the two choices enable, as the window opens with the stored settings.
    void enablingRules_data()
    {
        QTest::addColumn<QString>("stored"); // VALUE,ITEM,TEL_TOP,CUST_TOP
        QTest::addColumn<QStringList>("enabled");
        QTest::addColumn<QStringList>("disabled");
        QTest::addColumn<bool>("telShown");
        QTest::newRow("ranking per number, top count ticked")
            << "1,0,1,0" << QStringList{"cbxItem", "cbxTelAll", "edtTelNum", "rabTelAll"}
            << QStringList{"edtTelTel", "gbxCust"} << true;
        QTest::newRow("ranking per number, top count not ticked")
            << "1,0,0,0" << QStringList{"cbxItem", "cbxTelAll"}
            << QStringList{"edtTelNum", "edtTelTel"} << true;
        QTest::newRow("ranking per customer")
            << "1,1,0,1" << QStringList{"cbxItem", "cbxCustAll", "edtCustNum", "rabCustAll"}
            << QStringList{"gbxTel", "edtCustTel"} << false;
        QTest::newRow("call list")
            << "0,1,1,1" << QStringList{"rabTelOne", "edtTelTel", "btnTelSelect", "rabTelAll"}
            << QStringList{"cbxItem", "lblItem", "cbxTelAll", "edtTelNum", "gbxCust"} << true;
    }

    void enablingRules()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, enabled);
        QFETCH(QStringList, disabled);
        QFETCH(bool, telShown);
        const QStringList v = stored.split(',');
        IniWriteAll({{"TOTAL", "VALUE", v[0]},
                     {"TOTAL", "ITEM", v[1]},
                     {"TOTAL", "TEL_TOP", v[2]},
                     {"TOTAL", "CUST_TOP", v[3]}});
        TfrmTotal window(*m_dm);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowTitle(), QStringLiteral("集計印刷"));
        for (const QString& name : enabled)
            QVERIFY2(child<QWidget>(&window, qPrintable(name))->isEnabled(), qPrintable(name));
        for (const QString& name : disabled)
            QVERIFY2(!child<QWidget>(&window, qPrintable(name))->isEnabled(), qPrintable(name));
        QCOMPARE(child<QGroupBox>(&window, "gbxTel")->isVisible(), telShown);
        QCOMPARE(child<QGroupBox>(&window, "gbxCust")->isVisible(), !telShown);
        if (v[0] == "0")
            QCOMPARE(child<QComboBox>(&window, "cbxItem")->currentIndex(), 0);
    }

    // Choices read at creation (odd values take their defaults) and written at close.
    void rememberedChoices()
    {
        IniWriteAll({{"TOTAL", "TEL_NUM", "abc"},
                     {"TOTAL", "CUST_NUM", "7"},
                     {"TOTAL", "KUBUN", "2"},
                     {"TOTAL", "VALUE", "x"}});
        {
            TfrmTotal window(*m_dm);
            QCOMPARE(child<QSpinBox>(&window, "edtTelNum")->value(), 10);
            QCOMPARE(child<QSpinBox>(&window, "edtCustNum")->value(), 7);
            QVERIFY(child<QRadioButton>(&window, "rbKubunAll")->isChecked());
            QCOMPARE(child<QComboBox>(&window, "cbxValue")->currentIndex(), 1);
            child<QComboBox>(&window, "cbxItem")->setCurrentIndex(1);
            child<QCheckBox>(&window, "cbxCustAll")->setChecked(true);
            child<QSpinBox>(&window, "edtCustNum")->setValue(25);
            child<QRadioButton>(&window, "rbKubunOut")->setChecked(true);
            child<QPushButton>(&window, "BtnClose")->click();
        }
        const QList<QPair<QString, QString>> expected{
            {"VALUE", "1"},    {"ITEM", "1"},      {"KUBUN", "1"},
            {"CUST_ALL", "1"}, {"TEL_ALL", "1"},   {"CUST_TOP", "1"},
            {"TEL_TOP", "0"},  {"CUST_NUM", "25"}, {"TEL_NUM", "10"},
        };
        for (const auto& [key, value] : expected)
            QCOMPARE(IniRead("TOTAL", key), value);
        TfrmTotal again(*m_dm);
        QCOMPARE(child<QComboBox>(&again, "cbxItem")->currentIndex(), 1);
        QCOMPARE(child<QSpinBox>(&again, "edtCustNum")->value(), 25);
        QVERIFY(child<QRadioButton>(&again, "rbKubunOut")->isChecked());
    }

    // A typed number shows its phone-book name and selects "個別指定".
    void typedNumberShowsItsName()
    {
        entry("0311110001", QStringLiteral("山田商店"));
        TfrmTotal window(*m_dm);
        child<QComboBox>(&window, "cbxValue")->setCurrentIndex(0);
        child<QLineEdit>(&window, "edtTelTel")->setText("0311110001");
        QVERIFY(child<QRadioButton>(&window, "rabTelOne")->isChecked());
        QCOMPARE(child<QLabel>(&window, "pnlTelName")->text(), QStringLiteral("山田商店"));
        child<QLineEdit>(&window, "edtTelTel")->setText("0399999999");
        QCOMPARE(child<QLabel>(&window, "pnlTelName")->text(), QString());
    }

    // The ranking printed to PDF holds the title, every row and the sum; a period without
    // calls makes no report; the call list runs over several landscape pages.
    void reportsToPdf_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("days"); // period starts that many days before kDay ... ends kDay
        QTest::addColumn<int>("pages");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("ranking, top 3")
            << 1 << 0 << 1 << QStringList{"発着信電話番号別", "NO",     "電話番号",   "名前",
                                          "通話回数[回]",     "その他", "0311110001", "顧客1",
                                          "0311110003",       "顧客3",  "合計：",     "40",
                                          "1ページ"};
        QTest::newRow("call list over pages")
            << 0 << 0 << 2 << QStringList{"発着信日時",         "発着信区分", "ポート", "メモ",
                                          "2026/03/10 9:00:00", "0311110005", "顧客5",  "着信",
                                          "折り返し希望",       "2ページ"};
    }

    void reportsToPdf()
    {
        QFETCH(int, value);
        QFETCH(int, pages);
        QFETCH(QStringList, texts);
        fiveNumbers();
        if (value == 0)
            call("0311110005", QDateTime(kDay, QTime(17, 0)), kIn, "折り返し\r\n希望");
        TfrmTotal window(*m_dm);
        window.setPreviewEnabled(false);
        window.setDates(kDay);
        child<QComboBox>(&window, "cbxValue")->setCurrentIndex(value);
        child<QCheckBox>(&window, "cbxTelAll")->setChecked(value == 1);
        child<QSpinBox>(&window, "edtTelNum")->setValue(3);
        child<QRadioButton>(&window, "rbKubunIn")->setChecked(true);
        child<QPushButton>(&window, "btnPrint")->click();
        QCOMPARE(MsgBox::shownSoFar(), QStringList());
        QVERIFY(window.lastReport());
        QCOMPARE(window.lastReport()->pageCount(), pages);
        QTemporaryDir out;
        const QString pdf = out.filePath("report.pdf");
        QVERIFY(window.lastReport()->writePdf(pdf));
        const QString text = pdfText(pdf);
        QVERIFY2(!text.isEmpty(), "pdftotext read nothing");
        for (const QString& expected : texts)
            QVERIFY2(text.contains(expected), qPrintable(expected + " missing in:\n" + text));
        QCOMPARE(text.count(QChar('\f')), pages);
        if (value == 1) {
            // Rows in report order, the sum on the line of "合計：".
            const int others = text.indexOf(QStringLiteral("その他"));
            QVERIFY(others < text.indexOf("0311110001"));
            QVERIFY(text.indexOf("0311110001") < text.indexOf("0311110003"));
            const QString sumLine =
                text.mid(text.indexOf(QStringLiteral("合計："))).section('\n', 0, 0);
            QVERIFY2(sumLine.contains(QRegularExpression("\\b40\\b")), qPrintable(sumLine));
            QVERIFY(!text.contains("0311110004"));
        }

        // Nothing is made for a period without calls.
        window.setDates(kDay.addDays(5));
        MsgBox::clearShown();
        child<QPushButton>(&window, "btnPrint")->click();
        QCOMPARE(MsgBox::shownSoFar(),
                 QStringList{QStringLiteral("Information: 該当するデータがありません。")});
        QCOMPARE(window.lastReport()->pageCount(), 0);
    }

    // Both reports saved as PDF give back their Japanese text unchanged: kanji that the font
    // shares with a Kangxi radical (山, 日, 目), a variant kanji, a circled digit.
    void pdfTextIsAsPrinted_data()
    {
        QTest::addColumn<int>("value");
        QTest::newRow("ranking") << 1;
        QTest::newRow("call list") << 0;
    }

    void pdfTextIsAsPrinted()
    {
        QFETCH(int, value);
        const QStringList names{QStringLiteral("山田太郎"),       QStringLiteral("日本橋商店"),
                                QStringLiteral("髙橋工務店"),     QStringLiteral("①番窓口"),
                                QStringLiteral("二行目と三行目"), QStringLiteral("大山一二三")};
        for (int i = 0; i < names.size(); ++i) {
            const QString number = QString("03222200%1").arg(i + 10);
            entry(number, names.at(i));
            calls(number, i + 1);
        }
        TfrmTotal window(*m_dm);
        window.setPreviewEnabled(false);
        window.setDates(kDay);
        child<QComboBox>(&window, "cbxValue")->setCurrentIndex(value);
        child<QPushButton>(&window, "btnPrint")->click();
        QVERIFY(window.lastReport());
        QTemporaryDir out;
        const QString pdf = out.filePath("report.pdf");
        QVERIFY(window.lastReport()->writePdf(pdf));
        const QString text = pdfText(pdf);
        for (const QString& name : names)
            QVERIFY2(text.contains(name), qPrintable(name + " missing in:\n" + text));
        QVERIFY2(!text.contains(QChar(0x2F2D)) && !text.contains(QChar(0x2F47)), qPrintable(text));
        QVERIFY(text.contains(value == 1 ? QStringLiteral("発着信電話番号別")
                                         : QStringLiteral("発着信日時")));
    }

    // OK shows the preview "印刷プレビュー"; its "PDF保存" writes the report to the chosen file.
    void previewSavesPdf()
    {
        fiveNumbers();
        QTemporaryDir out;
        const QString pdf = out.filePath("saved.pdf");
        TfrmTotal window(*m_dm);
        window.setDates(kDay);
        window.show();
        bool sawPreview = false;
        whenModal<TReportPreview>([&](TReportPreview* preview) {
            sawPreview = preview->windowTitle() == QStringLiteral("印刷プレビュー");
            whenModal<QFileDialog>([&](QFileDialog* files) {
                files->selectFile(pdf);
                static_cast<QDialog*>(files)->accept();
            });
            preview->findChild<QAction*>("actSavePdf")->trigger();
            preview->findChild<QAction*>("actClose")->trigger();
        });
        child<QPushButton>(&window, "btnPrint")->click();
        QVERIFY(sawPreview);
        QVERIFY(QFileInfo(pdf).size() > 0);
        QVERIFY(pdfText(pdf).contains(QStringLiteral("顧客1")));
    }

    // A list of thousands of pages opens at once: the preview draws only the page it shows,
    // turns pages with its controls and keys, and prints the page number it shows.
    void previewDrawsOnlyTheShownPage()
    {
        entry("0311110001", QStringLiteral("山田"));
        manyCalls(30000);
        TfrmTotal window(*m_dm);
        window.setPreviewEnabled(false);
        window.setDates(kDay);
        child<QComboBox>(&window, "cbxValue")->setCurrentIndex(0);
        child<QRadioButton>(&window, "rbKubunAll")->setChecked(true);
        child<QPushButton>(&window, "btnPrint")->click();
        QVERIFY(window.lastReport());
        const int pages = window.lastReport()->pageCount();
        QVERIFY2(pages > 1000, qPrintable(QString::number(pages)));

        TReportPreview preview(*window.lastReport());
        QElapsedTimer opened;
        opened.start();
        preview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        QTRY_COMPARE(preview.pagesDrawn(), 1);
        QVERIFY2(opened.elapsed() < 5000, qPrintable(QString::number(opened.elapsed())));
        QCOMPARE(preview.findChild<QLabel*>("lblPageCount")->text().trimmed(),
                 QStringLiteral("/ %1 ページ").arg(pages));
        QVERIFY(!preview.findChild<QAction*>("actPrevPage")->isEnabled());
        preview.findChild<QAction*>("actLastPage")->trigger();
        QCOMPARE(preview.currentPage(), pages - 1);
        QVERIFY(!preview.findChild<QAction*>("actNextPage")->isEnabled());
        QTest::keyClick(&preview, Qt::Key_PageUp);
        QCOMPARE(preview.currentPage(), pages - 2);
        preview.findChild<QSpinBox*>("spnPage")->setValue(10);
        QCOMPARE(preview.currentPage(), 9);
        QTRY_VERIFY(preview.pagesDrawn() >= 2);
        QVERIFY(preview.pagesDrawn() <= 6);
    }

    // "中止" while a long list is read (long enough for the progress window to show): no
    // report, no message, the window usable again.
    void longListCanBeCancelled()
    {
        entry("0311110001", QStringLiteral("山田"));
        manyCalls(300000);
        TfrmTotal window(*m_dm);
        window.setPreviewEnabled(false);
        window.setDates(kDay);
        window.show();
        child<QComboBox>(&window, "cbxValue")->setCurrentIndex(0);
        child<QRadioButton>(&window, "rbKubunAll")->setChecked(true);
        bool sawProgress = false;
        whenModal<QProgressDialog>([&](QProgressDialog* progress) {
            sawProgress = progress->labelText().contains(QStringLiteral("読み込んでいます"));
            auto* cancel = progress->findChild<QPushButton*>();
            QVERIFY(cancel);
            QCOMPARE(cancel->text(), QStringLiteral("中止"));
            cancel->click();
        });
        child<QPushButton>(&window, "btnPrint")->click();
        QVERIFY(sawProgress);
        QVERIFY(!window.lastReport());
        QCOMPARE(MsgBox::shownSoFar(), QStringList());
        QVERIFY(child<QPushButton>(&window, "btnPrint")->isEnabled());
    }
};

RINGMATE_TEST_MAIN_WIDGETS(TestCallTotals)
#include "tst_call_totals.moc"
