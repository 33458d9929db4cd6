#include "telcom_recognisers.h"

#include "clock.h"
#include "codec.h"
#include "withheld_number.h"

#include <QStringDecoder>

#include <exception>
#include <utility>

namespace {

constexpr char STX = 0x02;
constexpr char ETX = 0x03;
constexpr char ACK = 0x06;

const QByteArray kRingAnalog = QByteArrayLiteral("RING ANALOG ");

QString text(const QByteArray& bytes)
{
    return Sjis::decode(bytes);
}

QString number(qsizetype n)
{
    return QString::number(n);
}

// Blanks and control characters off both ends.
QByteArray trimControl(const QByteArray& bytes)
{
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    while (begin < end && static_cast<unsigned char>(bytes.at(begin)) <= ' ')
        ++begin;
    while (end > begin && static_cast<unsigned char>(bytes.at(end - 1)) <= ' ')
        --end;
    return bytes.mid(begin, end - begin);
}

QByteArray cutAtSpace(const QByteArray& telNo)
{
    const qsizetype space = telNo.indexOf(' ');
    return space < 0 ? telNo : telNo.left(space);
}

// 1-based position of `what` at or after position `from` (from 0 or 1: the whole text);
// 0 when it is not there. The bracketed-record scan is written in these positions.
qsizetype position(const QByteArray& text, const QByteArray& what, qsizetype from)
{
    const qsizetype found = text.indexOf(what, from <= 1 ? 0 : from - 1);
    return found < 0 ? 0 : found + 1;
}

bool equalsIgnoringAsciiCase(const char* a, const char* b, qsizetype length)
{
    for (qsizetype i = 0; i < length; ++i) {
        if (QChar::toUpper(uchar(a[i])) != QChar::toUpper(uchar(b[i])))
            return false;
    }
    return true;
}

void removeAllIgnoringCase(QByteArray& bytes, const QByteArray& what)
{
    QByteArray out;
    out.reserve(bytes.size());
    qsizetype i = 0;
    while (i < bytes.size()) {
        if (bytes.size() - i >= what.size() &&
            equalsIgnoringAsciiCase(bytes.constData() + i, what.constData(), what.size())) {
            i += what.size();
        } else {
            out.append(bytes.at(i++));
        }
    }
    bytes = out;
}

// How many bytes at the end start a UTF-8 sequence that is not complete yet.
qsizetype incompleteUtf8Tail(const QByteArray& bytes)
{
    for (qsizetype k = 1; k <= 3 && k <= bytes.size(); ++k) {
        const uchar b = uchar(bytes.at(bytes.size() - k));
        if ((b & 0xC0) == 0x80)
            continue;
        if (b < 0xC0)
            return 0;
        const qsizetype need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        return need > k ? k : 0;
    }
    return 0;
}

// A number keeps its printable characters only: NUL and other control codes a device sends
// inside a record never reach the call history.
QString printableOnly(const QString& telNo)
{
    QString kept;
    kept.reserve(telNo.size());
    for (const QChar c : telNo) {
        if (c.isPrint())
            kept += c;
    }
    return kept;
}

// Received bytes as they are logged: a record or a reply in full, longer data (noise, a
// device that never stops talking) by its first bytes only, so the logs cannot grow faster
// than the line delivers calls.
constexpr qsizetype kShownBytes = 64;

QString shownText(const QByteArray& bytes)
{
    if (bytes.size() <= kShownBytes)
        return text(bytes);
    return text(bytes.left(kShownBytes)) + "...(" + number(bytes.size()) + " bytes)";
}

QString shownText(const QString& decoded)
{
    if (decoded.size() <= kShownBytes)
        return decoded;
    return decoded.left(kShownBytes) + "...(" + number(decoded.size()) + " characters)";
}

} // namespace

const QByteArray TTelComReceiver::KEEP_ALIVE_COMMAND = QByteArrayLiteral("\t\n\t\r");
const QByteArray TTelComReceiver::KEEP_ALIVE_ANSWER = QByteArrayLiteral("\t\n\t\x06\r");

