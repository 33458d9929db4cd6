/*
 * Focuses the control, then, unless the mode is None, sets the prefer-latin hint for Direct and
 * clears it for every other mode.
 */
#include "input_mode.h"

#include <QWidget>

namespace ImeMode {

void apply(QWidget* control, Kana::InputMode mode)
{
    control->setFocus();
    if (mode == Kana::InputMode::None)
        return;
    Qt::InputMethodHints hints = control->inputMethodHints();
    hints.setFlag(Qt::ImhPreferLatin, mode == Kana::InputMode::Direct);
    control->setInputMethodHints(hints);
}

} // namespace ImeMode
