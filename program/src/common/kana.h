#pragma once

#include <QString>

// Kana helpers. The reading style comes from COMMON/KANA_TYPE: 0 full-width katakana,
// 1 hiragana, 2 half-width katakana; any other value leaves captions and texts as they are.
namespace Kana {

// Input-method modes of an edit control, by their numbers; None asks for no mode.
enum class InputMode
{
    None = -1,
    Hiragana = 0,
    FullKatakana = 1,
    FullAlphanumeric = 2,
    HalfKatakana = 3,
    Direct = 4,
    CharacterCode = 5
};

// Caption of the reading field: "顧客カナ", "顧客かな", "顧客ｶﾅ"; empty for other values.
QString readingCaption(int kanaType);
InputMode readingInputMode(int kanaType);

// ASCII and half-width katakana to their full-width forms, voiced marks composed
// ("ｶﾞ" becomes "ガ"); everything else unchanged.
QString toFullWidth(const QString& text);

// Half-width katakana to full-width katakana, voiced marks composed; everything else
// (ASCII included) unchanged.
QString toFullKatakana(const QString& text);

// The text's kana in the reading style of `kanaType`; other characters unchanged.
QString toReadingStyle(const QString& text, int kanaType);

} // namespace Kana
