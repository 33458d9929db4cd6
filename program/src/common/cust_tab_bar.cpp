/*
 * Draws every tab itself rather than through the style: the fill, the border, a caption cut to
 * kCaptionChars characters, and an icon at the right end of the active customer tab. Tab data
 * holds the customer flag, which isCustTab and closable read. Mouse moves track whether the
 * pointer is over the close zone, so the icon can switch to its hover form, and a left-button
 * release there emits closeRequested. TPageControl only installs this bar in a QTabWidget.
 */
#include "cust_tab_bar.h"

#include "style_icons.h"
#include "window_colours.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace {

constexpr int kIconSize = 16;

QString shownCaption(const QString& caption)
{
    // The trailing space is both measured and drawn, so size and painting agree.
    return caption.left(TCustTabBar::kCaptionChars) + QLatin1Char(' ');
}

} // namespace

TCustTabBar::TCustTabBar(QWidget* parent)
    : QTabBar(parent)
{
    setObjectName("PageMainTabs");
    setMouseTracking(true);
    setExpanding(false);
    setDrawBase(true);
}

void TCustTabBar::setCustTab(int index, bool customer)
{
    setTabData(index, customer);
}

bool TCustTabBar::isCustTab(int index) const
{
    // Tab data that was never set reads as false, so a tab is a customer tab only after setCustTab
    // marks it.
    return index >= 0 && index < count() && tabData(index).toBool();
}

bool TCustTabBar::closable(int index) const
{
    return index == currentIndex() && isCustTab(index) && tabText(index).endsWith('B');
}

QRect TCustTabBar::closeZone(int index) const
{
    const QRect tab = tabRect(index);
    // The zone is the rightmost 20 pixels at full height. For example, a tab from x 100 to 199
    // gives a zone from 180 to 199.
    return QRect(tab.right() - kCloseZone + 1, tab.top(), kCloseZone, tab.height());
}

QSize TCustTabBar::tabSizeHint(int index) const
{
    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(shownCaption(tabText(index)));
    // Customer tabs get kIconOffset + 4 = 26 extra pixels for the icon, on top of 24 pixels of
    // side padding and 12 of vertical.
    const int iconRoom = isCustTab(index) ? kIconOffset + 4 : 0;
    return QSize(textWidth + 24 + iconRoom, metrics.height() + 12);
}

void TCustTabBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    for (int i = 0; i < count(); ++i) {
        if (!isTabVisible(i))
            continue;
        const QRect tab = tabRect(i);
        const bool active = i == currentIndex();
        painter.fillRect(tab.adjusted(0, 0, -1, 0),
                         active ? QBrush(UiColours::selectedTab()) : palette().button());
        painter.setPen(palette().mid().color());
        painter.drawRect(tab.adjusted(0, 0, -1, -1));
        painter.setPen(palette().buttonText().color());
        QRect textRect = tab;
        // On a customer tab the caption is centred in the room left of the icon.
        if (isCustTab(i))
            textRect.setRight(tab.right() - kIconOffset);
        painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, shownCaption(tabText(i)));
        if (!active || !isCustTab(i))
            continue;
        QStyle::StandardPixmap kind = QStyle::SP_FileDialogDetailedView;
        // A tab in edit mode ("E") is active but not closable, so it keeps the details icon and
        // clicks in its zone do nothing.
        if (closable(i))
            kind = m_hoverClose ? QStyle::SP_TitleBarCloseButton : QStyle::SP_DialogCloseButton;
        const QRect iconRect(tab.right() - kIconOffset, tab.center().y() - kIconSize / 2, kIconSize,
                             kIconSize);
        sharedStandardIcon(kind).paint(&painter, iconRect);
    }
}

void TCustTabBar::mouseMoveEvent(QMouseEvent* event)
{
    QTabBar::mouseMoveEvent(event);
    const int index = currentIndex();
    // The base handling runs first; setHover repaints only when the hover state changes.
    setHover(closable(index) && closeZone(index).contains(event->position().toPoint()));
}

void TCustTabBar::mouseReleaseEvent(QMouseEvent* event)
{
    QTabBar::mouseReleaseEvent(event);
    const int index = currentIndex();
    if (event->button() == Qt::LeftButton && closable(index) &&
        closeZone(index).contains(event->position().toPoint())) {
        // Hover is cleared before the signal because the receiver may remove the tab.
        setHover(false);
        Q_EMIT closeRequested(index);
    }
}

void TCustTabBar::leaveEvent(QEvent* event)
{
    QTabBar::leaveEvent(event);
    setHover(false);
}

void TCustTabBar::setHover(bool hover)
{
    if (hover == m_hoverClose)
        return;
    m_hoverClose = hover;
    update();
}

TPageControl::TPageControl(QWidget* parent)
    : QTabWidget(parent)
    , m_bar(new TCustTabBar(this))
{
    setTabBar(m_bar);
}
