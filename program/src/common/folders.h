#pragma once

#include <QFileDevice>
#include <QString>

// The folders and files of one installation. The base is $RINGMATE_APPDATA when set,
// otherwise the XDG data home, made absolute (a program started from another folder finds
// the same files); the maker folder is base + "/zemvo". Every query returns a path without
// a trailing separator.
namespace Folders {

QString appDataBase();
QString makerFolder();
QString sharedFolder();
QString dataFolder();
QString logFolder();
QString recFolder();
QString playFolder();
QString workFolder();
QString settingsFile();
QString bannerPicture();
QString currentLogFile();
QString defaultDatabaseFile();

// The folder of the running executable.
QString programFolder();

// The user's runtime folder (sockets, locks): $XDG_RUNTIME_DIR, or Qt's private fallback.
QString runtimeFolder();
// $XDG_RUNTIME_DIR as set, cleaned; empty when it is not set. Throws AppError with the user's
// message when it is set but is not an absolute path to an existing folder of this user that
// the user may write: every program then stops instead of keeping its sockets and database
// locks in another folder than the programs already running (two database engines with
// different lock folders overwrite each other's rows).
QString userRuntimeFolder();
// A short digest of the data folder: names this installation's sockets and locks, so
// copies working on different data folders never meet.
QString installationTag();

// Computer name in upper case (part of the log file name).
QString computerName();

// Creates `path` and its missing parents with mode 0700: the folders of an installation
// hold phone numbers and names. Folders that exist are left as they are. False when one
// cannot be created.
bool makePrivatePath(const QString& path);

// Gives a file being written mode 0600, readable by its owner only: the files of an
// installation hold callers' numbers and names, customers or settings. On a QSaveFile it
// applies to the file that takes the target's place. False when the mode cannot be set.
bool makePrivateFile(QFileDevice& file);
// The same for a file that is already written.
bool makePrivateFile(const QString& path);

// Creates (mode 0700) the maker, shared, data, log, recording, playback and work folders that are
// missing and checks that the data folder can be written and the runtime folder used. Throws
// AppError with the user's message when one cannot be created or used.
void createAtStart();

} // namespace Folders
