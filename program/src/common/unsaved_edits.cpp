/*
 * Turns the user-changeable state of each input widget into a string, so that a form can take a
 * reading after loading or saving and compare a later reading with it. values() maps a widget
 * list, or every input under a root, to one string per widget in order. confirmDrop() asks the
 * single question before unsaved edits are dropped.
 */
#include "unsaved_edits.h"

#include "msg_box.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace UnsavedEdits {

namespace {

// The value of one input as text; an empty string for widgets that hold none.
QString valueOf(const QWidget* w)
{
    if (const auto* edit = qobject_cast<const QLineEdit*>(w))
        return edit->text();
    if (const auto* memo = qobject_cast<const QPlainTextEdit*>(w))
        return memo->toPlainText();
    if (const auto* rich = qobject_cast<const QTextEdit*>(w))
        return rich->toPlainText();
    // Both the index and the text are kept: an editable combo can change its text without moving
    // its index, and two entries can share a text, for example "2|東京".
    if (const auto* combo = qobject_cast<const QComboBox*>(w))
        return QString::number(combo->currentIndex()) + QLatin1Char('|') + combo->currentText();
    // QDateTimeEdit derives from QAbstractSpinBox, so it is tested before the spin-box branch.
    // That way the full date and time, to the millisecond, is compared rather than the shown text,
    // which a display format may shorten.
    if (const auto* when = qobject_cast<const QDateTimeEdit*>(w))
        return when->dateTime().toString(Qt::ISODateWithMs);
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(w))
        return spin->text();
    if (const auto* slider = qobject_cast<const QAbstractSlider*>(w))
        return QString::number(slider->value());
    // A push button gives an empty string, so clicking it never counts as an edit; a checkable
    // button gives "1" or "0".
    if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        return button->isCheckable() ? QString::number(button->isChecked()) : QString();
    // Labels and containers give an empty string too: they keep their place in the list but never
    // make two readings differ.
    return QString();
}

} // namespace

// Every widget yields an entry, even one with no value, so two readings of the same widgets line
// up position by position.
QStringList values(const QList<QWidget*>& inputs)
{
    QStringList result;
    result.reserve(inputs.size());
    for (const QWidget* input : inputs)
        result << valueOf(input);
    return result;
}

QStringList values(const QWidget* root)
{
    // The comparison depends on the same descendants coming back in the same order; a widget added
    // or removed between readings changes the list length, so the readings differ.
    return values(root->findChildren<QWidget*>());
}

bool confirmDrop(bool ending)
{
    const QString text = ending ? QStringLiteral("保存していない編集中のデータがあります。"
                                                 "保存せずに終了してよろしいですか？")
                                : QStringLiteral("保存していない編集中のデータがあります。"
                                                 "保存せずに閉じてよろしいですか？");
    // Only an Ok answer gives true; Cancel, or any other result such as closing the box, gives
    // false.
    return MsgBox::show(MsgBox::Kind::Confirmation, text, MsgBox::Ok | MsgBox::Cancel,
                        MsgBox::Cancel) == MsgBox::Ok;
}

} // namespace UnsavedEdits
