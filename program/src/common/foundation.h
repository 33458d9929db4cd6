#pragma once

#include <QStringList>

// The first and last steps of every program of the system.
namespace Foundation {

// Reads the host facts, creates the folders that are missing and reads the settings file
// into gSettings(). When a folder cannot be created or written the user is told (one
// message) and false is returned: the program then ends with a non-zero code, having
// written nothing.
bool startUp();

// Exit counterpart: releases the single-instance lock and, when a relaunch was asked for,
// starts the program again with the arguments given.
void shutDown();

// Asks shutDown() to start the program again. The environment values are added to the new
// copy's environment (a secret such as a password travels there, not on the command line,
// which every user of the computer can read).
void requestRelaunch(const QStringList& arguments, const QStringList& environment = {});
bool relaunchRequested();
void cancelRelaunch();

} // namespace Foundation
