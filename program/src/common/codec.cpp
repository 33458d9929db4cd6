/*
 * Builds three Windows-31J lookup tables on first use: byte to character, lead-trail pair to
 * character, and character to code. The pair table comes from running every pair through the
 * system decoder, except the user-defined area, which is computed. Encoding walks the text by code
 * point and looks up each code. Decoding walks the bytes and chooses the single or the pair table
 * by lead byte. The width helpers use the same code table, so a character without a code counts as
 * one byte, the width of the "?" that encode writes.
 */
#include "codec.h"

#include "diag_log.h"

#include <QStringDecoder>
#include <QStringList>

#include <array>
#include <vector>

namespace {

// Empty-slot markers: kNoCode in the character-to-code table, kNoCharacter in the pair table.
constexpr quint16 kNoCode = 0xFFFF;
constexpr char16_t kNoCharacter = 0;
// What Windows shows for bytes that hold no character.
constexpr char16_t kUndefined = u'\u30FB';

constexpr int kTrailFirst = 0x40;
constexpr int kTrailLast = 0xFC;
// The trail range 40–FC has 189 slots, including 7F, which is not a trail byte; keeping its slot
// keeps the index plain arithmetic. The lead count is 31 + 29 = 60.
constexpr int kTrailCount = kTrailLast - kTrailFirst + 1;
constexpr int kLeadCount = (0x9F - 0x81 + 1) + (0xFC - 0xE0 + 1);

// The user-defined area F040–F9FC, which Windows maps onto the private-use characters
// from U+E000 on, 188 to a lead byte.
constexpr int kUserAreaFirstLead = 0xF0;
constexpr int kUserAreaLastLead = 0xF9;
constexpr char16_t kUserAreaFirstChar = 0xE000;

// The JIS X 0208 and JIS X 0201 forms of symbols that Windows-31J holds under its own
// Unicode mapping: JIS form → the form of the Microsoft table.
constexpr std::array<std::pair<char16_t, char16_t>, 10> kJisForms{{
    {u'\u301C', u'\uFF5E'}, // 〜 WAVE DASH → ～
    {u'\u2016', u'\u2225'}, // ‖ DOUBLE VERTICAL LINE → ∥
    {u'\u2212', u'\uFF0D'}, // − MINUS SIGN → －
    {u'\u2014', u'\u2015'}, // — EM DASH → ―
    {u'\u00A2', u'\uFFE0'}, // ¢ → ￠
    {u'\u00A3', u'\uFFE1'}, // £ → ￡
    {u'\u00AC', u'\uFFE2'}, // ¬ → ￢
    {u'\u00A6', u'\uFFE4'}, // ¦ → ￤
    {u'\u00A5', u'\\'},     // ¥ of JIS X 0201 → 5C
    {u'\u203E', u'~'},      // ‾ of JIS X 0201 → 7E
}};

bool isTrailByte(int byte)
{
    return byte >= kTrailFirst && byte <= kTrailLast && byte != 0x7F;
}

int doubleIndex(int lead, int trail)
{
    // Rows 81–9F come first, and E0–FC follow from row 31. For example, lead E0 with trail 40
    // gives index 31 * 189 + 0 = 5859.
    const int row = lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + (0x9F - 0x81 + 1);
    return row * kTrailCount + (trail - kTrailFirst);
}

// The lead bytes in the order their codes are preferred when one character has several:
// everything but the NEC-selected IBM extensions (ED, EE) in code order, then those.
std::vector<int> leadsByPreference()
{
    std::vector<int> leads;
    std::vector<int> necSelected;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (!Sjis::isLeadByte(uchar(lead)))
            continue;
        (lead == 0xED || lead == 0xEE ? necSelected : leads).push_back(lead);
    }
    // ED and EE go after FC. Because the mapping pass keeps the first code it finds, a character
    // also held under FA–FC keeps that code.
    leads.insert(leads.end(), necSelected.begin(), necSelected.end());
    return leads;
}

struct Tables
{
    std::array<char16_t, 256> single{};
    std::vector<char16_t> doubles = std::vector<char16_t>(size_t(kLeadCount * kTrailCount));
    // The table is indexed by one UTF-16 unit, so characters above U+FFFF never have an entry, and
    // codeOf reports them as kNoCode.
    std::vector<quint16> codes = std::vector<quint16>(0x10000, kNoCode);

