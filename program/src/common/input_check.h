#pragma once

#include "typed_number.h"

#include <QString>

#include <optional>

class QLineEdit;
class QWidget;

// The checks of typed input before it is saved, each showing its warning and putting the
// focus on the field when the input cannot be taken.
namespace InputCheck {

// Brings `field` into view (the pages of the tab widgets it lies on) and gives it the focus.
void reveal(QWidget* field);
// The warning box, then `field` revealed.
void warn(QWidget* field, const QString& text);

// A text for a column of `widthBytes` Shift-JIS bytes (negative: no limit): every character
// in Windows-31J, not too long (InputText::problem).
bool acceptsText(QWidget* field, const QString& label, const QString& text, int widthBytes);

// The phone number or postal code in `field`, read as TypedNumber does; nothing, after the
// warning, when it holds a character that has no place in it. A number shown as stored and
// not touched (the box not modified) is kept as it is, even one stored before numbers were
// checked ("03-1234-5678(代)").
std::optional<TypedNumber::Reading> phone(QLineEdit* field, const QString& label);
std::optional<TypedNumber::Reading> postal(QLineEdit* field, const QString& label);

} // namespace InputCheck
