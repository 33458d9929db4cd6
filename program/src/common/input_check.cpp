/*
 * Checks typed phone numbers, postal codes and texts before they are saved. A TypedNumber reading
 * or an InputText problem decides whether the input is taken. On a problem, warn shows the warning
 * box and reveal switches every enclosing tab to the field's page and focuses the field.
 */
#include "input_check.h"

#include "input_text.h"
#include "msg_box.h"

#include <QLineEdit>
#include <QTabWidget>
#include <QWidget>

namespace InputCheck {

namespace {

std::optional<TypedNumber::Reading> checked(QLineEdit* field, const QString& label,
                                            const TypedNumber::Reading& reading)
{
    if (reading.invalid.isEmpty())
        return reading;
    // A box the user never edited keeps its stored text, whatever it holds; the second part is
    // that text with each hyphen removed, and no invalid characters are reported.
    if (!field->isModified()) {
        const QString stored = field->text();
        return TypedNumber::Reading{stored, QString(stored).remove(QLatin1Char('-')), {}};
    }
    warn(field, TypedNumber::invalidMessage(label, reading.invalid));
    return std::nullopt;
}

} // namespace

void reveal(QWidget* field)
{
    for (QWidget* page = field; page; page = page->parentWidget()) {
        // A tab page's parent is the tab widget's internal stack, so the tab widget is the page's
        // grandparent; indexOf confirms the widget really is one of its pages.
        QWidget* stack = page->parentWidget();
        auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
        if (tabs && tabs->indexOf(page) >= 0)
            tabs->setCurrentWidget(page);
    }
    if (field && field->isEnabled())
        field->setFocus();
}

void warn(QWidget* field, const QString& text)
{
    MsgBox::show(MsgBox::Kind::Warning, text);
    reveal(field);
}

bool acceptsText(QWidget* field, const QString& label, const QString& text, int widthBytes)
{
    const QString problem = InputText::problem(label, text, widthBytes);
    if (problem.isEmpty())
        return true;
    warn(field, problem);
    return false;
}

std::optional<TypedNumber::Reading> phone(QLineEdit* field, const QString& label)
{
    return checked(field, label, TypedNumber::phone(field->text()));
}

std::optional<TypedNumber::Reading> postal(QLineEdit* field, const QString& label)
{
    return checked(field, label, TypedNumber::postal(field->text()));
}

} // namespace InputCheck
