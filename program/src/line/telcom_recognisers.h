#pragma once

#include "telcom_types.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

// What the recognisers need from the line they serve.
class TTelComLine
{
public:
    virtual ~TTelComLine() = default;

    virtual void logDetail(const QString& text) = 0;
    virtual void logError(const QString& text) = 0;
    // The receive buffer had to be cut to its cap; also worth the diagnostic log.
    virtual void receiveBufferCut(const QString& text) = 0;
    // Writes to the serial device; returns how many bytes it took.
    virtual qint64 sendToDevice(const QByteArray& bytes) = 0;
    virtual void receivedTelNo(const QString& telNo, qint16 subPort) = 0;
    virtual void smsResponse(const QString& phoneNo, const QString& centerTime,
                             const QString& message) = 0;
    virtual void smsReceived(const QString& phoneNo, const QString& message) = 0;
    // A command's reply field has just been filled.
    virtual void replyStored() = 0;
};

// The receiving side of a line: turns the device's bytes into caller numbers, command
// replies and SMS notifications. Text from the device is kept as Shift-JIS bytes, so
// positions in records are byte positions; numbers and messages leave as QString.
class TTelComReceiver
{
public:
    // Far above any record or reply; a device that never sends a delimiter cannot make the
    // buffer grow past it (the oldest bytes go).
    static constexpr qsizetype kMaxDeviceText = 4096;
    // A repeat of the last number within this time is the same call.
    static constexpr qint64 kAdapterRepeatMs = 4000;
    static constexpr qint64 kPhoneRepeatMs = 5000;
    // TAB LF TAB CR, sent by a Wi-Fi phone and by the line's supervision, and its answer
    // TAB LF TAB ACK CR.
    static const QByteArray KEEP_ALIVE_COMMAND;
    static const QByteArray KEEP_ALIVE_ANSWER;

    explicit TTelComReceiver(TTelComLine& line);

    void setDeviceType(TDeviceType type) { FDeviceType = type; }
    TDeviceType deviceType() const { return FDeviceType; }

    // One chunk read from a serial line: every byte queued at that moment.
    void SerialReceived(const QByteArray& chunk);
    // What a Wi-Fi phone's connection delivered; `answer` writes to that connection.
    using Answer = std::function<void(const QByteArray&)>;
    void TcpClientRead(const QByteArray& received, const Answer& answer);

    // Receive and reply state. The commands reset the reply fields before they send.
    QByteArray FDeviceText;
    bool FStxReceived = false;
    QString FLastTelNo;
    QDateTime FLastTelTime;
    QString FRingStatus;
    QString FDialStatus;
    TCommandType FCommandType = ctReqCti;
    QString FRequestCTIResult;
    int FRequestCTIStep = 0;
    QString FGetOwnTellNoResult;
    int FGetOwnTellNoStep = 0;
    QString FCommandResult;
    QString FOwnTellNo;

private:
    // Framed adapter records.
    void GetAlohaTelNo(const QByteArray& chunk);
    void evaluateAlohaRecord();
    void sendAck();
    // "RING ANALOG" text.
    bool GetV30SlimTelNo(const QByteArray& chunk, QByteArray& telNo, qint16& subPort);
    bool GetAtermTelNo(const QByteArray& chunk, QByteArray& telNo);
    // Bracketed records.
    void TeleCoderReadMain(const QByteArray& chunk);
    void teleCoderScan();
    bool GetTeleCoderTelNo(const QByteArray& record, QByteArray& telNo);
    bool teleCoderStatus(const QByteArray& item, const char* name, const QByteArray& marker,
                         QString& status);
    // Phone lines.
    void GetMobileTelNo(const QByteArray& chunk);
    QByteArray decodePhoneText(const QByteArray& chunk);
    bool decodeUtf8(QByteArray bytes, QString& decoded);
    void takePhoneLines(const std::function<void(const QByteArray&)>& takeLine);
    void DelimiterRecieve(const QByteArray& line);
    void phoneCall(const QByteArray& line);
    // Command replies and SMS notifications.
    void phoneReply(const QByteArray& line);
    void clipEchoReply(const QByteArray& line);
    void ownNumberReply(const QByteArray& line);
    void routerReply();
    void ReceiveSMSResponseEvent(const QByteArray& line);
    void ReceiveSMSRecieveEvent(const QByteArray& line);
    QByteArray smsMessageText(QByteArray message) const;

    void raiseTelNo(const QByteArray& telNo, qint16 subPort);
    bool isRepeat(const QString& telNo, const QDateTime& now, qint64 withinMs) const;
    void capDeviceText();
    void detail(const QString& text) { FLine.logDetail(text); }
    void error(const QString& text) { FLine.logError(text); }

    TTelComLine& FLine;
    TDeviceType FDeviceType = dtAlohaUSB;
    // Bytes of a UTF-8 sequence that a phone chunk ended in the middle of.
    QByteArray FUtf8Tail;
};
