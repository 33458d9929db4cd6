// A line on a serial device, talked to from the far side of a pseudo-terminal as the real
// device would: records and replies in, ACKs and commands out.
#include "TelComMain.h"
#include "clock.h"
#include "folders.h"
#include "ini_file.h"
#include "line_test_support.h"
#include "pty_device.h"
#include "test_env.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

namespace {

// COM number every test maps its pseudo-terminal to and passes to Connect; lineLog finds the
// line's log by it as well.
constexpr int kComNo = 7;
// Connecting-check interval for tests that need supervision ticks to run quickly, so unplug,
// replug and retries show up within a few ticks.
constexpr int kTickMs = 50;
// Upper bound for every wait on a signal, on received bytes or on a polled condition.
constexpr int kWaitMs = 8000;

// Record-style devices frame a record between STX and ETX, and the line answers each handled
// record with one ACK.
const QByteArray STX("\x02");
const QByteArray ETX("\x03");
const QByteArray ACK("\x06");

// A Script alternates command and reply; each reply echoes its command before the result, and this
// +CNUM reply has an empty first quoted field before the number.
const Script kPhone{"AT+CNUM\r", "AT+CNUM\r\n+CNUM: \"\",\"09011112222\",129\r\nOK\r\n",
                    "AT+CLIP=1\r", "AT+CLIP=1\r\nOK\r\n"};
// Port set-up commands for the router type end in CR LF, unlike the phone's bare CR.
const Script kRouter{"AT$A16=1\r\n", "AT$A16=1\r\nOK\r\n", "AT$B16=1\r\n", "AT$B16=1\r\nOK\r\n"};
// One framed query and its framed reply; the row using it expects SelfTelNo to be the reply's
// digits without the padding spaces.
const Script kAdapterND3{"\x02N\x03", "\x02 0312340000 \x03"};

} // namespace

// Lets QTest data columns and QFETCH carry a Script.
Q_DECLARE_METATYPE(Script)

class TestTelComSerial : public QObject
{
    Q_OBJECT

private:
    // Log folder passed to Connect in most tests; lineLog reads the line's log back from it.
    QString m_logDir;

    // Every chunk the line writes is answered with what answerFor finds for it in the script; the
    // lambda holds its own copy of the script, so the responder does not depend on the caller's
    // reference.
    static void scriptDevice(PtyDevice& device, const Script& script)
    {
        device.setResponder([script](const QByteArray& chunk) { return answerFor(script, chunk); });
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Both folders are created once, before any test; the diagnostic log checked in
        // endlessRecordIsCut is read through Folders::currentLogFile.
        QDir().mkpath(Folders::dataFolder());
        QDir().mkpath(Folders::logFolder());
        m_logDir = TestEnv::root() + "/telcom-log";
    }

    // Resetting the clock keeps the fixed time set by connectLogsIntoProgramFolder from reaching
    // later tests.
    void init() { Clock::reset(); }