TTelComReceiver::TTelComReceiver(TTelComLine& line)
    : FLine(line)
{
}

void TTelComReceiver::SerialReceived(const QByteArray& chunk)
{
    QByteArray telNo;
    switch (FDeviceType) {
    case dtAlohaUSB:
    case dtAlohaND3:
    case dtAlohaND4:
        GetAlohaTelNo(chunk);
        break;
    case dtV30Slim: {
        qint16 subPort = 1;
        GetV30SlimTelNo(chunk, telNo, subPort);
        raiseTelNo(cutAtSpace(telNo), subPort);
        break;
    }
    case dtAtermIT31L_21L:
        if (GetAtermTelNo(chunk, telNo))
            raiseTelNo(cutAtSpace(telNo), 1);
        break;
    case dtDocomo:
    case dtSoftBank:
    case dtAndroid:
        GetMobileTelNo(chunk);
        break;
    case dtTeleCoder:
        TeleCoderReadMain(chunk);
        break;
    case dtAndroidWifi:
        break; // a Wi-Fi line has no serial port
    }
}

void TTelComReceiver::raiseTelNo(const QByteArray& telNo, qint16 subPort)
{
    const QString number = printableOnly(text(telNo));
    FLine.receivedTelNo(number, subPort);
    detail("Called Received TellNo Event. TelNo=" + shownText(number) +
           " SubPort=" + QString::number(subPort));
}

bool TTelComReceiver::isRepeat(const QString& telNo, const QDateTime& now, qint64 withinMs) const
{
    if (!FLastTelTime.isValid() || telNo != FLastTelNo)
        return false;
    const qint64 since = FLastTelTime.msecsTo(now);
    return since >= 0 && since <= withinMs;
}

void TTelComReceiver::capDeviceText()
{
    if (FDeviceText.size() <= kMaxDeviceText)
        return;
    const qsizetype dropped = FDeviceText.size() - kMaxDeviceText;
    FDeviceText.remove(0, dropped);
    FLine.receiveBufferCut("受信バッファが上限を超えたため古いデータを捨てました。捨てたバイト数=" +
                           number(dropped) + " 上限=" + number(kMaxDeviceText));
}

// ---- Framed adapter records: STX, record, ETX; answered with ACK.

// Every complete record of a chunk is evaluated in turn; a record that started in an
// earlier chunk is finished by this one. Bytes outside a record (a stray ACK, noise) are
// skipped. A new call is reported before its ACK goes out, so the adapter hears the ACK only
// once the owner has taken the call; a repeat is answered at once and not reported.
void TTelComReceiver::GetAlohaTelNo(const QByteArray& chunk)
{
    detail("GetAlohaTelNo. ReadText=\"" + shownText(chunk) + "\" ReadSize=" + number(chunk.size()) +
           "\" Length=" + number(chunk.size()));
    for (qsizetype i = 0; i < chunk.size(); ++i) {
        const char byte = chunk.at(i);
        if (byte == ACK) {
            detail("成功応答を受信---");
            continue;
        }
        if (byte == STX) {
            detail("データ先頭---");
            FStxReceived = true;
            FDeviceText.clear();
            continue;
        }
        if (byte == ETX) {
            detail("データ末尾---");
            if (FStxReceived)
                evaluateAlohaRecord();
            continue;
        }
        if (FStxReceived)
            FDeviceText.append(byte);
    }
    capDeviceText();
}

