#pragma once

#include "typed_number.h"

#include <QString>

#include <optional>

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

// A typed phone number or postal code, read as TypedNumber does; nothing when it holds a
// character that has no place in it.
std::optional<TypedNumber::Reading> phone(QWidget* field, const QString& label,
                                          const QString& typed);
std::optional<TypedNumber::Reading> postal(QWidget* field, const QString& label,
                                           const QString& typed);

} // namespace InputCheck
