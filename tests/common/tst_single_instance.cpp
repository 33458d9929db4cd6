/*
 * Starts one copy of the main program for the whole test case and runs further copies against it.
 * It judges what happened from the shared log file and the HANDLE/MAIN_FORM settings value.
 * initTestCase waits until the first copy has stored its process id there and a messenger for that
 * process can be found; only then do tests run. Each test writes that id back first, because some
 * rows overwrite it. The log is never cleared, so counts are taken before and after each run.
 */
#include "folders.h"
#include "ini_file.h"
#include "messenger.h"
#include "test_env.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

// Two real copies of ringmate_main on one data folder: the second never opens a window; with
// "/s" and a text it hands the text to the first, otherwise it tells the user and ends.
class TestSingleInstance : public QObject
{
    Q_OBJECT

private:
    // Started in initTestCase and left running until cleanupTestCase; every test expects it to
    // stay running with one main window.
    QProcess m_first;

    static QString mainProgram()
    {
        return QStringLiteral(RINGMATE_BINARY_DIR) + "/program/src/main/ringmate_main";
    }

    static QString logText()
    {
        QFile f(Folders::currentLogFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Counts main-window creations in the log; staying at 1 shows that no second copy opened a
    // window.
    static int windowsCreated() { return logText().count("TfrmMain.FormCreate"); }

    // Runs a second copy with `arguments` to its end; boxes are answered "ok".
    static void runSecond(const QStringList& arguments)
    {
        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Answers any message box the second copy shows, so it ends without a user; the box text
        // still appears in the log, which is how warnings are counted.
        env.insert("RINGMATE_MSGBOX_ANSWERS", "ok");
        second.setProcessEnvironment(env);
        second.start(mainProgram(), arguments);
        // A second copy must end on its own within 20 seconds with exit code 0, even after showing
        // a warning or an error.
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
    }

    QString firstPid() const { return QString::number(m_first.processId()); }

private Q_SLOTS:
    void initTestCase()
    {
        m_first.setProcessChannelMode(QProcess::ForwardedChannels);
        m_first.start(mainProgram());
        QVERIFY(m_first.waitForStarted(10000));
        // Retries until the first copy has stored its own id, then waits for its messenger, so
        // later hand-overs have a receiver.
        QTRY_VERIFY_WITH_TIMEOUT(IniRead("HANDLE", "MAIN_FORM") == firstPid(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!MessengerClient::findProcess(m_first.processId()).isEmpty(),
                                 10000);
        QCOMPARE(windowsCreated(), 1);
    }

    void cleanupTestCase()
    {
        m_first.terminate();
        m_first.waitForFinished(10000);
    }

    // Restores the first copy's id before each row, because handOverWithoutUsableHandle writes
    // unusable ones.
    void init() { IniWrite("HANDLE", "MAIN_FORM", firstPid()); }

    // A hand-over needs exactly two arguments, the first being /s in either case. Any other shape,
    // including a user and password pair, gives the "already running" warning instead.
    void secondStart_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("handedOver");
        QTest::newRow("/s and a number") << QStringList{"/s", "0312345678"} << true;
        QTest::newRow("/S in upper case") << QStringList{"/S", "0669998888"} << true;
        QTest::newRow("/s and japanese")
            << QStringList{"/s", QStringLiteral("ringmate:山田")} << true;
        QTest::newRow("one argument") << QStringList{"0311112222"} << false;
        QTest::newRow("three arguments") << QStringList{"/s", "0322223333", "x"} << false;
        QTest::newRow("no arguments") << QStringList{} << false;
        QTest::newRow("user and password") << QStringList{"ADMIN", "0344445555"} << false;
    }

    void secondStart()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, handedOver);
        const QString warning =
            QStringLiteral("MessageBox Warning: ringmateはすでに実行しています。");
        const int warningsBefore = logText().count(warning);
        runSecond(arguments);
        if (handedOver) {
            // The text reaches the first copy asynchronously, so the check retries for up to 10
            // seconds.
            QTRY_VERIFY_WITH_TIMEOUT(
                logText().contains("TfrmMain.OnDemoActivate text=" + arguments.at(1)), 10000);
            QCOMPARE(logText().count(warning), warningsBefore);
        } else {
            QCOMPARE(logText().count(warning), warningsBefore + 1);
            // With fewer than two arguments, the searched text is only "OnDemoActivate text=".
            // Earlier rows' hand-overs leave that text in the log, hence the size check.
            QVERIFY(!logText().contains("OnDemoActivate text=" + arguments.value(1)) ||
                    arguments.size() < 2);
        }
        QCOMPARE(windowsCreated(), 1);
        QCOMPARE(m_first.state(), QProcess::Running);
    }

    // A non-numeric or empty id fails before anything is sent and shows an error box. A number
    // that no process answers for fails at sending and is logged with the socket path for that id.
    void handOverWithoutUsableHandle_data()
    {
        QTest::addColumn<QString>("handle");
        QTest::addColumn<QString>("logged");
        QTest::newRow("not a number")
            << "abc"
            << QStringLiteral("MessageBox Error: ringmateのハンドルを取得できませんでした。");
        QTest::newRow("empty")
            << "" << QStringLiteral("MessageBox Error: ringmateのハンドルを取得できませんでした。");
        QTest::newRow("nobody answers")
            << "999999999"
            << "SendCopyData: no answer from " + Messenger::pidSocketPath(999999999);
    }

    void handOverWithoutUsableHandle()
    {
        QFETCH(QString, handle);
        QFETCH(QString, logged);
        IniWrite("HANDLE", "MAIN_FORM", handle);
        const int before = logText().count(logged);
        runSecond({"/s", "0355556666"});
        QCOMPARE(logText().count(logged), before + 1);
        // Neither failure may hand the text over.
        QVERIFY(!logText().contains("text=0355556666"));
        QCOMPARE(windowsCreated(), 1);
    }
};

RINGMATE_TEST_MAIN_CORE(TestSingleInstance)
#include "tst_single_instance.moc"
