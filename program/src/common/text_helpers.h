#pragma once

#include <QDate>
#include <QString>

// Small text rules shared by every window.

// Single quotes around the text, each single quote inside doubled (the SQL literal rule).
QString QuotedStr(const QString& text);
// Double quotes around the text, as it is.
QString DoubleQuotedStr(const QString& text);
// The text, or "null" when it is empty.
QString TextOrNull(const QString& text);

// Map-search encoding of the UTF-8 bytes: letters, digits and @ * . _ - $ ! ' ( ) stay,
// a blank becomes "+", every other byte "%" and two lowercase hexadecimal digits.
QString UrlEncode(const QString& text);

// User authority: 1 "一般", 9999 "管理者", anything else empty; and back to the index of the
// two-item choice list ("1" 0, "9999" 1, anything else -1).
QString AuthorityText(int authority);
int AuthorityIndex(const QString& authority);

// A count with its thousands grouped ("15,436"), as messages show counts.
QString GroupedNumber(qint64 value);

// Whole years from `birth` to `at`: one less while the month and day of `at` come before
// those of `birth`.
int AgeInYears(const QDate& birth, const QDate& at);

// Multi-line text as it is stored (lines joined by CR LF, whatever line ends it came with,
// as the stored data and the other stations expect) and as an editor holds it (LF).
QString CrLfLines(const QString& text);
QString LfLines(const QString& text);

// A date as users type it: "yyyymmdd", "yyyy/mm/dd" (month and day with one or two digits,
// "-" or "." also separate) or "yy/mm/dd", in half- or full-width digits. A two-digit year is
// the year with those digits that is not more than twenty years after `today`. An invalid
// date for anything else.
QDate ParseTypedDate(const QString& text, const QDate& today);
