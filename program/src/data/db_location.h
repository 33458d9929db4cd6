#pragma once

#include <QString>

// A database location in any of the forms the Firebird client takes:
//   path                     a file this computer opens itself ("/srv/x.fdb", "C:\data\x.fdb")
//   host:path                a database served by host, on the default port
//   host/port:path           ... on another port, given as a number
//   host/service:path        ... or as a service name
//   [v6 address]/port:path   an IPv6 host is written in brackets
//   inet://host:port/path    the URL form (also inet4:// and inet6://); an absolute path
//                            follows the host's slash: "inet://db:3051//srv/x.fdb"
// A colon at the first or second character is a drive letter, never a host separator, and a
// text that starts with "/" is always a path.
struct DbLocation
{
    QString host;   // without brackets; empty: the file is opened on this computer
    QString port;   // a port number or service name; empty: the default
    QString path;   // the file (or alias) on the database's computer
    QString scheme; // "inet", "inet4" or "inet6" for the URL form, else empty

    static DbLocation parse(const QString& location);

    bool isFile() const { return host.isEmpty(); }
    // A file, or a server on this computer ("localhost", a loopback address).
    bool onThisComputer() const;
    // The host with its port, as the server name is typed: "db", "db/3051", "[::1]/3051".
    QString server() const;
    // The location in the form it was read in (the URL form stays one).
    QString text() const;

    // A location made of a server name as server() gives it (empty for a file) and a path.
    static DbLocation fromParts(const QString& server, const QString& path);
    // Whether a typed server name can be used in fromParts: a host name, an IPv4 address or
    // an IPv6 address (bare or in brackets), optionally followed by "/" and a port number or
    // service name.
    static bool validServer(const QString& server);
};
