#pragma once

#include <QString>

// The kana reading of a Japanese text, from MeCab's dictionary (IPADIC): each word with a
// dictionary reading gives that reading in full-width katakana; kana, latin letters, digits
// and words the dictionary does not know stay as written. Linux input methods do not hand
// over the reading of a conversion, so reading fields are filled from the committed text.
namespace KanaReading {

// The reading of `text`; `text` unchanged when the dictionary cannot be opened (the failure
// is written to the error log once).
QString of(const QString& text);

// The same, except that a word written in kana alone is kept as written (hiragana stays
// hiragana): only words with other characters are replaced by their readings.
QString ofWordsNotInKana(const QString& text);

// True when MeCab and its dictionary could be opened.
bool available();

} // namespace KanaReading
