#pragma once

#include <QString>

// The one rule for texts a user saves into a database column or a settings value: every
// character must exist in Windows-31J, and the text must fit the column's width in Shift-JIS
// bytes (a full-width character takes two).
namespace InputText {

// "<label>が長すぎます。全角N文字（半角M文字）以内で入力してください。"
QString tooLongMessage(const QString& label, int widthBytes);

// "<label>に保存できない文字「<character>」が含まれています。..."
QString unencodableMessage(const QString& label, const QString& character);

// The message for what is wrong with `text` in a field called `label` whose column holds
// `widthBytes` bytes (negative: no limit); empty when the text can be saved.
QString problem(const QString& label, const QString& text, int widthBytes);

} // namespace InputText
