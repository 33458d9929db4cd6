// ringmate-postal run as a child process on this test's own installation: it creates the
// default database when missing, imports the list, and a second run replaces the rows.
#include "db_reads.h"
#include "dm_cmn_u.h"
#include "folders.h"
#include "msg_box.h"
#include "settings.h"
#include "test_env.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kTool = QStringLiteral(RINGMATE_BINARY_DIR "/program/src/main/ringmate-postal");
const QString kSample = QStringLiteral(RINGMATE_TEST_DATA_DIR "/postal/ken_all_sample.csv");

// Outcome of one run: exitCode stays -1 when the tool has not finished within 60 s, and errors
// then stays empty.
struct Run
{
    int exitCode = -1;
    QString errors;
};

Run runTool(const QStringList& arguments)
{
    QProcess tool;
    tool.start(kTool, arguments);
    Run run;
    if (!tool.waitForFinished(60000))
        return run;
    // A crash gives -2, so it can never be mistaken for a timeout (-1) or for any code the tool
    // returns itself.
    run.exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -2;
    run.errors = QString::fromUtf8(tool.readAllStandardError());
    return run;
}

} // namespace

class TstPostalTool : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Qt Test runs the slots in declaration order, so refusals runs while the database has not
        // been created yet.
        Folders::createAtStart();
        ReadInifile();
    }

    // Nothing is imported from a bad call; each says why and ends with 1.
    void refusals_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("no file") << QStringList() << "使い方: ringmate-postal KEN_ALL.CSV";
        QTest::newRow("two files")
            << QStringList{kSample, kSample} << "使い方: ringmate-postal KEN_ALL.CSV";
        QTest::newRow("missing file")
            << QStringList{"/nonexistent/KEN_ALL.CSV"} << "郵便番号データのファイルを開けません。";
        QTest::newRow("not a postal list")
            << QStringList{QStringLiteral(RINGMATE_TEST_DATA_DIR "/CMakeLists.txt")}
            << "郵便番号データ（KEN_ALL.CSV形式）として読めないファイルです。";
    }

    void refusals()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const Run run = runTool(arguments);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.errors.contains(message), qPrintable(run.errors));
        // A refused call must not create the database; importsAndReplaces, which runs later, is
        // what first creates it.
        QVERIFY(!QFile::exists(Folders::defaultDatabaseFile()));
    }

    void importsAndReplaces()
    {
        // The second round imports the same six rows again; the count of 6 checked below (not 12)
        // shows that it replaced the rows rather than adding to them.
        for (int round = 0; round < 2; ++round) {
            const Run run = runTool({kSample});
            QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
            // The progress line and the result line go to standard error, which runTool captures.
            QVERIFY(run.errors.contains(QStringLiteral("取込中 100%（6/6件）")));
            QVERIFY(run.errors.contains(QStringLiteral("郵便番号データを6件取り込みました。")));
        }
        TdmCmn dm;
        MsgBox::setNextAnswer(MsgBox::No); // support records: not in use
        dm.InitTables();
        QVERIFY(dm.HasPostTables());
        QCOMPARE(DbReads::count(dm.sqlWork2(), "select count(*) from POST_M"), 6);
        // One address from the sample list, looked up by its postal code, shows the rows are
        // readable after the replacing run.
        QCOMPARE(dm.GetZipAddress("060-0042"), QStringLiteral("北海道札幌市中央区大通西"));
    }
};

RINGMATE_TEST_MAIN_CORE(TstPostalTool)
#include "tst_postal_tool.moc"
