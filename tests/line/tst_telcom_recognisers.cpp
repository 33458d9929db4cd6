// The receiving side of a line, chunk by chunk: exactly the chunks a device delivers.
#include "clock.h"
#include "codec.h"
#include "telcom_recognisers.h"
#include "test_env.h"

#include <QtTest>

namespace {

// One-byte control characters kept as arrays so that records can be built with +.
const QByteArray STX("\x02");
const QByteArray ETX("\x03");
const QByteArray ACK("\x06");
// Nine characters ahead of the number in an adapter record.
const QByteArray kHead("A12345678");

// One call as receivedTelNo hands it over: the number and its sub-port.
struct Call
{
    QString telNo;
    qint16 subPort;
};

// Stands in for a line: every call the receiver makes is recorded for the tests to compare, and
// nothing reaches a device or a log file.
class RecordingLine : public TTelComLine
{
public:
    void logDetail(const QString& text) override { details << text; }
    void logError(const QString& text) override { errors << text; }
    void receiveBufferCut(const QString& text) override { cuts << text; }
    // Reports every byte as sent, so the receiver sees success. adapterAckFailureIsLogged
    // overrides this to return 0.
    qint64 sendToDevice(const QByteArray& bytes) override
    {
        sent += bytes;
        // Written as hex, so one ACK shows in order as "sent 06".
        order << "sent " + QString::fromLatin1(bytes.toHex());
        return bytes.size();
    }
    void receivedTelNo(const QString& telNo, qint16 subPort) override
    {
        calls.append({telNo, subPort});
        order << "call " + telNo;
    }
    void smsResponse(const QString& phoneNo, const QString& centerTime,
                     const QString& message) override
    {
        responses << QStringList{phoneNo, centerTime, message};
    }
    void smsReceived(const QString& phoneNo, const QString& message) override
    {
        smsIn << QStringList{phoneNo, message};
    }
    void replyStored() override { ++replies; }

    QStringList numbers() const
    {
        QStringList list;
        for (const Call& call : calls)
            list << call.telNo;
        return list;
    }

    QStringList details;
    QStringList errors;
    QStringList cuts;
    QByteArray sent;
    // Calls reported and bytes sent, in the order they happened.
    QStringList order;
    QList<Call> calls;
    QList<QStringList> responses;
    QList<QStringList> smsIn;
    int replies = 0;
};

// A complete adapter record: STX, the nine head characters, the number, then ETX. For example,
// record("031") gives "\x02A12345678031\x03".
QByteArray record(const QByteArray& number)
{
    return STX + kHead + number + ETX;
}

} // namespace

using Chunks = QList<QByteArray>;
using Offsets = QList<int>;
using Rows = QList<QStringList>;

class TestTelComRecognisers : public QObject
{
    Q_OBJECT

private:
    // init fixes the clock here before every test, so the repeat rules are measured from known
    // offsets.
    QDateTime m_start{QDate(2012, 5, 1), QTime(10, 0)};

    // Each chunk is a separate call, as a device delivers it. The Wi-Fi phone receives through
    // TcpClientRead, and its reply callback drops any answer. Every other type goes through
    // SerialReceived.
    void feed(TTelComReceiver& receiver, const Chunks& chunks)
    {
        for (const QByteArray& chunk : chunks) {
            if (receiver.deviceType() == dtAndroidWifi)
                receiver.TcpClientRead(chunk, [](const QByteArray&) {});
            else
                receiver.SerialReceived(chunk);
        }
    }

private Q_SLOTS:
    void init() { Clock::setFixed(m_start); }
    void cleanupTestCase() { Clock::reset(); }

