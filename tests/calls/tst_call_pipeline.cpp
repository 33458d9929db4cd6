// The call pipeline without windows, on a real embedded database: the signal each recorded
// call raises, the call journal (damaged lines, calls left by an earlier run) and a program
// killed between a call's LOG insert and its mark in the journal.
#include "call_pipeline.h"
#include "call_recorder.h"
#include "clock.h"
#include "db_reads.h"
#include "dm_cmn_u.h"
#include "fb_client.h"
#include "folders.h"
#include "settings.h"
#include "temp_database.h"
#include "test_env.h"

#include <QFile>
#include <QProcess>
#include <QSignalSpy>

#include <csignal>
#include <memory>

namespace {

QString logText()
{
    QFile file(Folders::currentLogFile());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void useMode(const QString& mode)
{
    gSettings().lan = mode != "standalone";
    gSettings().client = mode == "client";
}

TJournalEntry entry(qint64 id, const QString& telNo, int portNo, const QDateTime& at, int logNo = 0)
{
    TJournalEntry e;
    e.id = id;
    e.telNo = telNo;
    e.portNo = portNo;
    e.at = at;
    e.logNo = logNo;
    return e;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The child process of killedBetweenInsertAndMark: takes one call and is killed right after
// its LOG row has been inserted, before the journal notes it done: once the insert is
// committed, or before its transaction is committed (CHILD_STAGE "uncommitted").
int runKilledChild()
{
    Folders::createAtStart();
    ReadInifile();
    useMode("standalone");
    gSettings().dbPath = gSettings().dbPathSetting = qEnvironmentVariable("CHILD_DB");
    TdmCmn dm;
    TCallPipeline pipeline;
    if (qEnvironmentVariable("CHILD_STAGE") == "uncommitted")
        TCallRecorder::setBeforeLogCommitHookForTest([] { ::raise(SIGKILL); });
    else
        TCallPipeline::setAfterLogInsertHookForTest([] { ::raise(SIGKILL); });
    pipeline.start(qEnvironmentVariable("CHILD_JOURNAL"));
    pipeline.take(2, qEnvironmentVariable("CHILD_NUMBER"));
    QTimer::singleShot(30000, qApp, [] { QCoreApplication::exit(3); });
    return QCoreApplication::exec();
}

} // namespace

class TestCallPipeline : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<TdmCmn> m_dm;
    QTemporaryDir m_dir;

    QString journalPath() const { return m_dir.filePath("calls.journal"); }

    QList<QVariantList> logRows(const QString& telNo)
    {
        return DbReads::rows(m_dm->sqlWork(),
                             "select LOG_NO, DT_FROM, PORT_NO, TEL_TYPE from LOG where TEL_NO = ? "
                             "order by LOG_NO",
                             {telNo});
    }

    // Runs the pipeline's queued work until nothing is queued, running or waiting.
    static bool settle(TCallPipeline& pipeline)
    {
        return QTest::qWaitFor([&] { return pipeline.idle() && pipeline.waitingCount() == 0; },
                               10000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        Folders::createAtStart();
        ReadInifile();
        m_db = std::make_unique<TempDatabase>();
        m_db->useInSettings();
        m_dm = std::make_unique<TdmCmn>();
        m_dm->InitTables();
    }

    void init()
    {
        useMode("standalone");
        Clock::reset();
        QFile::remove(journalPath());
        for (const char* table : {"LOG", "TELS", "CUSTOMER"})
            m_dm->DeleteTable(table);
    }

    void cleanupTestCase() { m_dm.reset(); }

    // Each recorded call raises one signal with what later listeners need; a standalone PC
    // and a LAN server record the call, a LAN client only reads what its server stored.
    void recordedCallCarriesWhatListenersNeed_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("storedRows");
        QTest::newRow("standalone") << "standalone" << 1;
        QTest::newRow("LAN server") << "server" << 1;
        QTest::newRow("LAN client") << "client" << 0;
    }

    void recordedCallCarriesWhatListenersNeed()
    {
        QFETCH(QString, mode);
        QFETCH(int, storedRows);
        TCust cust;
        cust.CUST_TEL = "0312345678";
        cust.CUST_TEL_NON = "0312345678";
        cust.CUST_NAME = QStringLiteral("山田商店");
        cust.CUST_KANA = QStringLiteral("ヤマダショウテン");
        m_dm->InsertCustData(cust);
        useMode(mode);
        const QDateTime at(QDate(2026, 3, 4), QTime(10, 11, 12));
        Clock::setFixed(at);

        TCallPipeline pipeline;
        pipeline.start(journalPath());
        QSignalSpy recorded(&pipeline, &TCallPipeline::callRecorded);
        if (mode == "client") {
            m_dm->InsertTels({"0312345678", "0312345678", QStringLiteral("山田商店"),
                              QStringLiteral("ヤマダショウテン")});
            pipeline.queue({"0312345678", "42", 2, QString()});
        } else {
            pipeline.take(2, "0312345678");
        }
        QVERIFY(settle(pipeline));
        QCOMPARE(recorded.size(), 1);
        const auto call = recorded.first().first().value<TRecordedCall>();
        QCOMPARE(call.telNo, QStringLiteral("0312345678"));
        QCOMPARE(call.caller, QStringLiteral("山田商店"));
        QCOMPARE(call.readName, QStringLiteral("ヤマダショウテン"));
        QCOMPARE(call.custTelNon, QStringLiteral("0312345678"));
        QCOMPARE(call.portNo, 2);
        QVERIFY(call.shown);
        QVERIFY(!call.late);

        const QList<QVariantList> rows = logRows("0312345678");
        QCOMPARE(rows.size(), storedRows);
        if (mode == "client") {
            QCOMPARE(call.logNo, 42);
            QVERIFY(!QFile::exists(journalPath()) || QFile(journalPath()).size() == 0);
        } else {
            QCOMPARE(call.logNo, rows[0][0].toInt());
            QCOMPARE(rows[0][1].toDateTime(), at);
            QCOMPARE(rows[0][2].toInt(), 2);
            QCOMPARE(TCallJournal(journalPath()).openCount(), 0);
            QList<TJournalEntry> left;
            TCallJournal reread(journalPath());
            QVERIFY(reread.open(left));
            QVERIFY(left.isEmpty());
        }
    }

    // Lines that do not read back whole and unchanged are skipped with an error-log line; the
    // others still count, and the file is rewritten with the calls still open.
    void journalSkipsDamagedLines_data()
    {
        const QDateTime at(QDate(2026, 5, 6), QTime(7, 8, 9, 10));
        const QByteArray c1 = TCallJournal::callLine(entry(1, "0311", 1, at));
        const QByteArray c2 = TCallJournal::callLine(entry(2, "0322", 2, at));
        QByteArray flipped = c1;
        flipped[5] = flipped[5] == '1' ? '2' : '1';
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("waiting");
        QTest::addColumn<int>("damaged");
        QTest::newRow("clean, one done")
            << c1 + c2 + TCallJournal::doneLine(1) << QStringList{"0322"} << 0;
        QTest::newRow("changed byte") << flipped + c2 << QStringList{"0322"} << 1;
        QTest::newRow("torn last line") << c1 + c2.left(c2.size() - 3) << QStringList{"0311"} << 1;
        QTest::newRow("foreign text") << "hello\n" + c2 << QStringList{"0322"} << 1;
        QTest::newRow("empty number, odd text")
            << TCallJournal::callLine(entry(5, QString(), 1, at)) +
                   TCallJournal::callLine(entry(6, "+81 3\t%x", 1, at))
            << QStringList{QString(), "+81 3\t%x"} << 0;
    }

    void journalSkipsDamagedLines()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, waiting);
        QFETCH(int, damaged);
        writeFile(journalPath(), content);
        const qsizetype logBefore = logText().count("着信記録ファイルの壊れた行を飛ばしました");
        QList<TJournalEntry> left;
        {
            TCallJournal journal(journalPath());
            QVERIFY(journal.open(left));
            QCOMPARE(journal.openCount(), waiting.size());
        }
        QStringList numbers;
        for (const TJournalEntry& e : left)
            numbers << e.telNo;
        QCOMPARE(numbers, waiting);
        QCOMPARE(logText().count("着信記録ファイルの壊れた行を飛ばしました") - logBefore,
                 qsizetype(damaged));