void TTelComReceiver::evaluateAlohaRecord()
{
    FStxReceived = false;
    const QByteArray record = trimControl(FDeviceText);
    FDeviceText.clear();
    const QByteArray status = record.mid(9, 2);
    if (record.startsWith("RC") || status == "ON" || status == "OF" || status == "UR")
        return;
    if (FCommandType == ctOwnTelNo) {
        // The adapter's answer to the own-number request: the request is answered and the
        // line goes back to receiving calls.
        FOwnTellNo = text(record).trimmed();
        detail("Get FOwnTellNo=" + FOwnTellNo + "---");
        FGetOwnTellNoResult = QStringLiteral("OK");
        FCommandType = ctReceive;
        FLine.replyStored();
        return;
    }
    const QByteArray telNo = trimControl(record.mid(9));
    const QString number = text(telNo);
    const QDateTime now = Clock::now();
    // Two withheld calls carry the same code and may come close together: each one counts.
    if (!WithheldNumber::isWithheld(number) && isRepeat(number, now, kAdapterRepeatMs)) {
        sendAck();
        detail("同じ番号で4秒以内着信のため無効 TelNo=" + number + "---");
        return;
    }
    FLastTelTime = now;
    FLastTelNo = number;
    detail("Get TelNo=" + number + "---");
    raiseTelNo(cutAtSpace(telNo), 1);
    sendAck();
}

void TTelComReceiver::sendAck()
{
    if (FLine.sendToDevice(QByteArray(1, ACK)) == 1)
        detail("ACK送信成功");
    else
        error("ACK送信失敗");
}

// ---- "RING ANALOG" text.

bool TTelComReceiver::GetV30SlimTelNo(const QByteArray& chunk, QByteArray& telNo, qint16& subPort)
{
    detail("GetV30SlimTelNo. ReadText=\"" + shownText(chunk) +
           "\" ReadSize=" + number(chunk.size()));
    subPort = -1;
    QByteArray rest = chunk;
    rest.removeIf([](char c) { return c == '\n'; });
    rest.removeIf([](char c) { return c == '\r'; });
    removeAllIgnoringCase(rest, kRingAnalog);
    const qsizetype separator = rest.indexOf("; ");
    if (separator < 0) {
        telNo = rest;
        return true;
    }
    telNo = rest.left(separator);
    const QByteArray suffix = rest.right(4);
    if (suffix == "TEL1")
        subPort = 1;
    else if (suffix == "TEL2")
        subPort = 2;
    return true;
}

bool TTelComReceiver::GetAtermTelNo(const QByteArray& chunk, QByteArray& telNo)
{
    FDeviceText.append(chunk);
    detail("GetAtermTelNo. FDeviceText=\"" + shownText(FDeviceText) +
           "\" ReadSize=" + number(chunk.size()));
    if (FCommandType == ctReqCti) {
        routerReply();
        capDeviceText();
        return false;
    }
    detail("ctReceive");
    bool result = false;
    const qsizetype idx = FDeviceText.indexOf(kRingAnalog);
    detail("idx=" + number(idx + 1));
    if (idx >= 0) {
        const QByteArray rest = FDeviceText.mid(idx + kRingAnalog.size());
        const qsizetype cr = rest.indexOf('\r');
        const qsizetype space = rest.indexOf(' ');
        if (cr >= 0 && space >= 0) {
            telNo = rest.left(qMin(cr, space));
            result = true;
        }
    }
    if (FDeviceText.count('\r') >= 2) {
        detail("受信データ削除します=" + shownText(FDeviceText) + "-----");
        FDeviceText.clear();
    }
    capDeviceText();
    return result;
}

// ---- Bracketed records: [FSKSTART][CID:number:mark:n][FSKEND], [RING:..], [DIAL:..].

void TTelComReceiver::TeleCoderReadMain(const QByteArray& chunk)
{
    detail("TeleCoderReadMain FDeviceText=\"" + shownText(FDeviceText) + "\" ReadText=\"" +
           shownText(chunk) + "\" ReadSize=" + number(chunk.size()));
    FDeviceText.append(chunk);
    FDeviceText.removeIf([](char c) { return c == '\n' || c == '\r'; });
    try {
        teleCoderScan();
    } catch (const std::exception& e) {
        error("TeleCoderReadMain error. Message=" + QString::fromUtf8(e.what()));
    }
    capDeviceText();
}

