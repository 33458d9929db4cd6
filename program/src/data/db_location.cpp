#include "db_location.h"

DbLocation DbLocation::split(const QString& location)
{
    DbLocation out;
    const int colon = location.indexOf(QLatin1Char(':'));
    // A colon at index 0 or 1 is the second character at the latest (a drive letter).
    if (colon < 2) {
        out.path = location;
        return out;
    }
    out.server = location.left(colon);
    out.path = location.mid(colon + 1);
    return out;
}

QString DbLocation::joined() const
{
    return server.isEmpty() ? path : server + QLatin1Char(':') + path;
}
