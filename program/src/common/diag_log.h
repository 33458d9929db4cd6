#pragma once

#include <QDateTime>
#include <QString>

// The diagnostic log: one file per computer in the log folder, "log_<COMPUTER>_Cur.txt",
// rotated to "log_<COMPUTER>_yyyymmdd_hhnnss.txt" once it has reached 640,128 bytes.
// Lines are "yyyy/mm/dd hh:nn:ss text", UTF-8, ended by CR LF.

// Written only while detailed logging is on (it is on at every start).
void LogDetail(const QString& message);
// Written whatever the switch says.
void LogError(const QString& message);

namespace DiagLog {

bool detailEnabled();
void setDetailEnabled(bool on);

// The user's switch of detailed logging. Off: logging stops, the file is kept and
// COMMON/DEBUG becomes "0". On: the current file is deleted first, so the new detailed
// lines start a fresh file, and COMMON/DEBUG becomes "1". Returns the new state.
bool toggleDetail();

// One event, one line: control characters of a message (CR, LF, tab, the other C0 and C1
// codes, the Unicode line and paragraph separators) are written as escapes (\r, \n, \t,
// \xNN, \u2028), so no logged value can start a line of its own.
QString escapeControls(const QString& text);

bool currentLogExists();

// Size, in 128-byte units, above which the current file is rotated after the next line.
constexpr qint64 kRotateUnits = 5000;

// Deletes every file directly in `folder` whose last write is earlier than `limit`.
void purge(const QString& folder, const QDateTime& limit);

} // namespace DiagLog