    // The order matters: mapCharactersToCodes reads the two tables that the first two steps fill.
    Tables()
    {
        readSingleBytes();
        readDoubleBytes();
        mapCharactersToCodes();
    }

private:
    void readSingleBytes()
    {
        for (int b = 0; b < 0x80; ++b)
            single[size_t(b)] = char16_t(b);
        // A1–DF are the half-width katakana, mapped in order from U+FF61. For example, B1 becomes
        // U+FF71.
        for (int b = 0xA1; b <= 0xDF; ++b)
            single[size_t(b)] = char16_t(0xFF61 + b - 0xA1);
        // The bytes that are neither characters nor lead bytes, as Windows reads them.
        single[0x80] = u'\u0080';
        single[0xA0] = u'\uF8F0';
        single[0xFD] = u'\uF8F1';
        single[0xFE] = u'\uF8F2';
        single[0xFF] = u'\uF8F3';
    }

    // Every lead-trail pair through the system's Windows-31J decoder at once, each pair
    // followed by a line feed (never a trail byte), so a pair that holds no character
    // cannot swallow its neighbour.
    void readDoubleBytes()
    {
        QByteArray all;
        // Three bytes per pair: lead, trail, line feed.
        all.reserve(kLeadCount * kTrailCount * 3);
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (!Sjis::isLeadByte(uchar(lead)))
                continue;
            for (int trail = kTrailFirst; trail <= kTrailLast; ++trail) {
                all += char(lead);
                all += char(trail);
                all += '\n';
            }
        }
        QStringDecoder decoder("Windows-31J", QStringConverter::Flag::Stateless);
        // Splitting on the line feed gives one piece per pair, in the order the loop below walks
        // the pairs. pieces.value gives an empty text past the end, which characterOf turns into
        // no character outside the user area.
        const QStringList pieces = QString(decoder.decode(all)).split(QLatin1Char('\n'));
        int piece = 0;
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (!Sjis::isLeadByte(uchar(lead)))
                continue;
            // piece advances for every trail, 7F included, so the two loops stay aligned.
            for (int trail = kTrailFirst; trail <= kTrailLast; ++trail, ++piece)
                doubles[size_t(doubleIndex(lead, trail))] =
                    characterOf(lead, trail, pieces.value(piece));
        }
    }

    static char16_t characterOf(int lead, int trail, const QString& decoded)
    {
        // 7F lies in the trail range but is not a trail byte, so its slot stays empty.
        if (!isTrailByte(trail))
            return kNoCharacter;
        if (lead >= kUserAreaFirstLead && lead <= kUserAreaLastLead) {
            // Each lead byte holds 188 user characters (its 189 slots minus 7F), so trails above
            // 7F shift down by one. For example, F1 80 gives 188 + 64 - 1 = 251, which is U+E0FB.
            const int offset = (lead - kUserAreaFirstLead) * (kTrailCount - 1) +
                               (trail - kTrailFirst) - (trail > 0x7F ? 1 : 0);
            return char16_t(kUserAreaFirstChar + offset);
        }
        // A pair the decoder cannot read shows up as more or fewer than one character, a
        // replacement mark or a substitute control; each of these means no character.
        if (decoded.size() != 1)
            return kNoCharacter;
        const char16_t c = decoded.at(0).unicode();
        return c == u'\uFFFD' || c == u'\u001A' ? kNoCharacter : c;
    }

    void mapCharactersToCodes()
    {
        for (int b = 0; b < 0x100; ++b) {
            // Single bytes are mapped first, so a character with both a one-byte and a two-byte
            // code is written in one byte. Lead bytes are skipped because they hold no character
            // of their own.
            if (!Sjis::isLeadByte(uchar(b)) && codes[single[size_t(b)]] == kNoCode)
                codes[single[size_t(b)]] = quint16(b);
        }
        for (const int lead : leadsByPreference()) {
            for (int trail = kTrailFirst; trail <= kTrailLast; ++trail) {
                const char16_t c = doubles[size_t(doubleIndex(lead, trail))];
                if (c != kNoCharacter && codes[c] == kNoCode)
                    codes[c] = quint16((lead << 8) | trail);
            }
        }
        // Only JIS forms the code page left unmapped are filled, each with its Microsoft
        // counterpart's code. For example, U+301C gets the code of U+FF5E.
        for (const auto& [jis, microsoft] : kJisForms) {
            if (codes[jis] == kNoCode)
                codes[jis] = codes[microsoft];
        }
    }
};

const Tables& tables()
{
    // Built once, on the first call; C++ initialises a function-local static only once, even
    // across threads.
    static const Tables built;
    return built;
}

// The code of one code point, or kNoCode.
quint16 codeOf(char32_t codePoint)
{
    return codePoint > 0xFFFF ? kNoCode : tables().codes[codePoint];
}

