/*
 * Supplies the colours the windows share. Two are read from the application's active palette on
 * each call, so they follow desktop changes; the rest are fixed RGB values. setFieldBackground
 * writes a colour into a field's palette and into the palettes of its direct children.
 */
#include "window_colours.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace UiColours {

QColor window()
{
    return QApplication::palette().color(QPalette::Active, QPalette::Base);
}

QColor infoTip()
{
    return QApplication::palette().color(QPalette::Active, QPalette::ToolTipBase);
}

QColor focus()
{
    return QColor(255, 200, 200);
}

QColor callFlash()
{
    return QColor(187, 238, 170);
}

QColor selectedTab()
{
    return QColor(166, 202, 240);
}

QColor saveButton()
{
    return QColor(128, 255, 0);
}

QColor cancelButton()
{
    return QColor(255, 255, 96);
}

void setFieldBackground(QWidget* field, const QColor& colour)
{
    // A date picker draws its text through a text box of its own: that one is painted too.
    QList<QWidget*> parts{field};
    // Only direct children are taken. This reaches a date picker's inner text box without
    // repainting widgets nested deeper.
    parts += field->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* part : parts) {
        QPalette palette = part->palette();
        for (QPalette::ColorGroup group :
             {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            palette.setColor(group, QPalette::Base, colour);
            palette.setColor(group, QPalette::Button, colour);
        }
        part->setPalette(palette);
    }
}

} // namespace UiColours
