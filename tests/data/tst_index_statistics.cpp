// Index statistics on a real embedded database grown as the program grows it (indexes made on
// the empty tables, rows added afterwards): found stale, recomputed on a connection of their
// own, and then the engine's plans for the card, the day list and the caller lookup use the
// indexes.
#include "db_login.h"
#include "db_reads.h"
#include "dm_cmn_u.h"
#include "fb_client.h"
#include "folders.h"
#include "index_statistics.h"
#include "msg_box.h"
#include "settings.h"
#include "temp_database.h"
#include "test_env.h"

#include <QSignalSpy>

#include <memory>

namespace {

// 200 customers, each with five numbers in the phone book, and 6,000 calls from them.
void growThroughProgramShape(FbConnection& db)
{
    db.executeImmediate(
        "execute block as declare i integer = 0; declare tel varchar(30); begin "
        "while (i < 200) do begin tel = '03' || lpad(i, 8, '0'); "
        "insert into CUSTOMER (CUST_NO, CUST_NAME, CUST_TEL, CUST_TEL_NON) values "
        "(gen_id(SEQ_CUST_NO, 1), '顧客' || :i, :tel, :tel); i = i + 1; end "
        "i = 0; while (i < 1000) do begin "
        "insert into TELS (TEL_NO, CUST_TEL_NON, CALLER, READ_NAME) values ('090' || lpad(:i, "
        "8, '0'), '03' || lpad(cast(:i / 5 as integer), 8, '0'), '番号' || :i, ''); i = i + 1; "
        "end "
        "i = 0; while (i < 6000) do begin "
        "insert into LOG (LOG_NO, DT_FROM, TEL_NO, TEL_TYPE, PORT_NO) values (gen_id(SEQ_LOG_NO, "
        "1), cast('2024/01/01' as timestamp) + :i / 100.0, '090' || lpad(mod(:i * 7, 1000), 8, "
        "'0'), '着信', 1); i = i + 1; end end");
}

// The statements whose plans matter most: a card's calls, a day's calls, a caller's name.
const char kCardCalls[] = "select g.LOG_NO, g.DT_FROM, a.ACT_NO from TELS t join LOG g on "
                          "g.TEL_NO = t.TEL_NO left join ACCEPT_T a on a.LOG_NO = g.LOG_NO "
                          "where t.CUST_TEL_NON = ?";
const char kDayCalls[] = "select g.*, t.CUST_TEL_NON, t.CALLER, t.READ_NAME, a.ACT_NO from LOG g "
                         "left join TELS t on t.TEL_NO = g.TEL_NO left join ACCEPT_T a on "
                         "a.LOG_NO = g.LOG_NO where g.DT_FROM >= ? and g.DT_FROM < ?";
const char kCallerLookup[] =
    "select CUST_TEL_NON, CUST_NAME, CUST_KANA from CUSTOMER where CUST_TEL_NON = ?";

} // namespace

class TstIndexStatistics : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<TdmCmn> m_dm;

    QList<QVariantList> statistics(const QString& table)
    {
        return DbReads::rows(m_dm->sqlWork(),
                             "select RDB$INDEX_NAME, RDB$STATISTICS from RDB$INDICES where "
                             "RDB$RELATION_NAME = ?",
                             {table});
    }

    QString planOf(const char* sql)
    {
        FbQuery q(m_dm->IBDatabase1());
        q.setSql(QString::fromLatin1(sql));
        return q.plan();
    }

