/*
 * Decides where a window may open: reachable checks that enough of its top edge lies on a screen,
 * ontoScreen pulls an unreachable one onto the primary screen, and clearOf moves one off an area
 * to keep visible, which setKeptClear stores as a callback and keptClear evaluates.
 */
#include "screen_place.h"

#include <QGuiApplication>
#include <QScreen>

namespace ScreenPlace {

namespace {

// A strip this wide of the top edge on a screen is enough to drag the window.
constexpr int kGrip = 60;
// Room left between a window and the area it keeps clear of.
constexpr int kGap = 4;

// A function-local static, so the callback exists on first use whatever order static objects are
// initialized in.
std::function<QRect()>& keptArea()
{
    static std::function<QRect()> area;
    return area;
}

QRect screenAreaOf(const QRect& rect)
{
    const QScreen* screen = QGuiApplication::screenAt(rect.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

} // namespace

bool reachable(const QRect& rect)
{
    const QRect topEdge(rect.left(), rect.top(), rect.width(), 1);
    // A window narrower than the grip needs its whole width on screen: width 40 needs 40 pixels,
    // width 800 needs 60.
    const int needed = qMin(kGrip, rect.width());
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen->availableGeometry().intersected(topEdge).width() >= needed)
            return true;
    }
    return false;
}

QRect ontoScreen(const QRect& rect)
{
    if (reachable(rect))
        return rect;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return rect;
    const QRect area = screen->availableGeometry();
    // Clamps into the area: on 0..1919, an 800-wide rect at x 1500 goes to 1120; one wider than
    // the area gets area.left(), as the lower bound is applied last.
    const int left = qMax(area.left(), qMin(rect.left(), area.right() - rect.width() + 1));
    const int top = qMax(area.top(), qMin(rect.top(), area.bottom() - rect.height() + 1));
    return QRect(QPoint(left, top), rect.size());
}

QRect clearOf(const QRect& rect, const QRect& keep)
{
    // The window as it stands on the screen, title bar included.
    const auto outer = [](const QRect& inner) { return inner.adjusted(0, -kTitleRoom, 0, 0); };
    if (keep.isEmpty() || !outer(rect).intersects(keep))
        return rect;
    const QRect screen = screenAreaOf(keep);
    if (screen.isEmpty())
        return rect;
    const auto alongX = [&](QRect r) {
        r.moveLeft(qBound(screen.left(), r.left(), screen.right() - r.width() + 1));
        return r;
    };
    const auto alongY = [&](QRect r) {
        // The top stays at least kTitleRoom below the screen top so the title bar remains on
        // screen.
        r.moveTop(qBound(screen.top() + kTitleRoom, r.top(), screen.bottom() - r.height() + 1));
        return r;
    };
    QRect below = rect, above = rect, right = rect, left = rect;
    // For keep ending at y 199, below's inner top is 236, so its title bar starts at 204, four
    // pixels under keep.
    below.moveTop(keep.bottom() + 1 + kGap + kTitleRoom);
    above.moveBottom(keep.top() - 1 - kGap);
    right.moveLeft(keep.right() + 1 + kGap);
    left.moveRight(keep.left() - 1 - kGap);
    for (const QRect& candidate : {alongX(below), alongX(above), alongY(right), alongY(left)}) {
        if (screen.contains(outer(candidate)) && !outer(candidate).intersects(keep))
            return candidate;
    }
    return rect;
}

void setKeptClear(std::function<QRect()> area)
{
    keptArea() = std::move(area);
}

QRect keptClear()
{
    return keptArea() ? keptArea()() : QRect();
}

} // namespace ScreenPlace
