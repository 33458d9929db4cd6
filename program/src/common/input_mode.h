#pragma once

#include "kana.h"

class QWidget;

// Applies an input-method mode to an edit control. Linux input methods take no mode from
// the program; the one mode that can be asked for is direct (latin) input, for the fields
// typed in half-width alphanumerics. The kana modes give no hint: the reading field converts
// what is committed instead (Kana::toReadingStyle).
namespace ImeMode {

// Gives the control focus, then sets its input hints for `mode` (None changes no hint).
void apply(QWidget* control, Kana::InputMode mode);

} // namespace ImeMode
