// The hand-over of incoming calls to the pipeline step: queued only, run later one at a
// time, in order, never inside a refresh, and a refresh is asked to make way.
#include "app_error.h"
#include "folders.h"
#include "incoming_call.h"
#include "test_env.h"

#include <QFile>

#include <QtTest>

class TestCallHandOver : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Folders::createAtStart(); }

    // The step runs from the event loop, not inside the call that queued it.
    void queueingRunsNothingAtOnce()
    {
        QStringList ran;
        TCallHandOver handOver([&](const TCallRequest& call) { ran << call.telNo; });
        handOver.queue({"0311", QString(), 1, QString()});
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
        TCallHandOver handOver([&](const TCallRequest& call) { ran << call.telNo; });
        handOver.refreshStarted();
        QVERIFY(!handOver.stopRequested());
        handOver.queue({"0322", QString(), 2, QString()});
        QVERIFY(handOver.stopRequested());
        QCoreApplication::processEvents();
        QVERIFY(ran.isEmpty());
        handOver.refreshEnded();
        QTRY_COMPARE(ran, QStringList{"0322"});

        // A refresh that starts while a call waits is told at once to make way.
        handOver.queue({"0333", QString(), 3, QString()});
        handOver.refreshStarted();
        QVERIFY(handOver.stopRequested());
        handOver.refreshEnded();
        QTRY_COMPARE(ran.size(), 2);
    }

    // Steps run one at a time and in order, each with its own values, also when a step
    // processes events and more calls arrive meanwhile.
    void oneStepAtATime()
    {
        QList<TCallRequest> ran;
        int depth = 0;
        int deepest = 0;
        TCallHandOver* self = nullptr;
        TCallHandOver handOver([&](const TCallRequest& call) {
            deepest = qMax(deepest, ++depth);
            ran << call;
            if (call.portNo == 1) {
                self->queue({"0355", "7", 5, "x"});
                QCoreApplication::processEvents();
            }
            --depth;
        });
        self = &handOver;
        handOver.queue({"0344", QString(), 1, QString()});
        handOver.queue({"", QString(), 4, QString()});
        QTRY_COMPARE(ran.size(), 3);
        QCOMPARE(deepest, 1);
        QCOMPARE(ran[0].telNo, QStringLiteral("0344"));
        QCOMPARE(ran[1].portNo, 4);
        QCOMPARE(ran[2].telNo, QStringLiteral("0355"));
        QCOMPARE(ran[2].logNo, QStringLiteral("7"));
        QCOMPARE(ran[2].calledReadName, QStringLiteral("x"));
    }

    // At the end of the program waiting calls are stored without the full step; one that
    // cannot be stored, and any call that comes later, leaves an error-log line.
    void shutDownRecordsWaitingCalls()
    {
        QStringList ran;
        QStringList recorded;
        TCallHandOver handOver([&](const TCallRequest& call) { ran << call.telNo; });
        handOver.queue({"0377", QString(), 1, QString()});
        handOver.queue({"0366", QString(), 4, QString()});
        handOver.shutDown([&](const TCallRequest& call) {
            if (call.telNo == "0366")
                throw AppError("store failed");
            recorded << call.telNo;
        });
        handOver.queue({"0388", QString(), 2, QString()});
        QCoreApplication::processEvents();
        QVERIFY(ran.isEmpty());
        QCOMPARE(recorded, QStringList{"0377"});
        QCOMPARE(handOver.pending(), 0);
        QFile log(Folders::currentLogFile());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        QVERIFY(text.contains("Incoming call recorded while the program ends: TelNo=0377 "
                              "LogNo= PortNo=1"));
        QVERIFY(text.contains("Incoming call not handled, the program is ending: TelNo=0366 "
                              "LogNo= PortNo=4"));
        QVERIFY(text.contains("store failed"));
        QVERIFY(text.contains("Incoming call not handled, the program is ending: TelNo=0388 "
                              "LogNo= PortNo=2"));
    }
};

RINGMATE_TEST_MAIN_CORE(TestCallHandOver)
#include "tst_call_hand_over.moc"