private Q_SLOTS:
    void initTestCase()
    {
        Folders::createAtStart();
        ReadInifile();
        m_db = std::make_unique<TempDatabase>();
        m_db->useInSettings();
        m_dm = std::make_unique<TdmCmn>();
        MsgBox::setNextAnswer(MsgBox::No);
        m_dm->InitTables();
        growThroughProgramShape(m_dm->IBDatabase1());
    }

    void cleanupTestCase() { m_dm.reset(); }

    // Indexes made before the rows keep no selectivity; the check says so, and the engine
    // plans a card's calls without the index on the number.
    void grownDatabaseIsStale()
    {
        for (const QVariantList& row : statistics("LOG"))
            QCOMPARE(row[1].toDouble(), 0.0);
        FbConnection own;
        own.setDatabaseName(m_db->path());
        own.setLogin(DbLogin::user(), DbLogin::password());
        const QString reason = IndexStatistics::staleReason(own);
        QVERIFY2(reason.contains("の索引の統計が未計算"), qPrintable(reason));
        // What the user met: the card's calls read by a scan of the whole history.
        const QString plan = planOf(kCardCalls);
        QVERIFY2(plan.contains("G NATURAL"), qPrintable(plan));
    }

    // The keeper recomputes on its own connection and thread; a second check finds nothing
    // to do.
    void keeperRecomputesStaleStatistics()
    {
        TIndexStatsKeeper keeper(m_db->path());
        QSignalSpy recomputed(&keeper, &TIndexStatsKeeper::recomputed);
        QSignalSpy done(&keeper, &TIndexStatsKeeper::jobDone);
        keeper.checkAtStart();
        QVERIFY(done.wait(60000));
        QCOMPARE(recomputed.size(), 1);
        const QStringList indexes = recomputed.first().at(1).toStringList();
        for (const char* name : {"IDX_LOG_TEL_NO", "IDX_LOG_DT_FROM", "IDX_TELS_CUST_TEL_NON",
                                 "IDX_CUSTOMER_CUST_TEL_NON", "PK_LOG"})
            QVERIFY2(indexes.contains(name), name);
        for (const char* table : {"LOG", "TELS", "CUSTOMER"}) {
            for (const QVariantList& row : statistics(table))
                QVERIFY2(row[1].toDouble() > 0, qPrintable(row[0].toString()));
        }
        keeper.checkAtStart();
        QVERIFY(done.wait(60000));
        QCOMPARE(recomputed.size(), 1);
    }

    void plansUseIndexes_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("indexes");
        QTest::newRow("card") << kCardCalls
                              << QStringList{"T INDEX (IDX_TELS_CUST_TEL_NON)",
                                             "G INDEX (IDX_LOG_TEL_NO)"};
        QTest::newRow("day list") << kDayCalls << QStringList{"G INDEX (IDX_LOG_DT_FROM)"};
        QTest::newRow("caller lookup")
            << kCallerLookup << QStringList{"CUSTOMER INDEX (IDX_CUSTOMER_CUST_TEL_NON)"};
    }

    // Seen by the other connections too: the window's own connection plans with the indexes.
    void plansUseIndexes()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, indexes);
        const QString plan = planOf(qPrintable(sql));
        QVERIFY2(!plan.contains("NATURAL"), qPrintable(plan));
        for (const QString& index : indexes)
            QVERIFY2(plan.contains(index), qPrintable(plan));
    }

    void rowCountMovedFar_data()
    {
        QTest::addColumn<qint64>("then");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<bool>("far");
        QTest::newRow("same") << qint64(5000) << qint64(5000) << false;
        QTest::newRow("grown by half") << qint64(5000) << qint64(7500) << false;
        QTest::newRow("doubled") << qint64(5000) << qint64(10000) << true;
        QTest::newRow("halved") << qint64(10000) << qint64(5000) << true;
        QTest::newRow("small table tripled") << qint64(10) << qint64(30) << false;
        QTest::newRow("empty to a thousand") << qint64(0) << qint64(1000) << true;
    }

    void rowCountMovedFar()
    {
        QFETCH(qint64, then);
        QFETCH(qint64, now);
        QFETCH(bool, far);
        QCOMPARE(IndexStatistics::movedFar(then, now), far);
    }

    // The history grown to more than twice its size since the last recompute is stale again;
    // the primary key's selectivity remembers how many rows there were.
    void grownHistoryIsStaleAgain()
    {
        m_dm->IBDatabase1().executeImmediate(
            "execute block as declare i integer = 0; begin while (i < 7000) do begin "
            "insert into LOG (LOG_NO, DT_FROM, TEL_NO, TEL_TYPE, PORT_NO) values "
            "(gen_id(SEQ_LOG_NO, 1), current_timestamp, '0900', '着信', 1); i = i + 1; end end");
        FbConnection own;
        own.setDatabaseName(m_db->path());
        own.setLogin(DbLogin::user(), DbLogin::password());
        const QString reason = IndexStatistics::staleReason(own);
        QVERIFY2(reason.contains("LOG") && reason.contains("6000") && reason.contains("13000"),
                 qPrintable(reason));
    }

    // Once a day, and only when no call came in for a while.
    void dailyRecomputeWaitsForQuiet()
    {
        TIndexStatsKeeper keeper(m_db->path());
        QSignalSpy done(&keeper, &TIndexStatsKeeper::jobDone);
        const QDateTime now(QDate(2026, 6, 1), QTime(12, 0));
        const int quiet = TIndexStatsKeeper::kQuietSeconds;
        QVERIFY(!keeper.recomputeDailyWhenQuiet(now.addSecs(-10), now));
        QVERIFY(keeper.recomputeDailyWhenQuiet(now.addSecs(-quiet), now));
        QVERIFY(done.wait(60000));
        QVERIFY(!keeper.recomputeDailyWhenQuiet(QDateTime(), now.addSecs(3600)));
        QVERIFY(keeper.recomputeDailyWhenQuiet(QDateTime(), now.addDays(1)));
        QVERIFY(done.wait(60000));
        FbConnection own;
        own.setDatabaseName(m_db->path());
        own.setLogin(DbLogin::user(), DbLogin::password());
        QCOMPARE(IndexStatistics::staleReason(own), QString());
    }
};

RINGMATE_TEST_MAIN_CORE(TstIndexStatistics)
#include "tst_index_statistics.moc"
