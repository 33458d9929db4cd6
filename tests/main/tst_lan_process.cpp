// A LAN installation end to end: two ringmate_main processes, a server listening to a
// pseudo-terminal as COM1 and a client, on a database of the shared Firebird test server,
// notifications on loopback ports of the test's own. A call rung on the server is written
// once and shown by the client under the same LOG_NO; the client writes nothing; the
// client refreshes on a change datagram and ignores strangers and malformed datagrams.
#include "db_reads.h"
#include "fb_client.h"
#include "folders.h"
#include "lan_station.h"
#include "pty_device.h"
#include "settings.h"
#include "shared_fb_server.h"
#include "test_env.h"

#include <QUdpSocket>
#include <QtTest>

#include <memory>

namespace {

const QString kProgram = QStringLiteral(RINGMATE_BINARY_DIR "/program/src/main/ringmate_main");

QByteArray adapterRecord(const QByteArray& number)
{
    return "\x02"
           "A12345678" +
           number + "\x03";
}

} // namespace

class TestLanProcess : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ServerDatabase> m_db;
    std::unique_ptr<PtyDevice> m_com1;
    std::unique_ptr<LanStation> m_server;
    std::unique_ptr<LanStation> m_client;
    std::unique_ptr<FbConnection> m_peer;
    int m_clientPort = 0; // where the client receives

    QList<QVariantList> rows(const QString& sql, const QVariantList& values = {})
    {
        FbQuery q(*m_peer);
        return DbReads::rows(q, sql, values);
    }

    void sendToClient(const QString& from, const QByteArray& bytes)
    {
        QUdpSocket socket;
        QVERIFY(socket.bind(QHostAddress(from), 0));
        QCOMPARE(socket.writeDatagram(bytes, QHostAddress::LocalHost, quint16(m_clientPort)),
                 qint64(bytes.size()));
    }

    // The client's log after `mark` (the log's length when the case began).
    QString clientLogSince(int mark) const { return m_client->logText().mid(mark); }

private Q_SLOTS:
    void initTestCase()
    {
        const QString why = SharedFbServer::missing();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        Folders::createAtStart();
        ReadInifile();
        m_db = std::make_unique<ServerDatabase>();
        m_com1 = std::make_unique<PtyDevice>();

        LanStation::Setup setup = LanStation::onLoopback(m_db->name());
        m_clientPort = setup.serverPort;
        setup.com1 = m_com1->slavePath();
        m_server = std::make_unique<LanStation>(TestEnv::root() + "/server", setup);
        QVERIFY(m_server->start(kProgram));
        setup.client = true;
        setup.com1.clear();
        m_client = std::make_unique<LanStation>(TestEnv::root() + "/client", setup);
        QVERIFY(m_client->start(kProgram));
        QVERIFY(m_server->logText().contains("★NMUDP1.RemoteHost2=127.0.0.1"));
        QVERIFY(m_client->logText().contains("InitNMUDP Client"));

        m_peer = m_db->connect();
    }

    void cleanupTestCase()
    {
        m_peer.reset();
        if (m_client)
            QVERIFY(m_client->stop());
        if (m_server)
            QVERIFY(m_server->stop());
    }

    // Rung on the server: one phone-book row and one call row; the client shows the call of
    // that LOG_NO and keeps no journal.
    void callRungOnTheServerIsShownByTheClient()
    {
        const int mark = int(m_client->logText().size());
        QVERIFY(m_com1->write(adapterRecord("0312345678")));
        QVERIFY(m_com1->waitForReceived(1, 10000));
        QTRY_COMPARE_WITH_TIMEOUT(rows("select count(*) from LOG where TEL_NO = ?", {"0312345678"})
                                      .first()
                                      .first()
                                      .toInt(),
                                  1, 15000);
        const int logNo =
            rows("select LOG_NO from LOG where TEL_NO = ?", {"0312345678"}).first().first().toInt();
        const QString shown =
            QStringLiteral("TelReceiveProc TelNo=0312345678 LogNo=%1 PortNo=1").arg(logNo);
        QTRY_VERIFY_WITH_TIMEOUT(clientLogSince(mark).contains(shown), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(clientLogSince(mark).indexOf("TelBringProc") >
                                     clientLogSince(mark).indexOf(shown),
                                 15000);
        QVERIFY(m_server->logText().contains(
            QStringLiteral("UpdateTelIvent: SendBuffer=TEL0312345678,%1,1").arg(logNo)));

        // Still one of each once everything has settled: the client wrote nothing.
        QCOMPARE(rows("select count(*) from LOG").first().first().toInt(), 1);
        QCOMPARE(rows("select count(*) from TELS where TEL_NO = ?", {"0312345678"})
                     .first()
                     .first()
                     .toInt(),
                 1);
        QVERIFY(!QFile::exists(m_client->journalPath()));
        QVERIFY(!clientLogSince(mark).contains("UpdateTelIvent: SendBuffer"));
    }

    // What reaches the client's port: the change datagram refreshes its lists; one from
    // another address, a malformed one and a short change datagram are logged and dropped.
    void datagramsAtTheClient_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("logged");
        QTest::newRow("phone-number change")
            << "127.0.0.1" << QByteArray("OTH010000000") << "TfrmMain.RefreshTables begin";
        QTest::newRow("another address")
            << "127.0.0.2" << QByteArray("TEL0399990000,1,1")
            << "LAN通知を破棄しました: 送信元がサーバではありません 送信元=127.0.0.2";
        QTest::newRow("random bytes") << "127.0.0.1" << QByteArray("\x8f\x00\xff\x13\x37", 5)
                                      << "LAN通知を破棄しました: 種類が不明です";
        QTest::newRow("over-long") << "127.0.0.1" << QByteArray(80, '1').prepend("TEL")
                                   << "LAN通知を破棄しました: 40バイトを超えています";
        QTest::newRow("empty fields") << "127.0.0.1" << QByteArray("TEL,,")
                                      << "LAN通知を破棄しました: LOG_NOが正しくありません";
        QTest::newRow("eight flags") << "127.0.0.1" << QByteArray("OTH01000000")
                                     << "LAN通知を破棄しました: 更新フラグが9文字ではありません";
    }

    void datagramsAtTheClient()
    {
        QFETCH(QString, from);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, logged);
        const int mark = int(m_client->logText().size());
        sendToClient(from, bytes);
        QTRY_VERIFY_WITH_TIMEOUT(clientLogSince(mark).contains(logged), 15000);
        if (!logged.startsWith("TfrmMain"))
            QVERIFY(!clientLogSince(mark).contains("TfrmMain.RefreshTables begin"));
        QVERIFY(!clientLogSince(mark).contains("TelReceiveProc"));
        QCOMPARE(rows("select count(*) from LOG").first().first().toInt(), 1);
    }
};

RINGMATE_TEST_MAIN_CORE(TestLanProcess)
#include "tst_lan_process.moc"
