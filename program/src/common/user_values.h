#pragma once

#include <QString>

// The per-user values (organisation "zemvo", application "ringmate3", group "Initialize"),
// each stored as text: numbers in decimal, flags "1"/"0". A value that is missing, or not
// a whole number where one is expected, reads as the default.
namespace UserValues {

QString readText(const QString& name, const QString& defaultValue = QString());
int readInt(const QString& name, int defaultValue);
bool readFlag(const QString& name, bool defaultValue);

void writeText(const QString& name, const QString& value);
void writeInt(const QString& name, int value);
void writeFlag(const QString& name, bool value);

} // namespace UserValues