    // One row per device type: the script the far side follows, the exact bytes the line must send
    // during Connect, the own number it learns, the call bytes, and the number, sub-port and reply
    // expected.
    void callThroughDevice_data()
    {
        QTest::addColumn<int>("device");
        QTest::addColumn<Script>("script");
        QTest::addColumn<QByteArray>("commands");
        QTest::addColumn<QString>("ownNo");
        QTest::addColumn<QByteArray>("call");
        QTest::addColumn<QString>("telNo");
        QTest::addColumn<int>("subPort");
        QTest::addColumn<QByteArray>("answer");

        // The expected number is the ten digits after the nine-character field "A12345678".
        const QByteArray record = STX + "A12345678" + "0312345678" + ETX;
        // Caller-ID line for the phone types; the number is the first quoted field.
        const QByteArray clip = "+CLIP: \"0312345678\",129\r\n";
        // Record types with no set-up send nothing during Connect, learn no own number and answer
        // the call with one ACK.
        QTest::newRow("dtAlohaUSB") << int(dtAlohaUSB) << Script{} << QByteArray() << "" << record
                                    << "0312345678" << 1 << ACK;
        QTest::newRow("dtAlohaND3") << int(dtAlohaND3) << kAdapterND3 << QByteArray("\x02N\x03")
                                    << "0312340000" << record << "0312345678" << 1 << ACK;
        QTest::newRow("dtAlohaND4") << int(dtAlohaND4) << Script{} << QByteArray() << "" << record
                                    << "0312345678" << 1 << ACK;
        // The sub-port comes from the text after the number: "TEL2" gives 2, and nothing is sent
        // back.
        QTest::newRow("dtV30Slim")
            << int(dtV30Slim) << Script{} << QByteArray() << ""
            << QByteArray("RING ANALOG 0312345678; TEL2\r\n") << "0312345678" << 2 << QByteArray();
        // This type sends the port A command, then port B, during Connect; its ring line starts
        // with an extra CR LF.
        QTest::newRow("dtAtermIT31L_21L")
            << int(dtAtermIT31L_21L) << kRouter << QByteArray("AT$A16=1\r\nAT$B16=1\r\n") << ""
            << QByteArray("\r\nRING ANALOG 0312345678 TEL1\r\n") << "0312345678" << 1
            << QByteArray();
        // Phone types ask for the own number first and only then turn on caller ID; the number is
        // taken from the second quoted field of the +CNUM reply.
        QTest::newRow("dtDocomo") << int(dtDocomo) << kPhone << QByteArray("AT+CNUM\rAT+CLIP=1\r")
                                  << "09011112222" << clip << "0312345678" << 1 << QByteArray();
        QTest::newRow("dtSoftBank")
            << int(dtSoftBank) << kPhone << QByteArray("AT+CNUM\rAT+CLIP=1\r") << "09011112222"
            << clip << "0312345678" << 1 << QByteArray();
        QTest::newRow("dtAndroid") << int(dtAndroid) << Script{} << QByteArray() << "" << clip
                                   << "0312345678" << 1 << QByteArray();
        // The number sits between the first and second colon of the CID field.
        QTest::newRow("dtTeleCoder") << int(dtTeleCoder) << Script{} << QByteArray() << ""
                                     << QByteArray("[FSKSTART][CID:0312345678:0:10][FSKEND]\r\n")
                                     << "0312345678" << 1 << QByteArray();
    }

