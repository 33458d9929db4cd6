/*
 * Adds a typing mode to QDateEdit. The first date character pressed selects the whole text and
 * sets m_typing; from then on, validation and conversion accept a date typed in one go instead of
 * the part-by-part rules. ParseTypedDate reads the text against today's date from Clock, and the
 * result must lie within the box's range. editingFinished or a new focus clears the flag.
 */
#include "date_edit.h"

#include "clock.h"
#include "text_helpers.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace {

constexpr int kLongestTypedDate = 10; // "1975/04/01"

bool isDateCharacter(QChar c)
{
    const char16_t u = c.unicode();
    // Full-width FF01–FF5E are shifted down by FEE0 to ASCII before the check. For example,
    // full-width ２ (FF12) becomes 2 (32).
    const QChar narrow = u >= 0xFF01 && u <= 0xFF5E ? QChar(char16_t(u - 0xFEE0)) : c;
    return narrow.isDigit() || narrow == QLatin1Char('/') || narrow == QLatin1Char('-') ||
           narrow == QLatin1Char('.');
}

bool typesDateCharacter(const QKeyEvent* event)
{
    const QString text = event->text();
    // Only Shift and keypad modifiers are allowed, so Ctrl or Alt combinations go to the normal
    // handling.
    return text.size() == 1 && isDateCharacter(text.at(0)) &&
           !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
}

bool isPartialDate(const QString& text)
{
    // Text longer than ten characters can never become a date, so it is refused outright.
    if (text.size() > kLongestTypedDate)
        return false;
    for (const QChar c : text) {
        if (!isDateCharacter(c))
            return false;
    }
    return true;
}

} // namespace

TDateEdit::TDateEdit(QWidget* parent)
    : QDateEdit(parent)
{
    // The date is taken when the box is left or Enter is pressed, not at every digit.
    setKeyboardTracking(false);
    connect(this, &QAbstractSpinBox::editingFinished, this, [this] { m_typing = false; });
}

QDate TDateEdit::typedDate(const QString& text) const
{
    const QDate date = ParseTypedDate(text, Clock::now().date());
    return date.isValid() && date >= minimumDate() && date <= maximumDate() ? date : QDate();
}

QValidator::State TDateEdit::validate(QString& input, int& pos) const
{
    if (!m_typing)
        return QDateEdit::validate(input, pos);
    if (typedDate(input).isValid())
        return QValidator::Acceptable;
    // While typing, text that is not yet a date but holds only date characters stays editable;
    // anything else is refused.
    return isPartialDate(input) ? QValidator::Intermediate : QValidator::Invalid;
}

void TDateEdit::fixup(QString& input) const
{
    const QDate date = typedDate(input);
    // A typed date is rewritten in the display format. For example, "19750401" becomes 1 April
    // 1975 in that format.
    if (date.isValid())
        input = date.toString(displayFormat());
    else
        QDateEdit::fixup(input);
}

QDateTime TDateEdit::dateTimeFromText(const QString& text) const
{
    const QDate date = typedDate(text);
    return date.isValid() ? date.startOfDay() : QDateEdit::dateTimeFromText(text);
}

void TDateEdit::keyPressEvent(QKeyEvent* event)
{
    const bool editKey = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
    // Backspace and Delete take part in typing only once typing has started; before that they edit
    // a part as usual.
    if (isReadOnly() || !(typesDateCharacter(event) || (m_typing && editKey))) {
        QDateEdit::keyPressEvent(event);
        return;
    }
    if (!m_typing) {
        m_typing = true;
        lineEdit()->selectAll();
    }
    // Past the date box's own handling, which would move between its parts on "/".
    QAbstractSpinBox::keyPressEvent(event);
}

void TDateEdit::focusInEvent(QFocusEvent* event)
{
    m_typing = false;
    QDateEdit::focusInEvent(event);
}

bool TDateEdit::focusNextPrevChild(bool next)
{
    // Calls QWidget's version, bypassing the date box's handling, which would step between parts;
    // Tab moves the focus instead.
    return QWidget::focusNextPrevChild(next);
}
