// The line's daily log: file names, the date of writing, and nothing lost on destroy.
#include "TelComMain.h"
#include "clock.h"
#include "folders.h"
#include "line_test_support.h"
#include "pty_device.h"
#include "telcom_logger.h"
#include "test_env.h"

#include <QtTest>

namespace {

// One hundred milliseconds before the day changes. The test below advances the clock by 200 ms, so
// the write happens at 2012/05/02 00:00:00.100 while the queued time stays 23:59:59.900.
const QDateTime kBeforeMidnight(QDate(2012, 5, 1), QTime(23, 59, 59, 900));

// Reads the file as UTF-8 and splits it on CRLF, the line end the logger is expected to write. The
// empty piece after the last CRLF is dropped, so "a\r\nb\r\n" gives {"a", "b"}. A file that cannot
// be opened gives an empty list.
QStringList fileLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split("\r\n");
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

class TestTelComLogger : public QObject
{
    Q_OBJECT

private:
    // A folder of its own for each test function and data row, so one row's files never add to
    // another row's counts or lines.
    QString m_dir;

private Q_SLOTS:
    void initTestCase() { QDir().mkpath(Folders::dataFolder()); }

    // Any fixed time left by an earlier test is undone first. The folder name joins function and
    // data tag, for example "log-detailSwitch-on".
    void init()
    {
        Clock::reset();
        m_dir = TestEnv::root() + "/log-" + QTest::currentTestFunction() + "-" +
                QTest::currentDataTag();
        QDir().mkpath(m_dir);
    }

    void cleanupTestCase() { Clock::reset(); }

    // All three rows expect the same name. The folder may come with or without a trailing
    // separator and the extension with or without its dot. The name is the prefix, an underscore,
    // then the date as yyyyMMdd.
    void fileName_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("expected");

        QTest::newRow("as given") << "/var/log/"
                                  << ".log"
                                  << "/var/log/TelCom3_20120501.log";
        QTest::newRow("separator added") << "/var/log"
                                         << ".log"
                                         << "/var/log/TelCom3_20120501.log";
        QTest::newRow("dot added") << "/var/log/"
                                   << "log"
                                   << "/var/log/TelCom3_20120501.log";
    }

    void fileName()
    {
        QFETCH(QString, folder);
        QFETCH(QString, extension);
        QFETCH(QString, expected);
        // The logger is never started here: the name is computed without touching the disk.
        TTelComLogger logger(folder, "TelCom3", extension);
        QCOMPARE(logger.fileNameFor(QDate(2012, 5, 1)), expected);
    }

    // A line queued before midnight and written after it goes into the new day's file,
    // with the time at which it was queued.
    void lineGoesToTheDayOfWriting()
    {
        Clock::setFixed(kBeforeMidnight);
        {
            // The line is queued before start and the clock moves on in between. Destroying the
            // logger at the end of the block is what writes it.
            TTelComLogger logger(m_dir, "TelCom3", ".log");
            logger.Add("COM3: 着信 0312345678");
            Clock::advanceMs(200);
            logger.start();
        }
        QVERIFY(!QFile::exists(m_dir + "/TelCom3_20120501.log"));
        QCOMPARE(fileLines(m_dir + "/TelCom3_20120502.log"),
                 QStringList{"2012/05/01 23:59:59.900 COM3: 着信 0312345678"});
    }

    void linesAppendInOrder()
    {
        Clock::setFixed(QDateTime(QDate(2012, 5, 1), QTime(8, 0)));
        // Two loggers in turn on one file. The expected six lines require the second logger's
        // lines to follow the first's, not to replace them.
        for (int round = 0; round < 2; ++round) {
            TTelComLogger logger(m_dir, "TelCom1", ".log");
            logger.start();
            for (int i = 0; i < 3; ++i)
                logger.Add(QString("round %1 line %2").arg(round).arg(i));
        }
        QCOMPARE(fileLines(m_dir + "/TelCom1_20120501.log"),
                 (QStringList{"2012/05/01 08:00:00.000 round 0 line 0",
                              "2012/05/01 08:00:00.000 round 0 line 1",
                              "2012/05/01 08:00:00.000 round 0 line 2",
                              "2012/05/01 08:00:00.000 round 1 line 0",
                              "2012/05/01 08:00:00.000 round 1 line 1",
                              "2012/05/01 08:00:00.000 round 1 line 2"}));
    }

    void unwritableFolderLosesLinesQuietly()
    {
        // The folder "missing" is never created. The test passes as long as start and Add return
        // without crashing, and no output is checked.
        TTelComLogger logger(m_dir + "/missing", "TelCom1", ".log");
        logger.start();
        logger.Add("lost");
    }

    // Destroying the line right after a burst of logging still writes every line.
    void destroyAfterHeavyLogging()
    {
        constexpr int kProbes = 5000;
        // The pseudo-terminal gives Connect a COM4 to open. The inner block destroys the line
        // before the log is read, so the counts include whatever destruction writes.
        PtyDevice pty;
        pty.mapToCom(4);
        {
            TTelCom com;
            com.Connect(4, dtAlohaND4, false, 60000, m_dir, true);
            for (int i = 0; i < kProbes; ++i)
                com.GetConnecting();
        }
        const QString log = lineLog(m_dir, 4);
        // Exact counts of both lines show that none of the 5000 probes was lost. The final line
        // shows that the destroy entry is written last.
        QCOMPARE(log.count("COM4: TTelCom.GetConnecting begin"), kProbes);
        QCOMPARE(log.count("COM4: TTelCom.GetConnecting end"), kProbes);
        QVERIFY(log.endsWith("COM4: Destroy\r\n"));
    }

    // Without the detail switch only error lines are written.
    void detailSwitch_data()
    {
        QTest::addColumn<bool>("detail");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }

    void detailSwitch()
    {
        QFETCH(bool, detail);
        {
            TTelCom com;
            // Nothing ever connects to the local listener, so MobileRequestCTI cannot send its
            // AT+CLIP=1. That failure is an error line, so it appears with the switch either on or
            // off.
            com.setTcpListenAddress(QHostAddress::LocalHost);
            com.Connect(0, dtAndroidWifi, false, 60000, m_dir, detail);
            com.MobileRequestCTI(100);
        }
        const QString log = lineLog(m_dir, 0);
        QVERIFY(log.contains("cannnot send message:AT+CLIP=1(reason=client disconnected.)"));
        QCOMPARE(log.contains("MobileRequestCTI begin"), detail);
        QCOMPARE(log.contains(" connected.\r\n"), detail);
    }

    void logFolderCreated()
    {
        // The folder does not exist before Connect, so the test expects Connect to create it and
        // to log its path.
        const QString folder = m_dir + "/new";
        {
            TTelCom com;
            com.setTcpListenAddress(QHostAddress::LocalHost);
            com.Connect(0, dtAndroidWifi, false, 60000, folder, true);
        }
        QVERIFY(QFileInfo(folder).isDir());
        QVERIFY(lineLog(folder, 0).contains("AvailableLogDir=" + folder));
    }
};

RINGMATE_TEST_MAIN_CORE(TestTelComLogger)
#include "tst_telcom_logger.moc"
