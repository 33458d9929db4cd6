// The network setup tool's window: what it shows for the stored location, the mode and role
// switches, the fill-in buttons, the field rules, and "設定", which writes the settings only
// after a real connection to the database (embedded file or the shared test server) worked.
#include "db_reads.h"
#include "dm_cmn_u.h"
#include "fb_client.h"
#include "folders.h"
#include "ini_file.h"
#include "msg_box.h"
#include "ringmate_netcfg_u.h"
#include "settings.h"
#include "shared_fb_server.h"
#include "temp_database.h"
#include "test_env.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QPushButton>
#include <QRadioButton>
#include <QSysInfo>
#include <QtTest>

#include <memory>

namespace {

QByteArray settingsBytes()
{
    QFile file(Folders::settingsFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Removes the settings file first so no key from an earlier test carries over. DB_PATH is written
// every time, even when it is empty. LAN and CLIENT are written only when they are not null, so
// QString() means the key is absent while "0" is stored. For example, store("", QString(),
// QString()) leaves only an empty DB_PATH under RINGMATE_DB.
void store(const QString& dbPath, const QString& lan, const QString& client)
{
    QFile::remove(Folders::settingsFile());
    IniWrite("RINGMATE_DB", "DB_PATH", dbPath);
    if (!lan.isNull())
        IniWrite("RINGMATE_DB", "LAN", lan);
    if (!client.isNull())
        IniWrite("RINGMATE_DB", "CLIENT", client);
}

} // namespace

// Drives TfrmLan only through its child widgets, found by object name. One TdmCmn serves every
// test function, and each test opens a fresh window on it.
class TestNetcfg : public QObject
{
    Q_OBJECT

private:
    // Passed to each window's constructor. Members are destroyed in reverse order, so m_window
    // goes before m_dm. m_dm itself is reset only in cleanupTestCase, after every cleanup has
    // dropped its window.
    std::unique_ptr<TdmCmn> m_dm;
    std::unique_ptr<TfrmLan> m_window;

    // Looks a control up by its objectName and stops the whole run with qFatal when none is found,
    // so a renamed control fails at once rather than through a null pointer.
    template<typename T>
    T* child(const char* name) const
    {
        T* w = m_window->findChild<T*>(name);
        if (!w)
            qFatal("no control %s", name);
        return w;
    }
    QString text(const char* name) const { return child<QLineEdit>(name)->text(); }
    // isVisibleTo asks whether the control would show while the window shows, counting hidden
    // parents. The result does not depend on the window being on screen.
    bool visible(const char* name) const
    {
        return child<QWidget>(name)->isVisibleTo(m_window.get());
    }

    // Replaces any window left over. It waits until the window is exposed so that mouse clicks,
    // key clicks and focus reach it.
    void openWindow()
    {
        m_window = std::make_unique<TfrmLan>(*m_dm);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

private Q_SLOTS:
    // Folders are made before the ini is read and before the default database is created in its
    // folder. The data module is made last, once all of these exist.
    void initTestCase()
    {
        Folders::createAtStart();
        ReadInifile();
        // The default database file exists, as after the main program's first start.
        FbConnection::createDatabase(Folders::defaultDatabaseFile(), "SYSDBA",
                                     QStringLiteral("masterkey"), false);
        m_dm = std::make_unique<TdmCmn>();
    }

    // Empties the record of shown boxes, so that MsgBox::shownSoFar lists only the boxes of the
    // test now running.
    void init() { MsgBox::clearShown(); }

    // A successful "設定" leaves the connection open, so it is closed here so the next test starts
    // disconnected. The window is dropped before that.
    void cleanup()
    {
        m_window.reset();
        if (m_dm->IBDatabase1().connected())
            m_dm->IBDatabase1().close();
    }

    void cleanupTestCase() { m_dm.reset(); }

    // The stored location split into server and path; the radio buttons and which fill-in
    // buttons show.
    void opensOnTheStoredSettings_data()
    {
        QTest::addColumn<QString>("dbPath");
        QTest::addColumn<QString>("lan"); // null: key absent
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("lanChecked");
        QTest::addColumn<bool>("clientChecked");
        // Three digits for btnServerName, btnServerIP and btnDbPath, in that order. The rows give
        // "111" for the server role, "000" for the client role and "001" for standalone.
        QTest::addColumn<QString>("buttons"); // name, IP, default: "1" shown

        // Empty DB_PATH with LAN and CLIENT absent opens as standalone with empty fields.
        QTest::newRow("nothing stored") << "" << QString() << QString() << ""
                                        << "" << false << false << "001";
        QTest::newRow("drive path, standalone") << "C:\\data\\x.fdb"
                                                << "0"
                                                << "0"
                                                << ""
                                                << "C:\\data\\x.fdb" << false << false << "001";
        QTest::newRow("server and drive path") << "srv1:C:\\data\\x.fdb"
                                               << "1"
                                               << "0"
                                               << "srv1"
                                               << "C:\\data\\x.fdb" << true << false << "111";
        // The LAN client row shows that a stored server part is split off at its first colon,
        // leaving a path that starts with "/".
        QTest::newRow("LAN client") << "dbserver:/srv/ringmate/RINGMATEDB.FDB"
                                    << "1"
                                    << "1"
                                    << "dbserver"
                                    << "/srv/ringmate/RINGMATEDB.FDB" << true << true << "000";
        // LAN is absent, but the server part of DB_PATH turns the window to LAN. CLIENT is absent,
        // which leaves the server role.
        QTest::newRow("LAN derived from a stored location")
            << "192.168.1.10:/srv/x.fdb" << QString() << QString() << "192.168.1.10"
            << "/srv/x.fdb" << true << false << "111";
        QTest::newRow("plain path") << "/home/office/x.fdb"
                                    << "0" << QString() << ""
                                    << "/home/office/x.fdb" << false << false << "001";
        QTest::newRow("server with its port") << "dbserver/3051:/srv/x.fdb"
                                              << "1"
                                              << "1"
                                              << "dbserver/3051"
                                              << "/srv/x.fdb" << true << true << "000";
        QTest::newRow("URL form") << "inet://192.168.1.10:3051//srv/x.fdb"
                                  << "1"
                                  << "1"
                                  << "192.168.1.10/3051"
                                  << "/srv/x.fdb" << true << true << "000";
        // The bracketed IPv6 address keeps its brackets and inner colons. Only the colon after "]"
        // separates it from the path.
        QTest::newRow("IPv6 server") << "[fe80::10]:/srv/x.fdb"
                                     << "1"
                                     << "1"
                                     << "[fe80::10]"
                                     << "/srv/x.fdb" << true << true << "000";
    }

    void opensOnTheStoredSettings()
    {
        QFETCH(QString, dbPath);
        QFETCH(QString, lan);
        QFETCH(QString, client);
        QFETCH(QString, server);
        QFETCH(QString, path);
        QFETCH(bool, lanChecked);
        QFETCH(bool, clientChecked);
        QFETCH(QString, buttons);
        store(dbPath, lan, client);
        openWindow();
        QCOMPARE(text("edtServerName"), server);
        QCOMPARE(text("edtDbPath"), path);
        QCOMPARE(child<QRadioButton>("rbnLan")->isChecked(), lanChecked);
        QCOMPARE(child<QRadioButton>("rbnStand")->isChecked(), !lanChecked);
        QCOMPARE(child<QRadioButton>("rbnClient")->isChecked(), clientChecked);
        QCOMPARE(child<QRadioButton>("rbnServer")->isChecked(), !clientChecked);
        QCOMPARE(child<QLineEdit>("edtServerName")->isEnabled(), lanChecked);
        QCOMPARE(child<QRadioButton>("rbnClient")->isEnabled(), lanChecked);
        // Built in the same order as the buttons column, so that a mismatch prints as a readable
        // three-digit string.
        const QString shown = QString::number(int(visible("btnServerName"))) +
                              QString::number(int(visible("btnServerIP"))) +
                              QString::number(int(visible("btnDbPath")));
        QCOMPARE(shown, buttons);
        QCOMPARE(visible("lblExplainDbPath5"), lanChecked);
        // The explanation under the path changes with the mode: the server-side location for LAN,
        // and a hint to leave it empty for standalone.
        QCOMPARE(child<QLabel>("lblExplainDbPath")->text(),
                 lanChecked
                     ? QStringLiteral("接続先サーバ上にあるデータベースファイルの場所")
                     : QStringLiteral(
                           "注：スタンドアロンの場合は通常はここに何も設定しないでください。"));
        QCOMPARE(m_window->windowTitle(), QStringLiteral("LAN設定"));
        QCOMPARE(m_window->size(), QSize(738, 335));
    }

    // Clicking "スタンドアロン" empties both fields; switching roles changes the buttons.
    void switchingModesAndRoles()
    {
        store("srv1:/srv/x.fdb", "1", "0");
        openWindow();
        // The client role hides all three fill-in buttons but keeps the server name typed.
        QTest::mouseClick(child<QRadioButton>("rbnClient"), Qt::LeftButton);
        QVERIFY(!visible("btnServerName") && !visible("btnServerIP") && !visible("btnDbPath"));
        QCOMPARE(text("edtServerName"), QStringLiteral("srv1"));
        QTest::mouseClick(child<QRadioButton>("rbnServer"), Qt::LeftButton);
        QVERIFY(visible("btnServerName") && visible("btnServerIP") && visible("btnDbPath"));
        // Standalone clears both fields and disables the server name. Only the path button stays.
        QTest::mouseClick(child<QRadioButton>("rbnStand"), Qt::LeftButton);
        QCOMPARE(text("edtServerName"), QString());
        QCOMPARE(text("edtDbPath"), QString());
        QVERIFY(!child<QLineEdit>("edtServerName")->isEnabled());
        QVERIFY(!visible("btnServerName") && visible("btnDbPath"));
        // Going back to LAN re-enables the server name and selects the server role, whose buttons
        // include the IP one.
        QTest::mouseClick(child<QRadioButton>("rbnLan"), Qt::LeftButton);
        QVERIFY(child<QLineEdit>("edtServerName")->isEnabled());
        QVERIFY(child<QRadioButton>("rbnServer")->isChecked());
        QVERIFY(visible("btnServerIP"));
    }

    void fillInButtons()
    {
        store("srv1:/srv/x.fdb", "1", "0");
        openWindow();
        QTest::mouseClick(child<QPushButton>("btnServerName"), Qt::LeftButton);
        QCOMPARE(text("edtServerName"), QSysInfo::machineHostName());
        QTest::mouseClick(child<QPushButton>("btnDbPath"), Qt::LeftButton);
        QCOMPARE(text("edtDbPath"), Folders::defaultDatabaseFile());

        // An empty address from localIpAddress means none was found. The tool then shows an error
        // box, so an answer is queued for it before the click.
        const QString address = TfrmLan::localIpAddress();
        if (address.isEmpty())
            MsgBox::setNextAnswer(MsgBox::Ok);
        QTest::mouseClick(child<QPushButton>("btnServerIP"), Qt::LeftButton);
        // The field takes the address, or is left empty when none was found; the host name put
        // there before is not kept.
        QCOMPARE(text("edtServerName"), address);
        if (address.isEmpty()) {
            QCOMPARE(MsgBox::shownSoFar(), QStringList{"Error: IPアドレスの取得に失敗しました。"});
        } else {
            // An address the button fills in must be IPv4 and not loopback.
            const QHostAddress ip(address);
            QCOMPARE(ip.protocol(), QAbstractSocket::IPv4Protocol);
            QVERIFY(!ip.isLoopback());
        }
    }

    // "設定": the field rules and the connection test decide; a refusal or a failed test
    // leaves the settings file byte for byte as it was.
    void settingsWrittenOnlyAfterAWorkingTest_data()
    {
        QTest::addColumn<QString>("mode"); // standalone, server, client
        QTest::addColumn<QString>("server");
        // Two placeholders. "<default>" is replaced with the default database file, and "<server>"
        // with the path of a database made on the shared test server.
        QTest::addColumn<QString>("path");    // "<default>": the default database file
        QTest::addColumn<QString>("box");     // the box shown (prefix)
        // For example, ",0,0" expects DB_PATH empty, LAN "0" and CLIENT "0".
        QTest::addColumn<QString>("written"); // DB_PATH,LAN,CLIENT; empty: nothing written

        const QString done = "Information: 設定が完了しました。";
        // With an empty path, standalone tests the default file yet writes DB_PATH empty.
        QTest::newRow("standalone, empty path tests the default file") << "standalone"
                                                                       << ""
                                                                       << "" << done << ",0,0";
        QTest::newRow("standalone, path given") << "standalone"
                                                << ""
                                                << "<default>" << done << "<default>,0,0";
        // Blanks around the path are trimmed before the test and before writing.
        QTest::newRow("standalone, blanks around the path")
            << "standalone"
            << ""
            << "  <default> " << done << "<default>,0,0";
        QTest::newRow("standalone, missing file")
            << "standalone"
            << ""
            << "/nonexistent/x.fdb"
            << "Error: データベース接続に失敗しました。設定を見直してください。\r\n"
               "データベースファイルが見つからないか、開けません。"
            << "";
        QTest::newRow("standalone, relative path")
            << "standalone"
            << ""
            << "x.fdb"
            << "Warning: 接続先データベースはファイルの場所を / "
               "から始まるフルパスで入力してください。"
            << "";
        QTest::newRow("LAN, no server") << "server"
                                        << ""
                                        << "/srv/x.fdb"
                                        << "Warning: 接続先サーバ名を入力してください。"
                                        << "";
        QTest::newRow("LAN, no path") << "client"
                                      << "dbserver"
                                      << ""
                                      << "Warning: 接続先データベースを入力してください。"
                                      << "";
        QTest::newRow("LAN, blank in server name")
            << "client"
            << "db server"
            << "/srv/x.fdb"
            << "Warning: 接続先サーバ名には、コンピュータ名かIPアドレスを入力してください。"
            << "";
        // A colon in the server name is refused before any connection. A port goes after "/", as
        // in the rows below.
        QTest::newRow("LAN, colon in server name")
            << "client"
            << "db:3050"
            << "/srv/x.fdb"
            << "Warning: 接続先サーバ名には、コンピュータ名かIPアドレスを入力してください。"
            << "";
        QTest::newRow("LAN, no database there")
            << "client"
            << "127.0.0.1"
            << "/nonexistent/ringmate/x.fdb"
            << "Error: データベース接続に失敗しました。データベース(Firebird)を起動してください。"
               "また設定を見直してください。\r\n"
            << "";
        QTest::newRow("LAN client on the test server")
            << "client"
            << "127.0.0.1"
            << "<server>" << done << "127.0.0.1:<server>,1,1";
        QTest::newRow("LAN server on the test server")
            << "server"
            << "127.0.0.1"
            << "<server>" << done << "127.0.0.1:<server>,1,0";
        // A "/port" server part is accepted and kept as typed in DB_PATH, in front of the ":".
        QTest::newRow("LAN client, server with its port")
            << "client"
            << "127.0.0.1/3050"
            << "<server>" << done << "127.0.0.1/3050:<server>,1,1";
        QTest::newRow("LAN client, server as a service name")
            << "client"
            << "localhost/gds_db"
            << "<server>" << done << "localhost/gds_db:<server>,1,1";
        // 70000 is above the highest TCP port, 65535, so it is refused as a field rule, shown as a
        // Warning rather than a connection Error.
        QTest::newRow("LAN, port out of range")
            << "client"
            << "127.0.0.1/70000"
            << "/srv/x.fdb"
            << "Warning: 接続先サーバ名には、コンピュータ名かIPアドレスを入力してください。"
            << "";
        QTest::newRow("LAN, host that does not answer")
            << "client"
            << "127.0.0.1/9"
            << "/srv/x.fdb"
            << "Error: データベース接続に失敗しました。データベース(Firebird)を起動してください。"
               "また設定を見直してください。\r\nデータベースサーバーに接続できません。"
            << "";
    }

    void settingsWrittenOnlyAfterAWorkingTest()
    {
        QFETCH(QString, mode);
        QFETCH(QString, server);
        QFETCH(QString, path);
        QFETCH(QString, box);
        QFETCH(QString, written);

        // Holds a database on the shared server for the whole row when the path is "<server>".
        std::unique_ptr<ServerDatabase> onServer;
        if (path == "<server>") {
            // A non-empty reason from missing() means the shared server cannot be used, and the
            // row is skipped with that reason.
            const QString why = SharedFbServer::missing();
            if (!why.isEmpty())
                QSKIP(qPrintable(why));
            qputenv("RINGMATE_DB_PASSWORD", SharedFbServer::password().toUtf8());
            onServer = std::make_unique<ServerDatabase>();
            path = onServer->path();
            written.replace("<server>", onServer->path());
        } else {
            // Cleared so that a password put in the environment by an earlier row does not decide
            // this row.
            qunsetenv("RINGMATE_DB_PASSWORD");
        }
        // The placeholders are replaced only after "<server>" is handled. Rows without
        // placeholders pass unchanged.
        path.replace("<default>", Folders::defaultDatabaseFile());
        written.replace("<default>", Folders::defaultDatabaseFile());

        // Old LAN client values plus an unrelated UDP key are written first. The check below on
        // SERVER_PORT shows that writing keeps other sections.
        store("oldserver:/old/x.fdb", "1", "1");
        IniWrite("UDP", "SERVER_PORT", "5601");
        // Taken after every store, so a refused or failed "設定" must leave exactly these bytes.
        const QByteArray before = settingsBytes();
        openWindow();
        QTest::mouseClick(child<QRadioButton>(mode == "standalone" ? "rbnStand" : "rbnLan"),
                          Qt::LeftButton);
        // The role buttons are clicked only in LAN, since they are enabled only there.
        if (mode != "standalone")
            QTest::mouseClick(child<QRadioButton>(mode == "client" ? "rbnClient" : "rbnServer"),
                              Qt::LeftButton);
        // The fields are filled after the clicks, because clicking standalone empties them.
        child<QLineEdit>("edtServerName")->setText(server);
        child<QLineEdit>("edtDbPath")->setText(path);

        // Exactly one box is expected, and this answer closes it.
        MsgBox::setNextAnswer(MsgBox::Ok);
        QTest::mouseClick(child<QPushButton>("btnOk"), Qt::LeftButton);
        const QStringList shown = MsgBox::shownSoFar();
        QCOMPARE(shown.size(), 1);
        // Only the prefix is compared, because Error boxes append the client's reason after it.
        QVERIFY2(shown.first().startsWith(box), qPrintable(shown.first()));
        if (written.isEmpty()) {
            QCOMPARE(settingsBytes(), before);
            if (box.startsWith("Error")) {
                QVERIFY(shown.first().size() > box.size()); // the client's own reason follows
                // The reason is told in Japanese; the engine's English text is in the log only.
                const QString text = shown.first().section(QLatin1String(": "), 1);
                QVERIFY2(!text.contains(QLatin1String("error"), Qt::CaseInsensitive),
                         qPrintable(text));
            }
            return;
        }
        // written holds three comma-separated values in the order DB_PATH, LAN, CLIENT.
        const QStringList keys = written.split(',');
        QCOMPARE(IniRead("RINGMATE_DB", "DB_PATH"), keys.at(0));
        QCOMPARE(IniRead("RINGMATE_DB", "LAN"), keys.at(1));
        QCOMPARE(IniRead("RINGMATE_DB", "CLIENT"), keys.at(2));
        QCOMPARE(IniRead("UDP", "SERVER_PORT"), QStringLiteral("5601"));
        // The connection stays open until the program ends.
        QVERIFY(m_dm->IBDatabase1().connected());
        m_dm->IBDatabase1().close();
    }

    // The password box: never shows what is stored; a password typed is used for the test
    // and written only when the test worked (the file stays readable by its owner only);
    // a password of the environment wins and the box is closed.
    void passwordBox()
    {
        const QString why = SharedFbServer::missing();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        // Unset so that the password box starts enabled.
        qunsetenv("RINGMATE_DB_PASSWORD");
        ServerDatabase onServer;
        store("oldserver:/old/x.fdb", "1", "1");
        // This stored password must appear neither in the field nor in its placeholder.
        IniWrite("RINGMATE_DB", "DB_PASSWORD", "stored-secret");
        const QByteArray before = settingsBytes();
        openWindow();
        QLineEdit* password = child<QLineEdit>("edtDbPassword");
        QVERIFY(password->isEnabled());
        QCOMPARE(password->text(), QString());
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QVERIFY(!password->placeholderText().contains("stored-secret"));
        child<QLineEdit>("edtServerName")->setText("127.0.0.1");
        child<QLineEdit>("edtDbPath")->setText(onServer.path());

        // A wrong password makes btnOkClick return false with the login-refused reason, and the
        // settings stay byte for byte.
        password->setText("wrong-" + SharedFbServer::password());
        MsgBox::setNextAnswer(MsgBox::Ok);
        QVERIFY(!m_window->btnOkClick());
        QCOMPARE(
            MsgBox::shownSoFar(),
            QStringList{"Error: データベース接続に失敗しました。データベース(Firebird)を起動して"
                        "ください。また設定を見直してください。\r\n"
                        "データベースへのログインが拒否されました。データベースのユーザー名と"
                        "パスワードの設定を確認してください。"});
        QCOMPARE(settingsBytes(), before);

        MsgBox::clearShown();
        password->setText(SharedFbServer::password());
        MsgBox::setNextAnswer(MsgBox::Ok);
        // The correct password passes the test, and btnOkClick returns true.
        QVERIFY(m_window->btnOkClick());
        QCOMPARE(IniRead("RINGMATE_DB", "DB_PASSWORD"), SharedFbServer::password());
        QCOMPARE(IniRead("RINGMATE_DB", "DB_PATH"), "127.0.0.1:" + onServer.path());
        // Only read and write for the owner. ReadUser and WriteUser are the same bits for the
        // current user, so group and other get nothing.
        QCOMPARE(QFile::permissions(Folders::settingsFile()),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                     QFileDevice::WriteUser);
        QCOMPARE(password->text(), QString());
        QFile log(Folders::currentLogFile());
        // Passes when the log cannot be opened, or when it does not contain the password.
        QVERIFY(!log.open(QIODevice::ReadOnly) ||
                !log.readAll().contains(SharedFbServer::password().toUtf8()));
        m_dm->IBDatabase1().close();

        // The window is made again after the variable is set, and the password box is then
        // disabled.
        qputenv("RINGMATE_DB_PASSWORD", "from-the-environment");
        m_window.reset();
        openWindow();
        QVERIFY(!child<QLineEdit>("edtDbPassword")->isEnabled());
        qunsetenv("RINGMATE_DB_PASSWORD");
    }

    // Standalone with the default database missing: it is made, as the main program would
    // make it, and the settings are written.
    void standaloneMakesTheDefaultDatabase()
    {
        qunsetenv("RINGMATE_DB_PASSWORD");
        store("oldserver:/old/x.fdb", "1", "1");
        // Removes the file made in initTestCase; the QVERIFY also proves the file was there.
        QVERIFY(QFile::remove(Folders::defaultDatabaseFile()));
        openWindow();
        QTest::mouseClick(child<QRadioButton>("rbnStand"), Qt::LeftButton);
        MsgBox::setNextAnswer(MsgBox::Ok);
        QVERIFY(m_window->btnOkClick());
        QCOMPARE(MsgBox::shownSoFar(), QStringList{"Information: 設定が完了しました。"});
        QVERIFY(QFile::exists(Folders::defaultDatabaseFile()));
        // DB_PATH is empty because the standalone click emptied the path field.
        QCOMPARE(IniRead("RINGMATE_DB", "DB_PATH"), QString());
        QCOMPARE(IniRead("RINGMATE_DB", "LAN"), QStringLiteral("0"));
        // Uses the connection left open by "設定" to show that the new database has the LOG table.
        FbQuery tables(m_dm->IBDatabase1());
        QCOMPARE(DbReads::count(tables,
                                "select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = ?",
                                {"LOG"}),
                 1);
    }

    // Settings that cannot be written (the file held by another writer beyond the wait) are
    // told; the tool goes on and the file stays as it was.
    void unwritableSettingsAreTold()
    {
        qunsetenv("RINGMATE_DB_PASSWORD");
        store("oldserver:/old/x.fdb", "1", "1");
        const QByteArray before = settingsBytes();
        // Holds the same lock file a writer of the settings would take. tryLock(0) succeeds at
        // once or fails.
        QLockFile otherWriter(Folders::settingsFile() + ".lock");
        QVERIFY(otherWriter.tryLock(0));
        openWindow();
        QTest::mouseClick(child<QRadioButton>("rbnStand"), Qt::LeftButton);
        MsgBox::setNextAnswer(MsgBox::Ok);
        // btnOkClick returns false and shows the lock error with the settings file's path.
        QVERIFY(!m_window->btnOkClick());
        QCOMPARE(MsgBox::shownSoFar(), QStringList{"Error: 設定ファイルをロックできません。\n" +
                                                   Folders::settingsFile()});
        QCOMPARE(settingsBytes(), before);
        // The window stays open after the failure.
        QVERIFY(m_window->isVisible());
    }

    // Enter moves from field to field; the field being typed in is painted light red.
    void enterMovesOnAndFocusIsPainted()
    {
        store("srv1:/srv/x.fdb", "1", "0");
        openWindow();
        // Activated so that setFocus can take effect in this window.
        m_window->activateWindow();
        QLineEdit* server = child<QLineEdit>("edtServerName");
        server->setFocus();
        // QTRY_VERIFY runs the event loop until focus arrives, since focus changes come through
        // events.
        QTRY_VERIFY(server->hasFocus());
        QCOMPARE(server->palette().color(QPalette::Base), QColor(255, 200, 200));
        QTest::keyClick(server, Qt::Key_Return);
        // Return moves focus on, and the field leaving focus loses the light red.
        QTRY_VERIFY(!server->hasFocus());
        QVERIFY(server->palette().color(QPalette::Base) != QColor(255, 200, 200));
    }
};

RINGMATE_TEST_MAIN_WIDGETS(TestNetcfg)
#include "tst_netcfg.moc"
