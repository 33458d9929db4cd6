/*
 * Drives ReadInifile against settings files written into the data folder and checks what
 * gSettings() holds afterwards. Each test first replaces the settings file through writeSettings,
 * which deletes it and writes it again only for non-empty content, so an empty row means no file
 * at all; then it reads the file and compares fields. init clears the current log and the
 * autostart entry before each test, so log searches and the startup flag start from nothing. Each
 * data-driven slot pairs with a _data table, and the slot fetches each row's columns by name.
 */
#include "diag_log.h"
#include "folders.h"
#include "settings.h"
#include "startup_entry.h"
#include "test_env.h"

#include <QFile>
#include <QtTest>

// The in-memory settings read at start: defaults, the flag rule, the operating mode and the
// keys that only count in a LAN installation.
class TestSettings : public QObject
{
    Q_OBJECT

private:
    // Removing the file first matters: without it, a file left by an earlier row would still be
    // read when the content is empty. A failed open records the failure and returns from this
    // helper only, not from the calling test.
    static void writeSettings(const QByteArray& content)
    {
        QFile::remove(Folders::settingsFile());
        if (content.isEmpty())
            return;
        QFile f(Folders::settingsFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    // Returns an empty string when the log file is missing, so a contains() check then reports
    // false instead of failing on the open.
    static QString logText()
    {
        QFile f(Folders::currentLogFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private Q_SLOTS:
    // Called once, before any test slot runs, so every test shares the folders it sets up.
    void initTestCase() { Folders::createAtStart(); }

    // Runs before each test slot and each data row. Clearing the log lets badWholeNumber see only
    // the current row's lines. Removing the autostart entry that startupNeedsTheAutostartEntry
    // creates makes STARTUP read as off again.
    void init()
    {
        QFile::remove(Folders::currentLogFile());
        StartupEntry::remove();
    }

    void defaultsWithoutSettingsFile()
    {
        // Empty content deletes the settings file, so every value below is the built-in default;
        // the last check confirms that reading does not create the file.
        writeSettings({});
        ReadInifile();
        const AppSettings& s = gSettings();
        QVERIFY(s.isStandalone());
        QVERIFY(!s.client);
        QCOMPARE(s.dbPath, Folders::defaultDatabaseFile());
        QCOMPARE(s.serverPort, 5601);
        QCOMPARE(s.clientPort, 5600);
        QVERIFY(!s.speakEnabled);
        QCOMPARE(s.speakSpeed, 140);
        QCOMPARE(s.speakFoot, QStringLiteral("、です"));
        QCOMPARE(s.unknownName, QStringLiteral("発信者不明"));
        QCOMPARE(s.unknownKana, QStringLiteral("はっしんしゃふめい"));
        QVERIFY(s.targetAll);
        QVERIFY(s.targetPorts.isEmpty());
        QVERIFY(s.showBalloon);
        QVERIFY(s.bannerStretch);
        QCOMPARE(s.linkIfNo, 1);
        QCOMPARE(s.custTableName, QStringLiteral("CUSTOMER"));
        QCOMPARE(s.custTelField, QStringLiteral("CUST_TEL_NON"));
        QVERIFY(!s.loginAuth);
        QVERIFY(!s.startup);
        QVERIFY(DiagLog::detailEnabled());
        QVERIFY(!QFile::exists(Folders::settingsFile()));
    }

    // An empty dbPath column means the default database file is expected. A DB_PATH with no LAN
    // key, or with an empty LAN, counts as LAN. LAN=0, or any value other than 1, overrides a
    // path. CLIENT=1 makes a client only on a LAN station. Some rows end lines with CR LF and
    // others with LF, so both must parse.
    void operatingMode_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("dbPath");
        QTest::newRow("no keys") << QByteArray() << "standalone" << QString();
        QTest::newRow("path without LAN key is LAN")
            << QByteArray("[RINGMATE_DB]\r\nDB_PATH=srv:/db/R.FDB\r\n") << "server"
            << "srv:/db/R.FDB";
        QTest::newRow("path with empty LAN is LAN")
            << QByteArray("[RINGMATE_DB]\r\nDB_PATH=srv:/R.FDB\r\nLAN=\r\nCLIENT=1\r\n") << "client"
            << "srv:/R.FDB";
        QTest::newRow("LAN 0 with path is standalone")
            << QByteArray("[RINGMATE_DB]\r\nDB_PATH=/x/R.FDB\r\nLAN=0\r\nCLIENT=1\r\n")
            << "standalone"
            << "/x/R.FDB";
        QTest::newRow("client without LAN is standalone")
            << QByteArray("[RINGMATE_DB]\r\nCLIENT=1\r\n") << "standalone" << QString();
        QTest::newRow("LAN 1 without path")
            << QByteArray("[RINGMATE_DB]\r\nLAN=1\r\n") << "server" << QString();
        QTest::newRow("LAN and client")
            << QByteArray("[RINGMATE_DB]\nLAN=1\nCLIENT=1\n") << "client" << QString();
        QTest::newRow("LAN true is not a flag")
            << QByteArray("[RINGMATE_DB]\nDB_PATH=s:/R.FDB\nLAN=true\n") << "standalone"
            << "s:/R.FDB";
    }

    void operatingMode()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, mode);
        QFETCH(QString, dbPath);
        writeSettings(content);
        ReadInifile();
        const AppSettings& s = gSettings();
        // isClient is tested first, so a row reads as "client" whenever it holds, whatever
        // isServer says.
        const QString actual = s.isClient() ? "client" : s.isServer() ? "server" : "standalone";
        QCOMPARE(actual, mode);
        // An empty expected path is replaced by the default database file, so rows without DB_PATH
        // need not spell it out.
        QCOMPARE(s.dbPath, dbPath.isEmpty() ? Folders::defaultDatabaseFile() : dbPath);
    }

    // In the file, only text that trims and unquotes to exactly 1 turns a flag on: "  1 " and
    // "\"1\"" are on, while 01, true and yes stay off.
    void flagIsOneOnly_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("on");
        QTest::newRow("1") << QByteArray("1") << true;
        QTest::newRow("blanks around 1") << QByteArray("  1 ") << true;
        QTest::newRow("quoted 1") << QByteArray("\"1\"") << true;
        QTest::newRow("0") << QByteArray("0") << false;
        QTest::newRow("true") << QByteArray("true") << false;
        QTest::newRow("01") << QByteArray("01") << false;
        QTest::newRow("empty") << QByteArray("") << false;
        QTest::newRow("yes") << QByteArray("yes") << false;
    }

