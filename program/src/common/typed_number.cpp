/*
 * Reads a typed phone number or postal code character by character into a Reading. `written` is
 * the text as it should look, with full-width forms narrowed, spaces removed and dashes unified to
 * "-". `digits` is the same text without dashes and without the marks the caller drops. `invalid`
 * is the first character that is not allowed. storedPhone and storedPostal choose between these
 * readings and the trimmed input.
 */
#include "typed_number.h"

namespace TypedNumber {

namespace {

bool isDash(QChar c)
{
    // Every one of these dashes is written as "-" and never kept in the digits.
    switch (c.unicode()) {
    case u'-':
    case u'\u2010': // ‐ hyphen
    case u'\u2011': // non-breaking hyphen
    case u'\u2012': // figure dash
    case u'\u2013': // – en dash
    case u'\u2014': // — em dash
    case u'\u2015': // ― horizontal bar
    case u'\u2212': // − minus sign
    case u'\u30FC': // ー long sound mark, typed for "-" in kana mode
    case u'\uFF0D': // － full-width hyphen-minus
    case u'\uFF70': // ｰ half-width long sound mark
        return true;
    default:
        return false;
    }
}

// Full-width ASCII forms (０ ＋ （ ...) as ASCII.
QChar narrow(QChar c)
{
    const char16_t u = c.unicode();
    // Same full-width shift as ParseTypedDate, so "－" reaches isDash as "-".
    return u >= 0xFF01 && u <= 0xFF5E ? QChar(char16_t(u - 0xFEE0)) : c;
}

Reading read(const QString& typed, const QString& marks, const QString& droppedInDigits)
{
    Reading r;
    for (qsizetype i = 0; i < typed.size(); ++i) {
        const QChar c = narrow(typed.at(i));
        if (c.isSpace())
            continue;
        if (isDash(c)) {
            r.written += QLatin1Char('-');
            continue;
        }
        // Phone marks go into `written`, and brackets are then left out of `digits`. "(03)
        // 1234－5678" gives "(03)1234-5678" and "0312345678".
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || marks.contains(c)) {
            r.written += c;
            if (!droppedInDigits.contains(c))
                r.digits += c;
            continue;
        }
        // Only the first bad character is kept, taken from the original text so the message shows
        // what was typed, with a surrogate pair kept whole.
        if (r.invalid.isEmpty())
            r.invalid = typed.mid(i, c.isHighSurrogate() ? 2 : 1);
    }
    return r;
}

} // namespace

Reading phone(const QString& typed)
{
    return read(typed, QStringLiteral("()+*#"), QStringLiteral("()"));
}

Reading postal(const QString& typed)
{
    QString code = typed.trimmed();
    // A leading postal mark is removed before reading, so "〒123-4567" reads as "123-4567".
    if (code.startsWith(QChar(u'〒')))
        code.remove(0, 1);
    return read(code, QString(), QString());
}

QString storedPhone(const QString& typed)
{
    const Reading r = phone(typed);
    // Valid input is stored as digits and marks with dashes and brackets removed. Input with a bad
    // character, or with no digits, is stored as typed (trimmed), so nothing is lost.
    return r.invalid.isEmpty() && !r.digits.isEmpty() ? r.digits : typed.trimmed();
}

QString storedPostal(const QString& typed)
{
    const Reading r = postal(typed);
    // Unlike phones, the hyphenated form is stored: "１２３ー４５６７" becomes "123-4567".
    return r.invalid.isEmpty() && !r.digits.isEmpty() ? r.written : typed.trimmed();
}

QString invalidMessage(const QString& label, const QString& character)
{
    return QStringLiteral(
               "「%1」に使えない文字「%2」が含まれています。数字とハイフンで入力してください。")
        .arg(label, character);
}

} // namespace TypedNumber
