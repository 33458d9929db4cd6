// The Wi-Fi phone line: a TCP server on 127.0.0.1 and phones played by TCP clients.
#include "TelComMain.h"
#include "clock.h"
#include "line_test_support.h"
#include "test_env.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {

// Upper bound in milliseconds for every wait on a connection, a signal or a log line; successful
// waits return as soon as their condition holds.
constexpr int kWaitMs = 8000;
// The keep-alive and its reply go both ways: the phone sends kKeepAlive and expects
// kKeepAliveAnswer, and the line does the same; the tests match them byte for byte in what the
// phone receives.
const QByteArray kKeepAlive("\t\n\t\r");
const QByteArray kKeepAliveAnswer("\t\n\t\x06\r");
// Each command the line sends is followed by the phone's reply: AT+CNUM gets the phone's own
// number, and AT+CLIP=1 gets a plain OK; each reply starts with an echo of the command.
const Script kPhone{"AT+CNUM\r", "AT+CNUM\r\n+CNUM: \"\",\"09011112222\",129\r\nOK\r\n",
                    "AT+CLIP=1\r", "AT+CLIP=1\r\nOK\r\n"};

// Lets the system pick a free loopback port by listening on port 0; the probe closes on return, so
// the port is only likely to be free when the line listens. serverPort gives 0 if listening
// failed, which init rejects.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// An Android phone on Wi-Fi: answers the line's commands from its script.
class FakePhone : public QObject
{
public:
    // Each chunk is added to received, shown to onCommand, then answered from the script. Chunks
    // are handled as they arrive, so two commands read together reach answerFor as one chunk.
    explicit FakePhone(Script script)
        : m_script(std::move(script))
    {
        connect(&socket, &QTcpSocket::readyRead, this, [this] {
            const QByteArray chunk = socket.readAll();
            received += chunk;
            // The hook runs before any scripted reply is sent, so a test sees the line's state
            // while the command is still waiting.
            if (onCommand)
                onCommand(chunk);
            const QByteArray answer = answerFor(m_script, chunk);
            // An empty answer means the script has nothing for this chunk (keep-alive replies, or
            // the empty script of ownNumberRetriedByTick), so nothing is sent.
            if (!answer.isEmpty())
                send(answer);
        });
    }

    bool dial(quint16 port)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        return socket.waitForConnected(kWaitMs);
    }

    void send(const QByteArray& bytes)
    {
        socket.write(bytes);
        // flush writes the bytes now instead of on the next event-loop pass, so the line can read
        // them during the test's next wait.
        socket.flush();
    }

    bool waitFor(const QByteArray& bytes)
    {
        // qWaitFor keeps the event loop running, so this handler and the line's sockets and timers
        // work during the wait; because received accumulates, a match may span several chunks.
        return QTest::qWaitFor([&] { return received.contains(bytes); }, kWaitMs);
    }

    QTcpSocket socket;
    QByteArray received;
    std::function<void(const QByteArray&)> onCommand;

private:
    Script m_script;
};

} // namespace

// Each slot builds its own TTelCom and phones on the fresh port that init chooses, so only the log
// folder carries over between tests.
class TestTelComWifi : public QObject
{
    Q_OBJECT

private:
    QString m_logDir;
    quint16 m_port = 0;

    // The line listens on loopback at m_port as an Android Wi-Fi line; intervalMs is small where a
    // test needs ticks and 60000 where ticks must stay out of the way.
    void connectLine(TTelCom& com, int intervalMs, bool skipClip = false)
    {
        com.setTcpListenAddress(QHostAddress::LocalHost);
        com.Connect(m_port, dtAndroidWifi, skipClip, intervalMs, m_logDir, true);
    }

    // Finds the line's connecting-check timer by object name; whether it is active shows whether
    // ticks are running.
    QTimer* timerOf(TTelCom& com) { return com.findChild<QTimer*>("ConnectingCheckTimer"); }

private Q_SLOTS:
    void initTestCase()
    {
        // Registers QTcpSocket* so that signals carrying it can be queued and recorded by
        // QSignalSpy.
        qRegisterMetaType<QTcpSocket*>();
        m_logDir = TestEnv::root() + "/telcom-log";
    }

    void init()
    {
        // Clears any fixed time left by repeatWithinFiveSeconds, so the other tests run on real
        // time.
        Clock::reset();
        m_port = freePort();
        QVERIFY(m_port != 0);
    }