    void flagIsOneOnly()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, on);
        // One value goes into three keys in two sections, so a row checks that [BASIC] and
        // [BANNER] keys follow the same rule. SHOW_BALLOON and STRETCH default to on, so a false
        // result proves the value was read and not defaulted.
        writeSettings("[BASIC]\r\nJOUCHU=" + value + "\r\nSHOW_BALLOON=" + value +
                      "\r\n[BANNER]\r\nSTRETCH=" + value + "\r\n");
        ReadInifile();
        QCOMPARE(gSettings().jouchu, on);
        QCOMPARE(gSettings().showBalloon, on);
        QCOMPARE(gSettings().bannerStretch, on);
        // TextToFlag gets the raw text and must match value == "1". For "  1 " and "\"1\"" it is
        // false, while the file read above turned them on. So trimming and unquoting happen while
        // reading the file, not inside TextToFlag.
        QCOMPARE(TextToFlag(QString::fromLatin1(value)), value == "1");
    }

    // AUTO_LAUNCH counts only with ENABLED=1. TARGET_ALL and TARGET_PORTS count only on a LAN
    // station, and TARGET_ALL=1 leaves the port list empty. Port text is split on commas, blanks
    // are allowed and non-numbers are dropped, so "1, 3,x" gives {1, 3}.
    void dependentFlags_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("autoLaunch");
        QTest::addColumn<bool>("targetAll");
        QTest::addColumn<QList<int>>("targetPorts");
        QTest::newRow("auto launch needs the link")
            << QByteArray("[LINK]\nENABLED=0\nAUTO_LAUNCH=1\n") << false << true << QList<int>{};
        QTest::newRow("auto launch with the link")
            << QByteArray("[LINK]\nENABLED=1\nAUTO_LAUNCH=1\n") << true << true << QList<int>{};
        QTest::newRow("target ports ignored standalone")
            << QByteArray("[RS232C]\nTARGET_ALL=0\nTARGET_PORTS=1,3\n") << false << true
            << QList<int>{};
        QTest::newRow("target ports on a LAN station")
            << QByteArray("[RINGMATE_DB]\nLAN=1\n[RS232C]\nTARGET_ALL=0\nTARGET_PORTS=1, 3,x\n")
            << false << false << QList<int>{1, 3};
        QTest::newRow("target all on a LAN station")
            << QByteArray("[RINGMATE_DB]\nLAN=1\n[RS232C]\nTARGET_ALL=1\nTARGET_PORTS=2\n") << false
            << true << QList<int>{};
    }

    void dependentFlags()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, autoLaunch);
        QFETCH(bool, targetAll);
        QFETCH(QList<int>, targetPorts);
        writeSettings(content);
        ReadInifile();
        QCOMPARE(gSettings().linkAutoLaunch, autoLaunch);
        QCOMPARE(gSettings().targetAll, targetAll);
        QCOMPARE(gSettings().targetPorts, targetPorts);
    }

    void startupNeedsTheAutostartEntry()
    {
        writeSettings("[BASIC]\nSTARTUP=1\n");
        ReadInifile();
        // STARTUP=1 in the file is not enough: the flag follows whether the autostart entry
        // exists, so it reads false until StartupEntry::create and a second read.
        QVERIFY(!gSettings().startup);
        StartupEntry::create();
        ReadInifile();
        QVERIFY(gSettings().startup);
    }

    // Each row puts one bad number in one key. The logged column is the text expected after
    // "Invalid integer in settings: ", in the form "[SECTION] KEY=value". ACT_WIDTH falls back to
    // 0 without logging, hence its empty column.
    void badWholeNumber_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("logged");
        QTest::newRow("server port")
            << QByteArray("[UDP]\nSERVER_PORT=abc\n") << "[UDP] SERVER_PORT=abc";
        QTest::newRow("client port")
            << QByteArray("[UDP]\nCLIENT_PORT=56OO\n") << "[UDP] CLIENT_PORT=56OO";
        QTest::newRow("speed") << QByteArray("[SPEAK]\nSPEED=fast\n") << "[SPEAK] SPEED=fast";
        QTest::newRow("kana type")
            << QByteArray("[COMMON]\nKANA_TYPE=1.5\n") << "[COMMON] KANA_TYPE=1.5";
        QTest::newRow("act width quietly")
            << QByteArray("[CUST_FRAME]\nACT_WIDTH=wide\n") << QString();
    }

    void badWholeNumber()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, logged);
        writeSettings(content);
        ReadInifile();
        const AppSettings& s = gSettings();
        // Every row checks all five defaults, so a bad value in one key must also leave the other
        // keys at their defaults.
        QCOMPARE(s.serverPort, 5601);
        QCOMPARE(s.clientPort, 5600);
        QCOMPARE(s.speakSpeed, 140);
        QCOMPARE(s.kanaType, 0);
        QCOMPARE(s.custActWidth, 0);
        if (logged.isEmpty())
            QVERIFY(!logText().contains("Invalid integer"));
        else
            QVERIFY2(logText().contains("Invalid integer in settings: " + logged),
                     qPrintable(logText()));
    }
};

RINGMATE_TEST_MAIN_CORE(TestSettings)
#include "tst_settings.moc"