    // acks holds the exact bytes sent back. A number record is acknowledged, even when it repeats.
    // A body starting with RC, a status record (ON, OF or UR after the head) and an ETX with no
    // STX give neither a call nor an ACK.
    void adapterRecords_data()
    {
        QTest::addColumn<Chunks>("chunks");
        QTest::addColumn<QStringList>("numbers");
        QTest::addColumn<QByteArray>("acks");

        QTest::newRow("number record")
            << Chunks{record("0312345678")} << QStringList{"0312345678"} << ACK;
        QTest::newRow("body starting with RC")
            << Chunks{STX + "RC3456789" + ETX} << QStringList{} << QByteArray();
        QTest::newRow("status ON")
            << Chunks{STX + kHead + "ON" + ETX} << QStringList{} << QByteArray();
        QTest::newRow("status OF")
            << Chunks{STX + kHead + "OF" + ETX} << QStringList{} << QByteArray();
        QTest::newRow("status UR")
            << Chunks{STX + kHead + "UR" + ETX} << QStringList{} << QByteArray();
        QTest::newRow("record split in two")
            << Chunks{STX + kHead + "03123", "45678" + ETX} << QStringList{"0312345678"} << ACK;
        QTest::newRow("record split in three")
            << Chunks{STX + kHead, "0312", "345678" + ETX} << QStringList{"0312345678"} << ACK;
        QTest::newRow("stray ACK before a record")
            << Chunks{ACK + record("0312345678")} << QStringList{"0312345678"} << ACK;
        // An ACK arriving after the record is not answered: only the record's own ACK is sent.
        QTest::newRow("ACK after a record")
            << Chunks{record("0312345678") + ACK} << QStringList{"0312345678"} << ACK;
        QTest::newRow("cut at the first space")
            << Chunks{record("0312345678 ABC")} << QStringList{"0312345678"} << ACK;
        QTest::newRow("two records in one chunk")
            << Chunks{record("0312345678") + record("0698765432")}
            << QStringList{"0312345678", "0698765432"} << ACK + ACK;
        QTest::newRow("three records, the second split off")
            << Chunks{record("0311111111") + STX + kHead + "0322",
                      "222222" + ETX + record("0333333333")}
            << QStringList{"0311111111", "0322222222", "0333333333"} << ACK + ACK + ACK;
        QTest::newRow("status record between two calls")
            << Chunks{record("0311111111") + STX + kHead + "ON" + ETX + record("0322222222")}
            << QStringList{"0311111111", "0322222222"} << ACK + ACK;
        QTest::newRow("repeat in the same chunk answered, not reported")
            << Chunks{record("0311111111") + record("0311111111")} << QStringList{"0311111111"}
            << ACK + ACK;
        // The explicit length 13 is needed because the literal holds a NUL, and without it the
        // array would end there. Counting: "031", two control bytes, "2345", DEL, then "678" make
        // 3+2+5+3 = 13 bytes. The NUL, \x01 and DEL are dropped from the reported number.
        QTest::newRow("control bytes inside the number dropped")
            << Chunks{record(QByteArray("031\x00\x01"
                                        "2345\x7f"
                                        "678",
                                        13))}
            << QStringList{"0312345678"} << ACK;
        QTest::newRow("ETX without a start")
            << Chunks{"noise" + ETX} << QStringList{} << QByteArray();
        QTest::newRow("noise before the start is dropped")
            << Chunks{"noise" + record("0312345678")} << QStringList{"0312345678"} << ACK;
        QTest::newRow("blanks and controls trimmed")
            << Chunks{STX + " \r" + kHead + "0312345678\r\n" + ETX} << QStringList{"0312345678"}
            << ACK;
    }

    void adapterRecords()
    {
        QFETCH(Chunks, chunks);
        QFETCH(QStringList, numbers);
        QFETCH(QByteArray, acks);
        // Every row runs once for each of the three adapter types, with a fresh line and receiver
        // each time, and every call must carry sub-port 1.
        for (TDeviceType type : {dtAlohaUSB, dtAlohaND3, dtAlohaND4}) {
            RecordingLine line;
            TTelComReceiver receiver(line);
            receiver.setDeviceType(type);
            // Set to ctReceive so records count as calls and not as the own-number reply that
            // adapterOwnNumber exercises.
            receiver.FCommandType = ctReceive;
            feed(receiver, chunks);
            QCOMPARE(line.numbers(), numbers);
            QCOMPARE(line.sent, acks);
            for (const Call& call : std::as_const(line.calls))
                QCOMPARE(call.subPort, qint16(1));
        }
    }

    // offsetsMs is each record's time after m_start, and events is how many calls are reported. A
    // repeat of the last reported number within 4 s inclusive is not reported. The window runs
    // from that report, not from the repeat. With records at 0, 3000 and 5000, 3000 is a repeat,
    // but 5000 is 5 s after the report at 0, so it is reported: 2 events. The repeat check
    // compares only with the last number reported, so 031, 032, 031 gives 3.
    void adapterRepeatRule_data()
    {
        QTest::addColumn<Offsets>("offsetsMs");
        QTest::addColumn<QByteArrayList>("numbers");
        QTest::addColumn<int>("events");

        QTest::newRow("same number within 4 s")
            << Offsets{0, 3000} << QByteArrayList{"031", "031"} << 1;
        QTest::newRow("exactly 4 s later") << Offsets{0, 4000} << QByteArrayList{"031", "031"} << 1;
        QTest::newRow("third 5 s after the first")
            << Offsets{0, 3000, 5000} << QByteArrayList{"031", "031", "031"} << 2;
        QTest::newRow("another number at once")
            << Offsets{0, 1000} << QByteArrayList{"031", "032"} << 2;
        QTest::newRow("back to the first number")
            << Offsets{0, 1000, 2000} << QByteArrayList{"031", "032", "031"} << 3;
        // A withheld or unavailable call carries a reason, not a number: two of them are two
        // callers, however close together.
        QTest::newRow("two withheld (P) 1.5 s apart")
            << Offsets{0, 1500} << QByteArrayList{"P", "P"} << 2;
        QTest::newRow("two out of area (O) at once")
            << Offsets{0, 0} << QByteArrayList{"O", "O"} << 2;
        QTest::newRow("two public phones (C) 3 s apart")
            << Offsets{0, 3000} << QByteArrayList{"C", "C"} << 2;
        QTest::newRow("withheld as text, twice")
            << Offsets{0, 1000}
            << QByteArrayList{Sjis::encode(QStringLiteral("非通知")),
                              Sjis::encode(QStringLiteral("非通知"))}
            << 2;
    }

