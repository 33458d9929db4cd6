#include "screen_place.h"

#include <QGuiApplication>
#include <QScreen>

namespace ScreenPlace {

namespace {

// A strip this wide of the top edge on a screen is enough to drag the window.
constexpr int kGrip = 60;

} // namespace

bool reachable(const QRect& rect)
{
    const QRect topEdge(rect.left(), rect.top(), rect.width(), 1);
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
    const int left = qMax(area.left(), qMin(rect.left(), area.right() - rect.width() + 1));
    const int top = qMax(area.top(), qMin(rect.top(), area.bottom() - rect.height() + 1));
    return QRect(QPoint(left, top), rect.size());
}

} // namespace ScreenPlace
