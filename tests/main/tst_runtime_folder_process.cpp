// The runtime folder and ringmate-isql, with the programs started as children on this test's
// own installation: a relative or unusable XDG_RUNTIME_DIR stops every program with its
// message before any database is made or opened, and ringmate-isql stores Shift-JIS text fed
// on its standard input byte for byte, as it does from an input file.
#include "codec.h"
#include "dm_cmn_u.h"
#include "fb_client.h"
#include "folders.h"
#include "msg_box.h"
#include "settings.h"
#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <unistd.h>

namespace {

const QString kBin = QStringLiteral(RINGMATE_BINARY_DIR);
const QString kIsql = kBin + "/program/src/main/ringmate-isql";
const QString kSample = QStringLiteral(RINGMATE_TEST_DATA_DIR "/postal/ken_all_sample.csv");
const QString kRefused = QStringLiteral("実行時フォルダ（XDG_RUNTIME_DIR）が使えません。");

QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestRuntimeFolderProcess : public QObject
{
    Q_OBJECT

    std::unique_ptr<TdmCmn> m_dm;

private Q_SLOTS:
    void initTestCase()
    {
        Folders::createAtStart();
        ReadInifile();
        m_dm = std::make_unique<TdmCmn>();
        QVERIFY(m_dm->EnsureDatabaseFile());
        MsgBox::setNextAnswer(MsgBox::No);
        m_dm->InitTables();
    }

    void cleanupTestCase() { m_dm.reset(); }

    // Statements in Shift-JIS, on standard input or from a file, store the same bytes.
    void isqlKeepsShiftJisBytes_data()
    {
        QTest::addColumn<bool>("fromFile");
        QTest::newRow("standard input") << false;
        QTest::newRow("input file") << true;
    }

    void isqlKeepsShiftJisBytes()
    {
        QFETCH(bool, fromFile);
        const QString key = fromFile ? "FILE" : "STDIN";
        const QString caller = QStringLiteral("納品日 ソ十表①");
        const QByteArray script = Sjis::encode("insert into TELS (TEL_NO, CALLER) values ('" + key +
                                               "', '" + caller + "');\ncommit;\nquit;\n");
        QTemporaryDir folder;
        const QString scriptFile = folder.filePath("in.sql");
        QProcess isql;
        QStringList arguments{"-q"};
        if (fromFile) {
            QFile out(scriptFile);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(script);
            arguments << "-i" << scriptFile;
        }
        isql.setProcessChannelMode(QProcess::MergedChannels);
        isql.start(kIsql, arguments);
        QVERIFY(isql.waitForStarted(10000));
        if (!fromFile)
            isql.write(script);
        isql.closeWriteChannel();
        QVERIFY(isql.waitForFinished(60000));
        const QString output = QString::fromLocal8Bit(isql.readAll());
        QVERIFY2(isql.exitCode() == 0 && !output.contains("failed"), qPrintable(output));
        TTels stored;
        QVERIFY(m_dm->GetTels(key, stored));
        QCOMPARE(stored.CALLER, caller);
        QCOMPARE(Sjis::encode(stored.CALLER), Sjis::encode(caller));
    }

    // Each program started with a relative runtime folder, a file or another user's folder
    // as its runtime folder says why and ends with 1; the installation's database is neither
    // made nor changed.
    void badRuntimeFolderStopsEveryProgram_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("runtime");
        QTest::addColumn<bool>("toLog"); // the message goes to the error log, else to stderr
        const QString main = kBin + "/program/src/main/ringmate_main";
        const QString netcfg = kBin + "/tools/netcfg/ringmate_netcfg";
        const QString sim = kBin + "/tools/sim/ringmate_sim";
        const QString postal = kBin + "/program/src/main/ringmate-postal";
        for (const QString& runtime : {QString("run/user"), QString("file"), QString("foreign")}) {
            const QByteArray tag = runtime.toUtf8();
            QTest::newRow("ringmate_main, " + tag) << main << QStringList() << runtime << true;
            QTest::newRow("ringmate_netcfg, " + tag) << netcfg << QStringList() << runtime << true;
            QTest::newRow("ringmate_sim, " + tag) << sim << QStringList() << runtime << true;
            QTest::newRow("ringmate-isql, " + tag)
                << kIsql << QStringList{"-q"} << runtime << false;
            QTest::newRow("ringmate-postal, " + tag)
                << postal << QStringList{kSample} << runtime << false;
        }
    }

    void badRuntimeFolderStopsEveryProgram()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(QString, runtime);
        QFETCH(bool, toLog);
        QTemporaryDir root;
        const QString appData = root.filePath("appdata");
        const QString database = appData + "/zemvo/common/RINGMATEDB.FDB";
        QString runtimeValue = runtime;
        if (runtime == "foreign") {
            // Qt itself would quietly take a folder of its own instead of another user's.
            if (::geteuid() != 0)
                QSKIP("Giving a folder to another account needs root.");
            runtimeValue = root.filePath("foreign");
            QVERIFY(QDir().mkpath(runtimeValue));
            QVERIFY(::chown(QFile::encodeName(runtimeValue).constData(), 65534, 65534) == 0);
        }
        if (runtime == "file") {
            runtimeValue = root.filePath("a-file");
            QFile plain(runtimeValue);
            QVERIFY(plain.open(QIODevice::WriteOnly));
        }
        // For ringmate-isql, a database that must stay exactly as it is.
        if (program == kIsql) {
            QVERIFY(QDir().mkpath(appData + "/zemvo/common"));
            QVERIFY(QFile::copy(m_dm->databasePath(), database));
        }
        const QByteArray before = fileBytes(database);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("RINGMATE_APPDATA", appData);
        env.insert("XDG_RUNTIME_DIR", runtimeValue);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("RINGMATE_MSGBOX_ANSWERS", "ok");
        env.remove("FIREBIRD");
        env.remove("FIREBIRD_LOCK");
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(root.path());
        process.start(program, arguments);
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
        const QString said = toLog ? readText(appData + "/zemvo/ringmate3/log/log_" +
                                              Folders::computerName() + "_Cur.txt")
                                   : QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(said.contains(kRefused) && said.contains(runtimeValue), qPrintable(said));
        QCOMPARE(fileBytes(database), before);
        QVERIFY(!QFileInfo::exists(root.filePath(runtime + "/ringmate-firebird")));
    }
};

RINGMATE_TEST_MAIN_CORE(TestRuntimeFolderProcess)
#include "tst_runtime_folder_process.moc"
