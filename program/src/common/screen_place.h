#pragma once

#include <QRect>

#include <functional>

// Where a remembered window may open: on a screen the user can see.
namespace ScreenPlace {

// Height allowed for a window's title bar above its inner geometry.
constexpr int kTitleRoom = 32;

// True when the top edge of `rect` (a window's inner geometry), where its title bar sits,
// lies far enough on one of the screens for the user to take hold of it.
bool reachable(const QRect& rect);

// `rect` itself when reachable; otherwise the same size moved onto the primary screen's free
// area, as close to where it was as fits (its top-left corner on the screen when it is
// larger than the screen).
QRect ontoScreen(const QRect& rect);

// `rect` moved so that it leaves `keep` uncovered: just below it, else just above,
// else to its right, else to its left, whichever first lies wholly on the screen that holds
// `keep` (the title bar counted above the inner geometry).
// `rect` itself when it does not cover `keep`, when `keep` is empty, or when no side fits.
QRect clearOf(const QRect& rect, const QRect& keep);

// An area of the screen that windows opening later should leave visible (the main window's
// number box and caller panel): set by the window that owns it, empty when none.
void setKeptClear(std::function<QRect()> area);
QRect keptClear();

} // namespace ScreenPlace
