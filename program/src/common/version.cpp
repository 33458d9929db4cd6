/*
 * Parses the build's version text once into four numbers and keeps it for the life of the process.
 */
#include "version.h"

#include <QStringList>

ProgramVersion ProgramVersion::fromText(const QString& text)
{
    const QStringList parts = text.split('.');
    // For example, "3.1" gives 3, 1, 0, 0, and "3.x.2" gives a minor of 0 because "x" does not
    // convert.
    const auto part = [&parts](int i) { return i < parts.size() ? parts[i].toInt() : 0; };
    ProgramVersion v;
    v.major = part(0);
    v.minor = part(1);
    v.release = part(2);
    v.build = part(3);
    v.text = text;
    return v;
}

const ProgramVersion& programVersion()
{
    // A function-local static: it is parsed on the first call only, and C++ makes that first
    // initialisation thread-safe.
    static const ProgramVersion version =
        ProgramVersion::fromText(QStringLiteral(RINGMATE_VERSION));
    return version;
}

QString programVersionCaption()
{
    return QStringLiteral("Pro. Ver. ") + programVersion().text;
}
