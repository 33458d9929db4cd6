/*
 * Draws the program's pictures with QPainter at run time. A helper paints one rounded square with
 * a white glyph at a given side. The icon builders gather that square at five sizes into a QIcon
 * that is built once per process. The banner paints a gradient with a faint badge and the product
 * name.
 */
#include "app_icons.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

// Paints a side-by-side transparent pixmap: a rounded square inset by one pixel with the glyph
// centred on it. For side 32 the corner radius is 6.4 and the font is 21 pixels.
QPixmap badge(int side, const QColor& fill, const QString& glyph)
{
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(1, 1, side - 2, side - 2), side / 5.0, side / 5.0);
    QFont font;
    font.setPixelSize(side * 2 / 3);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, glyph);
    return pixmap;
}

QIcon badgeIcon(const QColor& fill, const QString& glyph)
{
    QIcon icon;
    // With several sizes the icon picks the nearest pixmap for each place it is drawn.
    for (int side : {16, 24, 32, 48, 64})
        icon.addPixmap(badge(side, fill, glyph));
    return icon;
}

} // namespace

namespace AppIcons {

QIcon normal()
{
    // The static is built on the first call and reused for every later call.
    static const QIcon icon = badgeIcon(QColor(0x1f, 0x5f, 0xa8), QStringLiteral("☎"));
    return icon;
}

QIcon warning()
{
    static const QIcon icon = badgeIcon(QColor(0xc6, 0x28, 0x28), QStringLiteral("!"));
    return icon;
}

QPixmap defaultBanner(const QSize& size)
{
    QPixmap pixmap(size);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, size.width(), 0);
    gradient.setColorAt(0, QColor(0x16, 0x4a, 0x86));
    gradient.setColorAt(1, QColor(0x5c, 0x9d, 0xd8));
    painter.fillRect(pixmap.rect(), gradient);
    // Layout scales with the height. At 60 pixels high the margin is 10, the translucent mark is
    // 40 square at (10, 10), the text is 27 pixels and it starts at x 70.
    const int margin = size.height() / 6;
    const QPixmap mark = badge(size.height() - 2 * margin, QColor(255, 255, 255, 60), "☎");
    painter.drawPixmap(margin, margin, mark);
    QFont font;
    font.setPixelSize(size.height() * 9 / 20);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QRect textArea(size.height() + margin, 0, size.width(), size.height());
    painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("ringmate３"));
    return pixmap;
}

} // namespace AppIcons
