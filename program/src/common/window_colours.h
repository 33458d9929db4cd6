#pragma once

#include <QColor>

class QWidget;

// The colours the windows share, in one place. Colours that follow the desktop (the window
// colour, the info-tip colour) are read from the application palette when asked for.
namespace UiColours {

// Background of fields that can be typed into.
QColor window();
// The info-tip yellow: the caller-name panel and the fields of a card that is only browsed.
QColor infoTip();
// A field that has the focus.
QColor focus();
// The caller-name panel while it flashes after a call.
QColor callFlash();
// The selected tab of the owner-drawn page controls.
QColor selectedTab();
// The save and cancel buttons of an editing window.
QColor saveButton();
QColor cancelButton();

// Paints the background a field is filled with (text boxes, date pickers, drop-down lists),
// also while it is read only or disabled, so that a browsed field keeps its colour.
void setFieldBackground(QWidget* field, const QColor& colour);

} // namespace UiColours
