#pragma once

#include <QString>
#include <QStringList>

// Start with the desktop session: an XDG autostart entry
// ~/.config/autostart/<executable name>.desktop.
namespace StartupEntry {

QString path(const QString& executable = QString());
bool exists(const QString& executable = QString());
void create(const QString& executable = QString(), const QStringList& arguments = {});
void remove(const QString& executable = QString());

} // namespace StartupEntry
