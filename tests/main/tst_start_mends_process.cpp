// ringmate_main as a process on settings and folders that once stopped it or lost calls: a
// settings file the office has locked, one saved with a byte-order mark, an unknown-caller
// name and a number longer than their columns, and a first start or an upgrade cut short.
#include "base_schema.h"
#include "db_login.h"
#include "db_reads.h"
#include "dm_cmn_u.h"
#include "fb_client.h"
#include "folders.h"
#include "ini_file.h"
#include "pty_device.h"
#include "test_env.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kProgram = QStringLiteral(RINGMATE_BINARY_DIR "/program/src/main/ringmate_main");
const QByteArray kAck("\x06");

QByteArray adapterRecord(const QByteArray& number)
{
    return "\x02"
           "A12345678" +
           number + "\x03";
}

QString logText()
{
    QFile file(Folders::currentLogFile());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Makes a file unwritable even for root (immutable), or by its mode for anyone else.
bool lockFile(const QString& path, bool locked)
{
    if (::geteuid() == 0)
        return QProcess::execute("chattr", {locked ? "+i" : "-i", path}) == 0;
    return QFile::setPermissions(path, locked ? QFileDevice::ReadOwner
                                              : QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace

class TestStartMendsProcess : public QObject
{
    Q_OBJECT

private:
    QProcess m_process;
    std::unique_ptr<PtyDevice> m_com1;

    void resetInstallation()
    {
        QDir(Folders::makerFolder()).removeRecursively();
        Folders::createAtStart();
        m_com1 = std::make_unique<PtyDevice>();
        m_com1->mapToCom(1);
    }

    void start()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // The first start asks whether support records are used.
        env.insert("RINGMATE_MSGBOX_ANSWERS", "no");
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(kProgram, {});
        QVERIFY(m_process.waitForStarted());
    }

    void waitUntilShown()
    {
        QTRY_VERIFY2_WITH_TIMEOUT(logText().contains("TfrmMain.FormShow"),
                                  qPrintable(logText().right(2000)), 60000);
    }

    void stop()
    {
        ::kill(pid_t(m_process.processId()), SIGTERM);
        QVERIFY(m_process.waitForFinished(30000));
        QCOMPARE(m_process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_process.exitCode(), 0);
    }

    // A call from the line: answered, then in LOG; the LOG and TELS rows as stored.
    void ring(const QByteArray& number)
    {
        m_com1->takeReceived();
        QVERIFY(m_com1->write(adapterRecord(number)));
        QVERIFY(m_com1->waitForReceived(1, 15000));
        QCOMPARE(m_com1->takeReceived(), kAck);
    }

    static int storedCalls(const QString& telNo)
    {
        TdmCmn dm; // sets up the engine's folders for this process too
        FbConnection peer;
        peer.setDatabaseName(Folders::defaultDatabaseFile());
        peer.setLogin(DbLogin::user(), DbLogin::password());
        FbQuery q(peer);
        return DbReads::count(q, "select count(*) from LOG where TEL_NO = ?", {telNo});
    }

private Q_SLOTS:
    void init() { resetInstallation(); }

    void cleanup()
    {
        lockFile(Folders::settingsFile(), false);
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // An office that locks its settings file keeps its program: the process id that a
    // second start looks for cannot be written, which is logged, and calls are recorded.
    void lockedSettingsFileStillStarts()
    {
        QVERIFY(lockFile(Folders::settingsFile(), true));
        start();
        waitUntilShown();
        QVERIFY(logText().contains("HANDLE/MAIN_FORM not written"));
        ring("0312121212");
        QTRY_COMPARE_WITH_TIMEOUT(storedCalls("0312121212"), 1, 15000);
        stop();
    }

    // A settings file saved with a byte-order mark: its first section counts. Here it
    // names a database that is not there, so the start stops with that message instead
    // of recording into a new empty default database.
    void byteOrderMarkDoesNotHideTheFirstSection()
    {
        QFile file(Folders::settingsFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("\xEF\xBB\xBF[RINGMATE_DB]\r\nDB_PATH=" +
                   QFile::encodeName(TestEnv::root() + "/elsewhere/RINGMATEDB.FDB") +
                   "\r\n[COM_PORTS]\r\nCOM1=" + QFile::encodeName(m_com1->slavePath()) + "\r\n");
        file.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("RINGMATE_MSGBOX_ANSWERS", "ok");
        m_process.setProcessEnvironment(env);
        m_process.start(kProgram, {});
        QVERIFY(m_process.waitForFinished(60000));
        QCOMPARE(m_process.exitCode(), 1);
        QVERIFY2(logText().contains("データベースへの接続に失敗しました。"),
                 qPrintable(logText().right(1500)));
        QVERIFY(!QFile::exists(Folders::defaultDatabaseFile()));
    }

    // Texts longer than their columns never lose a call: the unknown-caller name and the
    // number are cut to their columns on a character boundary, logged, and stored.
    void overlongNameAndNumberAreStored()
    {
        const QString longName(60, QChar(0x9577)); // 長, 120 Shift-JIS bytes
        IniWrite("CALLER", "UNKNOWN_NAME", longName);
        const QByteArray longNumber = "0312345678" + QByteArray(30, '9');
        start();
        waitUntilShown();
        ring(longNumber);
        const QString storedNumber = QString::fromLatin1(longNumber.left(30));
        QTRY_COMPARE_WITH_TIMEOUT(storedCalls(storedNumber), 1, 15000);
        {
            TdmCmn dm;
            TTels tels;
            QVERIFY(dm.GetTels(storedNumber, tels));
            QCOMPARE(tels.CALLER, longName.left(50));
        }
        QVERIFY(logText().contains("Text cut to its column's width"));
        // The same number again later finds its phone-book entry and is recorded too.
        ring("0399990000");
        QTRY_COMPARE_WITH_TIMEOUT(storedCalls("0399990000"), 1, 15000);
        stop();
    }

    // Everything the program keeps holds callers' numbers and names, customers or settings:
    // after a start and a call, every file it made is its owner's alone (0600), and every
    // folder too (0700).
    void filesAndFoldersArePrivate()
    {
        start();
        waitUntilShown();
        ring("0354545454");
        QTRY_COMPARE_WITH_TIMEOUT(storedCalls("0354545454"), 1, 15000);
        stop();
        const QString userValues = qEnvironmentVariable("XDG_CONFIG_HOME") + "/zemvo";
        QVERIFY(QFile::exists(userValues + "/ringmate3.conf"));
        QStringList seen;
        for (const QString& top : {Folders::makerFolder(), userValues}) {
            QDirIterator it(top, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QFileInfo entry(it.next());
                if (entry.isSymLink())
                    continue; // the engine's own files, linked into its folder
                struct stat info
                {
                };
                QCOMPARE(::lstat(QFile::encodeName(entry.filePath()).constData(), &info), 0);
                QVERIFY2((info.st_mode & 0777) == (entry.isDir() ? 0700u : 0600u),
                         qPrintable(entry.filePath() + " " + QString::number(info.st_mode, 8)));
                seen << entry.fileName();
            }
        }
        for (const char* name : {"calls.journal", "RINGMATEDB.FDB", "ringmate3.ini"})
            QVERIFY2(seen.contains(name), qPrintable(seen.join(' ')));
    }

    // A first start killed at any moment after the database file appears leaves no
    // half-made file under the real name; the next start makes it again and runs.
    void interruptedFirstStartIsMadeGood_data()
    {
        QTest::addColumn<int>("killAfterMs");
        for (int ms : {0, 50, 100, 150, 300, 600})
            QTest::addRow("killed %d ms after the file appeared", ms) << ms;
        QTest::newRow("leftover of an earlier version's attempt") << -1;
    }

    void interruptedFirstStartIsMadeGood()
    {
        QFETCH(int, killAfterMs);
        const QString creating = Folders::defaultDatabaseFile() + TdmCmn::kCreatingSuffix;
        if (killAfterMs >= 0) {
            start();
            QVERIFY(waitForFile(creating));
            killAfter(killAfterMs);
        } else {
            QFile leftover(creating);
            QVERIFY(leftover.open(QIODevice::WriteOnly));
            leftover.write(QByteArray(4096, '\0'));
        }
        if (QFile::exists(Folders::defaultDatabaseFile()))
            QVERIFY(logText().contains("TdmCmn.EnsureDatabaseFile created"));
        startAndRecordACall("0356565656");
        QVERIFY(!QFile::exists(creating));
        QVERIFY(schemaIsComplete());
    }

    // A database of an older version whose upgrade is cut short at any step is upgraded in
    // full at the next start.
    void interruptedUpgradeCompletesAtNextStart_data()
    {
        QTest::addColumn<int>("killAfterMs");
        for (int ms : {0, 20, 50, 100, 200, 400})
            QTest::addRow("killed %d ms into the upgrade", ms) << ms;
    }

    void interruptedUpgradeCompletesAtNextStart()
    {
        QFETCH(int, killAfterMs);
        {
            TdmCmn dm; // sets up the engine's folders for this process
            BaseSchema::createDatabase(Folders::defaultDatabaseFile(), DbLogin::user(),
                                       DbLogin::password());
        }
        start();
        QTRY_VERIFY_WITH_TIMEOUT(logText().contains("TfrmMain.InitTables"), 60000);
        killAfter(killAfterMs);
        startAndRecordACall("0357575757");
        QVERIFY(schemaIsComplete());
    }

private:
    // Polls closely: the moment the file appears is what the kill delays count from.
    static bool waitForFile(const QString& path)
    {
        QElapsedTimer waited;
        waited.start();
        while (!QFile::exists(path)) {
            if (waited.elapsed() > 60000)
                return false;
            QThread::usleep(500);
        }
        return true;
    }

    void killAfter(int ms)
    {
        QThread::msleep(ulong(ms));
        m_process.kill();
        QVERIFY(m_process.waitForFinished(10000));
    }

    void startAndRecordACall(const QByteArray& number)
    {
        start();
        waitUntilShown();
        QVERIFY(QFile::exists(Folders::defaultDatabaseFile()));
        ring(number);
        QTRY_COMPARE_WITH_TIMEOUT(storedCalls(QString::fromLatin1(number)), 1, 15000);
        stop();
    }

    // The last step of each kind the upgrade makes: a table, an index, a column, a sequence.
    static bool schemaIsComplete()
    {
        TdmCmn dm;
        FbConnection peer;
        peer.setDatabaseName(Folders::defaultDatabaseFile());
        peer.setLogin(DbLogin::user(), DbLogin::password());
        FbQuery q(peer);
        return DbReads::count(q, "select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = "
                                 "'OUT_FILE_M'") == 1 &&
               DbReads::count(q, "select count(*) from RDB$INDICES where RDB$INDEX_NAME = "
                                 "'IDX_ACCEPT_T_USERID'") == 1 &&
               DbReads::count(q,
                              "select count(*) from RDB$RELATION_FIELDS where "
                              "RDB$RELATION_NAME = 'PRINT1' and RDB$FIELD_NAME = 'RUN_DT'") == 1 &&
               DbReads::count(q, "select count(*) from RDB$GENERATORS where RDB$GENERATOR_NAME "
                                 "= 'SEQ_PRINT_RUN'") == 1;
    }
};

RINGMATE_TEST_MAIN_CORE(TestStartMendsProcess)
#include "tst_start_mends_process.moc"
