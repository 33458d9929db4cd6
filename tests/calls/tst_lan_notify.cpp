// LAN notifications on loopback: what a datagram says, the server's sending in each mode,
// the client's receiving with its sender check, and the datagrams it drops.
#include "codec.h"
#include "folders.h"
#include "lan_notify.h"
#include "loopback_udp.h"
#include "settings.h"
#include "test_env.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QUdpSocket>
#include <QtTest>

#include <memory>

namespace {

// Reads the whole current log file as UTF-8. A log that cannot be opened gives an empty string, so
// a later `contains` check fails instead of passing.
QString logText()
{
    QFile file(Folders::currentLogFile());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void useMode(const QString& mode, const QString& dbPath = QStringLiteral("127.0.0.1:/db/x.fdb"))
{
    AppSettings& s = gSettings();
    s.lan = mode != "standalone";
    s.client = mode == "client";
    s.dbPathSetting = s.lan ? dbPath : QString();
    s.dbPath = s.lan ? dbPath : Folders::defaultDatabaseFile();
}

// changeText gives "OTH" followed by nine flag digits, so dropping the first three characters
// leaves only the digits. For example, with only phoneNumbers set the result is "010000000".
QString flagText(const TUpTable& flags)
{
    return TLanNotify::changeText(flags).mid(3);
}

} // namespace

// Each test sets its mode with useMode before calling InitNMUDP, while init() points the ports and
// the broadcast address at loopback. Client and server roles are played by two TLanNotify objects
// in one process.
class TestLanNotify : public QObject
{
    Q_OBJECT

private:
    // A client on the test's ports whose server is `dbPath`'s host, its look-up answered.
    std::unique_ptr<TLanNotify> startClient(const QString& dbPath)
    {
        useMode("client", dbPath);
        auto client = std::make_unique<TLanNotify>();
        // The spy is attached before InitNMUDP, so an answer that arrives at once is still
        // recorded.
        QSignalSpy resolved(client.get(), &TLanNotify::serverResolved);
        // A failed bind, or no look-up answer within ten seconds, gives null; callers turn that
        // into a failed QVERIFY.
        if (!client->InitNMUDP())
            return nullptr;
        if (!resolved.wait(10000))
            return nullptr;
        return client;
    }

