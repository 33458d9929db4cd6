#pragma once

#include <QString>

// Phone numbers and postal codes as users type them: with full-width digits from a Japanese
// input method, any of the dashes an input method offers for "-" (－ ‐ − ー ｰ), blanks
// between groups.
namespace TypedNumber {

struct Reading
{
    // As written: ASCII digits, "-" for every dash, blanks dropped; other marks kept.
    QString written;
    // The stored search form: `written` without "-" and brackets.
    QString digits;
    // The first character that has no place in such a number; empty when there is none.
    QString invalid;
};

// A phone number: digits, dashes, blanks, brackets "(" ")" and the keys "+", "*", "#".
Reading phone(const QString& typed);

// A postal code: digits, dashes and blanks, with an optional postal mark "〒" in front.
Reading postal(const QString& typed);

// The form a number is stored and looked up in: the digits of a typed phone number; a
// text that is no phone number (a line's "非通知") as it stands, trimmed.
QString storedPhone(const QString& typed);
// The same for a postal code, which is stored as written ("123-4567").
QString storedPostal(const QString& typed);

// "「<label>」に使えない文字「<character>」が含まれています。..." for a typed number.
QString invalidMessage(const QString& label, const QString& character);

} // namespace TypedNumber