        // Rewritten: read again, the same calls and no damage left.
        TCallJournal again(journalPath());
        QList<TJournalEntry> second;
        QVERIFY(again.open(second));
        QCOMPARE(second.size(), left.size());
        QCOMPARE(logText().count("着信記録ファイルの壊れた行を飛ばしました") - logBefore,
                 qsizetype(damaged));
    }

    // Calls an earlier run left in the journal are recorded at start, in order, with their
    // own time and port, and never twice: a noted LOG_NO already in LOG counts as done.
    void leftCallsAreRecordedOnceAtStart_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("rows");
        QTest::newRow("taken, nothing stored") << "taken" << 1;
        QTest::newRow("LOG_NO noted, row not inserted") << "noted" << 1;
        QTest::newRow("row inserted, mark missing") << "inserted" << 1;
        QTest::newRow("done") << "done" << 0;
    }

    void leftCallsAreRecordedOnceAtStart()
    {
        QFETCH(QString, state);
        QFETCH(int, rows);
        const QDateTime at(QDate(2026, 1, 2), QTime(3, 4, 5));
        const QString number = "0355501234";
        int logNo = 0;
        QByteArray content = TCallJournal::callLine(entry(7, number, 3, at));
        if (state != "taken" && state != "done") {
            logNo = m_dm->NextLogNo();
            content += TCallJournal::logNoLine(7, logNo);
        }
        if (state == "inserted") {
            TLog log = IncomingCall::callLog(number, 3, at);
            log.LOG_NO = logNo;
            m_dm->InsertLogRow(log);
        }
        if (state == "done")
            content += TCallJournal::doneLine(7);
        // A second call behind it keeps its place.
        content += TCallJournal::callLine(entry(8, "0355509999", 4, at.addSecs(1)));
        writeFile(journalPath(), content);

        TCallPipeline pipeline;
        QSignalSpy recorded(&pipeline, &TCallPipeline::callRecorded);
        pipeline.start(journalPath());
        QVERIFY(settle(pipeline));

        const QList<QVariantList> stored = logRows(number);
        QCOMPARE(stored.size(), rows);
        QCOMPARE(recorded.size(), rows + 1);
        if (rows == 1) {
            QCOMPARE(stored[0][1].toDateTime(), at);
            QCOMPARE(stored[0][2].toInt(), 3);
            if (logNo)
                QCOMPARE(stored[0][0].toInt(), logNo);
            const auto first = recorded.first().first().value<TRecordedCall>();
            QCOMPARE(first.telNo, number);
            QCOMPARE(first.logNo, stored[0][0].toInt());
            QVERIFY(first.late);
        }
        const QList<QVariantList> second = logRows("0355509999");
        QCOMPARE(second.size(), 1);
        QCOMPARE(second[0][1].toDateTime(), at.addSecs(1));
        QCOMPARE(second[0][2].toInt(), 4);
        if (rows == 1)
            QVERIFY(second[0][0].toInt() > stored[0][0].toInt());
        QList<TJournalEntry> left;
        TCallJournal reread(journalPath());
        QVERIFY(reread.open(left));
        QVERIFY(left.isEmpty());
    }

    // A process killed by SIGKILL between the LOG insert and the journal's mark: the next
    // start finds the noted LOG_NO in LOG and does not insert the call again.
    // The phone book, the LOG_NO and the LOG row go in one transaction. Killed after its
    // commit, the call is found stored under its noted LOG_NO; killed before, nothing of it
    // is stored, and the next start stores it under the noted LOG_NO. Either way: once.
    void killedBetweenInsertAndMark_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::addColumn<int>("rowsAfterKill");
        QTest::newRow("insert committed") << "committed" << 1;
        QTest::newRow("insert not committed") << "uncommitted" << 0;
    }

    void killedBetweenInsertAndMark()
    {
        QFETCH(QString, stage);
        QFETCH(int, rowsAfterKill);
        const QString number = "0366601234";
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("RINGMATE_PIPELINE_CHILD", "1");
        env.insert("CHILD_DB", m_db->path());
        env.insert("CHILD_JOURNAL", journalPath());
        env.insert("CHILD_NUMBER", number);
        env.insert("CHILD_STAGE", stage);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QCOMPARE(logRows(number).size(), rowsAfterKill);
        QCOMPARE(
            DbReads::count(m_dm->sqlWork(), "select count(*) from TELS where TEL_NO = ?", {number}),
            rowsAfterKill);
        int notedLogNo = 0;
        {
            QList<TJournalEntry> left;
            TCallJournal journal(journalPath());
            QVERIFY(journal.open(left));
            QCOMPARE(left.size(), 1);
            notedLogNo = left.first().logNo;
            QVERIFY(notedLogNo > 0);
        }

        TCallPipeline pipeline;
        QSignalSpy recorded(&pipeline, &TCallPipeline::callRecorded);
        pipeline.start(journalPath());
        QVERIFY(settle(pipeline));
        const QList<QVariantList> rows = logRows(number);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][0].toInt(), notedLogNo);
        QCOMPARE(rows[0][2].toInt(), 2);
        QCOMPARE(
            DbReads::count(m_dm->sqlWork(), "select count(*) from TELS where TEL_NO = ?", {number}),
            1);
        QCOMPARE(recorded.size(), 1);
        QCOMPARE(recorded.first().first().value<TRecordedCall>().logNo, notedLogNo);
    }
};

int main(int argc, char** argv)
{
    TestEnv::setUp();
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("RINGMATE_PIPELINE_CHILD"))
        return runKilledChild();
    TestCallPipeline tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_call_pipeline.moc"