    // A phone connects, gives its number, enables caller ID and reports a call. No
    // keep-alive goes out while a command waits.
    void phoneConnectsAndCalls()
    {
        TTelCom com;
        connectLine(com, 20);
        QVERIFY(com.Connecting());
        QVERIFY(!com.ClientConnecting());
        QSignalSpy connected(&com, &TTelCom::OnTcpClientConnect);
        QSignalSpy calls(&com, &TTelCom::OnReceivedTelNo);
        FakePhone phone(kPhone);
        // For each AT command as it arrives, records whether the timer was running at that moment.
        QList<bool> timerRunning;
        phone.onCommand = [&](const QByteArray& chunk) {
            if (chunk.startsWith("AT+"))
                timerRunning << timerOf(com)->isActive();
        };
        QVERIFY(phone.dial(m_port));
        QVERIFY(connected.wait(kWaitMs));
        QCOMPARE(com.SelfTelNo(), QString("09011112222"));
        QVERIFY(com.ClientConnecting());
        QVERIFY(com.TcpIsClientActive());
        // A keep-alive may go out in the pause between the two commands, never during one.
        QVERIFY(phone.received.startsWith("AT+CNUM\r"));
        QVERIFY(phone.received.endsWith("AT+CLIP=1\r"));
        // One entry for each command chunk: both false shows that ticks pause while AT+CNUM and
        // then AT+CLIP=1 wait for their replies, and the next check shows they resume afterwards.
        QCOMPARE(timerRunning, (QList<bool>{false, false}));
        QVERIFY(timerOf(com)->isActive());

        phone.send("+CLIP: \"0312345678\",129\r\n");
        QVERIFY(calls.wait(kWaitMs));
        QCOMPARE(calls[0][0].toString(), QString("0312345678"));
        // The spy holds the second argument as qint16, so it is read back with value<qint16>.
        QCOMPARE(calls[0][1].value<qint16>(), qint16(1));
    }

    void keepAlive()
    {
        TTelCom com;
        connectLine(com, 30);
        QSignalSpy connected(&com, &TTelCom::OnTcpClientConnect);
        FakePhone phone(kPhone);
        QVERIFY(phone.dial(m_port));
        QVERIFY(connected.wait(kWaitMs));
        // Clearing drops the connect-time commands, so the waits below see only keep-alive
        // traffic.
        phone.received.clear();
        // The phone's keep-alive is answered at once.
        phone.send(kKeepAlive);
        QVERIFY(phone.waitFor(kKeepAliveAnswer));
        // The line's own keep-alive goes out on a tick once the own number is known.
        phone.received.clear();
        // With a 30 ms interval, the line's own keep-alive arrives on a tick soon after the number
        // is known.
        QVERIFY(phone.waitFor(kKeepAlive));
        phone.send(kKeepAliveAnswer);
        QTRY_VERIFY(lineLog(m_logDir, m_port).contains("send KEEP_ALIVE_COMMAND begin"));
        // The reply to the line's keep-alive must be consumed without producing this
        // DelimiterRecieve log line.
        QVERIFY(!lineLog(m_logDir, m_port).contains("DelimiterRecieve temp=\t\n\t"));
    }

    void secondPhoneClosesFirst()
    {
        TTelCom com;
        connectLine(com, 60000, true);
        QSignalSpy connected(&com, &TTelCom::OnTcpClientConnect);
        QSignalSpy disconnected(&com, &TTelCom::OnTcpClientDisconnect);
        QSignalSpy calls(&com, &TTelCom::OnReceivedTelNo);
        FakePhone first(kPhone);
        QVERIFY(first.dial(m_port));
        QVERIFY(connected.wait(kWaitMs));
        // The spy is made after the first phone is connected, so it catches only the close that
        // the second phone causes.
        QSignalSpy firstClosed(&first.socket, &QTcpSocket::disconnected);

        FakePhone second({"AT+CNUM\r", "AT+CNUM\r\n+CNUM: \"09055556666\",129\r\n"});
        QVERIFY(second.dial(m_port));
        QTRY_COMPARE_WITH_TIMEOUT(connected.size(), 2, kWaitMs);
        // The close may already have happened before wait starts, in which case wait returns
        // false, but the spy has recorded it.
        QVERIFY(firstClosed.wait(kWaitMs) || firstClosed.size() == 1);
        QCOMPARE(disconnected.size(), 1);
        // The own number now comes from the second phone's reply, not the first phone's.
        QCOMPARE(com.SelfTelNo(), QString("09055556666"));
        QVERIFY(com.ClientConnecting());
        QCOMPARE(second.socket.state(), QAbstractSocket::ConnectedState);

        second.send("+CLIP: \"0698765432\",129\r\n");
        QVERIFY(calls.wait(kWaitMs));
        QCOMPARE(calls[0][0].toString(), QString("0698765432"));
    }

