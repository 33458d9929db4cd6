#pragma once

#include <QString>

// File operations and waiting, as the desktop offers them.
namespace ShellOps {

// Moves the folder and its contents to the trash where the desktop has one, otherwise
// deletes it. Nothing happens when the folder does not exist. A failure is written to the
// error log ("DeleteDirectory E.Message=..."), never raised.
void deleteDirectory(const QString& folder);

// Deletes one file for good (not to the trash). False when it could not be deleted or its
// folder does not exist.
bool deleteFile(const QString& file);

// Sets or clears the read-only state of an existing file (the write permissions of owner,
// group and others). False when the file is missing or its permissions cannot change.
bool setReadOnly(const QString& file, bool readOnly);

// Waits `ms` milliseconds while the program keeps handling its events.
void waitWithEvents(int ms);

// Why `program` (a path, or a bare name looked up on the PATH) cannot be started, in words
// for the user ("ファイルがありません。"); empty when it can.
QString programProblem(const QString& program);

} // namespace ShellOps