    // Sends raw bytes to the client's port from `from`.
    static void sendFrom(const QString& from, const QByteArray& bytes)
    {
        QUdpSocket socket;
        QVERIFY(socket.bind(QHostAddress(from), 0));
        // A failed check in this helper only returns from the helper; the caller goes on and fails
        // later in its own wait.
        QCOMPARE(
            socket.writeDatagram(bytes, QHostAddress::LocalHost, quint16(gSettings().serverPort)),
            qint64(bytes.size()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Folders and the ini settings must exist before any TLanNotify is built or the log is
        // read.
        Folders::createAtStart();
        ReadInifile();
    }

    void init()
    {
        LoopbackUdp::useInSettings();
        gSettings().broadcastAddress = QStringLiteral("127.0.0.1");
    }

    void parse_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("fullSize"); // -1: the bytes are the whole datagram
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("telNo");
        QTest::addColumn<QString>("logNo");
        QTest::addColumn<int>("portNo");
        QTest::addColumn<QString>("flags");

        // Kinds are stored as ints so the data table can hold them and QCOMPARE can show the
        // values.
        const int call = TLanNotify::Datagram::Call;
        const int change = TLanNotify::Datagram::Change;
        const int bad = TLanNotify::Datagram::Malformed;
        QTest::newRow("call") << QByteArray("TEL0312345678,15,2") << -1 << call << "0312345678"
                              << "15" << 2 << "";
        QTest::newRow("call without number") << QByteArray("TEL,7,1") << -1 << call << ""
                                             << "7" << 1 << "";
        // A call with only two items is still a call, and its port reads as 0.
        QTest::newRow("call without port")
            << QByteArray("TEL0312345678,15") << -1 << call << "0312345678"
            << "15" << 0 << "";
        QTest::newRow("blanks and line end trimmed")
            << QByteArray(" TEL 0312345678 , 15 , 3 \r\n").mid(1) << -1 << call << "0312345678"
            << "15" << 3 << "";
        QTest::newRow("quoted number holds a comma")
            << QByteArray("TEL\"03,1234\",15,2") << -1 << call << "03,1234"
            << "15" << 2 << "";
        QTest::newRow("Shift-JIS number")
            << (QByteArray("TEL") + Sjis::encode(QStringLiteral("非通知")) + ",9,1") << -1 << call
            << QStringLiteral("非通知") << "9" << 1 << "";
        // The length is 3 ("TEL") + 26 digits + 1 + 7 + 1 + 2 = 40 bytes, the largest length
        // accepted. This row also shows that port 99 is accepted.
        QTest::newRow("exactly 40 bytes") << QByteArray("TEL01234567890123456789012345,1234567,99")
                                          << -1 << call << "01234567890123456789012345"
                                          << "1234567" << 99 << "";
        QTest::newRow("over 40 bytes")
            << QByteArray("TEL012345678901234567890123456,1234567,9") << 41 << bad << ""
            << "" << 0 << "";
        QTest::newRow("empty LOG_NO") << QByteArray("TEL0312345678,,2") << -1 << bad << ""
                                      << "" << 0 << "";
        QTest::newRow("empty fields") << QByteArray("TEL,,") << -1 << bad << ""
                                      << "" << 0 << "";
        QTest::newRow("only the head") << QByteArray("TEL") << -1 << bad << ""
                                       << "" << 0 << "";
        QTest::newRow("LOG_NO not a number") << QByteArray("TEL0312345678,abc,2") << -1 << bad << ""
                                             << "" << 0 << "";
        // LOG_NO must be a positive number that fits. Both 0 and an eleven-digit value are
        // rejected.
        QTest::newRow("LOG_NO zero") << QByteArray("TEL0312345678,0,2") << -1 << bad << ""
                                     << "" << 0 << "";
        QTest::newRow("LOG_NO too big")
            << QByteArray("TEL0312345678,99999999999,2") << -1 << bad << ""
            << "" << 0 << "";
        QTest::newRow("port not a number") << QByteArray("TEL0312345678,15,x") << -1 << bad << ""
                                           << "" << 0 << "";
        // Port 101 is rejected, while 99 passes in the 40-byte row.
        QTest::newRow("port out of range") << QByteArray("TEL0312345678,15,101") << -1 << bad << ""
                                           << "" << 0 << "";
        QTest::newRow("four items") << QByteArray("TEL0312345678,15,2,9") << -1 << bad << ""
                                    << "" << 0 << "";
        QTest::newRow("control character inside") << QByteArray("TEL0312\x01"
                                                                "345678,15,2")
                                                  << -1 << bad << ""
                                                  << "" << 0 << "";
        QTest::newRow("bytes that are no text")
            << QByteArray("TEL\x81\x20\xff\xfe,15,2") << -1 << bad << ""
            << "" << 0 << "";
        QTest::newRow("random bytes")
            << QByteArray("\x9c\x01\xff\x00\x42\x17\x88", 7) << -1 << bad << ""
            << "" << 0 << "";
        QTest::newRow("empty datagram") << QByteArray() << -1 << bad << ""
                                        << "" << 0 << "";
        QTest::newRow("lower-case head") << QByteArray("tel0312345678,15,2") << -1 << bad << ""
                                         << "" << 0 << "";
        // A change is "OTH" followed by exactly nine '0'/'1' characters. Eight characters, ten
        // characters or any other character make it malformed.
        QTest::newRow("change, phone numbers") << QByteArray("OTH010000000") << -1 << change << ""
                                               << "" << 0 << "010000000";
        QTest::newRow("change, all flags") << QByteArray("OTH111111111") << -1 << change << ""
                                           << "" << 0 << "111111111";
        QTest::newRow("change, eight flags") << QByteArray("OTH01000000") << -1 << bad << ""
                                             << "" << 0 << "";
        QTest::newRow("change, ten flags") << QByteArray("OTH0100000000") << -1 << bad << ""
                                           << "" << 0 << "";
        QTest::newRow("change, other characters") << QByteArray("OTH01000000x") << -1 << bad << ""
                                                  << "" << 0 << "";
    }

    void parse()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, fullSize);
        QFETCH(int, kind);
        QFETCH(QString, telNo);
        QFETCH(QString, logNo);
        QFETCH(int, portNo);
        QFETCH(QString, flags);

