#pragma once

#include <QList>
#include <QStringList>

class QWidget;

// Whether what a user typed into a form is still unsaved, and the one question asked before
// it is dropped. A form takes the values of its inputs when they match what is stored (after
// loading or saving) and compares them again before anything would drop them.
namespace UnsavedEdits {

// The values a user can change in `inputs` (texts, choices, ticks, dates and times, numbers),
// in their order: two readings differ exactly when something was edited in between.
QStringList values(const QList<QWidget*>& inputs);
// The same for every input inside `root`.
QStringList values(const QWidget* root);

// Asks whether edits that are not saved may be dropped (`ending`: the program ends, else a
// window or page closes). True when the user agrees; false keeps everything as it was.
bool confirmDrop(bool ending = false);

} // namespace UnsavedEdits
