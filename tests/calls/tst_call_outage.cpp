// A LAN server whose Firebird server stops for 30 seconds while calls ring on two lines: the
// server is a private instance on its own port (never the shared test server), the lines
// are pseudo-terminals, and the pipeline is wired to the lines as the main window wires it.
// Every call is answered, waits without a message box, and is recorded once, in arrival
// order per line, with its own time, when the server is back.
#include "base_schema.h"
#include "call_pipeline.h"
#include "db_reads.h"
#include "dm_cmn_u.h"
#include "fb_client.h"
#include "folders.h"
#include "line_set.h"
#include "msg_box.h"
#include "private_fb_server.h"
#include "pty_device.h"
#include "settings.h"
#include "test_env.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>

#include <memory>

namespace {

// The literal is split so that the A is not read as a further hex digit of the \x02 escape. The
// record is a 0x02 byte, the fixed prefix, the number and a closing 0x03 byte.
QByteArray adapterRecord(const QByteArray& number)
{
    return "\x02"
           "A12345678" +
           number + "\x03";
}

// An unreadable or missing log file gives an empty string, so counts of a log line then come out
// as zero.
QString logText()
{
    QFile file(Folders::currentLogFile());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The test requires this line exactly once in the log for the whole outage, not once per call.
const QString kOutageLine =
    QStringLiteral("データベースに接続できないため、着信を記録待ちにしています。");

} // namespace

class TestCallOutage : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PrivateFbServer> m_server;
    std::unique_ptr<TdmCmn> m_dm;
    // A separate connection used only to read back LOG, so the checks do not go through the
    // pipeline's own data module.
    std::unique_ptr<FbConnection> m_peer;
    QTemporaryDir m_dir;