    void phoneHangsUp()
    {
        TTelCom com;
        connectLine(com, 60000, true);
        QSignalSpy connected(&com, &TTelCom::OnTcpClientConnect);
        QSignalSpy disconnected(&com, &TTelCom::OnTcpClientDisconnect);
        QSignalSpy errors(&com, &TTelCom::OnTcpClientError);
        FakePhone phone(kPhone);
        QVERIFY(phone.dial(m_port));
        QVERIFY(connected.wait(kWaitMs));
        phone.socket.disconnectFromHost();
        QVERIFY(disconnected.wait(kWaitMs));
        QVERIFY(!com.ClientConnecting());
        QVERIFY(!com.TcpIsClientActive());
        // The server keeps listening after a hang-up, ready for the next phone; the missing error
        // signal shows that a hang-up is not an error.
        QVERIFY(com.Connecting());
        QCOMPARE(errors.size(), 0);
    }

    // A phone that cannot give its number at first is asked again by the next tick.
    void ownNumberRetriedByTick()
    {
        TTelCom com;
        connectLine(com, 30, true);
        QSignalSpy connected(&com, &TTelCom::OnTcpClientConnect);
        int asked = 0;
        // With an empty script, every reply comes from onCommand: the first AT+CNUM gets ERROR
        // (asked becomes 1), and the second gets the number (asked becomes 2).
        FakePhone phone({});
        phone.onCommand = [&](const QByteArray& chunk) {
            if (chunk.contains("AT+CNUM"))
                phone.send(++asked < 2 ? "AT+CNUM\r\nERROR\r\n"
                                       : "AT+CNUM\r\n+CNUM: \"09077778888\",129\r\n");
        };
        QVERIFY(phone.dial(m_port));
        QVERIFY(connected.wait(kWaitMs));
        QVERIFY(com.ClientConnecting());
        QTRY_COMPARE_WITH_TIMEOUT(com.SelfTelNo(), QString("09077778888"), kWaitMs);
        // Exactly two requests: ticks stop asking once the number is known.
        QCOMPARE(asked, 2);
        QTRY_VERIFY(lineLog(m_logDir, m_port).contains("番号の取得に失敗しました。"));
    }

    // A port in use does not fail Connect; the tick keeps trying and listens once it is
    // free.
    void portInUse()
    {
        // The squatter holds the port, so the line's first attempt to listen fails.
        auto squatter = std::make_unique<QTcpServer>();
        QVERIFY(squatter->listen(QHostAddress::LocalHost, m_port));
        TTelCom com;
        connectLine(com, 30);
        QVERIFY(com.Active());
        // Connect returns with the line active but not listening, instead of failing.
        QVERIFY(!com.Connecting());
        QTRY_VERIFY(lineLog(m_logDir, m_port).contains("server socket open error 1. Message="));
        // Freeing the port lets a later tick's attempt to listen succeed on the same port.
        squatter.reset();
        QTRY_VERIFY_WITH_TIMEOUT(com.Connecting(), kWaitMs);
        QVERIFY(com.TcpIsServerActive());
        QCOMPARE(com.tcpServerPort(), m_port);
    }

    void commandWithoutPhoneFailsAtOnce()
    {
        TTelCom com;
        connectLine(com, 60000);
        QElapsedTimer elapsed;
        elapsed.start();
        // With no phone, both requests fail at once instead of using their 5000 ms timeouts;
        // elapsed below 5000 proves that neither one waited.
        QVERIFY(!com.MobileRequestCTI(5000));
        QVERIFY(com.GetOwnTellNo(5000).isEmpty());
        QVERIFY(elapsed.elapsed() < 5000);
        QTRY_VERIFY(lineLog(m_logDir, m_port)
                        .contains("cannnot send message:AT+CLIP=1(reason=client disconnected.)"));
        QTRY_VERIFY(lineLog(m_logDir, m_port)
                        .contains("cannnot send message:AT+CNUM(reason=client disconnected.)"));
        // Failed commands leave the tick timer running.
        QVERIFY(timerOf(com)->isActive());
    }

