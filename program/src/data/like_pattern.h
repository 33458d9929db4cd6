#pragma once

#include <QByteArray>
#include <QString>

// Patterns for "begins with" and "contains" searches whose value is taken literally: "%",
// "_" and the escape character in the value match only themselves. The statement says
// "like ? escape '!'" and binds the pattern.
namespace LikePattern {

constexpr char kEscape = '!';

// For a database whose text is Shift-JIS bytes compared byte by byte (the system database):
// the value's bytes, each "%", "_" or "!" byte preceded by the escape byte, the second bytes
// of double-byte characters included (0x5F is "_" to the database). "!" and "%" never occur as
// second bytes, so no character is split.
QByteArray sjis(const QString& value, bool partial);

// For a database that compares characters (the external customer database).
QString text(const QString& value, bool partial);

// Whether `stored` holds `value` in whole characters, at its start or (partial) anywhere.
// A byte pattern of sjis() also matches inside a double-byte character ("A" is the second
// byte of ア, 83 41), so the rows it finds are checked again with this. `value` is compared
// as the database holds it (〜 as ～).
bool holdsWhole(const QString& stored, const QString& value, bool partial);

} // namespace LikePattern
