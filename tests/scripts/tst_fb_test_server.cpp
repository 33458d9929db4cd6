// The test server script's password file: the SYSDBA password is readable by the user who
// started the server only. The script's own function is run in a temporary folder; the
// shared server itself is left alone.
#include "test_env.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

class TestFbTestServer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void passwordFileIsPrivate_data()
    {
        QTest::addColumn<bool>("existsBefore");
        QTest::newRow("new file") << false;
        QTest::newRow("replaces a world-readable file") << true;
    }

    void passwordFileIsPrivate()
    {
        QFETCH(bool, existsBefore);
        const QString file = TestEnv::root() + "/sysdba.password";
        QFile::remove(file);
        if (existsBefore) {
            QFile old(file);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old\n");
            old.close();
            QVERIFY(::chmod(QFile::encodeName(file).constData(), 0644) == 0);
        }
        QProcess bash;
        bash.start("bash", {"-c", "source \"$1\" && write_password_file \"$2\" \"$3\"", "test",
                            RINGMATE_SCRIPTS_DIR "/fb-test-server", "s3cret", file});
        QVERIFY(bash.waitForFinished(20000));
        QVERIFY2(bash.exitCode() == 0, bash.readAllStandardError().constData());
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QByteArray("s3cret\n"));
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0600u);
        QCOMPARE(info.st_uid, ::getuid());
    }
};

RINGMATE_TEST_MAIN_CORE(TestFbTestServer)
#include "tst_fb_test_server.moc"
