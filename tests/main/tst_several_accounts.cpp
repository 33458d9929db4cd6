// ringmate_main under several system accounts on one computer, and an administrator's
// ringmate-isql writing while the program records calls. Every engine that opens a
// database file uses the program's own Firebird root and the user's own lock folder.
//
// The two-account case needs root: it makes two throw-away system accounts, runs the
// program as each (setpriv) in folders of their own, and removes the accounts at the end.
#include "folders.h"
#include "ini_file.h"
#include "pty_device.h"
#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>
#include <memory>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs ringmate_main and ringmate-isql as child processes against throw-away installation folders,
// checking two system accounts side by side, a lock folder that must be refused, and an
// administrator's writes while calls are recorded. Installation points the app-data, home, config,
// data and runtime variables into one root and clears the Firebird and ISC variables. Account
// makes a system account and wraps a QProcess in setpriv so the child runs under its ids. runIsql
// feeds a script and returns the merged output, which countIn parses. The tests that start
// ringmate_main wait for "TfrmMain.FormShow" in its log, then end it with SIGTERM and expect exit
// code 0.
const QString kProgram = QStringLiteral(RINGMATE_BINARY_DIR "/program/src/main/ringmate_main");
const QString kIsql = QStringLiteral(RINGMATE_BINARY_DIR "/program/src/main/ringmate-isql");

// Builds one framed record: byte 0x02, "A12345678", the number, byte 0x03; "0370000100" gives 0x02
// A123456780370000100 0x03. The literal is split because a hex escape takes every hex digit that
// follows, so "\x02A1..." would not end after 02.
QByteArray adapterRecord(const QByteArray& number)
{
    return "\x02"
           "A12345678" +
           number + "\x03";
}

// Returns an empty string while the file cannot be opened, so polling a log that does not exist
// yet just fails its contains() check.
QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// One installation's folders, outside the test's own private folder so that another
// account can reach them.
struct Installation
{
    // Every path below is derived from this root; nothing exists on disk until create() runs.
    QString root;
    QString appData() const { return root + "/appdata"; }
    QString runtime() const { return root + "/run"; }
    QString logFile() const
    {
        return appData() + "/zemvo/ringmate3/log/log_" + Folders::computerName() + "_Cur.txt";
    }

    // The Firebird and ISC variables are removed so that values from the test runner's own
    // environment never reach the child.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("RINGMATE_APPDATA", appData());
        env.insert("HOME", root + "/home");
        env.insert("XDG_CONFIG_HOME", root + "/config");
        env.insert("XDG_DATA_HOME", root + "/data");
        env.insert("XDG_RUNTIME_DIR", runtime());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // The first start asks whether support records are used.
        env.insert("RINGMATE_MSGBOX_ANSWERS", "no");
        env.remove("FIREBIRD");
        env.remove("FIREBIRD_LOCK");
        env.remove("ISC_USER");
        env.remove("ISC_PASSWORD");
        return env;
    }

    // Makes the folders and a settings file whose COM1 is `com1`.
    void create(const QString& com1) const
    {
        // The runtime folder is then limited to its owner's read, write and execute, the mode a
        // private runtime folder has.
        for (const char* sub : {"/appdata/zemvo/ringmate3", "/home", "/config", "/data", "/run"})
            QDir().mkpath(root + sub);
        QFile::setPermissions(runtime(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ExeOwner);
        // Tests pass either a path that does not exist or a pseudo-terminal's slave path as COM1.
        IniFile(appData() + "/zemvo/ringmate3/ringmate3.ini").write("COM_PORTS", "COM1", com1);
    }
};

// A throw-away system account, removed again with its folders.
class Account
{
public:
    // userdel first clears a leftover account of the same name; m_made is set only when useradd
    // exits 0, and the ids stay 0 if getpwnam finds nothing.
    explicit Account(const QString& name)
        : m_name(name)
    {
        QProcess::execute("userdel", {m_name});
        m_made = QProcess::execute("useradd", {"--system", "--no-create-home", "--shell",
                                               "/usr/sbin/nologin", m_name}) == 0;
        if (const passwd* pw = ::getpwnam(m_name.toLocal8Bit().constData())) {
            m_uid = pw->pw_uid;
            m_gid = pw->pw_gid;
        }
    }
    // Only an account this object made is removed.
    ~Account()
    {
        if (m_made)
            QProcess::execute("userdel", {m_name});
    }
    // Requiring a non-zero uid means a failed lookup never leads to running children as root.
    bool made() const { return m_made && m_uid != 0; }
    uid_t uid() const { return m_uid; }

