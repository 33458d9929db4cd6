#include "folders.h"
#include "ini_file.h"
#include "test_env.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QtTest>

#include <csignal>

namespace {

const QString kProgram = QStringLiteral(RINGMATE_BINARY_DIR "/program/src/main/ringmate_main");

QString logText()
{
    QFile file(Folders::currentLogFile());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString userValuesFile()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, "zemvo", "ringmate3")
        .fileName();
}

QString plantOldLogFile()
{
    const QString path = Folders::logFolder() + "/log_OLD_20200101_000000.txt";
    QFile old(path);
    if (old.open(QIODevice::WriteOnly)) {
        old.setFileTime(QDateTime::currentDateTime().addDays(-150),
                        QFileDevice::FileModificationTime);
        old.close();
    }
    return path;
}

} // namespace

// ringmate_main as a process: how a start ends when it cannot go on, and the orderly end on
// SIGTERM. Message boxes are answered through RINGMATE_MSGBOX_ANSWERS and logged.
class TestMainProcess : public QObject
{
    Q_OBJECT

private:
    QProcess m_process;

    void start(const QStringList& arguments, const QString& answers)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("RINGMATE_MSGBOX_ANSWERS", answers);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(kProgram, arguments);
        QVERIFY(m_process.waitForStarted());
    }

    void resetInstallation()
    {
        QDir(Folders::makerFolder()).removeRecursively();
        Folders::createAtStart();
        QFile::remove(userValuesFile());
        IniWrite("COM_PORTS", "COM1", TestEnv::root() + "/no-such-device");
    }

private Q_SLOTS:
    void init() { resetInstallation(); }

    void cleanup()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // A start that cannot go on ends the process after its one message, with no per-user
    // values written and no log purge.
    void abandonedStartEndsWithoutCleanUp_data()
    {
        QTest::addColumn<QString>("dbPath");
        QTest::addColumn<bool>("loginAuth");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("answers");
        QTest::addColumn<QString>("message");

        QTest::newRow("database cannot be opened")
            << TestEnv::root() + "/nowhere/RINGMATEDB.FDB" << false << QStringList() << "ok"
            << "MessageBox Error: データベースへの接続に失敗しました。\\r\\nringmate3.iniファイルの"
               "設定を確認してください。\\r\\n";
        QTest::newRow("login asked without a login dialog")
            << QString() << true << QStringList() << "no,ok"
            << "MessageBox Error: ログイン画面を表示できないため起動できません。";
        QTest::newRow("wrong login on the command line")
            << QString() << true << QStringList{"nobody", "wrong"} << "no,ok"
            << "MessageBox Warning: ユーザIDかパスワードが無効です。もしくは有効期限が過ぎてい"
               "ます。";
    }

    void abandonedStartEndsWithoutCleanUp()
    {
        QFETCH(QString, dbPath);
        QFETCH(bool, loginAuth);
        QFETCH(QStringList, arguments);
        QFETCH(QString, answers);
        QFETCH(QString, message);

        if (!dbPath.isEmpty()) {
            IniWrite("RINGMATE_DB", "DB_PATH", dbPath);
            IniWrite("RINGMATE_DB", "LAN", "0");
        }
        if (loginAuth)
            IniWrite("BASIC", "LOGIN_AUTH", "1");
        const QString oldLog = plantOldLogFile();

        start(arguments, answers);
        QVERIFY(m_process.waitForFinished(60000));
        QCOMPARE(m_process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_process.exitCode(), 1);

        const QString log = logText();
        QCOMPARE(log.count("MessageBox "), answers.count(',') + 1);
        QVERIFY2(log.contains(message), qPrintable(log.right(1500)));
        QVERIFY(!log.contains("TfrmMain.FormShow"));
        QVERIFY(!log.contains("TfrmMain.DisconnectLine"));
        QVERIFY(!QFile::exists(userValuesFile()));
        QVERIFY(QFile::exists(oldLog));
    }

    void terminationSignalEndsInOrder_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("end of session") << int(SIGTERM);
        QTest::newRow("Ctrl+C") << int(SIGINT);
    }

    // The right user ID and password as the two arguments log in without a dialog.
    void loginByArgumentsStarts()
    {
        IniWrite("BASIC", "LOGIN_AUTH", "1");
        start({"admin", ""}, "no,no");
        QTRY_VERIFY_WITH_TIMEOUT(logText().contains("TfrmMain.FormShow"), 60000);
        ::kill(pid_t(m_process.processId()), SIGTERM);
        QVERIFY(m_process.waitForFinished(30000));
        QCOMPARE(m_process.exitCode(), 0);
        QVERIFY(!logText().contains("reboot Halt"));
    }

    // After many wrong logins in a row even the right pair must wait: the program says so
    // and ends without a window.
    void argumentLoginWaitsAfterWrongTries()
    {
        IniWrite("BASIC", "LOGIN_AUTH", "1");
        QFile failures(Folders::dataFolder() + "/login_failures");
        QVERIFY(failures.open(QIODevice::WriteOnly));
        // Nine in a row: the longest wait, longer than the start itself takes.
        failures.write("9\n" + QDateTime::currentDateTime().toString(Qt::ISODate).toLatin1() +
                       "\n");
        failures.close();
        start({"admin", ""}, "no,ok");
        QVERIFY(m_process.waitForFinished(60000));
        QCOMPARE(m_process.exitCode(), 1);
        const QString log = logText();
        QVERIFY2(log.contains("MessageBox Warning: ログインの失敗が続いたため、"),
                 qPrintable(log.right(1500)));
        QVERIFY(!log.contains("TfrmMain.FormShow"));
    }

    // SIGTERM (the end of the desktop session) and SIGINT run the same orderly end as "終了",
    // with the database still open until the program closes it itself.
    void terminationSignalEndsInOrder()
    {
        QFETCH(int, signalNumber);
        const QString oldLog = plantOldLogFile();
        start({}, "no,no");
        QTRY_VERIFY_WITH_TIMEOUT(logText().contains("TfrmMain.FormShow"), 60000);
        ::kill(pid_t(m_process.processId()), signalNumber);
        QVERIFY(m_process.waitForFinished(30000));
        QCOMPARE(m_process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(m_process.exitCode(), 0);

        const QString log = logText();
        const qsizetype destroy = log.indexOf("TfrmMain.FormDestroy");
        QVERIFY(destroy > 0);
        QVERIFY(log.indexOf("TfrmMain.CommXClose ComIdx=4", destroy) > destroy);
        QVERIFY(log.indexOf("TfrmMain.DisconnectLine", destroy) > destroy);
        QVERIFY(QFile::exists(userValuesFile()));
        QVERIFY(!QFile::exists(oldLog));
        QVERIFY2(!log.contains("connection shutdown"), qPrintable(log.right(1500)));
    }
};

RINGMATE_TEST_MAIN_CORE(TestMainProcess)
#include "tst_main_process.moc"
