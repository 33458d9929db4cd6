/*
 * Shared admin-dialog helpers. installInputBehaviour attaches an InputBehaviour event filter,
 * owned by the dialog, which colours the focused input and turns Enter into a focus move. The free
 * functions centre a window, warn and refocus, fill a grid row and select a row by key.
 */
#include "admin_forms.h"

#include "msg_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QWidget>

namespace {

// kFocusColour marks the input that has the focus; kDeletedColour is the grey background of
// soft-deleted grid rows.
const QColor kFocusColour(255, 200, 200);
const QColor kDeletedColour(128, 128, 128);

// Both Base and Button are set so that line edits and combo boxes alike take the colour.
void paint(QWidget* input, const QColor& colour)
{
    QPalette palette = input->palette();
    palette.setColor(QPalette::Base, colour);
    palette.setColor(QPalette::Button, colour);
    input->setPalette(palette);
}

class InputBehaviour : public QObject
{
public:
    // The dialog is the QObject parent, so the filter is destroyed with the dialog and needs no
    // other owner.
    InputBehaviour(QWidget* dialog, const QList<QWidget*>& inputs)
        : QObject(dialog)
        , m_dialog(dialog)
        , m_inputs(inputs)
    {
        dialog->installEventFilter(this);
        for (QWidget* input : inputs)
            input->installEventFilter(this);
        // Enter never presses a button, not even the one that has the focus.
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            // Only buttons that exist at this moment lose their default status; buttons added
            // later keep theirs.
            button->setAutoDefault(false);
            button->setDefault(false);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Focus colouring applies only to the listed inputs; the dialog and any other watched
        // object skip it.
        if (widget && widget != m_dialog && m_inputs.contains(widget)) {
            const auto* edit = qobject_cast<QLineEdit*>(widget);
            // Read-only line edits never change colour. A widget that is not a line edit counts as
            // writable.
            const bool writable = !edit || !edit->isReadOnly();
            if (event->type() == QEvent::FocusIn && writable)
                paint(widget, kFocusColour);
            else if (event->type() == QEvent::FocusOut && writable)
                widget->setPalette(QPalette());
        }
        // Return or Enter without Ctrl or Alt, seen on the dialog or a listed input, moves the
        // focus and is consumed so that no button reacts.
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            const auto mods = static_cast<QKeyEvent*>(event)->modifiers();
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
                !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
                focusNext();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // The next control of the dialog's tab order that takes the focus by Tab.
    void focusNext()
    {
        // With no focused child, the search starts from the dialog itself.
        QWidget* from = m_dialog->focusWidget() ? m_dialog->focusWidget() : m_dialog;
        // The walk stops when the chain wraps back to its start or ends, so it never loops
        // forever.
        for (QWidget* next = from->nextInFocusChain(); next && next != from;
             next = next->nextInFocusChain()) {
            // A target must be a visible, enabled descendant of this dialog that accepts Tab
            // focus.
            if (next != m_dialog && m_dialog->isAncestorOf(next) && next->isEnabled() &&
                next->isVisibleTo(m_dialog) && (next->focusPolicy() & Qt::TabFocus)) {
                next->setFocus(Qt::TabFocusReason);
                // The inner editor of an editable combo box hands its focus back to the box:
                // that is no move, the control after it is.
                if (m_dialog->focusWidget() != from)
                    return;
            }
        }
    }

    QWidget* m_dialog;
    QList<QWidget*> m_inputs;
};

} // namespace

namespace AdminForms {

void installInputBehaviour(QWidget* dialog, const QList<QWidget*>& inputs)
{
    new InputBehaviour(dialog, inputs);
}

void centreOnScreen(QWidget* window)
{
    // Before the window is shown it may have no screen, so the primary screen is used; with
    // neither, nothing moves.
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // frameGeometry includes the title bar, so the whole window, not just its contents, is centred
    // in the available area.
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

void warnAndFocus(const QString& text, QWidget* field)
{
    MsgBox::show(MsgBox::Kind::Warning, text);
    field->setFocus();
}

// Each cell gets a new item, which replaces any item already there; the grid owns the items.
void setGridRow(QTableWidget* grid, int row, const QStringList& cells, bool deleted)
{
    for (int c = 0; c < cells.size(); ++c) {
        auto* item = new QTableWidgetItem(cells[c]);
        if (deleted) {
            item->setBackground(kDeletedColour);
            item->setForeground(Qt::white);
        }
        grid->setItem(row, c, item);
    }
}

// Only the first row whose first cell matches is selected.
void selectRowWithKey(QTableWidget* grid, const QString& key)
{
    for (int r = 0; r < grid->rowCount(); ++r) {
        QTableWidgetItem* item = grid->item(r, 0);
        if (item && item->text() == key) {
            grid->selectRow(r);
            grid->scrollToItem(item);
            return;
        }
    }
}

} // namespace AdminForms
