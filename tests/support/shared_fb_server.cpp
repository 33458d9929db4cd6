/*
 * Checks for the shared Firebird server on port 3050 and its SYSDBA password. ServerDatabase
 * creates a database through that server in a temporary folder, which is removed with the object.
 */
#include "shared_fb_server.h"

#include "fb_client.h"

#include "base_schema.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>

namespace SharedFbServer {

QString password()
{
    const QString fromEnv = qEnvironmentVariable("RINGMATE_FB_TEST_PASSWORD");
    if (!fromEnv.isEmpty())
        return fromEnv;
    const QString folder = qEnvironmentVariable("RINGMATE_FB_TEST_DIR", "/tmp/ringmate-fb-test");
    QFile file(folder + "/sysdba.password");
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

QString missing()
{
    QTcpSocket socket;
    // Only that something accepts connections on 3050 within 2 seconds is checked, not that it is
    // Firebird.
    socket.connectToHost(QHostAddress::LocalHost, 3050);
    if (!socket.waitForConnected(2000))
        return "No Firebird server on 127.0.0.1:3050; start one with scripts/fb-test-server "
               "start (root) to run the LAN cases.";
    if (password().isEmpty())
        return "The test server's password is unknown: set RINGMATE_FB_TEST_PASSWORD or run "
               "scripts/fb-test-server start.";
    return QString();
}

} // namespace SharedFbServer

ServerDatabase::ServerDatabase()
    : m_dir(QDir::tempPath() + "/ringmate-lan-XXXXXX")
{
    // Read, write and search are set for everyone, so the server's own user can create and write
    // the file.
    QFile::setPermissions(
        m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                          QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther |
                          QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup);
    m_name = "127.0.0.1:" + path();
    BaseSchema::createDatabase(m_name, "SYSDBA", SharedFbServer::password(), false);
}

std::unique_ptr<FbConnection> ServerDatabase::connect() const
{
    auto connection = std::make_unique<FbConnection>();
    connection->setDatabaseName(m_name);
    connection->setLogin("SYSDBA", SharedFbServer::password());
    connection->open();
    return connection;
}
