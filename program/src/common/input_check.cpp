#include "input_check.h"

#include "input_text.h"
#include "msg_box.h"

#include <QWidget>

namespace InputCheck {

namespace {

void warnAt(QWidget* field, const QString& text)
{
    MsgBox::show(MsgBox::Kind::Warning, text);
    if (field)
        field->setFocus();
}

std::optional<TypedNumber::Reading> checked(QWidget* field, const QString& label,
                                            const TypedNumber::Reading& reading)
{
    if (reading.invalid.isEmpty())
        return reading;
    warnAt(field, TypedNumber::invalidMessage(label, reading.invalid));
    return std::nullopt;
}

} // namespace

bool acceptsText(QWidget* field, const QString& label, const QString& text, int widthBytes)
{
    const QString problem = InputText::problem(label, text, widthBytes);
    if (problem.isEmpty())
        return true;
    warnAt(field, problem);
    return false;
}

std::optional<TypedNumber::Reading> phone(QWidget* field, const QString& label,
                                          const QString& typed)
{
    return checked(field, label, TypedNumber::phone(typed));
}

std::optional<TypedNumber::Reading> postal(QWidget* field, const QString& label,
                                           const QString& typed)
{
    return checked(field, label, TypedNumber::postal(typed));
}

} // namespace InputCheck
