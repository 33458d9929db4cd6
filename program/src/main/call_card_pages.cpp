/*
 * Keeps, oldest first, the pages opened by calls that nobody has touched since. It watches the
 * whole application's input to strike a page off once the user presses a key or mouse button
 * inside it. The window reports each call through calledUp and asks surplus which pages to close.
 * Pages deleted meanwhile drop out through their guarded pointers.
 */
#include "call_card_pages.h"

#include <QApplication>
#include <QEvent>

#include <algorithm>

TCallCardPages::TCallCardPages(QObject* parent)
    : QObject(parent)
{
    // An application-wide filter sees events sent to any widget, the child controls of a page
    // included.
    qApp->installEventFilter(this);
}

TCallCardPages::~TCallCardPages()
{
    qApp->removeEventFilter(this);
}

void TCallCardPages::calledUp(QWidget* page, bool opened)
{
    forgetGone();
    const qsizetype at = m_untouched.indexOf(page);
    // A call for a tracked page makes it the newest. An untracked page is added only when this
    // call opened it, so a touched page never comes back.
    if (at >= 0)
        m_untouched.move(at, m_untouched.size() - 1);
    else if (opened)
        m_untouched << page;
}

bool TCallCardPages::untouched(const QWidget* page) const
{
    for (const QPointer<QWidget>& kept : m_untouched)
        if (kept == page)
            return true;
    return false;
}

QList<QWidget*> TCallCardPages::surplus(const std::function<bool(QWidget*)>& keep) const
{
    QList<QWidget*> pages;
    for (const QPointer<QWidget>& page : m_untouched)
        if (page && !keep(page))
            pages << page;
    // With 7 eligible pages and a limit of 5 this returns the oldest 2. The list itself is not
    // changed.
    return pages.mid(0, std::max<qsizetype>(0, pages.size() - kUntouchedLimit));
}

void TCallCardPages::forgetGone()
{
    m_untouched.removeIf([](const QPointer<QWidget>& page) { return page.isNull(); });
}

bool TCallCardPages::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::KeyPress || type == QEvent::InputMethod ||
         type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) &&
        watched->isWidgetType() && !m_untouched.isEmpty()) {
        // Events go to the innermost widget, so the parent chain is walked up to the page that
        // contains it. The event is never consumed.
        for (auto* widget = static_cast<QWidget*>(watched); widget;
             widget = widget->parentWidget()) {
            const qsizetype at = m_untouched.indexOf(widget);
            if (at >= 0) {
                m_untouched.removeAt(at);
                break;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}
