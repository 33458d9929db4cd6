/*
 * Draws a label's text cut at the right with "…" to fit the width it has been given. shownText()
 * works out the cut again from the present contents width on every call, and painting and the
 * tooltip both use it, so what is drawn and whether the tooltip appears always agree. The Ignored
 * horizontal size policy and a size hint no larger than the minimum keep a long text from asking
 * the layout for more width.
 */
#include "elided_label.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

TElidedLabel::TElidedLabel(QWidget* parent)
    : QLabel(parent)
{
    // Ignored lets the layout give the label any width, whatever its size hints say.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QString TElidedLabel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

QSize TElidedLabel::sizeHint() const
{
    return minimumSizeHint();
}

QSize TElidedLabel::minimumSizeHint() const
{
    const QMargins margins = contentsMargins();
    // Wide enough for one full-width character plus the ellipsis, so a squeezed label still shows
    // a hint of its text.
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("あ…")) + margins.left() +
                     margins.right(),
                 QLabel::minimumSizeHint().height());
}

bool TElidedLabel::event(QEvent* event)
{
    // A tooltip the caller has set is left to QLabel; otherwise the whole text is shown only while
    // it is cut, and returning true keeps QLabel from handling the event as well.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        const QString shown = shownText();
        if (shown != text())
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QLabel::event(event);
}

void TElidedLabel::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    drawFrame(&painter);
    // TextSingleLine draws line breaks in the text as spaces, so the label stays one line high.
    style()->drawItemText(&painter, contentsRect(), int(alignment()) | Qt::TextSingleLine,
                          palette(), isEnabled(), shownText(), foregroundRole());
}
