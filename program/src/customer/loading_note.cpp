/*
 * A label laid over a list view's viewport that shows either a reading message or a failure reason
 * in the list's own colours. It starts hidden, is sized to the viewport each time it covers, and
 * keeps that size through the event filter installed on the viewport.
 */
#include "loading_note.h"

#include <QAbstractItemView>
#include <QEvent>

const QString TLoadingNote::kReading = QStringLiteral("読み込み中…");

// Parented to the viewport, not the view, so the note covers only the rows and stays clear of the
// header.
TLoadingNote::TLoadingNote(QAbstractItemView* list)
    : QLabel(list->viewport())
{
    setObjectName(list->objectName() + QStringLiteral("Note"));
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    // The list's own background: the note looks like the list's content, not a box on it.
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, list->palette().color(QPalette::Base));
    colours.setColor(QPalette::WindowText, list->palette().color(QPalette::PlaceholderText));
    setPalette(colours);
    list->viewport()->installEventFilter(this);
    hide();
}

void TLoadingNote::showReading()
{
    setText(kReading);
    cover();
}

void TLoadingNote::showFailure(const QString& reason)
{
    setText(QStringLiteral("一覧を読み込めませんでした。\n") + reason);
    cover();
}

void TLoadingNote::cover()
{
    setGeometry(parentWidget()->rect());
    show();
    // Raised so it sits above any other child of the viewport.
    raise();
}

bool TLoadingNote::eventFilter(QObject* watched, QEvent* event)
{
    // Only the viewport's resizes are followed; the event is still passed on, so the viewport
    // handles it as usual.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QLabel::eventFilter(watched, event);
}
