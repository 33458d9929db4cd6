// The call path of a LAN server never waits for its window: ringmate_main runs on a real X
// display (Xvfb), where boxes wait for a click, with an automatic link whose program is not
// registered. The first call raises the link's warning; while it stays open five more calls
// ring, and each is in LOG and announced to the clients within a second of its ring. The
// warning is a notice beside the window, shown once for its cause.
#include "db_reads.h"
#include "fb_client.h"
#include "folders.h"
#include "lan_station.h"
#include "pty_device.h"
#include "settings.h"
#include "shared_fb_server.h"
#include "test_env.h"
#include "xvfb_display.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtTest>

#include <memory>

namespace {

const QString kProgram = QStringLiteral(RINGMATE_BINARY_DIR "/program/src/main/ringmate_main");
const QString kLinkMissing = QStringLiteral("起動プログラムを設定してください。");

QByteArray adapterRecord(const QByteArray& number)
{
    return "\x02"
           "A12345678" +
           number + "\x03";
}

} // namespace

class TestCallPathProcess : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ServerDatabase> m_db;
    std::unique_ptr<PtyDevice> m_com1;
    std::unique_ptr<XvfbDisplay> m_x;
    std::unique_ptr<LanStation> m_server;
    std::unique_ptr<FbConnection> m_peer;
    QUdpSocket m_clients; // where the LAN clients would listen

    int stored(const QString& telNo)
    {
        FbQuery q(*m_peer);
        return DbReads::count(q, "select count(*) from LOG where TEL_NO = ?", {telNo});
    }

    // The announcements received so far, by number.
    QStringList announced()
    {
        QStringList numbers;
        while (m_clients.hasPendingDatagrams()) {
            const QByteArray bytes = m_clients.receiveDatagram().data();
            if (bytes.startsWith("TEL"))
                numbers << QString::fromLatin1(bytes.mid(3, bytes.indexOf(',') - 3));
        }
        return numbers;
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString why = SharedFbServer::missing();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        if (!XvfbDisplay::missing().isEmpty())
            QSKIP(qPrintable(XvfbDisplay::missing()));
        Folders::createAtStart();
        ReadInifile();
        m_x = std::make_unique<XvfbDisplay>();
        QVERIFY(m_x->start());
        m_db = std::make_unique<ServerDatabase>();
        m_com1 = std::make_unique<PtyDevice>();

        LanStation::Setup setup = LanStation::onLoopback(m_db->name());
        QVERIFY(m_clients.bind(QHostAddress::LocalHost, quint16(setup.serverPort)));
        setup.com1 = m_com1->slavePath();
        setup.display = m_x->display();
        // The linked program 99 is not registered.
        setup.moreIni = "[LINK]\r\nENABLED=1\r\nAUTO_LAUNCH=1\r\nIF_NO=99\r\n";
        // Only the first start's question is answered here; every later box waits.
        setup.answers = QStringLiteral("no");
        m_server = std::make_unique<LanStation>(TestEnv::root() + "/server", setup);
        QVERIFY(m_server->start(kProgram));

        m_peer = m_db->connect();
    }

    void cleanupTestCase()
    {
        m_peer.reset();
        if (m_server)
            QVERIFY(m_server->stop());
    }

    void callsGoOnWhileTheLinkWarningIsOpen()
    {
        QVERIFY(m_com1->write(adapterRecord("0311110000")));
        QTRY_COMPARE_WITH_TIMEOUT(stored("0311110000"), 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_server->logText().contains("Notice Warning: " + kLinkMissing),
                                 10000);
        announced();

        for (int i = 1; i <= 5; ++i) {
            const QByteArray number = "031111000" + QByteArray::number(i);
            QElapsedTimer ring;
            ring.start();
            QVERIFY(m_com1->write(adapterRecord(number)));
            QTRY_COMPARE_WITH_TIMEOUT(stored(QString::fromLatin1(number)), 1, 5000);
            const qint64 recordedMs = ring.elapsed();
            QStringList numbers;
            QTRY_VERIFY_WITH_TIMEOUT((numbers << announced()).contains(QString::fromLatin1(number)),
                                     5000);
            const qint64 announcedMs = ring.elapsed();
            qInfo("call %d: in LOG after %lld ms, announced after %lld ms", i, recordedMs,
                  announcedMs);
            QVERIFY2(recordedMs < 1000, qPrintable(QString::number(recordedMs)));
            QVERIFY2(announcedMs < 1000, qPrintable(QString::number(announcedMs)));
            QTest::qWait(300);
        }
        // The warning was a notice, shown once for its cause; no box waited.
        const QString log = m_server->logText();
        QCOMPARE(log.count("Notice Warning: " + kLinkMissing), 1);
        QVERIFY(!log.contains("MessageBox Warning: " + kLinkMissing));
        QCOMPARE(log.count("ExecCustProg: " + kLinkMissing), 6);
    }
};

RINGMATE_TEST_MAIN_CORE(TestCallPathProcess)
#include "tst_call_path_process.moc"
