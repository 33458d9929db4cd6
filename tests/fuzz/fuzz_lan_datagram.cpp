// Feeds arbitrary datagrams to the reader of the LAN notification.
//
// The whole input is one datagram; the reader sees at most its first kReadBytes and its full
// size, as the socket hands it over. What it accepts must hold a well-formed value, and what
// a server would send for that value must read back the same.
#include "codec.h"
#include "diag_log.h"
#include "lan_datagram.h"

#include <QRegularExpression>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

QByteArray flagText(const TUpTable& f)
{
    QByteArray text("OTH");
    for (bool flag : {f.callHistory, f.phoneNumbers, f.supportRecords, f.users, f.supportTypes,
                      f.supportResults, f.optionDefinitions, f.optionChoices, f.spare})
        text += flag ? '1' : '0';
    return text;
}

void checkCall(const TCallRequest& call)
{
    static const QRegularExpression logNo(QStringLiteral("^[1-9][0-9]{0,9}$"));
    check(logNo.match(call.logNo).hasMatch());
    bool ok = false;
    check(call.logNo.toInt(&ok) > 0 && ok);
    check(call.portNo >= 0 && call.portNo <= 100);
    for (QChar c : call.telNo)
        check(c.category() != QChar::Other_Control && c != QChar::ReplacementCharacter);
    check(call.telNo == call.telNo.trimmed());

    // What the server sends for this call reads back as the same call.
    if (call.telNo.contains(QLatin1Char(',')) || call.telNo.contains(QLatin1Char('"')))
        return;
    const QByteArray sent = "TEL" + Sjis::encode(call.telNo) + "," + call.logNo.toLatin1() + "," +
                            QByteArray::number(call.portNo);
    if (sent.size() > LanDatagram::kReadBytes)
        return;
    const LanDatagram::Parsed again = LanDatagram::parse(sent, sent.size());
    check(again.kind == LanDatagram::Parsed::Call);
    check(again.call.telNo == call.telNo && again.call.logNo == call.logNo &&
          again.call.portNo == call.portNo);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    DiagLog::setDetailEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray whole(reinterpret_cast<const char*>(data), qsizetype(size));
    const QByteArray read = whole.left(LanDatagram::kReadBytes);
    const LanDatagram::Parsed parsed = LanDatagram::parse(read, whole.size());
    switch (parsed.kind) {
    case LanDatagram::Parsed::Call:
        check(whole.size() <= LanDatagram::kReadBytes && whole.startsWith("TEL"));
        check(parsed.reason.isEmpty());
        checkCall(parsed.call);
        break;
    case LanDatagram::Parsed::Change:
        check(whole.size() <= LanDatagram::kReadBytes && whole == flagText(parsed.flags));
        check(parsed.reason.isEmpty());
        break;
    case LanDatagram::Parsed::Malformed:
        check(!parsed.reason.isEmpty());
        break;
    }
    // Comma items: without quotes they are exactly the trimmed pieces between the commas.
    const QString text = Sjis::decode(read);
    const QStringList items = LanDatagram::splitCommaText(text);
    check(!items.isEmpty());
    for (const QString& item : items)
        check(item == item.trimmed());
    if (!text.contains(QLatin1Char('"'))) {
        const QStringList pieces = text.split(QLatin1Char(','));
        check(items.size() == pieces.size());
        for (qsizetype i = 0; i < items.size(); ++i)
            check(items.at(i) == pieces.at(i).trimmed());
    }
    return 0;
}
