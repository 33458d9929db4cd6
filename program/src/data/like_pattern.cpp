/*
 * Builds LIKE patterns that match a value literally: one over Shift-JIS bytes and one over
 * characters. holdsWhole() re-checks byte matches against whole characters.
 */
#include "like_pattern.h"

#include "codec.h"

namespace LikePattern {

namespace {

bool isSpecial(char c)
{
    return c == '%' || c == '_' || c == kEscape;
}

} // namespace

QByteArray sjis(const QString& value, bool partial)
{
    const QByteArray bytes = Sjis::encode(value);
    QByteArray pattern;
    pattern.reserve(bytes.size() * 2 + 2);
    if (partial)
        pattern += '%';
    for (int i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        // A lead byte takes its second byte with it, and that byte is escaped too when it equals a
        // special byte. A lead byte at the very end is handled as a single byte.
        if (Sjis::isLeadByte(static_cast<unsigned char>(c)) && i + 1 < bytes.size()) {
            pattern += c;
            const char second = bytes.at(++i);
            if (isSpecial(second))
                pattern += kEscape;
            pattern += second;
            continue;
        }
        if (isSpecial(c))
            pattern += kEscape;
        pattern += c;
    }
    // Always ends in %, so "ab" becomes "ab%" (begins with), or "%ab%" when partial is set.
    pattern += '%';
    return pattern;
}

QString text(const QString& value, bool partial)
{
    QString pattern;
    pattern.reserve(value.size() * 2 + 2);
    if (partial)
        pattern += QLatin1Char('%');
    for (const QChar c : value) {
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char(kEscape))
            pattern += QLatin1Char(kEscape);
        pattern += c;
    }
    pattern += QLatin1Char('%');
    return pattern;
}

bool holdsWhole(const QString& stored, const QString& value, bool partial)
{
    // Encoding the value and decoding it again gives the text as the database stores it.
    const QString asStored = Sjis::decode(Sjis::encode(value));
    return partial ? stored.contains(asStored) : stored.startsWith(asStored);
}

} // namespace LikePattern
