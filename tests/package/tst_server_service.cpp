// The LAN server's systemd unit. systemd-analyze checks the unit itself; then its command runs
// the way systemd starts it: as an unprivileged account (here "nobody", in the dialout group),
// with only the environment the unit gives, its data and runtime folders moved into this
// test's own folder. A pseudo-terminal mapped as COM1 plays the adapter. A call left in the
// call journal is recorded at start, a call on the line is recorded, error lines reach
// standard error (the system journal), and SIGTERM ends the program within 5 s with every
// call in LOG and none left waiting in the journal.
#include "call_journal.h"
#include "clock.h"
#include "db_reads.h"
#include "dm_cmn_u.h"
#include "folders.h"
#include "ini_file.h"
#include "pty_device.h"
#include "settings.h"
#include "test_env.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <grp.h>
#include <memory>
#include <pwd.h>
#include <unistd.h>

namespace {

const QString kUnitFile = QStringLiteral(RINGMATE_SERVICE_UNIT);
const QString kProgram = QStringLiteral(RINGMATE_BINARY_DIR "/program/src/main/ringmate_main");
const char* const kAccount = "nobody";

// The [Service] section of a unit: each key with its values in the order written.
QMultiMap<QString, QString> serviceSection(const QString& unitPath)
{
    QMultiMap<QString, QString> keys;
    QFile file(unitPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    QString section;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        if (line.startsWith('[')) {
            section = line;
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        if (section == QLatin1String("[Service]") && eq > 0)
            keys.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return keys;
}

QString run(const QString& program, const QStringList& arguments, int* exitCode)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        process.kill();
    *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAll());
}

bool chownTree(const QString& top, uid_t uid, gid_t gid)
{
    bool ok = ::lchown(QFile::encodeName(top).constData(), uid, gid) == 0;
    QDirIterator it(top, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        ok = ::lchown(QFile::encodeName(it.next()).constData(), uid, gid) == 0 && ok;
    return ok;
}

QString logText()
{
    QFile file(Folders::currentLogFile());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString journalPath()
{
    return QDir(Folders::dataFolder()).filePath("calls.journal");
}

// The calls a copy of the journal still holds: reading the program's own file would rewrite it.
QList<TJournalEntry> waitingInJournal(const QString& copyFolder)
{
    const QString copy = copyFolder + "/calls.journal";
    QFile::remove(copy);
    QList<TJournalEntry> waiting;
    if (QFile::copy(journalPath(), copy))
        TCallJournal(copy).open(waiting);
    return waiting;
}

} // namespace

class TstServerService : public QObject
{
    Q_OBJECT

private:
    QMultiMap<QString, QString> m_service;
    QTemporaryDir m_scratch;

    // The unit's folders, moved into this test's own: the data folder is the one Folders
    // reads here, so the test sees the service's settings, log and journal.
    QString movedPath(QString value, const QString& runtime) const
    {
        value.replace(QLatin1String("/var/lib/ringmate"), qEnvironmentVariable("RINGMATE_APPDATA"));
        value.replace(QLatin1String("/run/ringmate"), runtime);
        return value;
    }

    // What systemd hands the service: a clean environment of the account plus the unit's.
    QProcessEnvironment serviceEnvironment(const passwd& account, const QString& runtime) const
    {
        QProcessEnvironment env;
        env.insert("PATH", "/usr/local/bin:/usr/bin:/bin");
        env.insert("HOME", qEnvironmentVariable("RINGMATE_APPDATA"));
        env.insert("USER", QString::fromLocal8Bit(account.pw_name));
        env.insert("LOGNAME", QString::fromLocal8Bit(account.pw_name));
        for (const QString& assignment : m_service.values("Environment")) {
            const qsizetype eq = assignment.indexOf('=');
            env.insert(assignment.left(eq), movedPath(assignment.mid(eq + 1), runtime));
        }
        return env;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_scratch.isValid());
        m_service = serviceSection(kUnitFile);
        QVERIFY2(!m_service.isEmpty(), qPrintable(kUnitFile));
    }

    // No warnings at all: an unknown key or a wrong value is only a warning to systemd.
    void unitVerifies()
    {
        if (QStandardPaths::findExecutable("systemd-analyze").isEmpty())
            QSKIP("systemd-analyze is not installed (package systemd)");
        QFile unit(kUnitFile);
        QVERIFY(unit.open(QIODevice::ReadOnly));
        QByteArray text = unit.readAll();
        // The installed program is not on this machine; the built one stands in for it.
        text.replace("ExecStart=/usr/bin/ringmate_main", "ExecStart=" + kProgram.toUtf8());
        const QString copy = m_scratch.filePath("ringmate-server.service");
        QFile out(copy);
        QVERIFY(out.open(QIODevice::WriteOnly) && out.write(text) == text.size());
        out.close();
        int code = -1;
        const QString output = run("systemd-analyze", {"verify", copy}, &code);
        QCOMPARE(output, QString());
        QCOMPARE(code, 0);
    }

    void serviceCommandRecordsCallsAndEndsOnSigterm()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to start the program as another account, as systemd does");
        const passwd* found = ::getpwnam(kAccount);
        const group* dialout = ::getgrnam("dialout");
        QVERIFY2(found && dialout, "the accounts nobody and dialout are needed");
        const passwd account = *found;
        QCOMPARE(m_service.value("ExecStart"), QStringLiteral("/usr/bin/ringmate_main"));
        QCOMPARE(m_service.value("SupplementaryGroups"), QStringLiteral("dialout"));

        // The data folder as a fresh installation has it, a COM1 line and a call left in the
        // journal by a program that was killed.
        Folders::createAtStart();
        ReadInifile();
        PtyDevice com1;
        QVERIFY(com1.isOpen());
        com1.mapToCom(1);
        IniWrite("UDP", "BROADCAST_ADDRESS", "127.0.0.1");
        // A value the program reports in its error log when it reads the settings.
        IniWrite("SPEAK", "SPEED", "fast");
        const QString runtime = TestEnv::root() + "/service-runtime";
        QVERIFY(QDir().mkpath(runtime));
        {
            TCallJournal journal(journalPath());
            QList<TJournalEntry> none;
            QVERIFY(journal.open(none));
            QVERIFY(journal.append(Clock::now(), 1, "0312340001").id > 0);
        }
        // The account reaches its folders through this test's folder, and owns them.
        QVERIFY(QFile::setPermissions(TestEnv::root(),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ExeOther));
        QVERIFY(
            chownTree(qEnvironmentVariable("RINGMATE_APPDATA"), account.pw_uid, account.pw_gid));
        QVERIFY(chownTree(runtime, account.pw_uid, account.pw_gid));
        QVERIFY(::chown(QFile::encodeName(com1.slavePath()).constData(), account.pw_uid,
                        account.pw_gid) == 0);

        QProcess service;
        service.setProcessEnvironment(serviceEnvironment(account, runtime));
        service.setWorkingDirectory(movedPath(m_service.value("WorkingDirectory"), runtime));
        service.start("setpriv", {"--reuid=" + QString::number(account.pw_uid),
                                  "--regid=" + QString::number(account.pw_gid),
                                  "--groups=" + QString::number(dialout->gr_gid), "--", kProgram});
        QVERIFY(service.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(logText().contains("TfrmMain.FormShow"), 60000);

        QVERIFY(com1.write(PtyDevice::incomingCallRecord("0312340002")));
        QVERIFY(com1.waitForReceived(1, 10000));
        QCOMPARE(com1.takeReceived(), QByteArray("\x06"));
        QTRY_VERIFY_WITH_TIMEOUT(waitingInJournal(m_scratch.path()).isEmpty(), 20000);

        QElapsedTimer stopping;
        stopping.start();
        QVERIFY(::kill(pid_t(service.processId()), SIGTERM) == 0);
        QVERIFY(service.waitForFinished(5000));
        qInfo("ended %lld ms after SIGTERM", stopping.elapsed());
        QCOMPARE(service.exitStatus(), QProcess::NormalExit);
        QCOMPARE(service.exitCode(), 0);
        QVERIFY(logText().contains("Termination signal received"));

        // The error lines of the log also went to standard error, where systemd's journal
        // takes them.
        const QString errors = QString::fromUtf8(service.readAllStandardError());
        QVERIFY2(errors.contains("Invalid integer in settings: [SPEAK] SPEED=fast\n"),
                 qPrintable(errors));

        QVERIFY(waitingInJournal(m_scratch.path()).isEmpty());
        // The program made its database as the account it ran as.
        QCOMPARE(QFileInfo(Folders::defaultDatabaseFile()).ownerId(), account.pw_uid);
        TdmCmn dm;
        for (const QString number : {"0312340001", "0312340002"})
            QCOMPARE(
                DbReads::count(dm.sqlWork(), "select count(*) from LOG where TEL_NO = ?", {number}),
                1);
    }
};

RINGMATE_TEST_MAIN_CORE(TstServerService)
#include "tst_server_service.moc"