    // Gives `folder` and everything in it to this account.
    bool own(const QString& folder) const
    {
        // Numeric uid:gid are used, so no name lookup happens in chown.
        return QProcess::execute("chown", {"-R", QString("%1:%2").arg(m_uid).arg(m_gid), folder}) ==
               0;
    }

    // `program` with `arguments`, run as this account.
    void setUp(QProcess& process, const QString& program, const QStringList& arguments,
               const QProcessEnvironment& env) const
    {
        process.setProcessEnvironment(env);
        // setpriv sets real and effective uid and gid and drops supplementary groups; "--" ends
        // its own options so the program's arguments pass through untouched.
        process.setProgram("setpriv");
        process.setArguments(QStringList{"--reuid", QString::number(m_uid), "--regid",
                                         QString::number(m_gid), "--clear-groups", "--", program} +
                             arguments);
    }

private:
    QString m_name;
    bool m_made = false;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
};

// Runs ringmate-isql with `script` on stdin; its output, or a failure.
QString runIsql(QProcess& isql, const QString& script)
{
    // Stderr is merged so error text lands in the result; "not started" or "did not finish" make
    // countIn return -1.
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start();
    if (!isql.waitForStarted(10000))
        return "not started";
    isql.write(script.toUtf8());
    isql.closeWriteChannel();
    if (!isql.waitForFinished(60000))
        return "did not finish";
    // The exit code is appended as "\nexit=N" after the output.
    return QString::fromLocal8Bit(isql.readAll()) + QString("\nexit=%1").arg(isql.exitCode());
}

