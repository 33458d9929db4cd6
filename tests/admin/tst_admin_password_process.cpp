// ringmate-admin-password, the way back from a lock-out, run as a program on a real embedded
// database: the password comes from standard input (never the command line), the user becomes
// a valid administrator who can log in, and bad input changes nothing.
#include "authority.h"
#include "clock.h"
#include "db_reads.h"
#include "dm_cmn_u.h"
#include "folders.h"
#include "login_throttle.h"
#include "msg_box.h"
#include "password_hash.h"
#include "settings.h"
#include "test_env.h"

#include <QProcess>
#include <QtTest>

#include <memory>

namespace {

const QString kTool =
    QStringLiteral(RINGMATE_BINARY_DIR "/program/src/main/ringmate-admin-password");

} // namespace

class TestAdminPasswordProcess : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TdmCmn> m_dm;

    // The tool for `userId` with `input` on its standard input; its exit code.
    int runTool(const QString& userId, const QByteArray& input, QString* errorText = nullptr)
    {
        QProcess tool;
        tool.start(kTool, {userId});
        if (!tool.waitForStarted())
            return -1;
        tool.write(input);
        tool.closeWriteChannel();
        if (!tool.waitForFinished(60000))
            return -1;
        if (errorText)
            *errorText = QString::fromUtf8(tool.readAllStandardError());
        return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    }

    bool logsIn(const QString& userId, const QString& password)
    {
        TUser user;
        return m_dm->CheckUserLogin(userId, password, user) &&
               user.AUTH == Authority::kAdministrator;
    }

private Q_SLOTS:
    void initTestCase()
    {
        Folders::createAtStart();
        ReadInifile();
        m_dm = std::make_unique<TdmCmn>();
        MsgBox::setNextAnswer(MsgBox::No); // the support-records question of a new database
        m_dm->EnsureDatabaseFile();
        m_dm->InitTables();
    }

    // The office locked out: its one administrator deleted and past his validity, another
    // failing try after the other.
    void init()
    {
        m_dm->ExecSql("delete from USER_M where USERID <> 'admin'");
        m_dm->ExecSql("update USER_M set PASSWD = ?, AUTH = 9999, FROMDT = null, TODT = ?, "
                      "DEL_DT = ? where USERID = 'admin'",
                      {PasswordHash::make("forgotten"), QDate(2020, 1, 1),
                       QDateTime(QDate(2020, 1, 1), QTime(9, 0))});
        for (int i = 0; i < LoginThrottle::kFreeTries + 1; ++i)
            LoginThrottle::recordFailure();
    }

    void cleanupTestCase() { m_dm.reset(); }

    void recovers_data()
    {
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("newPassword"); // empty: nothing changed

        const QString longest(64, QLatin1Char('k'));
        QTest::newRow("locked-out administrator")
            << "admin" << QByteArray("新しい 合言葉\n") << 0 << QStringLiteral("新しい 合言葉");
        QTest::newRow("64 characters, CR LF")
            << "admin" << (longest.toUtf8() + "\r\n") << 0 << longest;
        QTest::newRow("an ID not yet known")
            << "boss" << QByteArray("pass-word") << 0 << QStringLiteral("pass-word");
        QTest::newRow("no password") << "admin" << QByteArray("\n") << 1 << QString();
        QTest::newRow("nothing on the input") << "admin" << QByteArray() << 1 << QString();
        QTest::newRow("65 characters") << "admin" << QByteArray(65, 'k') << 1 << QString();
    }

    void recovers()
    {
        QFETCH(QString, userId);
        QFETCH(QByteArray, input);
        QFETCH(int, exitCode);
        QFETCH(QString, newPassword);

        QString errorText;
        QCOMPARE(runTool(userId, input, &errorText), exitCode);
        if (newPassword.isEmpty()) {
            QVERIFY(!errorText.isEmpty());
            QVERIFY(!logsIn("admin", "forgotten"));
            QCOMPARE(m_dm->ValidAdministrators(), 0);
            QVERIFY(LoginThrottle::secondsToWait() > 0);
            return;
        }
        QCOMPARE(LoginThrottle::secondsToWait(), 0);
        QVERIFY(logsIn(userId, newPassword));
        QVERIFY(!logsIn(userId, "forgotten"));
        QCOMPARE(m_dm->ValidAdministrators(), 1);
    }

    // Without the user ID, or with the password as an argument, the tool explains itself
    // and changes nothing.
    void refusesPasswordOnTheCommandLine()
    {
        QProcess tool;
        tool.start(kTool, {"admin", "secret"});
        QVERIFY(tool.waitForFinished(60000));
        QCOMPARE(tool.exitCode(), 1);
        QVERIFY(QString::fromUtf8(tool.readAllStandardError()).contains("使い方"));
        QCOMPARE(m_dm->ValidAdministrators(), 0);
    }
};

RINGMATE_TEST_MAIN_CORE(TestAdminPasswordProcess)
#include "tst_admin_password_process.moc"