// Positions are 1-based with 0 for "not found", and a search from 0 covers the whole text.
void TTelComReceiver::teleCoderScan()
{
    qsizetype cur = 0;
    qsizetype prev = 0;
    do {
        prev = cur;
        const qsizetype s = position(FDeviceText, "[FSKSTART]", cur);
        const qsizetype e = position(FDeviceText, "[FSKEND]", s);
        detail("tel idxFrom=" + number(s) + " idxTo=" + number(e) + " idxMaxCur=" + number(cur));
        if (s > 0 && e > 0) {
            QByteArray telNo;
            if (!GetTeleCoderTelNo(FDeviceText.mid(s - 1, e - s + 8), telNo))
                telNo = "E";
            raiseTelNo(telNo, 1);
        }
        if (cur < e)
            cur = e + 8; // an [FSKEND] without a start is skipped as well
        const qsizetype r = position(FDeviceText, "[RING:", cur);
        const qsizetype re = position(FDeviceText, "]", r);
        detail("ring idxFrom=" + number(r) + " idxTo=" + number(re) + " idxMaxCur=" + number(cur));
        if (r > 0 && re > 0) {
            if (!teleCoderStatus(FDeviceText.mid(r - 1, re - r + 1), "GetTeleCoderStatusRing",
                                 "[RING:", FRingStatus))
                FRingStatus = QStringLiteral("E");
        }
        const qsizetype d = position(FDeviceText, "[DIAL:", cur);
        const qsizetype de = position(FDeviceText, "]", d);
        detail("dial idxFrom=" + number(d) + " idxTo=" + number(de) + " idxMaxCur=" + number(cur));
        if (d > 0 && de > 0) {
            if (!teleCoderStatus(FDeviceText.mid(d - 1, de - d + 1), "GetTeleCoderStatusDial",
                                 "[DIAL:", FDialStatus))
                FDialStatus = QStringLiteral("E");
            if (cur < de)
                cur = de + 1;
        }
    } while (cur != prev);
    if (cur > 0)
        FDeviceText = FDeviceText.mid(cur - 1);
    detail("TeleCoderReadMain FDeviceText=" + shownText(FDeviceText));
}

bool TTelComReceiver::GetTeleCoderTelNo(const QByteArray& record, QByteArray& telNo)
{
    detail("GetTeleCoderTelNo ReadText=" + shownText(record));
    const qsizetype cid = record.indexOf("[CID:");
    if (cid < 0)
        return false;
    QByteArray rest = record.mid(cid + 5);
    const qsizetype numberEnd = rest.indexOf(':');
    if (numberEnd < 0)
        return false;
    telNo = rest.left(numberEnd);
    detail("GetTeleCoderTelNo TelNo=" + text(telNo));
    rest = rest.mid(numberEnd + 1);
    const qsizetype markEnd = rest.indexOf(':');
    if (markEnd < 0)
        return false;
    const QByteArray mark = rest.left(markEnd);
    detail("GetTeleCoderTelNo sError=" + text(mark));
    if (mark == "e") {
        telNo = "E";
        error("電話番号の受信エラー");
    }
    rest = rest.mid(markEnd + 1);
    const qsizetype fieldEnd = rest.indexOf(']');
    detail("GetTeleCoderTelNo sNum=" + text(fieldEnd < 0 ? QByteArray() : rest.left(fieldEnd)));
    return true;
}

bool TTelComReceiver::teleCoderStatus(const QByteArray& item, const char* name,
                                      const QByteArray& marker, QString& status)
{
    const QString prefix = QString::fromLatin1(name);
    detail(prefix + " ReadText=" + shownText(item));
    const qsizetype start = item.indexOf(marker);
    if (start < 0)
        return false;
    const QByteArray rest = item.mid(start + marker.size());
    const qsizetype end = rest.indexOf(':');
    if (end < 0)
        return false;
    status = text(rest.left(end));
    detail(prefix + " Status=" + status);
    return true;
}

// ---- Phone lines: UTF-8 text cut into lines at CR or CR LF.

