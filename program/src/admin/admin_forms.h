#pragma once

#include <QList>
#include <QStringList>

class QTableWidget;
class QWidget;

// Behaviour shared by the administration dialogs: the input that has the focus is painted
// light red (255, 200, 200) and returns to the window colour when it loses it; Enter moves the
// focus to the next control and never presses a button.
namespace AdminForms {

void installInputBehaviour(QWidget* dialog, const QList<QWidget*>& inputs);

// Centres the window on the screen it is on (the primary screen before it is shown).
void centreOnScreen(QWidget* window);

// The warning box for a missing or wrong entry, then the focus on that entry.
void warnAndFocus(const QString& text, QWidget* field);

// Puts one record's texts into a row of a master list; a deleted record is painted grey
// with white text.
void setGridRow(QTableWidget* grid, int row, const QStringList& cells, bool deleted);

// Selects and shows the row whose first column holds `key`; nothing when none does.
void selectRowWithKey(QTableWidget* grid, const QString& key);

} // namespace AdminForms
