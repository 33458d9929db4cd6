// Database locations in every form the Firebird client takes: what each one names (host,
// port, path), the server name as it is typed, the text rebuilt from it, and, on the shared
// test server, that the locations read and rebuilt reach the same database.
#include "db_location.h"
#include "fb_client.h"
#include "shared_fb_server.h"
#include "test_env.h"

#include <QtTest>

// Table-driven checks of DbLocation: how a location text is split, which server names are
// accepted, and, on the shared server, that every spelling of a location opens the same database.
class TestDbLocation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives a location and what parse must read from it: host, port (a number or a
    // service name), path, the server text rebuilt from host and port, and whether it counts as
    // this computer. A location with no host is a local file or alias, and such a location counts
    // as this computer.
    void parse_data()
    {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("thisComputer");

        QTest::newRow("file") << "/srv/ringmate/RINGMATEDB.FDB"
                              << ""
                              << ""
                              << "/srv/ringmate/RINGMATEDB.FDB"
                              << "" << true;
        // A path that starts with a slash keeps its later colon: /srv/a:b.fdb stays one path with
        // no host.
        QTest::newRow("file with a colon") << "/srv/a:b.fdb"
                                           << ""
                                           << ""
                                           << "/srv/a:b.fdb"
                                           << "" << true;
        // A single letter before the colon is a drive, not a host, so the whole text stays a local
        // path.
        QTest::newRow("drive path") << "C:\\data\\x.fdb"
                                    << ""
                                    << ""
                                    << "C:\\data\\x.fdb"
                                    << "" << true;
        // A bare word with no colon or slash is an alias and is kept whole as the path.
        QTest::newRow("alias") << "ringmate"
                               << ""
                               << ""
                               << "ringmate"
                               << "" << true;
        QTest::newRow("host:path") << "dbserver:/srv/x.fdb"
                                   << "dbserver"
                                   << ""
                                   << "/srv/x.fdb"
                                   << "dbserver" << false;
        // The host ends at the first colon; the drive path after it keeps its own colon.
        QTest::newRow("host and drive path") << "srv1:C:\\data\\x.fdb"
                                             << "srv1"
                                             << ""
                                             << "C:\\data\\x.fdb"
                                             << "srv1" << false;
        // The part between the slash and the colon is the port, and server() gives back host/port.
        QTest::newRow("host/port:path") << "dbserver/3051:/srv/ringmate/RINGMATEDB.FDB"
                                        << "dbserver"
                                        << "3051"
                                        << "/srv/ringmate/RINGMATEDB.FDB"
                                        << "dbserver/3051" << false;
        // A service name sits where a port number would; it is kept as text in port.
        QTest::newRow("host/service:path") << "dbserver/gds_db:/srv/x.fdb"
                                           << "dbserver"
                                           << "gds_db"
                                           << "/srv/x.fdb"
                                           << "dbserver/gds_db" << false;
        // A loopback host with a port still counts as this computer; the named remote hosts above
        // do not.
        QTest::newRow("IPv4/port:path") << "127.0.0.1/3061:/srv/x.fdb"
                                        << "127.0.0.1"
                                        << "3061"
                                        << "/srv/x.fdb"
                                        << "127.0.0.1/3061" << true;
        QTest::newRow("localhost:path") << "localhost:/srv/x.fdb"
                                        << "localhost"
                                        << ""
                                        << "/srv/x.fdb"
                                        << "localhost" << true;
        // Brackets mark an IPv6 host, so its colons are not read as the host separator. host drops
        // the brackets and server() puts them back.
        QTest::newRow("IPv6 in brackets") << "[fe80::1]:/srv/x.fdb"
                                          << "fe80::1"
                                          << ""
                                          << "/srv/x.fdb"
                                          << "[fe80::1]" << false;
        QTest::newRow("IPv6 loopback with port") << "[::1]/3051:/srv/x.fdb"
                                                 << "::1"
                                                 << "3051"
                                                 << "/srv/x.fdb"
                                                 << "[::1]/3051" << true;
        // URL form: the port follows a colon after the host. The slash after the port is the
        // separator, so the double slash leaves /srv/x.fdb. server() turns host:port into
        // host/port.
        QTest::newRow("URL with port") << "inet://dbserver:3051//srv/x.fdb"
                                       << "dbserver"
                                       << "3051"
                                       << "/srv/x.fdb"
                                       << "dbserver/3051" << false;
        // Without a port the path is whatever follows the first slash after the host, here the
        // alias ringmate.
        QTest::newRow("URL without port") << "inet://192.168.1.10/ringmate"
                                          << "192.168.1.10"
                                          << ""
                                          << "ringmate"
                                          << "192.168.1.10" << false;
        // The scheme is matched in upper case too. A bracketed IPv6 host with port 3050 is
        // followed by a drive path.
        QTest::newRow("URL, IPv6") << "INET6://[2001:db8::5]:3050/C:\\data\\x.fdb"
                                   << "2001:db8::5"
                                   << "3050"
                                   << "C:\\data\\x.fdb"
                                   << "[2001:db8::5]/3050" << false;
        // An empty host reads as localhost. The third slash is taken as the separator, so the path
        // loses its leading slash: srv/x.fdb.
        QTest::newRow("URL without host") << "inet:///srv/x.fdb"
                                          << "localhost"
                                          << ""
                                          << "srv/x.fdb"
                                          << "localhost" << true;
        // An unclosed bracket does not start a host; the whole text is taken as a local path.
        QTest::newRow("bracket never closed") << "[fe80::1:/srv/x.fdb"
                                              << ""
                                              << ""
                                              << "[fe80::1:/srv/x.fdb"
                                              << "" << true;
    }

    // Besides the parsed fields, each row must survive two rebuilds. Parsing text() again, and
    // parsing the text fromParts builds from server() and path, must both give the same host, port
    // and path.
    void parse()
    {
        QFETCH(QString, location);
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(QString, path);
        QFETCH(QString, server);
        QFETCH(bool, thisComputer);
        const DbLocation parsed = DbLocation::parse(location);
        QCOMPARE(parsed.host, host);
        QCOMPARE(parsed.port, port);
        QCOMPARE(parsed.path, path);
        QCOMPARE(parsed.server(), server);
        // isFile holds exactly when no host was read.
        QCOMPARE(parsed.isFile(), host.isEmpty());
        QCOMPARE(parsed.onThisComputer(), thisComputer);
        // Read again, the text means the same; so does the location made of its two fields.
        const DbLocation again = DbLocation::parse(parsed.text());
        QCOMPARE(again.host, host);
        QCOMPARE(again.port, port);
        QCOMPARE(again.path, path);
        const DbLocation fromParts = DbLocation::parse(DbLocation::fromParts(server, path).text());
        QCOMPARE(fromParts.host, host);
        QCOMPARE(fromParts.port, port);
        QCOMPARE(fromParts.path, path);
    }

    // Server names as typed in the settings. Accepted: a name, a dotted name, IPv4, any of these
    // with /port or /service, and IPv6 bare or bracketed. Refused: a colon before a port, a blank,
    // an empty port, a six-digit port, a non-address in brackets, a URL and a path.
    void validServer_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("valid");
        QTest::newRow("name") << "dbserver" << true;
        QTest::newRow("dotted name") << "db.office.example" << true;
        QTest::newRow("IPv4") << "192.168.1.10" << true;
        QTest::newRow("name and port") << "dbserver/3051" << true;
        QTest::newRow("name and service") << "dbserver/gds_db" << true;
        QTest::newRow("bare IPv6") << "fe80::1" << true;
        QTest::newRow("IPv6 in brackets with port") << "[::1]/3051" << true;
        // Only the slash separates a port in a server name; a colon is refused.
        QTest::newRow("colon and port") << "db:3050" << false;
        QTest::newRow("blank") << "db server" << false;
        QTest::newRow("empty port") << "dbserver/" << false;
        // 305100 has six digits and is refused, so a port of that length is not accepted.
        QTest::newRow("port too long") << "dbserver/305100" << false;
        // Brackets are accepted only around an address, so a plain name in brackets is refused.
        QTest::newRow("not an address in brackets") << "[dbserver]" << false;
        QTest::newRow("URL") << "inet://dbserver" << false;
        QTest::newRow("path") << "/srv" << false;
    }

    void validServer()
    {
        QFETCH(QString, server);
        QFETCH(bool, valid);
        QCOMPARE(DbLocation::validServer(server), valid);
    }

    // The forms Firebird takes for one database of the shared test server: each reaches it,
    // and so does the location rebuilt from its server name and path.
    void formsReachTheServer_data()
    {
        QTest::addColumn<QString>("form"); // %1: the database file
        // Each form is filled with the server database's file path by arg.
        QTest::newRow("host:path") << "127.0.0.1:%1";
        QTest::newRow("localhost:path") << "localhost:%1";
        QTest::newRow("host/port:path") << "127.0.0.1/3050:%1";
        QTest::newRow("host/service:path") << "127.0.0.1/gds_db:%1";
        // Brackets around an IPv4 host with a port are accepted by the server too.
        QTest::newRow("bracketed host") << "[127.0.0.1]/3050:%1";
        // In the URL forms the file path follows the slash after the host or port.
        QTest::newRow("URL with port") << "inet://127.0.0.1:3050/%1";
        QTest::newRow("URL without port") << "inet4://localhost/%1";
    }

    // Skips with the reason SharedFbServer gives when the server is not there. Otherwise each form
    // is opened three times, as SYSDBA: as written, as parse().text() rebuilt it, and as fromParts
    // rebuilt it from server() and path.
    void formsReachTheServer()
    {
        QFETCH(QString, form);
        const QString why = SharedFbServer::missing();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        // Static, so the server database is made on the first data row and shared by the rows
        // after it.
        static ServerDatabase database;
        const QString location = form.arg(database.path());
        const DbLocation parsed = DbLocation::parse(location);
        // The path read back must be exactly the file that went into the form, whatever the
        // spelling around it.
        QCOMPARE(parsed.path, database.path());
        for (const QString& name : {location, parsed.text(),
                                    DbLocation::fromParts(parsed.server(), parsed.path).text()}) {
            FbConnection connection;
            connection.setDatabaseName(name);
            connection.setLogin("SYSDBA", SharedFbServer::password());
            connection.open();
            QVERIFY2(connection.connected(), qPrintable(name));
            // Each connection is closed before the next spelling is tried.
            connection.close();
        }
    }
};

RINGMATE_TEST_MAIN_CORE(TestDbLocation)
#include "tst_db_location.moc"
