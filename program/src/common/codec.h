#pragma once

#include <QByteArray>
#include <QString>

// Shift-JIS (Windows-31J, code page 932) at the edges where text leaves the program:
// database columns, the settings file, export files, LAN datagrams, messages between
// programs. Conversion goes character by character through one table, built once from the
// system's code-page data:
// - every Windows-31J character (JIS X 0208, the NEC row 13 symbols, the NEC-selected and
//   IBM extensions, the user-defined area) reads back as a Windows program shows it;
// - a character held twice (纊 at ED40 and FA5C, Ⅰ at 8754 and FA4A) is written under the
//   code Windows writes: JIS X 0208 first, then NEC row 13, then the IBM extensions, the
//   NEC-selected copies last;
// - the symbols Linux input methods type from the JIS mapping (〜 U+301C, ‖ U+2016,
//   − U+2212, ¢ £ ¬ — ¦, and ¥ ‾ of JIS X 0201) are written under their Windows-31J codes.
namespace Sjis {

// A character the code page cannot hold (emoji, 𠮷) becomes one "?", and an error-log line
// names it; the characters around it are kept. Texts a user saves are checked beforehand
// with firstUnencodable.
QByteArray encode(const QString& text);
// Bytes that hold no character read as "・", as on Windows.
QString decode(const QByteArray& bytes);

// The first character (one code point, a surrogate pair whole) of `text` that Windows-31J
// cannot hold, or an empty text when every character fits.
QString firstUnencodable(const QString& text);

// Width of a text in Shift-JIS bytes (column widths, fixed-size records); a character the
// code page cannot hold counts as its "?".
int byteLength(const QString& text);

// The longest prefix of `text` that fits in `maxBytes` Shift-JIS bytes without splitting a
// character.
QString leftBytes(const QString& text, int maxBytes);

// The longest prefix of Shift-JIS `bytes` of at most `maxBytes` that does not split a
// two-byte character.
QByteArray cutToBytes(const QByteArray& bytes, int maxBytes);

// Whether `byte` opens a two-byte character (81–9F, E0–FC).
bool isLeadByte(uchar byte);

} // namespace Sjis
