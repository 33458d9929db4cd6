#pragma once

#include <QString>

// A database location as the settings hold it: "server:path" for a database served over the
// network, or a plain path. A colon at the first or second character is not a server
// separator (a drive letter such as "C:\data\x.fdb"), so a location whose first colon comes
// before the third character is a plain path.
struct DbLocation
{
    QString server; // empty: the file is opened on this computer
    QString path;

    static DbLocation split(const QString& location);
    // "server:path", or the path alone when there is no server.
    QString joined() const;
};
