#pragma once

#include <QString>
#include <QStringList>

// Only one copy of a program runs per data folder and user. A second start ends at once;
// started with exactly the two arguments "/s" (any case) and a text, it first hands the text
// to the running copy's main window as copy-data message 1.
namespace SingleInstance {

// Takes this program's lock. True: this is the only copy, go on. False: another copy runs;
// the text has been handed over, or the user has been told, and the program should end.
bool guard(const QStringList& arguments);

bool held();
// Releases the lock (at exit, or before the program starts itself again).
void release();

// The lock file: in the runtime folder, named after the executable and the data folder.
QString lockPath();

} // namespace SingleInstance
