// The hand-over of recorded calls to the window's display: queued only, run later one at a
// time, in order, never inside a refresh, and a refresh is asked to make way.
#include "folders.h"
#include "incoming_call.h"
#include "test_env.h"

#include <QtTest>

namespace {

TRecordedCall recorded(const QString& telNo, int portNo, int logNo = 0)
{
    TRecordedCall call;
    call.telNo = telNo;
    call.portNo = portNo;
    call.logNo = logNo;
    return call;
}

} // namespace

class TestCallHandOver : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Folders::createAtStart(); }

    // The step runs from the event loop, not inside the call that queued it.
    void queueingRunsNothingAtOnce()
    {
        QStringList ran;
        TCallHandOver handOver([&](const TRecordedCall& call) { ran << call.telNo; });
        handOver.queue(recorded("0311", 1));
        QVERIFY(ran.isEmpty());
        QCOMPARE(handOver.pending(), 1);
        QTRY_COMPARE(ran, QStringList{"0311"});
        QCOMPARE(handOver.pending(), 0);
    }

    // A call queued while a refresh runs asks it to stop; the step waits until the refresh
    // has ended, even when the refresh lets events in.
    void refreshMakesWay()
    {
        QStringList ran;
        TCallHandOver handOver([&](const TRecordedCall& call) { ran << call.telNo; });
        handOver.refreshStarted();
        QVERIFY(!handOver.stopRequested());
        handOver.queue(recorded("0322", 2));
        QVERIFY(handOver.stopRequested());
        QCoreApplication::processEvents();
        QVERIFY(ran.isEmpty());
        handOver.refreshEnded();
        QTRY_COMPARE(ran, QStringList{"0322"});

        // A refresh that starts while a call waits is told at once to make way.
        handOver.queue(recorded("0333", 3));
        handOver.refreshStarted();
        QVERIFY(handOver.stopRequested());
        handOver.refreshEnded();
        QTRY_COMPARE(ran.size(), 2);
    }

    // Steps run one at a time and in order, each with its own values, also when a step
    // processes events and more calls arrive meanwhile.
    void oneStepAtATime()
    {
        QList<TRecordedCall> ran;
        int depth = 0;
        int deepest = 0;
        TCallHandOver* self = nullptr;
        TCallHandOver handOver([&](const TRecordedCall& call) {
            deepest = qMax(deepest, ++depth);
            ran << call;
            if (call.portNo == 1) {
                self->queue(recorded("0355", 5, 7));
                QCoreApplication::processEvents();
            }
            --depth;
        });
        self = &handOver;
        handOver.queue(recorded("0344", 1));
        handOver.queue(recorded("", 4));
        QTRY_COMPARE(ran.size(), 3);
        QCOMPARE(deepest, 1);
        QCOMPARE(ran[0].telNo, QStringLiteral("0344"));
        QCOMPARE(ran[1].portNo, 4);
        QCOMPARE(ran[2].telNo, QStringLiteral("0355"));
        QCOMPARE(ran[2].logNo, 7);
    }
};

RINGMATE_TEST_MAIN_CORE(TestCallHandOver)
#include "tst_call_hand_over.moc"