    void adapterRepeatRule()
    {
        QFETCH(Offsets, offsetsMs);
        QFETCH(QByteArrayList, numbers);
        QFETCH(int, events);
        RecordingLine line;
        TTelComReceiver receiver(line);
        receiver.setDeviceType(dtAlohaND4);
        for (int i = 0; i < offsetsMs.size(); ++i) {
            // The clock is fixed per record, so time moves only by the listed offsets.
            Clock::setFixed(m_start.addMSecs(offsetsMs[i]));
            receiver.SerialReceived(record(numbers[i]));
        }
        QCOMPARE(line.calls.size(), events);
        // Every record is acknowledged, repeats too.
        QCOMPARE(line.sent, ACK.repeated(offsetsMs.size()));
    }

    // The ACK of a call goes out only after the call has been reported, record by record.
    void adapterAckFollowsTheReport()
    {
        RecordingLine line;
        TTelComReceiver receiver(line);
        receiver.setDeviceType(dtAlohaUSB);
        receiver.SerialReceived(ACK + record("0311111111") + record("0311111111") +
                                record("0322222222"));
        // The leading ACK is ignored. The first record is reported before its ACK goes out. The
        // identical second record gets only its ACK. The third, a new number, is reported and then
        // acknowledged.
        QCOMPARE(line.order, (QStringList{"call 0311111111", "sent 06", "sent 06",
                                          "call 0322222222", "sent 06"}));
    }