// Calls `visit(codePoint, piece)` for each code point of `text`, a surrogate pair as one.
template<typename Visit>
void forEachCharacter(const QString& text, Visit visit)
{
    for (qsizetype i = 0; i < text.size();) {
        // An unpaired surrogate is visited alone, as its own code unit.
        const bool pair =
            text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const qsizetype len = pair ? 2 : 1;
        const char32_t codePoint =
            pair ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1)) : text.at(i).unicode();
        // visit returning false ends the walk early; firstUnencodable and leftBytes stop this way.
        if (!visit(codePoint, QStringView(text).mid(i, len)))
            return;
        i += len;
    }
}

int widthOf(quint16 code)
{
    // kNoCode counts as one byte, the width of the "?" that encode writes in its place.
    return code != kNoCode && code > 0xFF ? 2 : 1;
}

QString describe(char32_t codePoint, QStringView character)
{
    // toUpper runs before the character is inserted, so only the hex digits are upper-cased. Short
    // codes are zero-padded to four digits, as in U+00E9.
    return QStringLiteral("U+%1 \"%2\"")
        .arg(uint(codePoint), 4, 16, QLatin1Char('0'))
        .toUpper()
        .arg(character);
}

} // namespace

namespace Sjis {

bool isLeadByte(uchar byte)
{
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

QByteArray encode(const QString& text)
{
    QByteArray out;
    // Two bytes per UTF-16 unit is the most any character takes.
    out.reserve(text.size() * 2);
    QStringList replaced;
    forEachCharacter(text, [&](char32_t codePoint, QStringView piece) {
        const quint16 code = codeOf(codePoint);
        if (code == kNoCode) {
            out += '?';
            replaced += describe(codePoint, piece);
        } else if (code > 0xFF) {
            out += char(code >> 8);
            out += char(code & 0xFF);
        } else {
            out += char(code);
        }
        return true;
    });
    // One log line covers the whole text and lists each replaced character in order.
    if (!replaced.isEmpty()) {
        LogError(QStringLiteral("Shift-JISで表せない文字を「?」に置き換えました: ") +
                 replaced.join(QStringLiteral(", ")));
    }
    return out;
}

QString decode(const QByteArray& bytes)
{
    const Tables& t = tables();
    QString out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar b = uchar(bytes.at(i));
        if (!isLeadByte(b)) {
            out += QChar(t.single[b]);
            continue;
        }
        // A lead byte at the very end gets trail -1, which is not a trail byte.
        const int trail = i + 1 < bytes.size() ? uchar(bytes.at(i + 1)) : -1;
        // The lone lead becomes "・", and the next byte is read again on its own. For example, 81
        // 0A decodes as "・" followed by a line feed.
        if (!isTrailByte(trail)) {
            out += QChar(kUndefined);
            continue;
        }
        const char16_t c = t.doubles[size_t(doubleIndex(b, trail))];
        out += QChar(c == kNoCharacter ? kUndefined : c);
        ++i;
    }
    return out;
}

QString firstUnencodable(const QString& text)
{
    QString found;
    forEachCharacter(text, [&](char32_t codePoint, QStringView piece) {
        if (codeOf(codePoint) != kNoCode)
            return true;
        found = piece.toString();
        return false;
    });
    return found;
}

int byteLength(const QString& text)
{
    int bytes = 0;
    forEachCharacter(text, [&](char32_t codePoint, QStringView) {
        bytes += widthOf(codeOf(codePoint));
        return true;
    });
    return bytes;
}

QString leftBytes(const QString& text, int maxBytes)
{
    int used = 0;
    qsizetype end = 0;
    forEachCharacter(text, [&](char32_t codePoint, QStringView piece) {
        const int width = widthOf(codeOf(codePoint));
        if (used + width > maxBytes)
            return false;
        used += width;
        end += piece.size();
        return true;
    });
    // The walk stops at the first character that does not fit. For example, "aあb" with 2 bytes: a
    // uses 1, あ would reach 3, so the result is "a".
    return text.left(end);
}

QByteArray cutToBytes(const QByteArray& bytes, int maxBytes)
{
    // This scans the bytes themselves: a lead byte counts as two even when its trail is missing.
    if (bytes.size() <= maxBytes)
        return bytes;
    qsizetype end = 0;
    while (end < bytes.size()) {
        const qsizetype width = isLeadByte(uchar(bytes.at(end))) ? 2 : 1;
        // For example, bytes 41 82 A0 with maxBytes 2: 41 fits, the pair would end at 3, so the
        // result is 41.
        if (end + width > maxBytes)
            break;
        end += width;
    }
    return bytes.left(end);
}

} // namespace Sjis
