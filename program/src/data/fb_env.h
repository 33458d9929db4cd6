#pragma once

#include <QString>

// The embedded Firebird engine of this program runs in SuperClassic mode, so that a second
// process (the network setup tool, a test, an administrator's ringmate-isql) can open the
// database file while the main program holds it. Debian's own configuration runs it in Super
// mode, which locks the file to one process; the program therefore points FIREBIRD at a root
// folder of its own (in the shared data folder: its own firebird.conf, everything else linked
// to Debian's installation) and FIREBIRD_LOCK at the user's own lock folder.
//
// Every engine that opens an installation's file must use these same two folders: two
// engines with different lock folders do not see each other's locks and overwrite each
// other's committed rows. Administrators therefore open the file with ringmate-isql, never
// with a bare isql-fb; several accounts that share one database use a Firebird server.
namespace FbEnv {

// Sets FIREBIRD and FIREBIRD_LOCK and builds the root folder. Runs once per process, before
// the first call into the client library; later calls do nothing. Throws AppError when
// Debian's Firebird installation is missing or the folders cannot be made.
void prepare();

// Debian's Firebird 3 folder (/usr/lib/<multiarch>/firebird/3.0), empty when not installed.
QString installFolder();

// The user's lock folder: "ringmate-firebird" in $XDG_RUNTIME_DIR, else (when it is not set)
// /tmp/ringmate-firebird-<uid>; always an absolute path. A runtime folder that is set but
// relative or unusable is refused (AppError), never replaced by another folder. prepare()
// creates the lock folder with mode 0700 and refuses one that is a link or another user's.
QString userLockFolder();

// The folders set by prepare().
QString rootFolder();
QString lockFolder();

} // namespace FbEnv