// UTF-8 from the phone to Shift-JIS. A character cut off at the end of a chunk waits for the
// rest in the next one; a chunk that is not UTF-8 gives nothing.
QByteArray TTelComReceiver::decodePhoneText(const QByteArray& chunk)
{
    const QByteArray pending = std::exchange(FUtf8Tail, QByteArray());
    QString decoded;
    if (!decodeUtf8(pending + chunk, decoded) && (pending.isEmpty() || !decodeUtf8(chunk, decoded)))
        return {};
    // The wave dash has no Shift-JIS code; phones mean the fullwidth tilde.
    decoded.replace(QChar(0x301C), QChar(0xFF5E));
    return Sjis::encode(decoded);
}

bool TTelComReceiver::decodeUtf8(QByteArray bytes, QString& decoded)
{
    const qsizetype tail = incompleteUtf8Tail(bytes);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    decoded = decoder.decode(QByteArrayView(bytes).first(bytes.size() - tail));
    if (decoder.hasError())
        return false;
    FUtf8Tail = bytes.right(tail);
    return true;
}

void TTelComReceiver::GetMobileTelNo(const QByteArray& chunk)
{
    const QByteArray received = decodePhoneText(chunk);
    detail("GetMobileTelNo. temp=\"" + shownText(received) + "\" ReadSize=" + number(chunk.size()));
    FDeviceText.append(received);
    takePhoneLines([this](const QByteArray& line) { DelimiterRecieve(line); });
    capDeviceText();
}

void TTelComReceiver::TcpClientRead(const QByteArray& received, const Answer& answer)
{
    try {
        const QByteArray message = decodePhoneText(received);
        detail("TcpClientRead recieve message:" + shownText(message));
        FDeviceText.append(message);
        takePhoneLines([this, &answer](const QByteArray& line) {
            if (line == KEEP_ALIVE_COMMAND)
                answer(KEEP_ALIVE_ANSWER);
            else if (line != KEEP_ALIVE_ANSWER)
                DelimiterRecieve(line);
        });
        capDeviceText();
    } catch (const std::exception& e) {
        error("TcpClientRead error. Message=" + QString::fromUtf8(e.what()));
    }
}

// A line ends at a CR, or at the LF right after it; a CR at the very start of the buffer
// belongs to the next line.
void TTelComReceiver::takePhoneLines(const std::function<void(const QByteArray&)>& takeLine)
{
    qsizetype cr = FDeviceText.indexOf('\r', 1);
    while (cr >= 0) {
        const bool crLf = cr + 1 < FDeviceText.size() && FDeviceText.at(cr + 1) == '\n';
        const qsizetype end = crLf ? cr + 2 : cr + 1;
        const QByteArray line = FDeviceText.left(end);
        FDeviceText.remove(0, end);
        takeLine(line);
        cr = FDeviceText.indexOf('\r', 1);
    }
}

void TTelComReceiver::DelimiterRecieve(const QByteArray& line)
{
    detail("DelimiterRecieve temp=" + shownText(line));
    if (line.contains("+SMS:"))
        ReceiveSMSResponseEvent(line);
    else if (line.contains("+SMSRCV:"))
        ReceiveSMSRecieveEvent(line);
    else if (line.contains("+CLIP:"))
        phoneCall(line);
    else
        phoneReply(line);
}

// A phone repeats "+CLIP:" while it rings; a repeat within 5 seconds of the last one is the
// same call and moves the window on.
void TTelComReceiver::phoneCall(const QByteArray& line)
{
    const qsizetype open = line.indexOf('"');
    const qsizetype close = open < 0 ? -1 : line.indexOf('"', open + 1);
    const QByteArray telNo = close < 0 ? QByteArray() : line.mid(open + 1, close - open - 1);
    const QString number = text(telNo);
    const QDateTime now = Clock::now();
    if (isRepeat(number, now, kPhoneRepeatMs)) {
        FLastTelTime = now;
        detail("同じ番号で5秒以内着信のため無効 TelNo=" + number + "---");
        return;
    }
    FLastTelTime = now;
    FLastTelNo = number;
    raiseTelNo(telNo, 1);
}
