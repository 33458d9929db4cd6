#pragma once

#include <QByteArray>
#include <QFont>

// The text mapping of a PDF written by Qt, mended so that the text extracted from it (search,
// copy, pdftotext) is the text that was printed.
//
// Qt maps each embedded glyph back to the lowest code point the font draws with it. A CJK
// font draws a kanji and its Kangxi radical with one glyph (日 and ⽇ U+2F47, 山 and ⼭
// U+2F2D), so the kanji came back as radicals and a search for 山田 found nothing; a blank
// came back as a tab. Where the font draws a mapped character and its compatibility form
// (or a control character and the blank) with the same glyph, the mapping names the ordinary
// character instead. A glyph the font keeps apart for a radical keeps its radical.
namespace PdfTextMap {

// Mends every font's text mapping in the PDF bytes, checking glyphs against `font`. Returns
// the PDF unchanged when it holds nothing to mend or is not laid out as Qt writes it.
QByteArray mend(const QByteArray& pdf, const QFont& font);

} // namespace PdfTextMap