    void callThroughDevice()
    {
        QFETCH(int, device);
        QFETCH(Script, script);
        QFETCH(QByteArray, commands);
        QFETCH(QString, ownNo);
        QFETCH(QByteArray, call);
        QFETCH(QString, telNo);
        QFETCH(int, subPort);
        QFETCH(QByteArray, answer);

        PtyDevice pty;
        QVERIFY(pty.isOpen());
        // Connect finds the device through this COM mapping, so it must be in place first.
        pty.mapToCom(kComNo);
        scriptDevice(pty, script);
        TTelCom com;
        // Created before Connect so no report can be missed.
        QSignalSpy calls(&com, &TTelCom::OnReceivedTelNo);
        // 10000 is the connecting-check interval in ms, as the logged ConnectingCheckInterval
        // shows.
        com.Connect(kComNo, TDeviceType(device), false, 10000, m_logDir, true);
        QVERIFY(com.Active());
        QVERIFY(com.Connecting());
        QVERIFY(com.ClientConnecting());
        QCOMPARE(com.SelfTelNo(), ownNo);
        // The set-up exchange has finished by the time Connect returns; takeReceived also empties
        // the buffer, so the last compare sees only the reply to the call.
        QCOMPARE(pty.takeReceived(), commands);

        QVERIFY(pty.write(call));
        // The report comes only after the event loop reads the bytes; wait runs the loop.
        QVERIFY(calls.wait(kWaitMs));
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0][0].toString(), telNo);
        QCOMPARE(calls[0][1].value<qint16>(), qint16(subPort));
        // Types that send no reply skip the wait, and the compare then proves nothing came back.
        if (!answer.isEmpty())
            QVERIFY(pty.waitForReceived(answer.size()));
        QCOMPARE(pty.takeReceived(), answer);
    }

    // Each row ends a set-up script with ERROR at a different step; message is the AppError text
    // Connect must throw.
    void connectFailures_data()
    {
        QTest::addColumn<int>("device");
        QTest::addColumn<Script>("script");
        QTest::addColumn<QString>("message");

        QTest::newRow("router refuses port A")
            << int(dtAtermIT31L_21L) << Script{"AT$A16=1\r\n", "ERROR\r\n"}
            << "Aポートとの通信ができません。";
        QTest::newRow("router refuses port B")
            << int(dtAtermIT31L_21L)
            << Script{"AT$A16=1\r\n", "OK\r\n", "AT$B16=1\r\n", "ERROR\r\n"}
            << "Bポートとの通信ができません。";
        QTest::newRow("phone without own number")
            << int(dtDocomo) << Script{"AT+CNUM\r", "AT+CNUM\r\nERROR\r\n"}
            << "番号の取得に失敗しました。";
        // This +CNUM reply is accepted, so the failure comes at the caller-ID step.
        QTest::newRow("phone refuses caller ID")
            << int(dtSoftBank)
            << Script{"AT+CNUM\r", "AT+CNUM\r\n+CNUM: \"09011112222\",129\r\n", "AT+CLIP=1\r",
                      "AT+CLIP=1\r\nERROR\r\n"}
            << "携帯の着信設定に失敗しました。";
    }

    // A failed Connect throws, and afterwards the line must be inactive with no supervision timer
    // running.
    void connectFailures()
    {
        QFETCH(int, device);
        QFETCH(Script, script);
        QFETCH(QString, message);
        PtyDevice pty;
        pty.mapToCom(kComNo);
        scriptDevice(pty, script);
        TTelCom com;
        try {
            com.Connect(kComNo, TDeviceType(device), false, 10000, m_logDir, true);
            QFAIL("Connect did not fail");
        } catch (const AppError& e) {
            QCOMPARE(e.message(), message);
        }
        QVERIFY(!com.Active());
        // The timer is found as a child object named "ConnectingCheckTimer".
        QVERIFY(!com.findChild<QTimer*>("ConnectingCheckTimer")->isActive());
    }

    // Rows where Connect is refused; logged is text the line log must hold, and an empty value
    // means the log is not checked.
    void connectRefusesUnusableLine_data()
    {
        QTest::addColumn<QString>("devicePath");
        QTest::addColumn<QString>("logDir");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("logged");

        const QString root = TestEnv::root();
        QTest::newRow("missing device")
            << root + "/no-such-tty" << m_logDir
            << QString::number(kComNo) + " ポートをオープンできませんでした。"
            << "Connect Port Open error. Message=";
        // The device path is missing here too, yet the log-folder message is expected, so the log
        // folder is checked before the port is opened.
        QTest::newRow("log folder two levels down")
            << root + "/no-such-tty" << root + "/missing/log"
            << "ログディレクトリが無効です。"
            << "";
    }

    void connectRefusesUnusableLine()
    {
        QFETCH(QString, devicePath);
        QFETCH(QString, logDir);
        QFETCH(QString, message);
        QFETCH(QString, logged);
        // Points COM entry of the COM_PORTS section at devicePath, which exists in neither row.
        IniWrite("COM_PORTS", "COM" + QString::number(kComNo), devicePath);
        {
            // Scoped so the line is destroyed before its log is read.
            TTelCom com;
            try {
                com.Connect(kComNo, dtAlohaND4, false, 10000, logDir, true);
                QFAIL("Connect did not fail");
            } catch (const AppError& e) {
                QCOMPARE(e.message(), message);
            }
            QVERIFY(!com.Active());
            QVERIFY(!com.Connecting());
        }
        if (!logged.isEmpty())
            QVERIFY(lineLog(logDir, kComNo).contains(logged));
    }

    // With an empty log folder the line logs into the program's folder, named after the day.
    void connectLogsIntoProgramFolder()
    {
        // Fixes both the day in the log file name and the timestamp that opens the log.
        Clock::setFixed(QDateTime(QDate(2012, 5, 1), QTime(9, 30)));
        PtyDevice pty;
        // COM 3 rather than kComNo, to match the file name checked below.
        pty.mapToCom(3);
        const QString file = QCoreApplication::applicationDirPath() + "/TelCom3_20120501.log";
        // Removed first so the read-back sees only this run's lines.
        QFile::remove(file);
        {
            // Scoped so the "COM3: Destroy" line is written before the file is read.
            TTelCom com;
            com.Connect(3, dtAlohaND4, false, 10000, "", true);
        }
        QFile log(file);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        log.close();
        QFile::remove(file);
        // The first lines come before the port number is stored, so they carry no "COM3: ".
        const QStringList expected{"TelCom Version=3.2.1.33",
                                   "PortNo=3",
                                   "DeviceType=dtAlohaND4",
                                   "ConnectingCheckInterval=10000",
                                   "LogDir=",
                                   "AvailableLogDir=" + QCoreApplication::applicationDirPath(),
                                   "connecting...",
                                   "COM3: connected.",
                                   "COM3: Destroy"};
        // Each search starts where the previous line was found, so the expected lines must appear
        // in this order; a missing or misplaced line gives -1.
        qsizetype at = 0;
        for (const QString& line : expected) {
            at = text.indexOf(line, at);
            QVERIFY2(at >= 0, qPrintable(line + " missing in\n" + text));
        }
        // Lines begin with a timestamp down to milliseconds and end in CR LF.
        QVERIFY(text.startsWith("2012/05/01 09:30:00.000 "));
        QVERIFY(text.endsWith("\r\n"));
    }

    // Unplug: the device node goes; the next tick closes the line and `Connecting` drops.
    // Replug: a later tick opens it again, with the device's set-up commands.
    void unplugAndReplug_data()
    {
        // Each row gives a device type, its set-up script and a call to send after replug.
        QTest::addColumn<int>("device");
        QTest::addColumn<Script>("script");
        QTest::addColumn<QByteArray>("call");

        const QByteArray record = STX + "A12345678" + "0312345678" + ETX;
        QTest::newRow("dtAlohaND4") << int(dtAlohaND4) << Script{} << record;
        QTest::newRow("dtAlohaND3") << int(dtAlohaND3) << kAdapterND3 << record;
        QTest::newRow("dtV30Slim")
            << int(dtV30Slim) << Script{} << QByteArray("RING ANALOG 0312345678; TEL1\r\n");
        QTest::newRow("dtDocomo") << int(dtDocomo) << kPhone
                                  << QByteArray("+CLIP: \"0312345678\",129\r\n");
        QTest::newRow("dtAtermIT31L_21L") << int(dtAtermIT31L_21L) << kRouter
                                          << QByteArray("\r\nRING ANALOG 0312345678 TEL1\r\n");
        QTest::newRow("dtTeleCoder")
            << int(dtTeleCoder) << Script{} << QByteArray("[FSKSTART][CID:0312345678:0:1][FSKEND]");
    }

    void unplugAndReplug()
    {
        QFETCH(int, device);
        QFETCH(Script, script);
        QFETCH(QByteArray, call);
        PtyDevice pty;
        // The line opens the pty through this named path, so removing the path takes the device
        // node away while the pty itself stays open.
        QVERIFY(pty.makeLink(TestEnv::root() + "/ttyLINE"));
        pty.mapToCom(kComNo);
        scriptDevice(pty, script);
        TTelCom com;
        QSignalSpy calls(&com, &TTelCom::OnReceivedTelNo);
        com.Connect(kComNo, TDeviceType(device), false, kTickMs, m_logDir, true);
        QVERIFY(com.Connecting());

        // The next tick finds the node gone: Connecting drops, but Active stays true so ticks keep
        // trying to reopen.
        QVERIFY(pty.removeLink());
        QTRY_VERIFY_WITH_TIMEOUT(!com.Connecting(), kWaitMs);
        QVERIFY(com.Active());
        QVERIFY(!com.ClientConnecting());

        // Clears what the line sent before the unplug.
        pty.takeReceived();
        QVERIFY(pty.restoreLink());
        // Reopening runs the set-up again against the same script, after which Connecting returns.
        QTRY_VERIFY_WITH_TIMEOUT(com.Connecting(), kWaitMs);
        QVERIFY(com.ClientConnecting());
        QVERIFY(pty.write(call));
        QVERIFY(calls.wait(kWaitMs));
        QCOMPARE(calls.last()[0].toString(), QString("0312345678"));
        // Polled, since the reconnect line may reach the log after Connecting changes.
        QTRY_VERIFY(lineLog(m_logDir, kComNo).contains("再接続されました"));
    }

    // A reopened phone that fails its set-up stays not connecting, and a later tick tries
    // the whole set-up again until it succeeds.
    void failedSetUpIsRetried()
    {
        PtyDevice pty;
        QVERIFY(pty.makeLink(TestEnv::root() + "/ttyPHONE"));
        pty.mapToCom(kComNo);
        // Number of +CNUM requests to refuse; zero during the first Connect so it succeeds.
        int refusals = 0;
        // Captured by reference so the test can arm it after Connect and read it back at the end.
        pty.setResponder([&refusals](const QByteArray& chunk) -> QByteArray {
            if (chunk.contains("AT+CNUM") && refusals > 0) {
                --refusals;
                return "AT+CNUM\r\nERROR\r\n";
            }
            return answerFor(kPhone, chunk);
        });
        TTelCom com;
        com.Connect(kComNo, dtDocomo, false, kTickMs, m_logDir, true);
        QVERIFY(pty.removeLink());
        QTRY_VERIFY_WITH_TIMEOUT(!com.Connecting(), kWaitMs);
        // Armed before replug: the reopen's own-number request fails, and the next tick's full
        // retry gets the scripted answer.
        refusals = 1;
        QVERIFY(pty.restoreLink());
        QTRY_VERIFY_WITH_TIMEOUT(lineLog(m_logDir, kComNo).contains("番号の再取得に失敗しました。"),
                                 kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(com.Connecting(), kWaitMs);
        // Zero proves the refused attempt came before the successful one.
        QCOMPARE(refusals, 0);
        QCOMPARE(com.SelfTelNo(), QString("09011112222"));
    }

    // The far end going away is a resource error: the owner hears of it and the next tick
    // drops `Connecting`.
    void deviceLostReportsError()
    {
        // Held by pointer so the pty can be destroyed while the line is still open.
        auto pty = std::make_unique<PtyDevice>();
        pty->mapToCom(kComNo);
        TTelCom com;
        QSignalSpy errors(&com, &TTelCom::OnError);
        com.Connect(kComNo, dtAlohaND4, false, kTickMs, m_logDir, true);
        pty.reset();
        QVERIFY(errors.wait(kWaitMs));
        // A hung-up pseudo-terminal reads as a read error, an unplugged adapter as a
        // resource error.
        const int error = errors[0][0].toInt();
        QVERIFY(error == QSerialPort::ReadError || error == QSerialPort::ResourceError);
        QTRY_VERIFY_WITH_TIMEOUT(!com.Connecting(), kWaitMs);
        // Ticks keep running, yet the lost device is reported only once.
        QCOMPARE(errors.size(), 1);
        // The log line carries the error's numeric code.
        QTRY_VERIFY(lineLog(m_logDir, kComNo)
                        .contains("Called  Error Event. Errors=" + QString::number(error)));
    }

    // A device that sends bytes without ever a delimiter is cut to the buffer cap, with a
    // line in the diagnostic log and the line's own log; calls after the noise still come.
    void endlessRecordIsCut()
    {
        PtyDevice pty;
        pty.mapToCom(kComNo);
        TTelCom com;
        QSignalSpy calls(&com, &TTelCom::OnReceivedTelNo);
        // A 60000 ms interval keeps supervision ticks out of this test.
        com.Connect(kComNo, dtAlohaND4, false, 60000, m_logDir, true);
        // STX followed by three times the cap of digits and no ETX; the buffer must end at exactly
        // kMaxDeviceText bytes.
        QVERIFY(pty.write(STX + QByteArray(3 * TTelComReceiver::kMaxDeviceText, '7')));
        // Polled because reading happens in the event loop.
        QTRY_VERIFY(com.receiver().FDeviceText.size() == TTelComReceiver::kMaxDeviceText);
        // A complete record after the cut noise must still be recognised and reported.
        QVERIFY(pty.write(STX + "A12345678" + "0312345678" + ETX));
        QVERIFY(calls.wait(kWaitMs));
        QCOMPARE(calls[0][0].toString(), QString("0312345678"));
        const auto logged = [](const QString& text) {
            return text.contains("受信バッファが上限を超えたため古いデータを捨てました。");
        };
        QTRY_VERIFY(logged(lineLog(m_logDir, kComNo)));
        QFile diagnostic(Folders::currentLogFile());
        QVERIFY(diagnostic.open(QIODevice::ReadOnly));
        QVERIFY(logged(QString::fromUtf8(diagnostic.readAll())));
    }

    // Two records in one write, behind a stray ACK: both calls are reported, in order, and
    // each is answered; the ACK of a call goes out only once its report has returned.
    void everyRecordOfAChunkIsAnswered()
    {
        PtyDevice pty;
        pty.mapToCom(kComNo);
        TTelCom com;
        QSignalSpy calls(&com, &TTelCom::OnReceivedTelNo);
        // Snapshots of what the pty had received at each report; the direct connection runs the
        // lambda inside the emit, before the line goes on.
        QList<QByteArray> receivedAtReport;
        connect(
            &com, &TTelCom::OnReceivedTelNo, this, [&] { receivedAtReport << pty.received(); },
            Qt::DirectConnection);
        com.Connect(kComNo, dtAlohaUSB, false, 60000, m_logDir, true);
        // A stray ACK from the device comes first, then two records in one write.
        QVERIFY(pty.write(ACK + STX + "A12345678" + "0311112222" + ETX + STX + "A12345678" +
                          "0322223333" + ETX));
        // Two bytes: one ACK per record, none for the stray ACK.
        QVERIFY(pty.waitForReceived(2, kWaitMs));
        QCOMPARE(pty.takeReceived(), ACK + ACK);
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls[0][0].toString(), QString("0311112222"));
        QCOMPARE(calls[1][0].toString(), QString("0322223333"));
        // Nothing had gone out at the first report, so its ACK follows the report.
        QCOMPARE(receivedAtReport.first(), QByteArray());
    }

    // A megabyte of noise between calls: every call still comes, and the line's log grows
    // by a small part of what the line delivered.
    void noiseDoesNotFillTheLog()
    {
        PtyDevice pty;
        pty.mapToCom(kComNo);
        // A folder of its own, emptied first, so the measured size counts only this test.
        const QString logDir = m_logDir + "-noise";
        QDir(logDir).removeRecursively();
        TTelCom com;
        QSignalSpy calls(&com, &TTelCom::OnReceivedTelNo);
        com.Connect(kComNo, dtAlohaND4, false, 60000, logDir, true);
        constexpr int kPieces = 128;
        // Each piece is the phrase repeated and cut to 8192 bytes; 128 pieces make 1048576 bytes
        // of noise.
        const QByteArray noise = QByteArray("ringing noise 0123456789 ").repeated(328).left(8192);
        for (int i = 0; i < kPieces; ++i) {
            // Numbers differ per record: i = 5 gives "03" + "10000005", i.e. 0310000005.
            QVERIFY(pty.write(noise + STX + "A12345678" + "03" + QByteArray::number(10000000 + i) +
                              ETX));
            // Each call is awaited before the next write, so one piece is in flight at a time.
            QVERIFY(calls.wait(kWaitMs));
        }
        QCOMPARE(calls.size(), kPieces);
        com.Disconnect();
        // Waiting for "disconnected." ensures the log is complete before it is measured.
        QTRY_VERIFY(lineLog(logDir, kComNo).contains("disconnected."));
        const qsizetype logged = lineLog(logDir, kComNo).toUtf8().size();
        // Bound is a quarter of the noise: 128 * 8192 / 4 = 262144 bytes.
        QVERIFY2(logged < qsizetype(kPieces) * noise.size() / 4,
                 qPrintable(QString::number(logged)));
    }

    // command picks MobileRequestCTI ("clip") or GetOwnTellNo; result is the return value as text,
    // logged the line-log entry.
    void commands_data()
    {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<Script>("script");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("logged");

        QTest::newRow("caller ID echo and OK") << QByteArray("clip") << kPhone << "true"
                                               << "SendEchoOn FRequestCTIResult=OK";
        // OK without the echoed command is not accepted: the call waits out its timeout and
        // returns false.
        QTest::newRow("OK without echo times out")
            << QByteArray("clip") << Script{"AT+CLIP=1\r", "OK\r\n"} << "false"
            << "MobileRequestCTI TimeOut";
        QTest::newRow("own number") << QByteArray("cnum") << kPhone << "09011112222"
                                    << "GetOwnTellNo FGetOwnTellNoResult=OK";
        // An empty script never replies, so an empty number comes back after the timeout.
        QTest::newRow("own number unanswered") << QByteArray("cnum") << Script{} << ""
                                               << "GetOwnTellNo timeout";
    }

    void commands()
    {
        QFETCH(QByteArray, command);
        QFETCH(Script, script);
        QFETCH(QString, result);
        QFETCH(QString, logged);
        PtyDevice pty;
        pty.mapToCom(kComNo);
        scriptDevice(pty, script);
        TTelCom com;
        // A long check interval keeps tick-driven requests out of the exchange.
        com.Connect(kComNo, dtAndroid, false, 60000, m_logDir, true);
        constexpr int kTimeOutMs = 400;
        QElapsedTimer elapsed;
        elapsed.start();
        // Going through QVariant turns the bool result into "true" or "false".
        const QString got = command == "clip"
                                ? QVariant(com.MobileRequestCTI(kTimeOutMs)).toString()
                                : com.GetOwnTellNo(kTimeOutMs);
        QCOMPARE(got, result);
        // "imeOut" matches "TimeOut"; rows naming a timeout must take at least kTimeOutMs, the
        // others must finish before it.
        if (logged.contains("imeOut") || logged.contains("timeout"))
            QVERIFY(elapsed.elapsed() >= kTimeOutMs);
        else
            QVERIFY(elapsed.elapsed() < kTimeOutMs);
        QTRY_VERIFY(lineLog(m_logDir, kComNo).contains(logged));
    }

    // A Bluetooth Android phone is asked for its number on each tick until it gives one;
    // then supervision stops until the next Connect.
    void androidTickAsksOwnNumber()
    {
        PtyDevice pty;
        pty.mapToCom(kComNo);
        // Counts +CNUM requests: the first gets ERROR, the second the number; any other chunk gets
        // no reply.
        int asked = 0;
        pty.setResponder([&asked](const QByteArray& chunk) -> QByteArray {
            if (!chunk.contains("AT+CNUM"))
                return {};
            return ++asked < 2 ? "AT+CNUM\r\nERROR\r\n"
                               : "AT+CNUM\r\n+CNUM: \"09033334444\",129\r\n";
        });
        TTelCom com;
        com.Connect(kComNo, dtAndroid, false, kTickMs, m_logDir, true);
        // No number yet right after Connect, since the first request was refused.
        QVERIFY(com.SelfTelNo().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(com.SelfTelNo(), QString("09033334444"), kWaitMs);
        // Once the number arrives, the check timer is stopped.
        QVERIFY(!com.findChild<QTimer*>("ConnectingCheckTimer")->isActive());
        // Exactly two requests, so none were sent after the success.
        QCOMPARE(asked, 2);
        QTRY_VERIFY(lineLog(m_logDir, kComNo)
                        .contains("dtAndroidのConnectingCheckTimer解除 FOwnTellNo=09033334444"));
        QVERIFY(lineLog(m_logDir, kComNo).contains("番号の取得に失敗しました。"));
    }

    void disconnectClosesLine()
    {
        PtyDevice pty;
        pty.mapToCom(kComNo);
        scriptDevice(pty, kPhone);
        TTelCom com;
        // The own number is known as soon as Connect returns.
        com.Connect(kComNo, dtDocomo, true, kTickMs, m_logDir, true);
        QCOMPARE(com.SelfTelNo(), QString("09011112222"));
        // Disconnect clears every state below at once and stops the check timer.
        com.Disconnect();
        QVERIFY(!com.Active());
        QVERIFY(!com.Connecting());
        QVERIFY(!com.ClientConnecting());
        QVERIFY(com.SelfTelNo().isEmpty());
        QVERIFY(!com.GetConnecting());
        QVERIFY(!com.findChild<QTimer*>("ConnectingCheckTimer")->isActive());
        // The line can be opened again.
        com.Connect(kComNo, dtDocomo, true, kTickMs, m_logDir, true);
        QVERIFY(com.Connecting());
    }
};

RINGMATE_TEST_MAIN_CORE(TestTelComSerial)
#include "tst_telcom_serial.moc"