    // Repeats of a number within 5 seconds are one call; the clock is set, not waited for.
    void repeatWithinFiveSeconds()
    {
        TTelCom com;
        connectLine(com, 60000, true);
        QSignalSpy connected(&com, &TTelCom::OnTcpClientConnect);
        QSignalSpy calls(&com, &TTelCom::OnReceivedTelNo);
        FakePhone phone(kPhone);
        QVERIFY(phone.dial(m_port));
        QVERIFY(connected.wait(kWaitMs));
        // Only the differences from this fixed start time matter to the repeat check.
        const QDateTime start(QDate(2012, 5, 1), QTime(12, 0));
        const QByteArray clip("+CLIP: \"0312345678\",129\r\n");
        const QByteArray marker("+CLIP: \"999\",129\r\n");
        const QList<int> secondsAfterStart{0, 3, 7, 13};
        for (int seconds : secondsAfterStart) {
            // The clock is fixed before sending, so the line stamps this arrival at start plus the
            // given seconds.
            Clock::setFixed(start.addSecs(seconds));
            // The marker's event shows that the repeat before it has been judged.
            const qsizetype before = calls.size();
            phone.send(clip + marker);
            QTRY_VERIFY_WITH_TIMEOUT(
                calls.size() > before && calls.last()[0].toString() == QString("999"), kWaitMs);
        }
        QStringList numbers;
        for (const QList<QVariant>& call : std::as_const(calls))
            numbers << call[0].toString();
        // Every marker is a new number for the line, so each clip counts anew as well.
        QCOMPARE(numbers, (QStringList{"0312345678", "999", "0312345678", "999", "0312345678",
                                       "999", "0312345678", "999"}));

        // Without a marker between them, the clip at 23 s comes 3 s after the one at 20 s and is
        // dropped as a repeat; this leaves two events: the clip at 20 s, then the marker.
        calls.clear();
        Clock::setFixed(start.addSecs(20));
        phone.send(clip);
        QVERIFY(calls.wait(kWaitMs));
        Clock::setFixed(start.addSecs(23));
        phone.send(clip + marker);
        QTRY_VERIFY_WITH_TIMEOUT(calls.size() == 2, kWaitMs);
        QCOMPARE(calls[1][0].toString(), QString("999"));
    }

    void smsFromPhone()
    {
        TTelCom com;
        connectLine(com, 60000, true);
        QSignalSpy connected(&com, &TTelCom::OnTcpClientConnect);
        QSignalSpy received(&com, &TTelCom::OnReceiveSMSRecieve);
        QSignalSpy responses(&com, &TTelCom::OnReceiveSMSResponse);
        FakePhone phone(kPhone);
        QVERIFY(phone.dial(m_port));
        QVERIFY(connected.wait(kWaitMs));
        // The test expects the wave dash sent here to come out as the fullwidth tilde in the
        // received text.
        phone.send(QString("+SMSRCV:\"09012345678\",明日〜よろしく\r\n").toUtf8());
        QVERIFY(received.wait(kWaitMs));
        QCOMPARE(received[0][0].toString(), QString("09012345678"));
        QCOMPARE(received[0][1].toString(), QString("明日～よろしく"));
        phone.send("+SMS:\"09012345678\",2012/05/01 10:00,sent\r\n");
        QVERIFY(responses.wait(kWaitMs));
        // Index 1 of the response signal carries the time text and index 2 the status text, both
        // as the phone sent them.
        QCOMPARE(responses[0][1].toString(), QString("2012/05/01 10:00"));
        QCOMPARE(responses[0][2].toString(), QString("sent"));
    }

    void disconnectClosesServerAndPhone()
    {
        TTelCom com;
        connectLine(com, 60000, true);
        QSignalSpy connected(&com, &TTelCom::OnTcpClientConnect);
        FakePhone phone(kPhone);
        QVERIFY(phone.dial(m_port));
        QVERIFY(connected.wait(kWaitMs));
        QSignalSpy phoneClosed(&phone.socket, &QTcpSocket::disconnected);
        // Disconnect changes the line's state at once; the phone sees the close only through the
        // event loop, so that is waited for.
        com.Disconnect();
        QVERIFY(!com.Active());
        QVERIFY(!com.Connecting());
        QVERIFY(!com.TcpIsServerActive());
        QVERIFY(com.SelfTelNo().isEmpty());
        QVERIFY(phoneClosed.wait(kWaitMs) || phoneClosed.size() == 1);
    }
};

RINGMATE_TEST_MAIN_CORE(TestTelComWifi)
#include "tst_telcom_wifi.moc"
