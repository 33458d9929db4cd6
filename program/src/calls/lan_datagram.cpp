/*
 * Reads one LAN datagram as either a call notification ("TEL") or a set of table-change flags
 * ("OTH"). It fills a Parsed with its kind, or leaves the kind unset and gives a reason in the
 * user's language. A datagram longer than kReadBytes is refused before its head is looked at. A
 * TEL text must decode and re-encode to the same bytes and pass the control-character checks. It
 * is then split into comma items and checked field by field. Any other head is refused as an
 * unknown kind.
 */
#include "lan_datagram.h"

#include "codec.h"
#include "diag_log.h"

#include <QRegularExpression>

#include <limits>

namespace LanDatagram {

namespace {

const QByteArray kTelHead = QByteArrayLiteral("TEL");
const QByteArray kChangeHead = QByteArrayLiteral("OTH");
constexpr int kFlagCount = 9;
constexpr int kMaxPortNo = 100;

bool isControlOrSpace(QChar c)
{
    // This covers space and every code point up to 0x20, plus any other character of the Control
    // category, such as DEL.
    return c.unicode() <= 0x20 || c.category() == QChar::Other_Control;
}

QString trimmedControls(const QString& text)
{
    // Only the ends are trimmed. For example, "\r\n0312,5\r\n" becomes "0312,5", and controls left
    // inside are refused later by parse.
    int begin = 0;
    int end = int(text.size());
    while (begin < end && isControlOrSpace(text.at(begin)))
        ++begin;
    while (end > begin && isControlOrSpace(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

QStringList splitCommaText(const QString& text)
{
    // Leading spaces are skipped, a quoted item takes "" as one quote, and text after the closing
    // quote up to the comma is kept. Each item is trimmed. For example, a, "b""c" ,d gives a, b"c
    // and d, and "a," gives "a" and an empty item.
    QStringList items;
    QString item;
    int i = 0;
    const int n = int(text.size());
    while (true) {
        while (i < n && text.at(i) == QLatin1Char(' '))
            ++i;
        item.clear();
        if (i < n && text.at(i) == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (text.at(i) == QLatin1Char('"')) {
                    if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text.at(i++);
            }
            while (i < n && text.at(i) != QLatin1Char(','))
                item += text.at(i++);
        } else {
            while (i < n && text.at(i) != QLatin1Char(','))
                item += text.at(i++);
        }
        items << item.trimmed();
        if (i >= n)
            break;
        ++i; // the comma
    }
    return items;
}

Parsed parse(const QByteArray& bytes, qint64 fullSize)
{
    Parsed out;
    if (fullSize > kReadBytes) {
        // The server's datagrams fit in the read; the rest of a longer one would be lost and
        // the items read from its first bytes could be wrong.
        out.reason =
            QStringLiteral("%1バイトを超えています(%2バイト)").arg(kReadBytes).arg(fullSize);
        return out;
    }
    const QByteArray head = bytes.left(3);
    if (head == kTelHead) {
        LogDetail("MSG_TEL_HEAD");
        const QByteArray rest = bytes.mid(3);
        const QString decoded = Sjis::decode(rest);
        // Bytes that decode but re-encode differently are refused, so the items are exactly what
        // was sent.
        bool readable = Sjis::encode(decoded) == rest;
        for (QChar c : decoded)
            readable = readable && c != QChar::ReplacementCharacter &&
                       c.category() != QChar::Other_PrivateUse &&
                       c.category() != QChar::Other_NotAssigned && c.unicode() != 0x1a;
        if (!readable) {
            out.reason = QStringLiteral("文字として読めないバイトがあります");
            return out;
        }
        const QString text = trimmedControls(decoded);
        for (QChar c : text) {
            if (c.category() == QChar::Other_Control) {
                out.reason = QStringLiteral("制御文字があります");
                return out;
            }
        }
        const QStringList items = splitCommaText(text);
        // The items are number, LOG_NO and an optional port. Without a third item the port stays
        // 0.
        if (items.size() < 2 || items.size() > 3) {
            out.reason = QStringLiteral("項目の数が正しくありません(%1)").arg(items.size());
            return out;
        }
        // The pattern allows one to ten digits with no leading zero, so "0" and "012" fail. Ten
        // digits can exceed int, so "4000000000" matches but is refused by the max check.
        static const QRegularExpression logNoPattern(QStringLiteral("^[1-9][0-9]{0,9}$"));
        bool ok = logNoPattern.match(items.at(1)).hasMatch();
        const qint64 logNo = ok ? items.at(1).toLongLong() : 0;
        if (!ok || logNo > std::numeric_limits<int>::max()) {
            out.reason = QStringLiteral("LOG_NOが正しくありません");
            return out;
        }
        int portNo = 0;
        if (items.size() == 3) {
            // The port may have leading zeros, unlike LOG_NO. "007" reads as 7, "100" passes and
            // "101" exceeds kMaxPortNo.
            static const QRegularExpression portPattern(QStringLiteral("^[0-9]{1,3}$"));
            ok = portPattern.match(items.at(2)).hasMatch();
            portNo = ok ? items.at(2).toInt() : -1;
            if (!ok || portNo > kMaxPortNo) {
                out.reason = QStringLiteral("ポート番号が正しくありません");
                return out;
            }
        }
        out.kind = Parsed::Call;
        out.call.telNo = items.at(0);
        out.call.logNo = QString::number(logNo);
        out.call.portNo = portNo;
        return out;
    }
    if (head == kChangeHead) {
        LogDetail("MSG_NOT_TEL_HEAD");
        // The flags are the bytes after the head, and exactly nine are required. For example,
        // "OTH100000000" sets callHistory alone.
        const QByteArray flags = bytes.mid(3, kReadBytes - 3);
        if (flags.size() != kFlagCount) {
            out.reason =
                QStringLiteral("更新フラグが9文字ではありません(%1文字)").arg(flags.size());
            return out;
        }
        bool* targets[kFlagCount] = {&out.flags.callHistory,
                                     &out.flags.phoneNumbers,
                                     &out.flags.supportRecords,
                                     &out.flags.users,
                                     &out.flags.supportTypes,
                                     &out.flags.supportResults,
                                     &out.flags.optionDefinitions,
                                     &out.flags.optionChoices,
                                     &out.flags.spare};
        for (int i = 0; i < kFlagCount; ++i) {
            const char c = flags.at(i);
            if (c != '0' && c != '1') {
                out.reason = QStringLiteral("更新フラグが0と1ではありません");
                // The flags are cleared so that positions set before the bad character do not
                // reach the caller with the reason.
                out.flags = TUpTable();
                return out;
            }
            *targets[i] = c == '1';
        }
        out.kind = Parsed::Change;
        return out;
    }
    out.reason = QStringLiteral("種類が不明です");
    return out;
}

} // namespace LanDatagram
