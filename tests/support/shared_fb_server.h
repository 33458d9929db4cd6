#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

class FbConnection;

// The Firebird server that scripts/fb-test-server runs on 127.0.0.1:3050 for the LAN cases,
// shared by every test (never stopped by one).
namespace SharedFbServer {

// SYSDBA's password: RINGMATE_FB_TEST_PASSWORD, else the file the script writes.
QString password();
// Why the LAN cases cannot run here, or empty when the server is ready.
QString missing();

} // namespace SharedFbServer

// A database created through the shared server, in a folder the server's own user can write;
// removed with the object.
class ServerDatabase
{
public:
    ServerDatabase();
    // "127.0.0.1:/tmp/.../RINGMATEDB.FDB"
    const QString& name() const { return m_name; }
    QString path() const { return m_dir.path() + "/RINGMATEDB.FDB"; }
    // A connection of the test's own to the database, open.
    std::unique_ptr<FbConnection> connect() const;

private:
    QTemporaryDir m_dir;
    QString m_name;
};
