#pragma once

#include <QIcon>
#include <QPixmap>

// The program's own pictures, drawn at run time so that a fresh installation needs no
// image files: the application icon (lines well), the warning icon (a line is down) and the
// banner shown when the office has not supplied one.
namespace AppIcons {

QIcon normal();
QIcon warning();
QPixmap defaultBanner(const QSize& size);

} // namespace AppIcons
