#pragma once

#include <QByteArray>
#include <QString>

// Shift-JIS (Windows-31J, code page 932) at the edges where text leaves the program:
// database columns, the settings file, export files, LAN datagrams, messages between
// programs. A character the code page cannot hold becomes "?".
namespace Sjis {

QByteArray encode(const QString& text);
QString decode(const QByteArray& bytes);

// Width of a text in Shift-JIS bytes (column widths, fixed-size records).
int byteLength(const QString& text);

// The longest prefix of `text` that fits in `maxBytes` Shift-JIS bytes without splitting a
// character.
QString leftBytes(const QString& text, int maxBytes);

// The longest prefix of Shift-JIS `bytes` of at most `maxBytes` that does not split a
// two-byte character.
QByteArray cutToBytes(const QByteArray& bytes, int maxBytes);

} // namespace Sjis
