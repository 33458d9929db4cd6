#pragma once

#include <QRect>

// Where a remembered window may open: on a screen the user can see.
namespace ScreenPlace {

// True when the top edge of `rect` (a window's inner geometry), where its title bar sits,
// lies far enough on one of the screens for the user to take hold of it.
bool reachable(const QRect& rect);

// `rect` itself when reachable; otherwise the same size moved onto the primary screen's free
// area, as close to where it was as fits (its top-left corner on the screen when it is
// larger than the screen).
QRect ontoScreen(const QRect& rect);

} // namespace ScreenPlace
