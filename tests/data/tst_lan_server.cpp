// The data module through a real Firebird server on 127.0.0.1 (scripts/fb-test-server), side
// by side with the embedded engine: the same operations give the same results, two stations
// share the data, and a cut connection is recovered.
#include "base_schema.h"
#include "dm_cmn_u.h"
#include "fb_client.h"
#include "folders.h"
#include "msg_box.h"
#include "settings.h"
#include "shared_fb_server.h"
#include "temp_database.h"
#include "test_env.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

// Password of the shared test server; useDatabase puts it into RINGMATE_DB_PASSWORD, and the
// connection-cut step reads it back from there for its SYSDBA login.
QString serverPassword()
{
    return SharedFbServer::password();
}

} // namespace

class TstLanServer : public QObject
{
    Q_OBJECT

private:
    // Set only for the embedded row; cleanup drops it after every test function.
    std::unique_ptr<TempDatabase> m_embedded;
    std::unique_ptr<ServerDatabase> m_server;

    // Starts each case from default settings and no recorded message boxes. For the embedded
    // engine the temporary database enters itself into the settings. For the server, the password
    // goes into the environment before the ServerDatabase is made, then both path settings get its
    // name with the LAN flag on, so a TdmCmn made afterwards attaches to the server.
    void useDatabase(bool server)
    {
        gSettings() = AppSettings();
        MsgBox::clearShown();
        if (!server) {
            m_embedded = std::make_unique<TempDatabase>();
            m_embedded->useInSettings();
            return;
        }
        qputenv("RINGMATE_DB_PASSWORD", serverPassword().toUtf8());
        m_server = std::make_unique<ServerDatabase>();
        AppSettings& s = gSettings();
        s.dbPathSetting = m_server->name();
        s.dbPath = m_server->name();
        s.lan = true;
    }

    // Why the LAN cases cannot run here, or empty when a server is ready.
    static QString serverMissing() { return SharedFbServer::missing(); }

    // Asks the engine which attachment the module's work query runs on. The value changes when the
    // module reconnects, which is how the cut-connection step proves that a new attachment was
    // made.
    static qint64 attachmentId(TdmCmn& dm)
    {
        FbQuery& q = dm.sqlWork();
        q.setSql("select CURRENT_CONNECTION from RDB$DATABASE");
        q.open();
        const qint64 id = q.field(0).asInt64();
        q.close();
        return id;
    }

private Q_SLOTS:
    void initTestCase() { Folders::createAtStart(); }

    void cleanup()
    {
        m_embedded.reset();
        m_server.reset();
        // Removes the password, including the wrong one that wrongPasswordIsRefused sets, so no
        // later test inherits it.
        qunsetenv("RINGMATE_DB_PASSWORD");
    }

    void sameOperationsOnBothEngines_data()
    {
        QTest::addColumn<bool>("server");
        QTest::newRow("embedded") << false;
        QTest::newRow("server on 127.0.0.1") << true;
    }