        // parse receives the bytes as a read of at most kReadBytes would give them, plus the
        // datagram's full size. This lets an over-long datagram be recognised from its size.
        const TLanNotify::Datagram d = TLanNotify::parse(bytes.left(TLanNotify::kReadBytes),
                                                         fullSize < 0 ? bytes.size() : fullSize);
        QCOMPARE(int(d.kind), kind);
        // A malformed datagram must carry a reason for the log, and all nine flags false.
        if (kind == TLanNotify::Datagram::Malformed) {
            QVERIFY(!d.reason.isEmpty());
            QCOMPARE(flagText(d.flags), QStringLiteral("000000000"));
        }
        if (kind == TLanNotify::Datagram::Call) {
            QCOMPARE(d.call.telNo, telNo);
            QCOMPARE(d.call.logNo, logNo);
            QCOMPARE(d.call.portNo, portNo);
            // parse leaves the called name empty in every call row.
            QVERIFY(d.call.calledReadName.isEmpty());
        }
        if (kind == TLanNotify::Datagram::Change)
            QCOMPARE(flagText(d.flags), flags);
    }

    void changeText_data()
    {
        QTest::addColumn<int>("flag"); // position 1 to 9; 0 none
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0 << "OTH000000000";
        QTest::newRow("call history") << 1 << "OTH100000000";
        QTest::newRow("phone numbers") << 2 << "OTH010000000";
        QTest::newRow("users") << 4 << "OTH000100000";
        QTest::newRow("spare") << 9 << "OTH000000001";
    }

    void changeText()
    {
        QFETCH(int, flag);
        QFETCH(QString, text);
        TUpTable t;
        // The array order follows the nine digit positions after "OTH", so position n sets
        // flags[n-1]. For example, flag 4 sets users and gives "OTH000100000".
        bool* flags[] = {&t.callHistory,  &t.phoneNumbers,   &t.supportRecords,    &t.users,
                         &t.supportTypes, &t.supportResults, &t.optionDefinitions, &t.optionChoices,
                         &t.spare};
        if (flag > 0)
            *flags[flag - 1] = true;
        QCOMPARE(TLanNotify::changeText(t), text);
        // What is sent is read back the same way.
        const QByteArray bytes = text.toLatin1();
        // Sending and receiving must agree: each text fed back through parse yields the same nine
        // digits.
        QCOMPARE(flagText(TLanNotify::parse(bytes, bytes.size()).flags), text.mid(3));
    }

    // A server's call and change reach a client whose database location names the server,
    // by name, by address or as this computer.
    void serverReachesClient_data()
    {
        QTest::addColumn<QString>("dbPath");
        QTest::newRow("server by address") << "127.0.0.1:/srv/ringmate/RINGMATEDB.FDB";
        QTest::newRow("server by name") << "localhost:/srv/ringmate/RINGMATEDB.FDB";
        QTest::newRow("database on this computer") << "/srv/ringmate/RINGMATEDB.FDB";
    }

    void serverReachesClient()
    {
        QFETCH(QString, dbPath);
        auto client = startClient(dbPath);
        QVERIFY(client);
        // The client listens on serverPort, the port the server sends to.
        QCOMPARE(client->localPort(), quint16(gSettings().serverPort));
        QVERIFY(client->serverAddresses().contains(QHostAddress(QHostAddress::LocalHost)));

        useMode("server");
        TLanNotify server;
        QVERIFY(server.InitNMUDP());
        QCOMPARE(server.localPort(), quint16(gSettings().clientPort));
        QCOMPARE(server.remoteHost(), QStringLiteral("127.0.0.1"));
        QCOMPARE(server.remotePort(), quint16(gSettings().serverPort));

        // The spies are attached before anything is sent, so no signal can come before them.
        QSignalSpy calls(client.get(), &TLanNotify::callReceived);
        QSignalSpy changes(client.get(), &TLanNotify::changeReceived);
        QSignalSpy dropped(client.get(), &TLanNotify::datagramDropped);
        // The text is sent exactly as given, and the client parses it into the TCallRequest
        // fields.
        server.UpdateTelIvent(QStringLiteral("TEL0312345678,4711,3"));
        QVERIFY(calls.wait(5000));
        const auto call = calls.first().first().value<TCallRequest>();
        QCOMPARE(call.telNo, QStringLiteral("0312345678"));
        QCOMPARE(call.logNo, QStringLiteral("4711"));
        QCOMPARE(call.portNo, 3);

        TUpTable flags;
        flags.phoneNumbers = true;
        server.UpdateTelIvent(TLanNotify::changeText(flags));
        QVERIFY(changes.wait(5000));
        QCOMPARE(flagText(changes.first().first().value<TUpTable>()), QStringLiteral("010000000"));
        // A clean run has no drop, and the change did not also arrive as a call.
        QCOMPARE(dropped.count(), 0);
        QCOMPARE(calls.count(), 1);
    }

