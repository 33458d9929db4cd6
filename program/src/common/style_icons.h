#pragma once

#include <QIcon>
#include <QStyle>

// The application style's standard icons, made once per kind. Every icon the style hands out
// renders and keeps pixmaps of its own, so a card page with a row of buttons would otherwise
// carry its own copies of the same small pictures for as long as it stays open.
QIcon sharedStandardIcon(QStyle::StandardPixmap kind);
