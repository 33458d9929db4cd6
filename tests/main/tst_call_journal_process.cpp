// ringmate_main killed with SIGKILL right after the adapter's ACK: a pseudo-terminal mapped
// as COM1 plays the adapter, the database is the program's own embedded file, read here
// through a connection of this test. When the ACK arrives the call is already in the call
// journal, and after a restart it is in LOG exactly once.
#include "db_reads.h"
#include "dm_cmn_u.h"
#include "fb_client.h"
#include "folders.h"
#include "pty_device.h"
#include "settings.h"
#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <csignal>
#include <memory>

namespace {

// Every child process runs this binary with no arguments.
const QString kProgram = QStringLiteral(RINGMATE_BINARY_DIR "/program/src/main/ringmate_main");

// Wraps the number between the byte 0x02 and the byte 0x03 after a fixed prefix; for "0311100001"
// the record is 0x02, the prefix, the ten digits, then 0x03.
QByteArray adapterRecord(const QByteArray& number)
{
    return "\x02"
           "A12345678" +
           number + "\x03";
}

// Gives an empty text when the log cannot be opened, so a count made before the first start is 0.
QString logText()
{
    QFile file(Folders::currentLogFile());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// An empty result when the journal is missing makes every later contains() check fail instead of
// throwing.
QByteArray journalText()
{
    QFile file(QDir(Folders::dataFolder()).filePath("calls.journal"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestCallJournalProcess : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PtyDevice> m_com1;
    std::unique_ptr<TdmCmn> m_dm;
    int m_starts = 0;

    // Counts the FormShow lines already in the log first, so a line left by an earlier run cannot
    // satisfy the wait; success means a new FormShow appeared within 60 s, with boxes answered
    // "no" and no display needed.
    bool startProgram(QProcess& process)
    {
        const qsizetype shownBefore = logText().count("TfrmMain.FormShow");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("RINGMATE_MSGBOX_ANSWERS", "no");
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(kProgram, {});
        if (!process.waitForStarted())
            return false;
        // Counted only after the process has really started.
        ++m_starts;
        return QTest::qWaitFor([&] { return logText().count("TfrmMain.FormShow") > shownBefore; },
                               60000);
    }

    // Counts rows through this test's own connection, not the program's, so the result shows what
    // is committed in the file.
    int stored(const QString& number)
    {
        return DbReads::count(m_dm->sqlWork(), "select count(*) from LOG where TEL_NO = ?",
                              {number});
    }

private Q_SLOTS:
    // COM1 must be mapped before the first start so the program finds its port; m_dm is opened
    // only after that run has ended, because that run creates the database.
    void initTestCase()
    {
        Folders::createAtStart();
        ReadInifile();
        m_com1 = std::make_unique<PtyDevice>();
        m_com1->mapToCom(1);
        // The first start creates the database.
        QProcess first;
        QVERIFY(startProgram(first));
        ::kill(pid_t(first.processId()), SIGTERM);
        QVERIFY(first.waitForFinished(30000));
        m_dm = std::make_unique<TdmCmn>();
    }

    void cleanupTestCase() { m_dm.reset(); }

    void killedRightAfterTheAck_data()
    {
        QTest::addColumn<QByteArrayList>("numbers");
        QTest::addColumn<bool>("oneChunk");
        QTest::newRow("one call") << QByteArrayList{"0311100001"} << false;
        QTest::newRow("five in a row")
            << QByteArrayList{"0311200001", "0311200002", "0311200003", "0311200004", "0311200005"}
            << false;
        QTest::newRow("five in one chunk")
            << QByteArrayList{"0311300001", "0311300002", "0311300003", "0311300004", "0311300005"}
            << true;
    }

    // Leaves the program no time between the last ACK and SIGKILL to store calls later, so the
    // check relies on the journal already holding each answered call.
    void killedRightAfterTheAck()
    {
        QFETCH(QByteArrayList, numbers);
        QFETCH(bool, oneChunk);
        QProcess program;
        QVERIFY(startProgram(program));
        // Drops any bytes the program sent before this row, so the ACK comparison below counts
        // only this row's replies.
        m_com1->takeReceived();
        if (oneChunk) {
            QByteArray chunk;
            for (const QByteArray& number : numbers)
                chunk += adapterRecord(number);
            QVERIFY(m_com1->write(chunk));
            QVERIFY(m_com1->waitForReceived(numbers.size(), 10000));
        } else {
            // One record at a time: each write waits for one more received byte, so no two records
            // share a read.
            for (const QByteArray& number : numbers) {
                QVERIFY(m_com1->write(adapterRecord(number)));
                QVERIFY(m_com1->waitForReceived(m_com1->received().size() + 1, 10000));
            }
        }
        // Read the moment the last ACK has arrived: every answered call is already there.
        const QByteArray journal = journalText();
        ::kill(pid_t(program.processId()), SIGKILL);
        QVERIFY(program.waitForFinished(10000));
        // One ACK byte 0x06 per call, in total: five calls must give exactly five bytes.
        QCOMPARE(m_com1->takeReceived(), QByteArray(numbers.size(), '\x06'));
        for (const QByteArray& number : numbers)
            QVERIFY2(journal.contains("\t" + number + "\t"), number.constData());

        QProcess restarted;
        QVERIFY(startProgram(restarted));
        // After the restart the journaled calls are replayed into LOG; the wait ends once each
        // number has exactly one row.
        for (const QByteArray& number : numbers)
            QTRY_COMPARE_WITH_TIMEOUT(stored(QString::fromLatin1(number)), 1, 20000);
        ::kill(pid_t(restarted.processId()), SIGTERM);
        QVERIFY(restarted.waitForFinished(30000));
        // After an orderly SIGTERM end the count is checked again, so a second replay at shutdown
        // would show as 2.
        QCOMPARE(restarted.exitCode(), 0);
        for (const QByteArray& number : numbers)
            QCOMPARE(stored(QString::fromLatin1(number)), 1);
    }
};

RINGMATE_TEST_MAIN_CORE(TestCallJournalProcess)

#include "tst_call_journal_process.moc"
