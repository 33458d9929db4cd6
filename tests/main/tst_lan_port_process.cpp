// A LAN installation whose database server listens on a port other than Firebird's default,
// named as "127.0.0.1/<port>:<path>": a ringmate_main server rung on a pseudo-terminal and
// two ringmate_main clients on the same PC (as two accounts of a shared PC run them), both
// bound to the same notification port. Each client shows every call of the server.
#include "base_schema.h"
#include "folders.h"
#include "lan_station.h"
#include "private_fb_server.h"
#include "pty_device.h"
#include "settings.h"
#include "test_env.h"

#include <QtTest>

#include <memory>
#include <vector>

namespace {

const QString kProgram = QStringLiteral(RINGMATE_BINARY_DIR "/program/src/main/ringmate_main");

} // namespace

class TestLanPortProcess : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PrivateFbServer> m_fb;
    std::unique_ptr<PtyDevice> m_com1;
    std::unique_ptr<LanStation> m_server;
    std::vector<std::unique_ptr<LanStation>> m_clients;

private Q_SLOTS:
    void initTestCase()
    {
        const QString missing = PrivateFbServer::missing();
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
        Folders::createAtStart();
        ReadInifile();
        m_fb = std::make_unique<PrivateFbServer>();
        QVERIFY(m_fb->start());
        QVERIFY(m_fb->port() != 3050);
        const QString database = m_fb->databaseName("RINGMATEDB.FDB");
        QVERIFY(database.startsWith(QStringLiteral("127.0.0.1/%1:").arg(m_fb->port())));
        BaseSchema::createDatabase(database, "SYSDBA", PrivateFbServer::password(), false);
        m_com1 = std::make_unique<PtyDevice>();

        LanStation::Setup setup = LanStation::onLoopback(database);
        setup.broadcast = QStringLiteral("127.255.255.255");
        setup.com1 = m_com1->slavePath();
        m_server = std::make_unique<LanStation>(TestEnv::root() + "/server", setup);
        QVERIFY(m_server->start(kProgram));
        setup.client = true;
        setup.com1.clear();
        for (const char* name : {"/client1", "/client2"}) {
            m_clients.push_back(std::make_unique<LanStation>(TestEnv::root() + name, setup));
            QVERIFY(m_clients.back()->start(kProgram));
            QVERIFY2(!m_clients.back()->logText().contains("NMUDP1.Bind Error"),
                     qPrintable(m_clients.back()->logText()));
        }
    }

    void cleanupTestCase()
    {
        for (auto& client : m_clients)
            QVERIFY(client->stop());
        if (m_server)
            QVERIFY(m_server->stop());
    }

    // Each client takes the server's datagrams (the sender check knows the server by its
    // host alone) and shows the call the server recorded.
    void bothClientsShowTheServersCall()
    {
        QVERIFY(m_com1->write("\x02"
                              "A12345678"
                              "0312345678"
                              "\x03"));
        QVERIFY(m_com1->waitForReceived(1, 10000));
        QTRY_VERIFY_WITH_TIMEOUT(m_server->logText().contains("UpdateTelIvent: SendBuffer=TEL"),
                                 20000);
        const QString sent = m_server->logText().section("UpdateTelIvent: SendBuffer=TEL", 1);
        const QString logNo = sent.section(',', 1, 1);
        QVERIFY(!logNo.isEmpty());
        const QString shown =
            QStringLiteral("TelReceiveProc TelNo=0312345678 LogNo=%1 PortNo=1").arg(logNo);
        for (auto& client : m_clients) {
            QTRY_VERIFY_WITH_TIMEOUT(client->logText().contains(shown), 15000);
            QVERIFY(!client->logText().contains("LAN通知を破棄しました"));
        }
    }
};

RINGMATE_TEST_MAIN_CORE(TestLanPortProcess)
#include "tst_lan_port_process.moc"
