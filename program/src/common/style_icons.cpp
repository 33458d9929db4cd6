/*
 * Caches the style's standard icons by kind in a static table, so every caller shares one icon.
 */
#include "style_icons.h"

#include <QApplication>
#include <QHash>

QIcon sharedStandardIcon(QStyle::StandardPixmap kind)
{
    static QHash<int, QIcon> made;
    auto found = made.constFind(kind);
    if (found == made.constEnd())
        found = made.insert(kind, QApplication::style()->standardIcon(kind));
    return *found;
}