    // Noise is logged by its length and first bytes, never in full.
    void noiseLoggedByItsHead_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("adapter") << int(dtAlohaUSB);
        QTest::newRow("V30Slim") << int(dtV30Slim);
        QTest::newRow("router") << int(dtAtermIT31L_21L);
        QTest::newRow("TeleCoder") << int(dtTeleCoder);
        QTest::newRow("phone") << int(dtAndroid);
    }

    void noiseLoggedByItsHead()
    {
        QFETCH(int, type);
        RecordingLine line;
        TTelComReceiver receiver(line);
        receiver.setDeviceType(TDeviceType(type));
        receiver.FCommandType = ctReceive;
        // The stream has no delimiter. All detail text together must stay under 1000 characters,
        // yet still name the length as "(4800 bytes)". On failure the message shows at most the
        // first 2000 characters of the details.
        const QByteArray noise = QByteArray("noise ").repeated(800); // 4,800 bytes
        receiver.SerialReceived(noise);
        qsizetype logged = 0;
        for (const QString& detail : std::as_const(line.details))
            logged += detail.size();
        QVERIFY2(logged < 1000, qPrintable(line.details.join('\n').left(2000)));
        QVERIFY(line.details.join('\n').contains("(4800 bytes)"));
    }

    void adapterAckFailureIsLogged()
    {
        // A send that returns 0 counts as failed. The call must still be reported, and the failure
        // logged as an error line.
        class FailingLine : public RecordingLine
        {
        public:
            qint64 sendToDevice(const QByteArray&) override { return 0; }
        } line;
        TTelComReceiver receiver(line);
        receiver.setDeviceType(dtAlohaND4);
        receiver.SerialReceived(record("0312345678"));
        QCOMPARE(line.numbers(), QStringList{"0312345678"});
        QVERIFY(line.errors.contains("ACK送信失敗"));
    }

    // The own-number request of an adapter is answered by its next record, and the line
    // goes back to reporting calls.
    void adapterOwnNumber()
    {
        RecordingLine line;
        TTelComReceiver receiver(line);
        receiver.setDeviceType(dtAlohaND3);
        // In the own-number state, the next record is the reply. Its body " 0312345678 " has no
        // head and is trimmed. It raises one reply, gives no call and no ACK, and puts the
        // receiver back in ctReceive, so the following record is reported as a call.
        receiver.FCommandType = ctOwnTelNo;
        receiver.SerialReceived(STX + " 0312345678 " + ETX);
        QCOMPARE(receiver.FOwnTellNo, QString("0312345678"));
        QCOMPARE(receiver.FGetOwnTellNoResult, QString("OK"));
        QCOMPARE(receiver.FCommandType, ctReceive);
        QCOMPARE(line.replies, 1);
        QVERIFY(line.calls.isEmpty());
        QVERIFY(line.sent.isEmpty());
        receiver.SerialReceived(record("0698765432"));
        QCOMPARE(line.numbers(), QStringList{"0698765432"});
    }

    // Every row expects exactly one call. The sub-port is 1 or 2 after "; TEL1" or "; TEL2", and
    // -1 otherwise. Without the semicolon the number is cut at the first space. "OK" and an empty
    // line are reported with their text as the number.
    void v30Slim_data()
    {
        QTest::addColumn<QByteArray>("chunk");
        QTest::addColumn<QString>("telNo");
        QTest::addColumn<int>("subPort");

        QTest::newRow("TEL2") << QByteArray("RING ANALOG 0312345678; TEL2\r\n") << "0312345678"
                              << 2;
        QTest::newRow("TEL1") << QByteArray("RING ANALOG 0312345678; TEL1\r\n") << "0312345678"
                              << 1;
        QTest::newRow("letter case ignored")
            << QByteArray("ring analog 0312345678; TEL1\r\n") << "0312345678" << 1;
        QTest::newRow("other suffix")
            << QByteArray("RING ANALOG 0312345678; TEL3\r\n") << "0312345678" << -1;
        QTest::newRow("OK") << QByteArray("OK\r\n") << "OK" << -1;
        QTest::newRow("only CRLF") << QByteArray("\r\n") << "" << -1;
        QTest::newRow("no separator, cut at space")
            << QByteArray("RING ANALOG 0312345678 X\r\n") << "0312345678" << -1;
    }

    void v30Slim()
    {
        QFETCH(QByteArray, chunk);
        QFETCH(QString, telNo);
        QFETCH(int, subPort);
        RecordingLine line;
        TTelComReceiver receiver(line);
        receiver.setDeviceType(dtV30Slim);
        receiver.SerialReceived(chunk);
        QCOMPARE(line.calls.size(), 1);
        QCOMPARE(line.calls[0].telNo, telNo);
        QCOMPARE(int(line.calls[0].subPort), subPort);
    }

    // bufferAfter is FDeviceText once all chunks are fed. A number is reported only when a space
    // follows it. The buffer is emptied when the text started with CRLF. In the third row, the
    // lone CR makes the kept text be read again: the number is reported a second time, and the
    // buffer empties.
    void router_data()
    {
        QTest::addColumn<Chunks>("chunks");
        QTest::addColumn<QStringList>("numbers");
        QTest::addColumn<QByteArray>("bufferAfter");

        QTest::newRow("framed by CRLF empties the buffer")
            << Chunks{"\r\nRING ANALOG 0312345678 TEL1\r\n"} << QStringList{"0312345678"}
            << QByteArray();
        QTest::newRow("without leading CRLF the buffer stays")
            << Chunks{"RING ANALOG 0312345678 TEL1\r\n"} << QStringList{"0312345678"}
            << QByteArray("RING ANALOG 0312345678 TEL1\r\n");
        QTest::newRow("the next CR reports it again")
            << Chunks{"RING ANALOG 0312345678 TEL1\r\n", "\r"}
            << QStringList{"0312345678", "0312345678"} << QByteArray();
        QTest::newRow("number completed by a later chunk")
            << Chunks{"\r\nRING ANALOG 0312", "345678 TEL1\r\n"} << QStringList{"0312345678"}
            << QByteArray();
        QTest::newRow("no space after the number yet")
            << Chunks{"RING ANALOG 0312345678\r\n"} << QStringList{}
            << QByteArray("RING ANALOG 0312345678\r\n");
        QTest::newRow("other text") << Chunks{"\r\nOK\r\n"} << QStringList{} << QByteArray();
    }

    void router()
    {
        QFETCH(Chunks, chunks);
        QFETCH(QStringList, numbers);
        QFETCH(QByteArray, bufferAfter);
        RecordingLine line;
        TTelComReceiver receiver(line);
        receiver.setDeviceType(dtAtermIT31L_21L);
        // Calls are read only in ctReceive. routerReplies uses ctReqCti instead.
        receiver.FCommandType = ctReceive;
        feed(receiver, chunks);
        QCOMPARE(line.numbers(), numbers);
        QCOMPARE(receiver.FDeviceText, bufferAfter);
    }

    // FCommandResult in the command state. "OK" or "ERROR" is taken from the reply, and an ERROR
    // after OK replaces it. An echo alone leaves the result empty. Ring text in this state gives
    // neither a result nor a call.
    void routerReplies_data()
    {
        QTest::addColumn<Chunks>("chunks");
        QTest::addColumn<QString>("result");

        QTest::newRow("OK") << Chunks{"AT$A16=1\r\n", "OK\r\n"} << "OK";
        QTest::newRow("ERROR") << Chunks{"AT$A16=1\r\nERROR\r\n"} << "ERROR";
        QTest::newRow("ERROR wins over OK") << Chunks{"OK\r\n", "ERROR\r\n"} << "ERROR";
        QTest::newRow("echo only") << Chunks{"AT$A16=1\r\n"} << "";
        QTest::newRow("ring text is no reply") << Chunks{"RING ANALOG 0312345678 TEL1\r\n"} << "";
    }

    void routerReplies()
    {
        QFETCH(Chunks, chunks);
        QFETCH(QString, result);
        RecordingLine line;
        TTelComReceiver receiver(line);
        receiver.setDeviceType(dtAtermIT31L_21L);
        receiver.FCommandType = ctReqCti;
        feed(receiver, chunks);
        QCOMPARE(receiver.FCommandResult, result);
        QVERIFY(line.calls.isEmpty());
    }

    // A whole FSKSTART to FSKEND record reports its CID number. An "e" in the second field, a
    // missing CID, or a CID without its two further fields is reported as "E". An unfinished
    // record stays in FDeviceText until a later chunk completes it. RING and DIAL brackets set
    // FRingStatus and FDialStatus instead of reporting a call. "[RING:ON]" lacks a field, so the
    // ring status is "E" and the text stays.
    void teleCoder_data()
    {
        QTest::addColumn<Chunks>("chunks");
        QTest::addColumn<QStringList>("numbers");
        QTest::addColumn<QString>("ring");
        QTest::addColumn<QString>("dial");
        QTest::addColumn<QByteArray>("bufferAfter");

        QTest::newRow("number") << Chunks{"[FSKSTART][CID:0312345678:0:10][FSKEND]"}
                                << QStringList{"0312345678"} << ""
                                << "" << QByteArray();
        QTest::newRow("error mark")
            << Chunks{"[FSKSTART][CID:0312345678:e:10][FSKEND]"} << QStringList{"E"} << ""
            << "" << QByteArray();
        QTest::newRow("no CID") << Chunks{"[FSKSTART][XYZ:1][FSKEND]"} << QStringList{"E"} << ""
                                << "" << QByteArray();
        QTest::newRow("CID without its fields")
            << Chunks{"[FSKSTART][CID:0312345678][FSKEND]"} << QStringList{"E"} << ""
            << "" << QByteArray();
        QTest::newRow("incomplete record waits")
            << Chunks{"[FSKSTART][CID:03"} << QStringList{} << ""
            << "" << QByteArray("[FSKSTART][CID:03");
        QTest::newRow("record completed later")
            << Chunks{"[FSKSTART][CID:03", "12345678:0:10][FSKEND]"} << QStringList{"0312345678"}
            << ""
            << "" << QByteArray();
        QTest::newRow("line breaks removed")
            << Chunks{"[FSKSTART]\r\n[CID:0312345678:0:10]\r\n[FSKEND]\r\n"}
            << QStringList{"0312345678"} << ""
            << "" << QByteArray();
        QTest::newRow("two records")
            << Chunks{"[FSKSTART][CID:031:0:1][FSKEND][FSKSTART][CID:032:0:1][FSKEND]"}
            << QStringList{"031", "032"} << ""
            << "" << QByteArray();
        QTest::newRow("ring and dial")
            << Chunks{"[RING:ON:1][DIAL:0312345678:2]"} << QStringList{} << "ON"
            << "0312345678" << QByteArray();
        QTest::newRow("unreadable ring") << Chunks{"[RING:ON]"} << QStringList{} << "E"
                                         << "" << QByteArray("[RING:ON]");
        QTest::newRow("record then a partial one")
            << Chunks{"[FSKSTART][CID:031:0:1][FSKEND][FSKSTART][CID"} << QStringList{"031"} << ""
            << "" << QByteArray("[FSKSTART][CID");
    }

    void teleCoder()
    {
        QFETCH(Chunks, chunks);
        QFETCH(QStringList, numbers);
        QFETCH(QString, ring);
        QFETCH(QString, dial);
        QFETCH(QByteArray, bufferAfter);
        RecordingLine line;
        TTelComReceiver receiver(line);
        receiver.setDeviceType(dtTeleCoder);
        feed(receiver, chunks);
        QCOMPARE(line.numbers(), numbers);
        QCOMPARE(receiver.FRingStatus, ring);
        QCOMPARE(receiver.FDialStatus, dial);
        QCOMPARE(receiver.FDeviceText, bufferAfter);
    }

    // The same rows run for each of the three phone types, named by DeviceTypeName so each row's
    // tag is unique. A line ends at CR, even a bare one. A line starting with invalid UTF-8 gives
    // no call. A lead byte left dangling at a chunk's end must not swallow the next chunk's call.
    void phoneCalls_data()
    {
        QTest::addColumn<int>("device");
        QTest::addColumn<Chunks>("chunks");
        QTest::addColumn<QStringList>("numbers");

        for (TDeviceType type : {dtDocomo, dtAndroid, dtAndroidWifi}) {
            const QByteArray name = DeviceTypeName(type).toLatin1();
            QTest::newRow(name + " CLIP") << int(type) << Chunks{"+CLIP: \"09012345678\",129\r\n"}
                                          << QStringList{"09012345678"};
            QTest::newRow(name + " empty number")
                << int(type) << Chunks{"+CLIP: \"\",128\r\n"} << QStringList{""};
            QTest::newRow(name + " line in pieces")
                << int(type) << Chunks{"+CLIP: \"0901", "2345678\",129\r", "\n"}
                << QStringList{"09012345678"};
            QTest::newRow(name + " bare CR ends a line")
                << int(type) << Chunks{"+CLIP: \"09012345678\",129\r"}
                << QStringList{"09012345678"};
            QTest::newRow(name + " no line end yet")
                << int(type) << Chunks{"+CLIP: \"09012345678\",129"} << QStringList{};
            QTest::newRow(name + " leading CR belongs to the line")
                << int(type) << Chunks{"\r+CLIP: \"0312345678\"\r\n"} << QStringList{"0312345678"};
            QTest::newRow(name + " invalid UTF-8 is dropped")
                << int(type) << Chunks{"\xff+CLIP: \"0312345678\"\r\n"} << QStringList{};
            QTest::newRow(name + " stray lead byte does not cost the next chunk")
                << int(type) << Chunks{"+CLIP: \"031\"\r\n\xe3", "+CLIP: \"032\"\r\n"}
                << QStringList{"031", "032"};
            QTest::newRow(name + " two calls in one chunk")
                << int(type) << Chunks{"+CLIP: \"031\"\r\n+CLIP: \"032\"\r\n"}
                << QStringList{"031", "032"};
        }
    }

    void phoneCalls()
    {
        QFETCH(int, device);
        QFETCH(Chunks, chunks);
        QFETCH(QStringList, numbers);
        RecordingLine line;
        TTelComReceiver receiver(line);
        receiver.setDeviceType(TDeviceType(device));
        receiver.FCommandType = ctReceive;
        feed(receiver, chunks);
        QCOMPARE(line.numbers(), numbers);
        for (const Call& call : std::as_const(line.calls))
            QCOMPARE(call.subPort, qint16(1));
        // Phones are never acknowledged, unlike adapters.
        QVERIFY(line.sent.isEmpty());
    }

    // The phone window is 5 s inclusive and moves with every repeat. With records at 0, 4000 and
    // 8000, each is within 5 s of the one before, so there is 1 event. With 0, 4000 and 9500, the
    // gap 9500 - 4000 = 5500 exceeds 5 s, so there are 2. The first row sends seven records, from
    // 0 to 18000, and reports once.
    void phoneRepeatRule_data()
    {
        QTest::addColumn<Offsets>("offsetsMs");
        QTest::addColumn<int>("events");

        Offsets everyThreeSeconds;
        for (int ms = 0; ms <= 20000; ms += 3000)
            everyThreeSeconds << ms;
        QTest::newRow("every 3 s for 20 s") << everyThreeSeconds << 1;
        QTest::newRow("6 s apart") << Offsets{0, 6000} << 2;
        QTest::newRow("exactly 5 s apart") << Offsets{0, 5000} << 1;
        QTest::newRow("a repeat moves the window") << Offsets{0, 4000, 8000} << 1;
        QTest::newRow("after a pause") << Offsets{0, 4000, 9500} << 2;
    }

    void phoneRepeatRule()
    {
        QFETCH(Offsets, offsetsMs);
        QFETCH(int, events);
        RecordingLine line;
        TTelComReceiver receiver(line);
        receiver.setDeviceType(dtSoftBank);
        for (int offset : std::as_const(offsetsMs)) {
            Clock::setFixed(m_start.addMSecs(offset));
            receiver.SerialReceived("+CLIP: \"09012345678\",129\r\n");
        }
        QCOMPARE(line.calls.size(), events);
    }

    // state is the TCommandType to start in. logged is a detail line that must appear, and an
    // empty value skips that check. A reply counts only after the echo of its command; one without
    // the echo is logged and dropped. The own number is the quoted field starting with 0. When its
    // closing quote is missing, the whole line, CRLF included, is kept as the number.
    void phoneReplies_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<Chunks>("chunks");
        QTest::addColumn<QString>("ctiResult");
        QTest::addColumn<QString>("ownResult");
        QTest::addColumn<QString>("ownNo");
        QTest::addColumn<QString>("logged");

        QTest::newRow("CLIP echo then OK")
            << int(ctReceive) << Chunks{"AT+CLIP=1\r\n", "OK\r\n"} << "OK"
            << ""
            << ""
            << "";
        QTest::newRow("CLIP echo then ERROR")
            << int(ctReceive) << Chunks{"AT+CLIP=1\r\nERROR\r\n"} << "ERROR"
            << ""
            << ""
            << "";
        QTest::newRow("OK without echo is dropped") << int(ctReceive) << Chunks{"OK\r\n"} << ""
                                                    << ""
                                                    << ""
                                                    << "1回目の受信でRINGではないので無効";
        QTest::newRow("own number in the second field")
            << int(ctOwnTelNo) << Chunks{"AT+CNUM\r\n", "+CNUM: \"\",\"09012345678\",129\r\n"} << ""
            << "OK"
            << "09012345678"
            << "";
        QTest::newRow("own number without closing field")
            << int(ctOwnTelNo) << Chunks{"AT+CNUM\r\n+CNUM: \"09012345678\r\n"} << ""
            << "OK"
            << "+CNUM: \"09012345678\r\n"
            << "";
        QTest::newRow("own number ERROR")
            << int(ctOwnTelNo) << Chunks{"AT+CNUM\r\n", "ERROR\r\n"} << ""
            << "ERROR"
            << ""
            << "";
        QTest::newRow("no field starting with 0")
            << int(ctOwnTelNo) << Chunks{"AT+CNUM\r\n", "+CNUM: \"abc\",129\r\n"} << ""
            << "ERROR"
            << ""
            << "";
        QTest::newRow("reply without echo is dropped")
            << int(ctOwnTelNo) << Chunks{"+CNUM: \"09012345678\",129\r\n"} << ""
            << ""
            << ""
            << "自番号取得のエコーコマンドではないので無効 temp=+CNUM: \"09012345678\",129\r\n";
        QTest::newRow("router state ignores phone lines")
            << int(ctReqCti) << Chunks{"AT+CLIP=1\r\n", "OK\r\n"} << ""
            << ""
            << ""
            << "";
    }

    void phoneReplies()
    {
        QFETCH(int, state);
        QFETCH(Chunks, chunks);
        QFETCH(QString, ctiResult);
        QFETCH(QString, ownResult);
        QFETCH(QString, ownNo);
        QFETCH(QString, logged);
        RecordingLine line;
        TTelComReceiver receiver(line);
        receiver.setDeviceType(dtDocomo);
        receiver.FCommandType = TCommandType(state);
        feed(receiver, chunks);
        QCOMPARE(receiver.FRequestCTIResult, ctiResult);
        QCOMPARE(receiver.FGetOwnTellNoResult, ownResult);
        QCOMPARE(receiver.FOwnTellNo, ownNo);
        // Exactly one stored reply when either result is set, and none otherwise.
        QCOMPARE(line.replies, int(!ctiResult.isEmpty() || !ownResult.isEmpty()));
        if (!logged.isEmpty())
            QVERIFY2(line.details.contains(logged), qPrintable(line.details.join('\n')));
        QVERIFY(line.calls.isEmpty());
    }

    // A "+SMS:" response needs its phone number, centre time and text, or nothing is reported. A
    // "+SMSRCV:" message gives phone and text. A bare LF in the text becomes CRLF, and empty text
    // gives nothing. The wave dash arrives as the fullwidth tilde. A UTF-8 character split as
    // \xe3\x83 and \x86 over two chunks is joined into one. On Wi-Fi, text that is UTF-8 once is
    // kept as sent.
    void sms_data()
    {
        QTest::addColumn<int>("device");
        QTest::addColumn<Chunks>("chunks");
        QTest::addColumn<Rows>("responses");
        QTest::addColumn<Rows>("received");

        QTest::newRow("response") << int(dtDocomo)
                                  << Chunks{"+SMS:\"09012345678\",2012/05/01 10:00,hello\r\n"}
                                  << Rows{{"09012345678", "2012/05/01 10:00", "hello"}} << Rows{};
        QTest::newRow("response without centre time")
            << int(dtDocomo) << Chunks{"+SMS:\"09012345678\",,hello\r\n"} << Rows{} << Rows{};
        QTest::newRow("response without phone number")
            << int(dtDocomo) << Chunks{"+SMS:\"\",2012/05/01,hello\r\n"} << Rows{} << Rows{};
        QTest::newRow("received") << int(dtDocomo) << Chunks{"+SMSRCV:\"09012345678\",hello\r\n"}
                                  << Rows{} << Rows{{"09012345678", "hello"}};
        QTest::newRow("received, bare LF becomes CRLF")
            << int(dtDocomo) << Chunks{"+SMSRCV:\"0901\",a\nb\r\n"} << Rows{}
            << Rows{{"0901", "a\r\nb"}};
        QTest::newRow("received without text")
            << int(dtDocomo) << Chunks{"+SMSRCV:\"0901\",\r\n"} << Rows{} << Rows{};
        QTest::newRow("wave dash arrives as fullwidth tilde")
            << int(dtDocomo) << Chunks{QString("+SMSRCV:\"0901\",10時〜12時\r\n").toUtf8()}
            << Rows{} << Rows{{"0901", QString("10時～12時")}};
        QTest::newRow("character split over chunks")
            << int(dtAndroid)
            << Chunks{QByteArray("+SMSRCV:\"0901\",\xe3\x83"), QByteArray("\x86\xe3\x82\xb9\r\n")}
            << Rows{} << Rows{{"0901", QString("テス")}};
        QTest::newRow("Wi-Fi, ASCII") << int(dtAndroidWifi) << Chunks{"+SMSRCV:\"0901\",hello\r\n"}
                                      << Rows{} << Rows{{"0901", "hello"}};
        QTest::newRow("Wi-Fi, text encoded once is kept")
            << int(dtAndroidWifi) << Chunks{QString("+SMSRCV:\"0901\",テスト\r\n").toUtf8()}
            << Rows{} << Rows{{"0901", QString("テスト")}};
        QTest::newRow("Wi-Fi, response encoded once is kept")
            << int(dtAndroidWifi) << Chunks{QString("+SMS:\"0901\",10:00,了解\r\n").toUtf8()}
            << Rows{{"0901", "10:00", QString("了解")}} << Rows{};
    }

    void sms()
    {
        QFETCH(int, device);
        QFETCH(Chunks, chunks);
        QFETCH(Rows, responses);
        QFETCH(Rows, received);
        RecordingLine line;
        TTelComReceiver receiver(line);
        receiver.setDeviceType(TDeviceType(device));
        receiver.FCommandType = ctReceive;
        feed(receiver, chunks);
        QCOMPARE(line.responses, responses);
        QCOMPARE(line.smsIn, received);
        QVERIFY(line.calls.isEmpty());
    }

    // The phone's "\t\n\t\r" is answered through the callback with "\t\n\t\x06\r". That answer
    // form, when received, is consumed silently. Any other line reaches the delimiter handling,
    // which shows as a detail line starting "DelimiterRecieve temp=".
    void wifiKeepAlive_data()
    {
        QTest::addColumn<QByteArray>("chunk");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("delimited");

        QTest::newRow("phone's keep-alive is answered")
            << QByteArray("\t\n\t\r") << QByteArray("\t\n\t\x06\r") << false;
        QTest::newRow("answer to ours is dropped")
            << QByteArray("\t\n\t\x06\r") << QByteArray() << false;
        QTest::newRow("other lines go on") << QByteArray("OK\r\n") << QByteArray() << true;
    }

    void wifiKeepAlive()
    {
        QFETCH(QByteArray, chunk);
        QFETCH(QByteArray, answer);
        QFETCH(bool, delimited);
        RecordingLine line;
        TTelComReceiver receiver(line);
        receiver.setDeviceType(dtAndroidWifi);
        QByteArray answered;
        // Collects whatever the receiver writes back to the TCP client.
        receiver.TcpClientRead(chunk, [&answered](const QByteArray& bytes) { answered += bytes; });
        QCOMPARE(answered, answer);
        const bool passedOn =
            std::any_of(line.details.cbegin(), line.details.cend(), [](const QString& text) {
                return text.startsWith("DelimiterRecieve temp=");
            });
        QCOMPARE(passedOn, delimited);
    }

    // A device that never sends a delimiter cannot grow the buffer past its cap; the newest
    // bytes stay and a call after the noise is still recognised.
    void receiveBufferCap_data()
    {
        QTest::addColumn<int>("device");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QStringList>("numbers");

        QTest::newRow("adapter") << int(dtAlohaND4) << record("0312345678")
                                 << QStringList{"0312345678"};
        QTest::newRow("router") << int(dtAtermIT31L_21L)
                                << QByteArray("\r\n\r\nRING ANALOG 0312345678 TEL1\r\n")
                                << QStringList{"0312345678"};
        QTest::newRow("telecoder")
            << int(dtTeleCoder) << QByteArray("[FSKSTART][CID:0312345678:0:1][FSKEND]")
            << QStringList{"0312345678"};
        QTest::newRow("phone") << int(dtDocomo) << QByteArray("\r\n+CLIP: \"0312345678\"\r\n")
                               << QStringList{"0312345678"};
        QTest::newRow("Wi-Fi phone")
            << int(dtAndroidWifi) << QByteArray("\r\n+CLIP: \"0312345678\"\r\n")
            << QStringList{"0312345678"};
    }

    // Twenty chunks of 1000 'x' each, every one ending with its index, so the last ends "x19".
    // After each chunk FDeviceText must stay within kMaxDeviceText, a cut must have been reported,
    // and the newest bytes must be the ones kept. For an adapter, the first chunk opens with STX,
    // so all the noise sits inside one record. Afterwards, the `after` bytes must still give their
    // call.
    void receiveBufferCap()
    {
        QFETCH(int, device);
        QFETCH(QByteArray, after);
        QFETCH(QStringList, numbers);
        RecordingLine line;
        TTelComReceiver receiver(line);
        receiver.setDeviceType(TDeviceType(device));
        receiver.FCommandType = ctReceive;
        const QByteArray noise(1000, 'x');
        // An adapter keeps only what follows a record's start: an endless record.
        const bool adapter = device == dtAlohaUSB || device == dtAlohaND3 || device == dtAlohaND4;
        for (int i = 0; i < 20; ++i) {
            feed(receiver,
                 {(adapter && i == 0 ? STX : QByteArray()) + noise + QByteArray::number(i)});
            QVERIFY(receiver.FDeviceText.size() <= TTelComReceiver::kMaxDeviceText);
        }
        QVERIFY(!line.cuts.isEmpty());
        QVERIFY(receiver.FDeviceText.endsWith("x19"));
        feed(receiver, {after});
        QCOMPARE(line.numbers(), numbers);
    }
};

RINGMATE_TEST_MAIN_CORE(TestTelComRecognisers)
#include "tst_telcom_recognisers.moc"