// The first whole number in `output` after "COUNT".
int countIn(const QString& output)
{
    // Matches "COUNT", whitespace, any '=' underline, whitespace, then digits: "COUNT\n=====\n1"
    // yields 1; no match gives -1, which never equals an expected count.
    const QRegularExpressionMatch m = QRegularExpression("COUNT\\s*=*\\s*(\\d+)").match(output);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace

class TestSeveralAccounts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Two accounts start ringmate_main at the same time, each on its own default database,
    // and each records a demo call. Each account's lock folder is its own and private.
    void twoAccountsRunAtTheSameTime()
    {
        if (::geteuid() != 0)
            QSKIP("Two accounts are made with useradd, which needs root; run the tests as root.");
        // Named by the pid and kept under the system temp path so both new accounts can reach it.
        const QString base = QDir::tempPath() + "/ringmate-accounts-" +
                             QString::number(QCoreApplication::applicationPid());
        QDir().mkpath(base);
        // Owner gets everything, group and others only execute: each account can pass through to
        // its own subfolder without listing the others.
        QFile::setPermissions(base, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner | QFileDevice::ExeOther |
                                        QFileDevice::ExeGroup);
        // The pid modulo 100000 keeps names short: pid 1234567 gives rmtest34567a and
        // rmtest34567b.
        const QString tag = QString::number(QCoreApplication::applicationPid() % 100000);
        Account alice("rmtest" + tag + "a");
        Account bob("rmtest" + tag + "b");
        QVERIFY(alice.made());
        QVERIFY(bob.made());

        struct Running
        {
            const Account* account;
            Installation installation;
            std::unique_ptr<QProcess> process;
            QString number;
        };
        // Holds pointers to a and b; the guard is declared after them, so it runs before they are
        // destroyed.
        QList<Running*> running;
        Running a{&alice, {base + "/alice"}, std::make_unique<QProcess>(), "0311110001"};
        Running b{&bob, {base + "/bob"}, std::make_unique<QProcess>(), "0322220002"};
        running << &a << &b;
        // Runs on every exit, including a failed QVERIFY that returns early, killing any program
        // still running and deleting the whole base folder.
        const auto stopAll = qScopeGuard([&] {
            for (Running* r : running) {
                if (r->process->state() != QProcess::NotRunning) {
                    r->process->kill();
                    r->process->waitForFinished(10000);
                }
            }
            QDir(base).removeRecursively();
        });

        for (Running* r : running) {
            r->installation.create(r->installation.root + "/no-such-device");
            // Ownership is given after create(), so the folders and settings file root made belong
            // to the account.
            QVERIFY(r->account->own(r->installation.root));
            r->account->setUp(*r->process, kProgram, {}, r->installation.environment());
            r->process->setProcessChannelMode(QProcess::ForwardedChannels);
            r->process->start();
            QVERIFY(r->process->waitForStarted(10000));
        }
        for (Running* r : running) {
            // Up to 90 s per installation; on failure the last 2000 characters of its log are
            // shown.
            QTRY_VERIFY2_WITH_TIMEOUT(
                readText(r->installation.logFile()).contains("TfrmMain.FormShow"),
                qPrintable(readText(r->installation.logFile()).right(2000)), 90000);
            QVERIFY(!readText(r->installation.logFile()).contains("Permission denied"));
        }
        for (Running* r : running) {
            // A second start with "/s" and the number, under the same account, must exit 0; the
            // recorded call is checked below.
            QProcess demo;
            r->account->setUp(demo, kProgram, {"/s", r->number}, r->installation.environment());
            demo.setProcessChannelMode(QProcess::ForwardedChannels);
            demo.start();
            QVERIFY(demo.waitForFinished(30000));
            QCOMPARE(demo.exitCode(), 0);
        }
        for (Running* r : running) {
            // lstat does not follow a link, so a link in place of the folder fails S_ISDIR.
            const QString lockFolder = r->installation.runtime() + "/ringmate-firebird";
            struct stat info;
            QCOMPARE(::lstat(QFile::encodeName(lockFolder).constData(), &info), 0);
            QVERIFY(S_ISDIR(info.st_mode));
            QCOMPARE(info.st_uid, r->account->uid());
            QCOMPARE(info.st_mode & 0777, 0700u);

            // The call is read back through the account's own ringmate-isql, which meets
            // the running program in the same lock table.
            const auto callsStored = [&] {
                QProcess isql;
                r->account->setUp(isql, kIsql, {"-q"}, r->installation.environment());
                return runIsql(isql, "select count(*) from LOG where TEL_NO = '" + r->number +
                                         "';\nquit;\n");
            };
            // Polls up to 20 s until exactly one LOG row holds this account's number; the failure
            // message reruns the query.
            QTRY_VERIFY2_WITH_TIMEOUT(countIn(callsStored()) == 1, qPrintable(callsStored()),
                                      20000);
        }
        for (Running* r : running) {
            ::kill(pid_t(r->process->processId()), SIGTERM);
            QVERIFY(r->process->waitForFinished(30000));
            QCOMPARE(r->process->exitCode(), 0);
        }
    }

    // A lock folder that is a link, or that another account made, is never used.
    void untrustedLockFolderIsRefused_data()
    {
        QTest::addColumn<bool>("link");
        QTest::newRow("a link to another folder") << true;
        QTest::newRow("another account's folder") << false;
    }

    void untrustedLockFolderIsRefused()
    {
        QFETCH(bool, link);
        // The link case works without root; the other case needs chown.
        if (!link && ::geteuid() != 0)
            QSKIP("Giving a folder to another account needs root.");
        Installation installation{TestEnv::root() + (link ? "/lock-link" : "/lock-other")};
        installation.create(installation.root + "/no-such-device");
        QDir().mkpath(installation.appData() + "/zemvo/common");
        QFile database(installation.appData() + "/zemvo/common/RINGMATEDB.FDB");
        QVERIFY(database.open(QIODevice::WriteOnly));
        database.close();
        const QString lockFolder = installation.runtime() + "/ringmate-firebird";
        if (link) {
            QDir().mkpath(installation.root + "/elsewhere");
            // The lock folder path becomes a symbolic link to a real folder elsewhere.
            QVERIFY(QFile::link(installation.root + "/elsewhere", lockFolder));
        } else {
            QVERIFY(QDir().mkpath(lockFolder));
            // The folder is given to uid and gid 65534, which differ from the uid 0 this case runs
            // as.
            QVERIFY(::chown(QFile::encodeName(lockFolder).constData(), 65534, 65534) == 0);
        }
        QProcess isql;
        isql.setProcessEnvironment(installation.environment());
        isql.start(kIsql, {"-q"});
        // Stdin is closed at once, so a session that did open would end on end of input.
        isql.closeWriteChannel();
        QVERIFY(isql.waitForFinished(30000));
        // Refusal means exit code 1 with the lock-folder message on stderr.
        QCOMPARE(isql.exitCode(), 1);
        const QString errors = QString::fromUtf8(isql.readAllStandardError());
        QVERIFY2(errors.contains("Firebird のロックフォルダ"), qPrintable(errors));
    }

    // An administrator writes rows with ringmate-isql while the program records calls from
    // its line: after both, every call and every row of the administrator is there.
    void administratorWritesWhileCallsAreRecorded()
    {
        Installation installation{TestEnv::root() + "/admin-case"};
        PtyDevice com1;
        QVERIFY(com1.isOpen());
        // The program's COM1 is the pseudo-terminal, so records written to com1 reach it as a
        // line.
        installation.create(com1.slavePath());
        QProcess program;
        program.setProcessEnvironment(installation.environment());
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(kProgram, {});
        QVERIFY(program.waitForStarted(10000));
        const auto stop = qScopeGuard([&] {
            if (program.state() != QProcess::NotRunning) {
                program.kill();
                program.waitForFinished(10000);
            }
        });
        QTRY_VERIFY_WITH_TIMEOUT(readText(installation.logFile()).contains("TfrmMain.FormShow"),
                                 90000);

        // Each insert is committed on its own; keys run ADMIN000 to ADMIN299 through the
        // zero-padded width of 3.
        constexpr int kRows = 300;
        QString script = "set autoddl off;\n";
        for (int i = 0; i < kRows; ++i)
            script += QString("insert into TELS (TEL_NO, CALLER) values ('ADMIN%1', 'admin');\n"
                              "commit;\n")
                          .arg(i, 3, 10, QChar('0'));
        script += "quit;\n";
        QProcess isql;
        isql.setProcessEnvironment(installation.environment());
        isql.setProgram(kIsql);
        isql.setArguments({"-q"});
        isql.setProcessChannelMode(QProcess::MergedChannels);
        isql.start();
        QVERIFY(isql.waitForStarted(10000));
        // The whole script is written at once and stdin closed, while isql keeps executing as
        // calls arrive below.
        isql.write(script.toUtf8());
        isql.closeWriteChannel();

        // Calls ring while the administrator's statements run; each is answered.
        constexpr int kCalls = 30;
        for (int i = 0; i < kCalls; ++i) {
            // Earlier bytes are dropped first so waitForReceived waits for this record's reply;
            // numbers run 0370000100 to 0370000129.
            com1.takeReceived();
            QVERIFY(com1.write(adapterRecord("0370000" + QByteArray::number(100 + i))));
            QVERIFY(com1.waitForReceived(1, 15000));
        }
        // isql may already have ended before the calls finish.
        QVERIFY(isql.state() == QProcess::NotRunning || isql.waitForFinished(60000));
        const QString isqlOut = QString::fromLocal8Bit(isql.readAll());
        QVERIFY2(isql.exitCode() == 0 && !isqlOut.contains("Statement failed"),
                 qPrintable(isqlOut));

        // Each query starts a fresh ringmate-isql, so no transaction is carried between checks.
        const auto count = [&](const QString& sql) {
            QProcess check;
            check.setProcessEnvironment(installation.environment());
            check.setProgram(kIsql);
            check.setArguments({"-q"});
            return countIn(runIsql(check, sql + "\nquit;\n"));
        };
        // LOG rows are polled for up to 30 s; then the 300 administrator rows and one TELS row per
        // calling number must all be present.
        QTRY_COMPARE_WITH_TIMEOUT(
            count("select count(*) from LOG where TEL_NO starting with '0370000';"), kCalls, 30000);
        QCOMPARE(count("select count(*) from TELS where TEL_NO starting with 'ADMIN';"), kRows);
        QCOMPARE(count("select count(*) from TELS where TEL_NO starting with '0370000';"), kCalls);

        ::kill(pid_t(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitCode(), 0);
    }
};

RINGMATE_TEST_MAIN_CORE(TestSeveralAccounts)
#include "tst_several_accounts.moc"