    // What recording one call does, then the other kinds of data, then a cut connection.
    void sameOperationsOnBothEngines()
    {
        QFETCH(bool, server);
        if (server && !serverMissing().isEmpty())
            QSKIP(qPrintable(serverMissing()));
        useDatabase(server);
        TdmCmn dm;
        // Answered ahead so that a message box raised during InitTables does not wait for a user.
        MsgBox::setNextAnswer(MsgBox::No);
        QCOMPARE(dm.InitTables(), (QStringList{"1", "", "", "", ""}));
        QCOMPARE(dm.IBDatabase1().databaseName(), server ? m_server->name() : m_embedded->path());

        TCust c;
        c.CUST_TEL = "03-1234-5678";
        // Quotes, a statement end and comment markers in the name must come back unchanged, which
        // holds only if values reach the database as parameters.
        c.CUST_NAME = "株式会社'オブライエン\"; -- /*";
        c.CUST_KANA = QString(50, QChar(0x30AB));
        QCOMPARE(dm.InsertCustData(c), 1);

        TTels t;
        // The customer alone puts no row in TELS; only the InsertTels below makes GetTels succeed.
        QVERIFY(!dm.GetTels("0312345678", t));
        QString name, kana;
        QVERIFY(dm.GetCustInfo("0312345678", name, kana));
        QCOMPARE(name, c.CUST_NAME);
        dm.InsertTels({"0312345678", "0312345678", name, kana});
        TLog log;
        log.DT_FROM = QDateTime(QDate(2026, 1, 5), QTime(10, 11, 12));
        log.TEL_NO = "0312345678";
        log.TEL_TYPE = "着信";
        log.TEL_TERM = "0:00:00";
        log.PORT_NO = 3;
        QCOMPARE(dm.InsertLog(log), 1);
        QVERIFY(dm.GetTels("0312345678", t));
        QCOMPARE(t.READ_NAME, kana);

        // 2000 characters fit the memo; one more must make the update fail with FbError.
        dm.UpdateTelMemo(1, QString(2000, QChar(0x3042)));
        QVERIFY_THROWS_EXCEPTION(FbError, dm.UpdateTelMemo(1, QString(2001, QChar(0x3042))));

        TUser user;
        QVERIFY(dm.CheckUserLogin("admin", "", user));
        QVERIFY(!dm.CheckUserLogin("admin", "wrong", user));

        // The test expects LoadImage to return the same ten bytes and to report their format as
        // JPEG.
        const QByteArray jpeg("\xff\xd8\xff\xe0\x00\x10JFIF", 10);
        dm.SaveImage("CUSTOMER", "AVATER", 1, "CUST_NO", jpeg);
        QByteArray picture, format;
        QVERIFY(dm.LoadImage("CUSTOMER", "AVATER", 1, "CUST_NO", picture, format));
        QCOMPARE(picture, jpeg);
        QCOMPARE(format, QByteArray("JPEG"));

        FbQuery& q = dm.sqlWork();
        q.setSql("select g.LOG_NO, t.CALLER from LOG g left join TELS t on t.TEL_NO = g.TEL_NO "
                 "where g.DT_FROM >= ? and g.DT_FROM < ? order by g.DT_FROM desc");
        // From 5 January inclusive to 6 January exclusive, so the log row at 10:11:12 on the 5th
        // is found and its number joins to the stored caller.
        q.bind(QDate(2026, 1, 5)).bind(QDate(2026, 1, 6));
        q.open();
        QCOMPARE(q.field("CALLER").asString(), c.CUST_NAME);
        q.close();

        // The connection is cut from outside; the module notices it by the error code and
        // reconnects.
        const qint64 before = attachmentId(dm);
        // A second, separate attachment as SYSDBA removes the module's attachment by deleting its
        // MON$ATTACHMENTS row; exec must report one row gone.
        FbConnection admin;
        admin.setDatabaseName(dm.IBDatabase1().databaseName());
        admin.setLogin("SYSDBA", qEnvironmentVariable("RINGMATE_DB_PASSWORD"));
        FbQuery kill(admin);
        kill.setSql("delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID = ?");
        kill.bind(before);
        QCOMPARE(kill.exec(), 1);
        // The next call on the cut attachment must fail with a connection-lost FbError.
        // ReDBConnect is given that error, and the following GetTels must then succeed on a
        // different attachment id.
        try {
            dm.GetTels("0312345678", t);
            QFAIL("the cut connection still answered");
        } catch (const FbError& e) {
            QVERIFY2(e.isConnectionLost(), qPrintable(e.message()));
            dm.ReDBConnect(e);
        }
        QVERIFY(dm.GetTels("0312345678", t));
        QVERIFY(attachmentId(dm) != before);
    }

    // Two stations on one server database: each sees what the other committed, and keys
    // drawn from the generators never collide.
    void twoStationsShareTheDatabase()
    {
        if (!serverMissing().isEmpty())
            QSKIP(qPrintable(serverMissing()));
        useDatabase(true);
        TdmCmn serverStation;
        MsgBox::setNextAnswer(MsgBox::No);
        serverStation.InitTables();
        // Set only after the first station has initialised, so only the second station starts as a
        // client.
        gSettings().client = true;
        TdmCmn clientStation;
        clientStation.InitTables();

        QList<int> keys;
        TLog log;
        log.DT_FROM = QDateTime::currentDateTime();
        // Ten inserts alternate between the stations; after sorting, adjacent_find returns end
        // only when no two keys are equal.
        for (int i = 0; i < 5; ++i) {
            keys << serverStation.InsertLog(log);
            keys << clientStation.InsertLog(log);
        }
        std::sort(keys.begin(), keys.end());
        QCOMPARE(std::adjacent_find(keys.begin(), keys.end()), keys.end());

        serverStation.InsertTels({"0120", "0120", "サーバー登録", "さーばー"});
        TTels t;
        QVERIFY(clientStation.GetTels("0120", t));
        QCOMPARE(t.CALLER, QString("サーバー登録"));
    }

    void wrongPasswordIsRefused()
    {
        if (!serverMissing().isEmpty())
            QSKIP(qPrintable(serverMissing()));
        useDatabase(true);
        // Overwrites the password useDatabase set, before the module is made, so InitTables logs
        // in with it.
        qputenv("RINGMATE_DB_PASSWORD", "not-the-password");
        TdmCmn dm;
        try {
            dm.InitTables();
            QFAIL("a wrong password was accepted");
        } catch (const FbError& e) {
            QVERIFY(e.hasCode(335544472)); // isc_login
            // The error text must not echo the password that was tried.
            QVERIFY(!e.message().contains("not-the-password"));
        }
    }
};

RINGMATE_TEST_MAIN_CORE(TstLanServer)
#include "tst_lan_server.moc"
