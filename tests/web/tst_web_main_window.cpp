// The main window serves the web call board when the settings file switches it on: a call
// rung on its line reaches a logged-in browser's event stream; a LAN client serves nothing.
#include "dm_cmn_u.h"
#include "folders.h"
#include "login_throttle.h"
#include "loopback_udp.h"
#include "msg_box.h"
#include "pty_device.h"
#include "ringmate_u.h"
#include "settings.h"
#include "test_env.h"
#include "web_board.h"
#include "web_client.h"
#include "web_fixture.h"

#include <QApplication>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

// Each test builds its own main window on one shared database handle and one pseudo-terminal
// mapped to COM1; the first window built in initTestCase sets up the new database before any test
// runs.
class TestWebMainWindow : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PtyDevice> m_com1;
    std::unique_ptr<TdmCmn> m_dm;

    static void useMode(bool client)
    {
        AppSettings& s = gSettings();
        s.lan = client;
        s.client = client;
        // In client mode the database path setting points at the default file; in station mode it
        // is left empty.
        s.dbPathSetting = client ? Folders::defaultDatabaseFile() : QString();
        s.dbPath = Folders::defaultDatabaseFile();
        LoopbackUdp::useInSettings();
    }

private Q_SLOTS:
    void initTestCase()
    {
        Folders::createAtStart();
        ReadInifile();
        m_com1 = std::make_unique<PtyDevice>();
        // The window's line reads calls from this pseudo-terminal, so writing to it rings a call.
        m_com1->mapToCom(1);
        useMode(false);
        // Written before any window is built, so every window finds the board switched on with
        // loopback settings.
        WebFixture::loopbackSettings().write();
        m_dm = std::make_unique<TdmCmn>();
        MsgBox::setNextAnswer(MsgBox::No); // the support-records question of a new database
        // A first window is built and dropped here so that startup on the new database has already
        // happened before the user is saved and before the tests run.
        TfrmMain first(*m_dm, QStringList());
        QVERIFY(!first.startupAbandoned());
        TUserRow user;
        user.USERID = "sato";
        user.USERNM = QStringLiteral("佐藤");
        m_dm->SaveUser(user, "pass-word", true);
        LoginThrottle::recordSuccess();
    }

    void cleanupTestCase() { m_dm.reset(); }

    void stationThatRecordsServesTheBoard()
    {
        TfrmMain window(*m_dm, QStringList());
        QVERIFY(window.webBoard());
        QVERIFY(window.webBoard()->running());
        WebClient web(QUrl(QString("http://127.0.0.1:%1/").arg(window.webBoard()->port())));
        QCOMPARE(web.login("sato", "pass-word").status, 303);
        // The stream is a raw socket, so the match below looks for the call's JSON text in the
        // bytes as they arrive.
        const auto stream = WebClient::rawStream(window.webBoard()->port(), web.cookie());
        QTRY_COMPARE(window.webBoard()->streamCount(), 1);
        QByteArray received;
        connect(stream.get(), &QTcpSocket::readyRead, this, [&] { received += stream->readAll(); });
        QVERIFY(m_com1->write(PtyDevice::incomingCallRecord("0312345678")));
        QVERIFY(
            QTest::qWaitFor([&] { return received.contains("\"number\":\"0312345678\""); }, 5000));
        // Waits for the window to finish handling the call before the window is destroyed.
        QTRY_VERIFY(window.callsSettled());
    }

    void lanClientServesNothing()
    {
        useMode(true);
        TfrmMain window(*m_dm, QStringList());
        QVERIFY(!window.webBoard());
        // Restores station mode for anything that runs afterwards.
        useMode(false);
    }
};

RINGMATE_TEST_MAIN_WIDGETS(TestWebMainWindow)
#include "tst_web_main_window.moc"
