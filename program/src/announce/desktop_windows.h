#pragma once

#include <QString>

// Programs of the desktop that do not speak the messenger: an ordinary Linux program is
// found by the title of its window among the windows of the X display (the window manager's
// client list, or the top-level windows where no window manager runs), and, where there is
// no display, by a process of its executable.
namespace DesktopWindows {

enum class Found
{
    No,
    Yes,
    NoDisplay // no X display could be opened: the windows cannot be looked at
};

// Whether a top-level window of the display named by DISPLAY has exactly this title
// (_NET_WM_NAME, else WM_NAME).
Found hasWindowTitled(const QString& title);

// Asks the window of that title to close, as its close box would (_NET_CLOSE_WINDOW through
// the window manager, WM_DELETE_WINDOW where none runs). False when none was found.
bool closeWindowTitled(const QString& title);

// Whether a process of this user runs the executable at `program` (a full path).
bool processRunning(const QString& program);

} // namespace DesktopWindows
