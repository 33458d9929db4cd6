// The program's start on a database grown call by call, whose index statistics were never
// computed: the start-up check recomputes them on a worker with a connection of its own while
// calls go on being recorded, and the card's statement is then planned with the indexes.
#include "db_reads.h"
#include "dm_cmn_u.h"
#include "fb_client.h"
#include "index_statistics.h"
#include "main_window_fixture.h"
#include "msg_box.h"
#include "ringmate_u.h"
#include "test_env.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>

namespace {

const char kCardCalls[] = "select g.LOG_NO, g.DT_FROM, a.ACT_NO from TELS t join LOG g on "
                          "g.TEL_NO = t.TEL_NO left join ACCEPT_T a on a.LOG_NO = g.LOG_NO "
                          "where t.CUST_TEL_NON = ?";

} // namespace

class TestIndexStatsStart : public QObject, private MainWindowFixture
{
    Q_OBJECT

private:
    QList<QVariantList> statistics()
    {
        return DbReads::rows(m_dm->sqlWork(),
                             "select RDB$INDEX_NAME, RDB$STATISTICS from RDB$INDICES where "
                             "RDB$RELATION_NAME in ('LOG', 'TELS') order by RDB$INDEX_NAME");
    }

private Q_SLOTS:
    void initTestCase()
    {
        prepareOnce();
        // Rows added after the indexes were made, as the program adds them.
        m_dm->IBDatabase1().executeImmediate(
            "execute block as declare i integer = 0; begin "
            "while (i < 1000) do begin insert into TELS (TEL_NO, CUST_TEL_NON, CALLER, "
            "READ_NAME) values ('090' || lpad(:i, 8, '0'), '03' || lpad(cast(:i / 5 as "
            "integer), 8, '0'), '番号', ''); i = i + 1; end "
            "i = 0; while (i < 6000) do begin insert into LOG (LOG_NO, DT_FROM, TEL_NO, TEL_TYPE, "
            "PORT_NO) values (gen_id(SEQ_LOG_NO, 1), cast('2024/01/01' as timestamp) + :i / "
            "100.0, '090' || lpad(mod(:i * 7, 1000), 8, '0'), '着信', 1); i = i + 1; end end");
    }

    void cleanup()
    {
        m_window.reset();
        TIndexStatsKeeper::setAfterIndexHookForTest({});
    }

    void cleanupTestCase() { m_dm.reset(); }

    void startUpRecomputesWhileCallsAreRecorded()
    {
        for (const QVariantList& row : statistics())
            QCOMPARE(row[1].toDouble(), 0.0);

        // The recompute stops after its first index until a call has been recorded.
        std::atomic<bool> paused{false};
        QSemaphore resume;
        TIndexStatsKeeper::setAfterIndexHookForTest([&] {
            if (!paused.exchange(true))
                resume.tryAcquire(1, 30000);
        });
        openWindow();
        TIndexStatsKeeper* keeper = m_window->indexStatistics();
        QVERIFY(keeper);
        QSignalSpy recomputed(keeper, &TIndexStatsKeeper::recomputed);
        QVERIFY(QTest::qWaitFor([&] { return paused.load(); }, 60000));

        QSignalSpy recorded(&m_window->callPipeline(), &TCallPipeline::callRecorded);
        m_window->callPipeline().take(1, "0311112222");
        const bool callRecorded = recorded.wait(15000);
        resume.release();
        QVERIFY2(callRecorded, "a call waited for the recompute");
        QCOMPARE(DbReads::count(m_dm->sqlWork(), "select count(*) from LOG where TEL_NO = ?",
                                {"0311112222"}),
                 1);

        QVERIFY(recomputed.wait(60000));
        QVERIFY2(recomputed.first().at(0).toString().contains(QStringLiteral("未計算")),
                 qPrintable(recomputed.first().at(0).toString()));
        for (const QVariantList& row : statistics())
            QVERIFY2(row[1].toDouble() > 0, qPrintable(row[0].toString()));
        FbQuery card(m_dm->IBDatabase1());
        card.setSql(kCardCalls);
        const QString plan = card.plan();
        QVERIFY2(plan.contains("INDEX (IDX_TELS_CUST_TEL_NON)") &&
                     plan.contains("INDEX (IDX_LOG_TEL_NO)") && !plan.contains("NATURAL"),
                 qPrintable(plan));
    }
};

RINGMATE_TEST_MAIN_WIDGETS(TestIndexStatsStart)
#include "tst_index_stats_start.moc"