    // Only a LAN server sends: a standalone PC and a client send nothing. A marker from a
    // server afterwards must be the first datagram to arrive.
    void onlyTheServerSends_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("standalone") << "standalone";
        QTest::newRow("client") << "client";
    }

    void onlyTheServerSends()
    {
        QFETCH(QString, mode);
        // The listener holds the port a client would bind, so it receives whatever is sent to
        // clients.
        QUdpSocket listener;
        QVERIFY(listener.bind(QHostAddress::LocalHost, quint16(gSettings().serverPort)));
        // The client's own port is the one listened to here; give it another.
        const int listened = gSettings().serverPort;
        if (mode == "client")
            gSettings().serverPort = LoopbackUdp::freePort();
        useMode(mode);
        TLanNotify quiet;
        QVERIFY(quiet.InitNMUDP());
        // If this mode sent anything, it would reach the listener before the server's marker and
        // fail the final comparison.
        quiet.UpdateTelIvent(QStringLiteral("TEL0311112222,1,1"));
        // The port is restored so the server below sends to the listener.
        gSettings().serverPort = listened;

        useMode("server");
        TLanNotify server;
        QVERIFY(server.InitNMUDP());
        server.UpdateTelIvent(QStringLiteral("TEL0399998888,2,1"));
        QVERIFY(listener.waitForReadyRead(5000));
        // Reads one datagram into a 300-byte buffer and cuts the buffer to the length read.
        QByteArray bytes(300, 0);
        bytes.truncate(int(listener.readDatagram(bytes.data(), bytes.size())));
        QCOMPARE(bytes, QByteArray("TEL0399998888,2,1"));
    }

    // The client drops what does not come from its server or is not well formed, logs it,
    // and hands nothing on; a good datagram after them still arrives.
    void clientDrops_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("logged");
        QTest::newRow("another address") << "127.0.0.2" << QByteArray("TEL0312345678,15,2")
                                         << "送信元がサーバではありません 送信元=127.0.0.2";
        QTest::newRow("another address, change")
            << "127.0.0.3" << QByteArray("OTH111111111") << "送信元=127.0.0.3";
        QTest::newRow("random bytes")
            << "127.0.0.1" << QByteArray("\x9c\x01\xff\x00\x42", 5) << "種類が不明です";
        // "TEL0312345678,15,2" is 18 bytes, so three copies are 54, the size the log line reports.
        QTest::newRow("over-long") << "127.0.0.1" << QByteArray("TEL0312345678,15,2").repeated(3)
                                   << "40バイトを超えています(54バイト)";
        QTest::newRow("empty fields")
            << "127.0.0.1" << QByteArray("TEL,,") << "LOG_NOが正しくありません";
        QTest::newRow("empty datagram") << "127.0.0.1" << QByteArray() << "種類が不明です";
        QTest::newRow("eight flags")
            << "127.0.0.1" << QByteArray("OTH11111111") << "更新フラグが9文字ではありません";
    }

    void clientDrops()
    {
        QFETCH(QString, from);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, logged);
        auto client = startClient("127.0.0.1:/srv/ringmate/RINGMATEDB.FDB");
        QVERIFY(client);
        QSignalSpy calls(client.get(), &TLanNotify::callReceived);
        QSignalSpy changes(client.get(), &TLanNotify::changeReceived);
        QSignalSpy dropped(client.get(), &TLanNotify::datagramDropped);

        sendFrom(from, bytes);
        // The log is read only after the drop has been signalled.
        QVERIFY(dropped.wait(5000));
        QVERIFY(logText().contains("LAN通知を破棄しました: "));
        QVERIFY2(logText().contains(logged), qPrintable(logged));
        // A good datagram from the server after the drop must still arrive as exactly one call,
        // with no change and no second drop.
        sendFrom("127.0.0.1", "TEL0355556666,8,1");
        QVERIFY(calls.wait(5000));
        QCOMPARE(calls.count(), 1);
        QCOMPARE(calls.first().first().value<TCallRequest>().logNo, QStringLiteral("8"));
        QCOMPARE(changes.count(), 0);
        QCOMPARE(dropped.count(), 1);
    }

    // A flood of forged datagrams: the first from each sender for each cause is logged in
    // full, the others are counted, and the count is logged once per report interval.
    void floodIsLoggedSparingly()
    {
        auto client = startClient("127.0.0.1:/srv/ringmate/RINGMATEDB.FDB");
        QVERIFY(client);
        constexpr int kIntervalMs = 300;
        // A short interval lets several report intervals pass during the flood, so the bound on
        // count lines can be checked.
        client->setDropReportInterval(kIntervalMs);
        QElapsedTimer flood;
        flood.start();
        QSignalSpy dropped(client.get(), &TLanNotify::datagramDropped);
        // Only log text written after this point is counted.
        const qsizetype logStart = logText().size();
        const QStringList senders{"127.0.0.2", "127.0.0.3"};
        constexpr int kRounds = 20;
        constexpr int kBatch = 50; // well within the socket's receive buffer
        int sent = 0;
        // 20 rounds × 2 senders × 50 datagrams = 2000 well-formed datagrams, each dropped only by
        // the sender check.
        for (int round = 0; round < kRounds; ++round) {
            for (const QString& from : senders) {
                QUdpSocket socket;
                QVERIFY(socket.bind(QHostAddress(from), 0));
                for (int i = 0; i < kBatch; ++i) {
                    const QByteArray bytes =
                        "TEL03" + QByteArray::number(round * 1000 + i) + ",1,1";
                    QCOMPARE(socket.writeDatagram(bytes, QHostAddress::LocalHost,
                                                  quint16(gSettings().serverPort)),
                             qint64(bytes.size()));
                }
                sent += kBatch;
            }
            // Each round waits until all of its datagrams are dropped before the next round sends,
            // so none is lost to a full receive buffer.
            QTRY_COMPARE_WITH_TIMEOUT(dropped.count(), sent, 10000);
        }
        // Full lines and counted drops, as the log has them so far.
        struct Tally
        {
            int fullLines = 0;
            int counted = 0;
            int countLines = 0;
        };
        // Count lines also contain the drop prefix. Full lines are therefore all prefix
        // occurrences minus the lines that match the count pattern.
        const auto tally = [&] {
            const QString log = logText().mid(logStart);
            Tally t;
            QRegularExpressionMatchIterator counts =
                QRegularExpression(QStringLiteral("ほかに(\\d+)件")).globalMatch(log);
            while (counts.hasNext()) {
                t.counted += counts.next().captured(1).toInt();
                ++t.countLines;
            }
            t.fullLines = int(log.count("LAN通知を破棄しました: ")) - t.countLines;
            return t;
        };
        // Waits until every datagram is accounted for, either by a full line or inside a logged
        // count, since the last count may be written later.
        QTRY_COMPARE_WITH_TIMEOUT(tally().fullLines + tally().counted, sent, 10000);
        const Tally t = tally();
        // Exactly one full sender-check line is written per sender.
        QCOMPARE(int(logText().mid(logStart).count(
                     "LAN通知を破棄しました: 送信元がサーバではありません")),
                 int(senders.size()));
        // A cause more per sender if the server's name was looked up again meanwhile.
        QVERIFY(t.fullLines <= 2 * int(senders.size()));
        const int countLines = t.countLines;
        QVERIFY(countLines >= 1);
        // At most one count line per elapsed interval plus one. For example, 1500 ms of flood at
        // 300 ms allows at most 6.
        QVERIFY(countLines <= flood.elapsed() / kIntervalMs + 1);
    }

    // A server that cannot bind its port still sends, from a port the system picks.
    void serverWithBusyPortStillSends()
    {
        QUdpSocket busy;
        // DontShareAddress keeps the port exclusive, so the server's own bind on clientPort fails.
        QVERIFY(busy.bind(QHostAddress::AnyIPv4, quint16(gSettings().clientPort),
                          QUdpSocket::DontShareAddress));
        QUdpSocket listener;
        QVERIFY(listener.bind(QHostAddress::LocalHost, quint16(gSettings().serverPort)));
        useMode("server");
        TLanNotify server;
        // InitNMUDP reports the failure and logs the bind error, yet the object can still send
        // afterwards.
        QVERIFY(!server.InitNMUDP());
        QVERIFY(logText().contains("NMUDP1.Bind Error:"));
        server.UpdateTelIvent(QStringLiteral("OTH100000000"));
        QVERIFY(listener.waitForReadyRead(5000));
        QByteArray bytes(64, 0);
        bytes.truncate(int(listener.readDatagram(bytes.data(), bytes.size())));
        QCOMPARE(bytes, QByteArray("OTH100000000"));
    }
};

RINGMATE_TEST_MAIN_CORE(TestLanNotify)
#include "tst_lan_notify.moc"
