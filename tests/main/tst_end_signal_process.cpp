// ringmate_main ended by a termination signal (a log-out sends SIGTERM or SIGHUP, Ctrl+C
// SIGINT) at moments when it waits for a person or a long job: a box on a real X display, the
// login dialog, a backup. It ends within seconds, asks nothing, keeps every call taken and
// leaves the database in its normal state. A backup left unfinished by a kill is ended at the
// next start.
#include "db_backup.h"
#include "db_login.h"
#include "db_reads.h"
#include "dm_cmn_u.h"
#include "fb_client.h"
#include "folders.h"
#include "ini_file.h"
#include "pty_device.h"
#include "test_env.h"
#include "xvfb_display.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const QString kProgram = QStringLiteral(RINGMATE_BINARY_DIR "/program/src/main/ringmate_main");
const QString kBackupChild = QStringLiteral(RINGMATE_BINARY_DIR "/tests/main/backup_signal_child");
// A session's end waits this long for a program before it kills it.
constexpr int kEndWithinMs = 5000;

QString logText()
{
    QFile file(Folders::currentLogFile());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QByteArray adapterRecord(const QByteArray& number)
{
    return "\x02"
           "A12345678" +
           number + "\x03";
}

} // namespace

class TestEndSignalProcess : public QObject
{
    Q_OBJECT

private:
    QProcess m_process;
    std::unique_ptr<PtyDevice> m_com1;
    std::unique_ptr<XvfbDisplay> m_x;
    // Where the log of the latest start begins: a test that starts the program twice must not
    // take the first run's lines for the second's.
    qsizetype m_runLogFrom = 0;

    QString runLog() const { return logText().mid(m_runLogFrom); }

    void start(const QString& program, const QString& display, const QString& answers)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (display.isEmpty()) {
            env.insert("QT_QPA_PLATFORM", "offscreen");
        } else {
            env.insert("QT_QPA_PLATFORM", "xcb");
            env.insert("DISPLAY", display);
        }
        env.remove("RINGMATE_MSGBOX_ANSWERS");
        if (!answers.isEmpty())
            env.insert("RINGMATE_MSGBOX_ANSWERS", answers);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_runLogFrom = logText().size();
        m_process.start(program, {});
        QVERIFY(m_process.waitForStarted());
    }

    void waitForLog(const QString& line)
    {
        QTRY_VERIFY2_WITH_TIMEOUT(runLog().contains(line), qPrintable(runLog().right(1500)), 60000);
    }

    // The signal, then the end: within the time a session gives, as a normal exit.
    void signalAndExpectTheEnd(int signalNumber)
    {
        QElapsedTimer took;
        took.start();
        ::kill(pid_t(m_process.processId()), signalNumber);
        QVERIFY2(m_process.waitForFinished(kEndWithinMs + 5000), "still running");
        QVERIFY2(took.elapsed() < kEndWithinMs, qPrintable(QString::number(took.elapsed())));
        QCOMPARE(m_process.exitStatus(), QProcess::NormalExit);
        QVERIFY(runLog().contains("TfrmMain.endOnSignal"));
        QVERIFY(!runLog().contains("did not end in time"));
    }

    void makeDatabase()
    {
        TdmCmn dm;
        IniWrite("BASIC", "USE_ACCEPT", "0");
        dm.EnsureDatabaseFile();
        dm.InitTables();
    }

    static int stored(const QString& telNo)
    {
        TdmCmn dm; // sets up the engine's folders for this process
        FbQuery q(dm.IBDatabase1());
        return DbReads::count(q, "select count(*) from LOG where TEL_NO = ?", {telNo});
    }

    static int backupState()
    {
        TdmCmn dm;
        FbQuery q(dm.IBDatabase1());
        return DbReads::count(q, "select MON$BACKUP_STATE from MON$DATABASE");
    }

    void startBackupChild()
    {
        QVERIFY(QDir().mkpath(TestEnv::root() + "/backups"));
        IniWrite("BASIC", "AUTO_BACKUP_PATH", TestEnv::root() + "/backups");
        start(kBackupChild, QString(), QString());
        QDeadlineTimer deadline(60000);
        while (!m_process.canReadLine() && !deadline.hasExpired())
            m_process.waitForReadyRead(500);
        QCOMPARE(m_process.readLine().trimmed(), QByteArray("backup state"));
        QCOMPARE(backupState(), 1);
    }

