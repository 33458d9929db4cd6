#pragma once

#include <QString>

// The embedded Firebird engine of this program runs in SuperClassic mode, so that a second
// process (the network setup tool, a test, an administrator's isql-fb) can open the database
// file while the main program holds it. Debian's own configuration runs it in Super mode,
// which locks the file to one process; the program therefore points FIREBIRD at a root folder
// of its own (in the shared data folder: its own firebird.conf, everything else linked to
// Debian's installation) and FIREBIRD_LOCK at a lock folder every process can write.
namespace FbEnv {

// Sets FIREBIRD and FIREBIRD_LOCK and builds the root folder. Runs once per process, before
// the first call into the client library; later calls do nothing. Throws AppError when
// Debian's Firebird installation is missing or the folders cannot be made.
void prepare();

// Debian's Firebird 3 folder (/usr/lib/<multiarch>/firebird/3.0), empty when not installed.
QString installFolder();

// The folders set by prepare().
QString rootFolder();
QString lockFolder();

} // namespace FbEnv
