#pragma once

#include <QStringList>

// The first and last steps of every program of the system.
namespace Foundation {

// While TZ is unset the C library checks /etc/localtime again on every local-time conversion
// (hundreds of file checks for each recorded call and each refresh of a list). Pointing TZ
// at that same file makes it read the zone once; a TZ the user has set is kept. A change of
// the system's zone is then seen at the next start. Call first in main(), before any thread
// starts.
void pinLocalTimeZone();

// File names are UTF-8 (Qt's encoding on Linux); the database engine and its tools convert
// them to the locale's character set, which under the C locale (a desktop whose language is
// not installed, a service) cannot hold a folder such as ドキュメント. Unless the locale
// already speaks UTF-8, its character set becomes C.UTF-8's, which every system has. Called
// by startUp().
void useUtf8ForFileNames();

// Reads the host facts, creates the folders that are missing and reads the settings file
// into gSettings(), and installs Qt's Japanese translation. When a folder cannot be created or
// written the user is told (one message) and false is returned: the program then ends with a
// non-zero code, having written nothing.
bool startUp();

// Exit counterpart: releases the single-instance lock and, when a relaunch was asked for,
// starts the program again with the arguments given.
void shutDown();

// Asks shutDown() to start the program again. `handOver` (a secret such as a login) reaches
// the new copy through a pipe it inherits: never its command line or environment, which
// other processes can read (/proc/<pid>/cmdline, /proc/<pid>/environ).
void requestRelaunch(const QStringList& arguments, const QByteArray& handOver = {});
// In a copy started again: what the copy before it handed over, empty otherwise. Read once;
// the pipe is closed and the variable naming it removed.
QByteArray takeHandOver();
bool relaunchRequested();
void cancelRelaunch();

} // namespace Foundation
