#pragma once

#include <QList>

class QWidget;

// Behaviour shared by the administration dialogs: the input that has the focus is painted
// light red (255, 200, 200) and returns to the window colour when it loses it; Enter moves the
// focus to the next control and never presses a button.
namespace AdminForms {

void installInputBehaviour(QWidget* dialog, const QList<QWidget*>& inputs);

// Centres the window on the screen it is on (the primary screen before it is shown).
void centreOnScreen(QWidget* window);

} // namespace AdminForms
