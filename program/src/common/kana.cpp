/*
 * Converts kana between reading styles. Half-width katakana runs are widened by NFKC
 * normalization, and hiragana and katakana shift by the fixed distance between the two blocks.
 * Half-width forms come from a table that inverts NFKC over the half-width block. toReadingStyle
 * chains these per kanaType: 0 and 1 widen then shift, while 2 shifts to katakana then narrows.
 */
#include "kana.h"

#include <QHash>

#include <algorithm>

namespace {

constexpr char16_t kHalfFirst = 0xFF61; // "｡"
constexpr char16_t kHalfLast = 0xFF9F;  // "ﾟ"
constexpr char16_t kCombiningVoiced = 0x3099;
constexpr char16_t kCombiningSemiVoiced = 0x309A;
constexpr char16_t kHalfVoiced = 0xFF9E;
constexpr char16_t kHalfSemiVoiced = 0xFF9F;
constexpr char16_t kHiraganaFirst = 0x3041;     // "ぁ"
constexpr char16_t kHiraganaLast = 0x3096;      // "ゖ"
constexpr char16_t kKatakanaFirst = 0x30A1;     // "ァ"
constexpr char16_t kKatakanaLast = 0x30F6;      // "ヶ"
constexpr char16_t kHiraganaIteration = 0x309D; // "ゝ", "ゞ" follows
constexpr char16_t kKatakanaIteration = 0x30FD; // "ヽ", "ヾ" follows
// 0x30A1 − 0x3041 = 0x60, so 'ぁ' plus 0x60 is 'ァ'.
constexpr char16_t kKanaOffset = kKatakanaFirst - kHiraganaFirst;

bool isHalfKatakana(QChar c)
{
    return c.unicode() >= kHalfFirst && c.unicode() <= kHalfLast;
}

// A voiced mark the compatibility mapping could not join to its kana stays a spacing mark.
QChar spacingMark(QChar c)
{
    // NFKC turns a half-width voiced mark with no kana before it into a combining mark; this maps
    // it to the spacing form instead.
    if (c.unicode() == kCombiningVoiced)
        return QChar(0x309B);
    if (c.unicode() == kCombiningSemiVoiced)
        return QChar(0x309C);
    return c;
}

// Full-width form of a run of half-width katakana: the compatibility mapping turns each
// character into its full-width form and joins a following voiced mark to its kana.
QString widenHalfKatakana(const QString& run)
{
    QString out;
    // Normalizing the whole run lets NFKC join a kana with the mark after it: 'ｶﾞ' becomes the
    // single character 'ガ'.
    for (QChar c : run.normalized(QString::NormalizationForm_KC))
        out += spacingMark(c);
    return out;
}

QChar widenAscii(QChar c)
{
    if (c == ' ')
        return QChar(0x3000);
    // Printable ASCII 0x21–0x7E lies 0xFEE0 below its full-width form: 'A' (0x41) becomes 0xFF21.
    if (c.unicode() >= 0x21 && c.unicode() <= 0x7E)
        return QChar(c.unicode() + 0xFEE0);
    return c;
}

// Widens every run of half-width katakana; each other character goes through `other`.
template<typename Map>
QString widenRuns(const QString& text, Map other)
{
    QString out;
    QString halfRun;
    for (QChar c : text) {
        // Half-width katakana are collected until another character ends the run, since a voiced
        // mark joins its kana only when both are normalized together.
        if (isHalfKatakana(c)) {
            halfRun += c;
            continue;
        }
        out += widenHalfKatakana(halfRun);
        halfRun.clear();
        out += other(c);
    }
    // The run still open at the end of the text is widened too.
    return out + widenHalfKatakana(halfRun);
}

QString widenKatakana(const QString& text)
{
    return widenRuns(text, [](QChar c) { return c; });
}

QString hiraganaToKatakana(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        // The iteration mark and its voiced form just after it lie outside the kana range, so they
        // are shifted separately.
        if ((u >= kHiraganaFirst && u <= kHiraganaLast) || u == kHiraganaIteration ||
            u == kHiraganaIteration + 1)
            c = QChar(u + kKanaOffset);
    }
    return out;
}

QString katakanaToHiragana(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if ((u >= kKatakanaFirst && u <= kKatakanaLast) || u == kKatakanaIteration ||
            u == kKatakanaIteration + 1)
            c = QChar(u - kKanaOffset);
    }
    return out;
}

// Full-width katakana (and marks) to their half-width forms, built from the forward mapping.
const QHash<QChar, QChar>& narrowTable()
{
    // Built once, on first use: each half-width character whose NFKC form is one character maps
    // back from it, and both combining and spacing voiced marks map to the half-width marks.
    static const QHash<QChar, QChar> table = [] {
        QHash<QChar, QChar> t;
        for (char16_t u = kHalfFirst; u <= kHalfLast; ++u) {
            const QString wide = QString(QChar(u)).normalized(QString::NormalizationForm_KC);
            if (wide.size() == 1)
                t.insert(wide.front(), QChar(u));
        }
        t.insert(QChar(kCombiningVoiced), QChar(kHalfVoiced));
        t.insert(QChar(kCombiningSemiVoiced), QChar(kHalfSemiVoiced));
        t.insert(QChar(0x309B), QChar(kHalfVoiced));
        t.insert(QChar(0x309C), QChar(kHalfSemiVoiced));
        return t;
    }();
    return table;
}

QString katakanaToHalfWidth(const QString& text)
{
    const QHash<QChar, QChar>& table = narrowTable();
    QString out;
    for (QChar c : text) {
        // NFD splits a voiced kana into base and combining mark, so 'ガ' becomes 'カ' plus U+3099,
        // which narrow to 'ｶ' and 'ﾞ'.
        const QString parts = QString(c).normalized(QString::NormalizationForm_D);
        const bool allNarrow = std::all_of(parts.cbegin(), parts.cend(),
                                           [&table](QChar p) { return table.contains(p); });
        // A character with any part lacking a half-width form is kept whole, never partly
        // narrowed.
        if (!allNarrow) {
            out += c;
            continue;
        }
        for (QChar p : parts)
            out += table.value(p);
    }
    return out;
}

} // namespace

namespace Kana {

QString readingCaption(int kanaType)
{
    switch (kanaType) {
    case 0:
        return QStringLiteral("顧客カナ");
    case 1:
        return QStringLiteral("顧客かな");
    case 2:
        return QStringLiteral("顧客ｶﾅ");
    default:
        return QString();
    }
}

InputMode readingInputMode(int kanaType)
{
    switch (kanaType) {
    case 0:
        return InputMode::FullKatakana;
    case 1:
        return InputMode::Hiragana;
    case 2:
        return InputMode::HalfKatakana;
    default:
        return InputMode::None;
    }
}

QString toFullWidth(const QString& text)
{
    return widenRuns(text, widenAscii);
}

QString toFullKatakana(const QString& text)
{
    return widenKatakana(text);
}

QString toReadingStyle(const QString& text, int kanaType)
{
    switch (kanaType) {
    case 0:
        return hiraganaToKatakana(widenKatakana(text));
    case 1:
        return katakanaToHiragana(widenKatakana(text));
    case 2:
        // Hiragana become katakana first, because the narrowing table maps only katakana and
        // marks.
        return katakanaToHalfWidth(hiraganaToKatakana(text));
    default:
        return text;
    }
}

} // namespace Kana