    // Returns -1 instead of throwing while the server cannot be reached, and closes the peer
    // connection after the failure.
    int storedCount(const QString& prefix)
    {
        try {
            FbQuery q(*m_peer);
            return DbReads::count(q, "select count(*) from LOG where TEL_NO starting with ?",
                                  {prefix});
        } catch (const FbError&) {
            m_peer->close();
            return -1;
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        Folders::createAtStart();
        ReadInifile();
        // A non-empty reason means the private server cannot run here, and the whole test case is
        // skipped with that reason.
        const QString missing = PrivateFbServer::missing();
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
        m_server = std::make_unique<PrivateFbServer>();
        QVERIFY(m_server->start());
        const QString name = m_server->databaseName("RINGMATEDB.FDB");
        const QString password = PrivateFbServer::password();
        BaseSchema::createDatabase(name, "SYSDBA", password, false);
        qputenv("RINGMATE_DB_PASSWORD", password.toUtf8());
        AppSettings& s = gSettings();
        // LAN server mode: lan on and client off, so this PC records the calls itself rather than
        // reading them from a server.
        s.dbPathSetting = s.dbPath = name;
        s.lan = true;
        s.client = false;
        m_dm = std::make_unique<TdmCmn>();
        m_dm->InitTables();
        m_peer = std::make_unique<FbConnection>();
        m_peer->setDatabaseName(name);
        m_peer->setLogin("SYSDBA", password);
    }

    // The peer connection and the data module are released before the server they are connected
    // to.
    void cleanupTestCase()
    {
        m_peer.reset();
        m_dm.reset();
        m_server.reset();
    }

    void hundredCallsDuringThirtySecondsWithoutServer()
    {
        PtyDevice com1;
        PtyDevice com2;
        com1.mapToCom(1);
        com2.mapToCom(2);
        PtyDevice* lines[] = {&com1, &com2};
        TLineSet lineSet;
        TCallPipeline pipeline;
        pipeline.start(m_dir.filePath("calls.journal"));
        // Only the port and the number are passed on to the pipeline; the other signal arguments
        // are dropped.
        connect(
            &lineSet, &TLineSet::receivedTelNo, &pipeline,
            [&](int, int portNo, const QString& telNo, qint16) { pipeline.take(portNo, telNo); });
        QSignalSpy recorded(&pipeline, &TCallPipeline::callRecorded);
        QSignalSpy waiting(&pipeline, &TCallPipeline::callWaiting);
        // An empty list means both lines opened.
        QCOMPARE(lineSet.reopen({1, 2}), QStringList());
        MsgBox::clearShown();

        // With the server up, a call is recorded at once.
        QVERIFY(com1.write(adapterRecord("0480000001")));
        // Waits for the program's answer on the line, which shows the record was read.
        QVERIFY(com1.waitForReceived(1, 10000));
        QTRY_COMPARE_WITH_TIMEOUT(recorded.size(), 1, 10000);

        QVERIFY(m_server->stop());
        QElapsedTimer outage;
        outage.start();
        struct Sent
        {
            QString number;
            int port;
            QDateTime from;
            QDateTime to;
        };
        QList<Sent> sent;
        constexpr int kCalls = 100;
        for (int i = 0; i < kCalls; ++i) {
            PtyDevice& line = *lines[i % 2];
            // For i = 3 this gives "049" + "2" + "100003" = "0492100003" on port 2, so every
            // number is unique and names its port.
            const QByteArray number =
                "049" + QByteArray::number(i % 2 + 1) + QByteArray::number(100000 + i);
            // from and to bracket the moment the call was answered; the stored DT_FROM must fall
            // between them.
            Sent call{QString::fromLatin1(number), i % 2 + 1, QDateTime::currentDateTime(), {}};
            // Drops earlier answers so that the wait below sees only this call's answer.
            line.takeReceived();
            QVERIFY(line.write(adapterRecord(number)));
            QVERIFY2(line.waitForReceived(1, 10000), qPrintable("no answer to " + call.number));
            call.to = QDateTime::currentDateTime();
            sent << call;
            // Calls ring over the whole 30 seconds.
            QTest::qWait(qMax(0, int((i + 1) * 290 - outage.elapsed())));
        }
        // All 100 calls are waiting, and only the call from before the outage is recorded.
        QTRY_COMPARE_WITH_TIMEOUT(waiting.size(), kCalls, 20000);
        QCOMPARE(pipeline.waitingCount(), kCalls);
        QCOMPARE(recorded.size(), 1);
        // Keeps the server down for the full 30 s, and no message box may have appeared meanwhile.
        QTest::qWait(qMax(0, int(30000 - outage.elapsed())));
        QCOMPARE(MsgBox::shownSoFar(), QStringList());

        QVERIFY(m_server->start());
        // Once the server is back, the waiting queue drains, giving 101 recorded calls in total.
        QTRY_COMPARE_WITH_TIMEOUT(pipeline.waitingCount(), 0, 30000);
        QCOMPARE(recorded.size(), kCalls + 1);
        QCOMPARE(storedCount("049"), kCalls);
        QCOMPARE(logText().count(kOutageLine), 1);

        // Once each, in arrival order per line, each with its own time and port.
        FbQuery q(*m_peer);
        const QList<QVariantList> rows = DbReads::rows(
            q,
            "select TEL_NO, LOG_NO, DT_FROM, PORT_NO from LOG where TEL_NO starting with ? "
            "order by LOG_NO",
            {"049"});
        QCOMPARE(rows.size(), kCalls);
        // Maps each port to the index in sent of its previous row. Rows come in LOG_NO order, so
        // each port's indices must rise.
        QHash<int, int> lastIndex;
        for (const QVariantList& row : rows) {
            const QString number = row[0].toString();
            int index = -1;
            // The numbers are unique, so at most one entry matches.
            for (int i = 0; i < sent.size(); ++i)
                index = sent[i].number == number ? i : index;
            QVERIFY2(index >= 0, qPrintable(number));
            const Sent& call = sent[index];
            QCOMPARE(row[3].toInt(), call.port);
            QVERIFY(index > lastIndex.value(call.port, -1));
            lastIndex[call.port] = index;
            const QDateTime stored = row[2].toDateTime();
            // The times are compared in whole seconds.
            QVERIFY2(stored.toSecsSinceEpoch() >= call.from.toSecsSinceEpoch() &&
                         stored.toSecsSinceEpoch() <= call.to.toSecsSinceEpoch(),
                     qPrintable(number + " " + stored.toString(Qt::ISODate)));
        }
        lineSet.closeAll();
    }
};

RINGMATE_TEST_MAIN_CORE(TestCallOutage)

#include "tst_call_outage.moc"
