/*
 * Tests start-up, exit and the helpers around them, each against the folder base named by an
 * environment variable that the test environment sets. initTestCase saves that variable. init puts
 * it back and forgets recorded message boxes, because several tests point the base elsewhere and
 * count the boxes shown. MsgBox is driven with queued answers and read back through shownSoFar, so
 * no dialog waits for a user. Two tests run child processes: a separate tool from the build tree,
 * and this test program itself for the relaunch case.
 */
#include "diag_log.h"
#include "folders.h"
#include "foundation.h"
#include "msg_box.h"
#include "settings.h"
#include "shell_ops.h"
#include "single_instance.h"
#include "startup_entry.h"
#include "test_env.h"
#include "user_values.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTimer>
#include <QtTest>

#include <ctime>
#include <sys/stat.h>

// Start-up and exit of every program, and the small stores and file helpers around them.
class TestFoundation : public QObject
{
    Q_OBJECT

private:
    // The base path as the environment gave it when the suite started.
    QByteArray m_appData;

    static QString netcfgProgram()
    {
        // A separate program from the build tree, run to see how a real start-up ends when it
        // fails.
        return QStringLiteral(RINGMATE_BINARY_DIR) + "/tools/netcfg/ringmate_netcfg";
    }

    static QString readText(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private Q_SLOTS:
    void initTestCase() { m_appData = qgetenv("RINGMATE_APPDATA"); }

    void init()
    {
        qputenv("RINGMATE_APPDATA", m_appData);
        MsgBox::clearShown();
    }

    void startUpCreatesEveryFolder()
    {
        // Removing the whole tree makes startUp create every level itself.
        QDir(Folders::makerFolder()).removeRecursively();
        QVERIFY(Foundation::startUp());
        for (const QString& folder :
             {Folders::makerFolder(), Folders::sharedFolder(), Folders::dataFolder(),
              Folders::logFolder(), Folders::recFolder(), Folders::playFolder(),
              Folders::workFolder()}) {
            QVERIFY2(QFileInfo(folder).isDir(), qPrintable(folder));
            // They hold phone numbers and names: private to the user.
            struct stat info;
            QCOMPARE(::stat(QFile::encodeName(folder).constData(), &info), 0);
            // 0700 lets only the owner list, enter or write the folder.
            QCOMPARE(info.st_mode & 0777, 0700u);
        }
        // The data folder and the default database file sit at fixed paths below the base.
        QCOMPARE(Folders::dataFolder(), QString(m_appData) + "/zemvo/ringmate3");
        QCOMPARE(Folders::defaultDatabaseFile(),
                 QString(m_appData) + "/zemvo/common/RINGMATEDB.FDB");
        // After this start-up, detailed logging is on and no message was shown.
        QVERIFY(DiagLog::detailEnabled());
        QVERIFY(MsgBox::shownSoFar().isEmpty());
    }

    void relativeBaseIsMadeAbsolute()
    {
        // A relative value containing .. is resolved against the current folder and cleaned.
        qputenv("RINGMATE_APPDATA", "relative/../appdata-rel");
        QCOMPARE(Folders::appDataBase(), QDir::currentPath() + "/appdata-rel");
        QCOMPARE(Folders::makerFolder(), QDir::currentPath() + "/appdata-rel/zemvo");
    }

    void startUpRefusesUnusableFolder_data()
    {
        QTest::addColumn<QString>("blocker");
        QTest::addColumn<QString>("appData");
        // Each row puts a plain file where a folder must go: above the base, as the data folder,
        // or as the log folder.
        QTest::newRow("base is a file") << "base-file"
                                        << "base-file/appdata";
        QTest::newRow("data folder is a file") << "appdata2/zemvo/ringmate3"
                                               << "appdata2";
        QTest::newRow("log folder is a file") << "appdata3/zemvo/ringmate3/log"
                                              << "appdata3";
    }

    void startUpRefusesUnusableFolder()
    {
        QFETCH(QString, blocker);
        QFETCH(QString, appData);
        const QString root = TestEnv::root() + "/unusable";
        // Only the file's parent folders are made, so the blocker itself is a regular file.
        QDir().mkpath(QFileInfo(root + "/" + blocker).path());
        QFile file(root + "/" + blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        qputenv("RINGMATE_APPDATA", QFile::encodeName(root + "/" + appData));

        // The queued answer closes the error box at once.
        MsgBox::setNextAnswer(MsgBox::Ok);
        QVERIFY(!Foundation::startUp());
        QCOMPARE(MsgBox::shownSoFar().size(), 1);
        QVERIFY2(MsgBox::shownSoFar().first().startsWith(
                     QStringLiteral("Error: データフォルダを作成できません。")),
                 qPrintable(MsgBox::shownSoFar().first()));
        // Start-up fails before writing settings or a log.
        QVERIFY(!QFile::exists(Folders::settingsFile()));
        QVERIFY(!QFile::exists(Folders::currentLogFile()));
        QDir(root).removeRecursively();
    }

    void programEndsNonZeroOnUnusableFolder()
    {
        const QString blocker = TestEnv::root() + "/blocker";
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The base lies under a regular file, so no folder can be made there.
        env.insert("RINGMATE_APPDATA", blocker + "/appdata");
        program.setProcessEnvironment(env);
        program.start(netcfgProgram());
        // The child gets 20 seconds to finish, and it must end by itself with exit code 1.
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        QVERIFY(QString::fromUtf8(program.readAllStandardError())
                    .contains(QStringLiteral("データフォルダを作成できません。")));
        QVERIFY(!QFileInfo::exists(blocker + "/appdata"));
    }

    // The same slot plays both parts: run by the suite it asks for a relaunch of this test
    // program with a secret to hand over; run as that relaunched copy it records what it was
    // given and whether the secret shows in its environment, where other processes can read it.
    void relaunchStartsTheProgramAgain()
    {
        // The marker variable is set only in the copy started through the relaunch below.
        const QString marker = qEnvironmentVariable("RINGMATE_RELAUNCH_MARKER");
        if (!marker.isEmpty()) {
            const QByteArray handedOver = Foundation::takeHandOver();
            QFile environ("/proc/self/environ");
            QVERIFY(environ.open(QIODevice::ReadOnly));
            // /proc/self/environ holds the environment this process started with.
            const bool secretInEnvironment = environ.readAll().contains("s3cret");
            QFile out(marker);
            QVERIFY(out.open(QIODevice::WriteOnly));
            // Records the arguments after the program path, the handed-over bytes and the
            // environment check, separated by |.
            out.write(QCoreApplication::arguments().mid(1).join(' ').toUtf8() + "|" + handedOver +
                      "|" + (secretInEnvironment ? "in environment" : "not in environment"));
            return;
        }
        QVERIFY(Foundation::startUp());
        // The single-instance guard is taken so the test can see shutDown release it.
        QVERIFY(SingleInstance::guard({}));
        const QString path = TestEnv::root() + "/relaunched.txt";
        qputenv("RINGMATE_RELAUNCH_MARKER", QFile::encodeName(path));
        // The slot name is the only argument, so the relaunched test program runs just this slot.
        Foundation::requestRelaunch({"relaunchStartsTheProgramAgain"}, "s3cret");
        // shutDown carries out the pending relaunch; afterwards the request is cleared and the
        // guard is no longer held.
        Foundation::shutDown();
        // Removed only after shutDown, so later tests in this process don't take the
        // relaunched-copy branch.
        qunsetenv("RINGMATE_RELAUNCH_MARKER");
        QVERIFY(!SingleInstance::held());
        QVERIFY(!Foundation::relaunchRequested());
        // The child runs on its own, so the test polls until the last field has been written.
        QTRY_VERIFY_WITH_TIMEOUT(readText(path).endsWith("environment"), 20000);
        QCOMPARE(readText(path),
                 QString("relaunchStartsTheProgramAgain|s3cret|not in environment"));
    }

    // A descriptor number that names no pipe hands nothing over (and reads no other file).
    void handOverReadsOnlyAPipe()
    {
        QFile file(TestEnv::root() + "/not-a-pipe");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("secret");
        file.close();
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The variable names the descriptor of an open regular file that holds data.
        qputenv("RINGMATE_HANDOVER_FD", QByteArray::number(file.handle()));
        // takeHandOver returns nothing for a non-pipe and clears the variable, so a second call
        // finds nothing either.
        QCOMPARE(Foundation::takeHandOver(), QByteArray());
        QVERIFY(qEnvironmentVariableIsEmpty("RINGMATE_HANDOVER_FD"));
        QCOMPARE(Foundation::takeHandOver(), QByteArray());
    }

    void userValues_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("asInt");
        QTest::addColumn<bool>("asFlag");
        // Missing or non-numeric text gives the integer default 7; as a flag only "1" reads true,
        // except a missing value, which gives the default.
        QTest::newRow("missing") << QString() << 7 << true;
        QTest::newRow("number") << "120" << 120 << false;
        QTest::newRow("one") << "1" << 1 << true;
        QTest::newRow("not a number") << "12px" << 7 << false;
        QTest::newRow("empty") << "" << 7 << false;
    }

    void userValues()
    {
        QFETCH(QString, stored);
        QFETCH(int, asInt);
        QFETCH(bool, asFlag);
        QSettings raw(QSettings::NativeFormat, QSettings::UserScope, "zemvo", "ringmate3");
        // Values live under the Initialize group; removing the key makes the missing row truly
        // missing.
        raw.remove("Initialize/frmMainLeft");
        if (!stored.isNull())
            UserValues::writeText("frmMainLeft", stored);
        QCOMPARE(UserValues::readInt("frmMainLeft", 7), asInt);
        QCOMPARE(UserValues::readFlag("frmMainLeft", true), asFlag);
        // An empty stored string is returned as is; the default appears only when the key is
        // absent.
        QCOMPARE(UserValues::readText("frmMainLeft", "none"), stored.isNull() ? "none" : stored);
    }

    void userValuesAreText()
    {
        UserValues::writeInt("frmMainWidth", 770);
        UserValues::writeFlag("ExportDelCrlfTel", false);
        QSettings raw(QSettings::NativeFormat, QSettings::UserScope, "zemvo", "ringmate3");
        QCOMPARE(raw.value("Initialize/frmMainWidth").toString(), QString("770"));
        // Numbers and flags are stored as text, with a false flag as "0".
        QCOMPARE(raw.value("Initialize/ExportDelCrlfTel").toString(), QString("0"));
        QVERIFY(raw.fileName().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
    }

    void deleteDirectoryWithContents()
    {
        const QString folder = TestEnv::root() + "/old-backup";
        QDir().mkpath(folder + "/inner");
        QFile f(folder + "/inner/a.txt");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        ShellOps::deleteDirectory(folder);
        QVERIFY(!QFileInfo::exists(folder));
        // A second delete of a folder that is already gone must log nothing about it.
        ShellOps::deleteDirectory(folder);
        QVERIFY(!readText(Folders::currentLogFile()).contains("DeleteDirectory"));
    }

    void deleteFileAndReadOnly()
    {
        const QString path = TestEnv::root() + "/export.csv";
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY(ShellOps::setReadOnly(path, true));
        // Read-only clears the owner and group write bits; turning it off gives back at least the
        // owner's.
        QVERIFY(!(QFile::permissions(path) & (QFileDevice::WriteOwner | QFileDevice::WriteGroup)));
        QVERIFY(ShellOps::setReadOnly(path, false));
        QVERIFY(QFile::permissions(path) & QFileDevice::WriteOwner);
        QVERIFY(ShellOps::deleteFile(path));
        QVERIFY(!QFile::exists(path));
        // Each helper returns false for a path that no longer exists or whose folder is missing.
        QVERIFY(!ShellOps::deleteFile(path));
        QVERIFY(!ShellOps::setReadOnly(path, true));
        QVERIFY(!ShellOps::deleteFile(TestEnv::root() + "/no-such-folder/x.csv"));
    }

    void waitKeepsHandlingEvents()
    {
        bool fired = false;
        // A zero-delay timer fires only if the wait keeps running the event loop.
        QTimer::singleShot(0, this, [&fired] { fired = true; });
        ShellOps::waitWithEvents(20);
        QVERIFY(fired);
    }

    // The zone is read once from the system's file unless the user chose one; local times
    // come out as they did before.
    void pinLocalTimeZone_data()
    {
        QTest::addColumn<bool>("set");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<int>("offset"); // -1: the system's own offset
        // An unset TZ is pinned to the colon form, which names the zone file directly, and local
        // times keep the system's own offset.
        QTest::newRow("unset") << false << QByteArray() << QByteArray(":/etc/localtime") << -1;
        QTest::newRow("user's zone")
            << true << QByteArray("Asia/Tokyo") << QByteArray("Asia/Tokyo") << 9 * 3600;
        // A TZ that is set but empty stays empty and gives UTC.
        QTest::newRow("empty means UTC") << true << QByteArray() << QByteArray() << 0;
        QTest::newRow("already pinned")
            << true << QByteArray(":/etc/localtime") << QByteArray(":/etc/localtime") << -1;
    }

    void pinLocalTimeZone()
    {
        QFETCH(bool, set);
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(int, offset);
        const bool hadTz = qEnvironmentVariableIsSet("TZ");
        const QByteArray oldTz = qgetenv("TZ");
        // The guard restores TZ and calls tzset even when a check fails, so later tests see the
        // original zone.
        const auto restore = qScopeGuard([&] {
            if (hadTz)
                qputenv("TZ", oldTz);
            else
                qunsetenv("TZ");
            tzset();
        });
        // A July instant, so zones with daylight saving show their summer offset in both
        // measurements.
        const QDateTime summer(QDate(2024, 7, 1), QTime(3, 0), Qt::UTC);
        qunsetenv("TZ");
        tzset();
        // The system's own offset, measured with TZ unset, is what the pinned value must
        // reproduce.
        const int systemOffset = summer.toLocalTime().offsetFromUtc();
        if (set)
            qputenv("TZ", before);
        // tzset makes the C library read TZ again after the change.
        tzset();

        Foundation::pinLocalTimeZone();
        QVERIFY(qEnvironmentVariableIsSet("TZ"));
        QCOMPARE(qgetenv("TZ"), after);
        QCOMPARE(summer.toLocalTime().offsetFromUtc(), offset < 0 ? systemOffset : offset);
    }

    void autostartEntry()
    {
        // A space in the path checks the quoting in the Exec line.
        const QString exe = "/opt/ring mate/bin/ringmate_main";
        StartupEntry::remove(exe);
        QVERIFY(!StartupEntry::exists(exe));
        StartupEntry::create(exe, {"user 1", "x\"y", "50%"});
        QCOMPARE(StartupEntry::path(exe),
                 qEnvironmentVariable("XDG_CONFIG_HOME") + "/autostart/ringmate_main.desktop");
        const QString entry = readText(StartupEntry::path(exe));
        QVERIFY(entry.startsWith("[Desktop Entry]\n"));
        // Each argument is quoted; a quote inside one is written as two backslashes and a quote,
        // and % is doubled.
        QVERIFY2(
            entry.contains(
                "Exec=\"/opt/ring mate/bin/ringmate_main\" \"user 1\" \"x\\\\\"y\" \"50%%\"\n"),
            qPrintable(entry));
        // Path is the executable's folder, left unquoted.
        QVERIFY(entry.contains("Path=/opt/ring mate/bin\n"));
        StartupEntry::remove(exe);
        QVERIFY(!StartupEntry::exists(exe));
    }
};

RINGMATE_TEST_MAIN_CORE(TestFoundation)
#include "tst_foundation.moc"