private Q_SLOTS:
    void init()
    {
        QDir(Folders::makerFolder()).removeRecursively();
        Folders::createAtStart();
        m_com1 = std::make_unique<PtyDevice>();
        m_com1->mapToCom(1);
    }

    void cleanup()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // Boxes on a real display wait for a click: the first start's question, the login dialog.
    void signalWhileABoxWaits_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<bool>("login");
        for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
            QTest::addRow("%s at the first start's question", strsignal(signalNumber))
                << signalNumber << false;
            QTest::addRow("%s at the login dialog", strsignal(signalNumber))
                << signalNumber << true;
        }
    }

    void signalWhileABoxWaits()
    {
        QFETCH(int, signalNumber);
        QFETCH(bool, login);
        if (!XvfbDisplay::missing().isEmpty())
            QSKIP(qPrintable(XvfbDisplay::missing()));
        if (!m_x) {
            m_x = std::make_unique<XvfbDisplay>();
            QVERIFY(m_x->start());
        }
        if (login) {
            makeDatabase();
            IniWrite("BASIC", "LOGIN_AUTH", "1");
        }
        start(kProgram, m_x->display(), QString());
        waitForLog(login ? "TfrmLogin.FormCreate" : "MessageBox Information: 対応内容登録");
        if (QTest::currentTestFailed())
            return;
        signalAndExpectTheEnd(signalNumber);
        if (login)
            QCOMPARE(backupState(), 0); // the database opens: it was left in order
        else
            QVERIFY(!QFile::exists(Folders::defaultDatabaseFile())); // nothing half-made
    }

    // A call taken just before the signal is in LOG once the program has ended, or at the
    // latest after the next start, and only once.
    void callTakenJustBeforeTheSignalIsKept()
    {
        makeDatabase();
        start(kProgram, QString(), QString());
        waitForLog("TfrmMain.FormShow");
        QVERIFY(m_com1->write(adapterRecord("0358585858")));
        QVERIFY(m_com1->waitForReceived(1, 15000));
        signalAndExpectTheEnd(SIGTERM);
        start(kProgram, QString(), QString());
        waitForLog("TfrmMain.FormShow");
        QTRY_COMPARE_WITH_TIMEOUT(stored("0358585858"), 1, 15000);
        signalAndExpectTheEnd(SIGTERM);
        QCOMPARE(stored("0358585858"), 1);
    }

    // A signal during a backup stops the copy and ends the backup state before the end.
    void signalDuringABackup()
    {
        makeDatabase();
        startBackupChild();
        signalAndExpectTheEnd(SIGTERM);
        QVERIFY(runLog().contains("TDbBackup.cancel"));
        QCOMPARE(backupState(), 0);
        QVERIFY(!QFile::exists(TestEnv::root() + "/backups/RINGMATEDB.FDB.copying"));
    }

    // An orderly end by SIGTERM with the automatic backup on leaves a consistent copy, also of
    // a database of 100 MB, and still ends within the time a session gives.
    void signalEndMakesTheAutomaticBackup_data()
    {
        QTest::addColumn<int>("calls");
        QTest::newRow("new database") << 0;
        QTest::newRow("100 MB") << 100000; // a call with 1,000 bytes of memo each
    }

    void signalEndMakesTheAutomaticBackup()
    {
        QFETCH(int, calls);
        makeDatabase();
        if (calls > 0) {
            TdmCmn dm;
            dm.ExecSql(QString("execute block as declare i integer = 0; begin "
                               "while (i < %1) do begin "
                               "insert into LOG (LOG_NO, DT_FROM, TEL_NO, TEL_TYPE, PORT_NO, "
                               "TEL_MEMO) values (:i + 1, timestamp '2020-01-06 09:00:00', "
                               "'0300000000', 'x', 1, lpad('', 1000, uuid_to_char(gen_uuid()))); "
                               "i = i + 1; end end")
                           .arg(calls));
        }
        const QString folder = TestEnv::root() + "/backups";
        QVERIFY(QDir().mkpath(folder));
        IniWrite("BASIC", "AUTO_BACKUP_PATH", folder);
        IniWrite("BASIC", "AUTO_BACKUP", "1");
        start(kProgram, QString(), QString());
        waitForLog("TfrmMain.FormShow");
        signalAndExpectTheEnd(SIGTERM);
        IniWrite("BASIC", "AUTO_BACKUP", "0");
        const QString copy = folder + "/RINGMATEDB.FDB";
        QVERIFY2(QFile::exists(copy), qPrintable(runLog().right(1500)));
        if (calls > 0)
            QVERIFY(QFileInfo(copy).size() >= 100 * 1000 * 1000);
        QProcess gfix;
        gfix.setProcessChannelMode(QProcess::MergedChannels);
        gfix.start("gfix", {"-v", "-full", "-n", "-user", "SYSDBA", copy});
        QVERIFY(gfix.waitForFinished(60000));
        QCOMPARE(gfix.exitCode(), 0);
        QCOMPARE(QString::fromLocal8Bit(gfix.readAll()).trimmed(), QString());
        TdmCmn dm; // the engine's folders for this process
        FbConnection copied;
        copied.setDatabaseName(copy);
        copied.setLogin("SYSDBA", QString());
        FbQuery q(copied);
        QCOMPARE(DbReads::count(q, "select count(*) from LOG"), calls);
    }

    // A backup killed in the backup state leaves the database there; the next start ends it,
    // unless another program's backup holds the lock.
    void backupStateLeftByAKill_data()
    {
        QTest::addColumn<bool>("lockHeldElsewhere");
        QTest::newRow("no backup running") << false;
        QTest::newRow("another backup holds the lock") << true;
    }

    void backupStateLeftByAKill()
    {
        QFETCH(bool, lockHeldElsewhere);
        makeDatabase();
        startBackupChild();
        m_process.kill();
        QVERIFY(m_process.waitForFinished(10000));
        QCOMPARE(backupState(), 1);
        int lockFd = -1;
        if (lockHeldElsewhere) {
            lockFd = ::open(QFile::encodeName(TDbBackup::lockFileOf(Folders::defaultDatabaseFile()))
                                .constData(),
                            O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            QVERIFY(lockFd >= 0 && ::flock(lockFd, LOCK_EX | LOCK_NB) == 0);
        }
        start(kProgram, QString(), QString());
        waitForLog("TfrmMain.FormShow");
        QCOMPARE(backupState(), lockHeldElsewhere ? 1 : 0);
        QCOMPARE(runLog().contains("was left in its backup state"), !lockHeldElsewhere);
        signalAndExpectTheEnd(SIGTERM);
        if (lockFd >= 0) {
            ::close(lockFd);
            TdmCmn dm;
            dm.IBDatabase1().executeImmediate("alter database end backup");
        }
    }
};

RINGMATE_TEST_MAIN_CORE(TestEndSignalProcess)
#include "tst_end_signal_process.moc"
