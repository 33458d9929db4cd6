// The receiving side of the device commands: echoes and replies on phone and router lines,
// and the two SMS notifications that phones send.
#include "telcom_recognisers.h"

#include "codec.h"

#include <QStringDecoder>

namespace {

// The bytes strictly between `begin` and `end`; empty when they do not enclose any.
QByteArray between(const QByteArray& line, qsizetype begin, qsizetype end)
{
    return end > begin ? line.mid(begin, end - begin) : QByteArray();
}

// "+SMS:" and "+SMSRCV:" lines carry the phone number as the first quoted field after the
// colon.
QByteArray smsPhoneNo(const QByteArray& line)
{
    const qsizetype colon = line.indexOf(":\"");
    if (colon < 0)
        return {};
    const qsizetype close = line.indexOf("\",", colon + 1);
    return close < 0 ? QByteArray() : between(line, colon + 2, close);
}

QString withCrLf(const QByteArray& message)
{
    return Sjis::decode(message).replace('\n', QStringLiteral("\r\n"));
}

} // namespace

void TTelComReceiver::phoneReply(const QByteArray& line)
{
    switch (FCommandType) {
    case ctReceive:
        clipEchoReply(line);
        break;
    case ctOwnTelNo:
        ownNumberReply(line);
        break;
    case ctReqCti:
        break; // only routers wait in this state
    }
}

// The phone echoes "AT+CLIP=1" and then answers OK or ERROR.
void TTelComReceiver::clipEchoReply(const QByteArray& line)
{
    if (FRequestCTIStep == 0) {
        if (line.contains("AT+CLIP=1"))
            FRequestCTIStep = 1;
        else
            detail("1回目の受信でRINGではないので無効");
        return;
    }
    FRequestCTIResult = line.contains("OK") ? QStringLiteral("OK") : QStringLiteral("ERROR");
    FRequestCTIStep = 0;
    FLine.replyStored();
}

// The phone echoes "AT+CNUM" and then answers with its number: the first quoted field that
// starts with "0".
void TTelComReceiver::ownNumberReply(const QByteArray& line)
{
    if (FGetOwnTellNoStep == 0) {
        if (line.contains("AT+CNUM"))
            FGetOwnTellNoStep = 1;
        else
            detail("自番号取得のエコーコマンドではないので無効 temp=" + Sjis::decode(line));
        return;
    }
    FGetOwnTellNoStep = 0;
    const qsizetype open = line.indexOf("\"0");
    if (line.contains("ERROR") || open < 0) {
        FGetOwnTellNoResult = QStringLiteral("ERROR");
    } else {
        const qsizetype close = line.indexOf("\",", open + 1);
        FOwnTellNo = Sjis::decode(close < 0 ? line : line.mid(open + 1, close - open - 1));
        FGetOwnTellNoResult = QStringLiteral("OK");
    }
    FLine.replyStored();
}

// The router's reply is judged on the whole buffer, so an ERROR anywhere in it wins.
void TTelComReceiver::routerReply()
{
    detail("ctReqCti");
    if (FDeviceText.contains("OK"))
        FCommandResult = QStringLiteral("OK");
    if (FDeviceText.contains("ERROR"))
        FCommandResult = QStringLiteral("ERROR");
    if (!FCommandResult.isEmpty())
        FLine.replyStored();
}

// The Wi-Fi phone's SMS text is meant to be UTF-8 once more. When it is not (a phone that
// encoded it only once), the text is kept as received rather than dropped.
QByteArray TTelComReceiver::smsMessageText(QByteArray message) const
{
    if (FDeviceType == dtAndroidWifi) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        const QString decoded = decoder.decode(message);
        if (!decoder.hasError())
            message = Sjis::encode(decoded);
    }
    message.replace("\r\n", "");
    message.replace("\r", "");
    return message;
}

// +SMS:"PhoneNo",CenterTime,Message
void TTelComReceiver::ReceiveSMSResponseEvent(const QByteArray& line)
{
    detail("TTelCom.ReceiveSMSResponseEvent begin");
    const QByteArray phoneNo = smsPhoneNo(line);
    QByteArray centerTime;
    QByteArray message;
    const qsizetype quoteComma = line.indexOf("\",");
    if (quoteComma >= 0) {
        const qsizetype comma = line.indexOf(',', quoteComma + 2);
        if (comma >= 0) {
            centerTime = between(line, quoteComma + 2, comma);
            message = smsMessageText(line.mid(comma + 1));
        }
    }
    if (!phoneNo.isEmpty() && !centerTime.isEmpty() && !message.isEmpty())
        FLine.smsResponse(Sjis::decode(phoneNo), Sjis::decode(centerTime), withCrLf(message));
    detail("called ReceiveSMSResponseEvent.");
}

// +SMSRCV:"PhoneNo",Message
void TTelComReceiver::ReceiveSMSRecieveEvent(const QByteArray& line)
{
    detail("TTelCom.ReceiveSMSRecieveEvent begin");
    const QByteArray phoneNo = smsPhoneNo(line);
    QByteArray message;
    const qsizetype quoteComma = line.indexOf("\",");
    if (quoteComma >= 0)
        message = smsMessageText(line.mid(quoteComma + 2));
    if (!phoneNo.isEmpty() && !message.isEmpty())
        FLine.smsReceived(Sjis::decode(phoneNo), withCrLf(message));
    detail("called ReceiveSMSRecieveEvent.");
}
