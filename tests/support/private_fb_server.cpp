/*
 * Runs a Firebird server process from a temporary root folder. The constructor links the installed
 * plugins and libraries into that folder, copies the security database, and writes a configuration
 * that names a free port on 127.0.0.1. start() launches the server and polls that port until it
 * accepts a connection, and stop() ends the server. The port is chosen once, so databaseName()
 * strings stay valid across restarts.
 */
#include "private_fb_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace {

const QString kServerProgram = QStringLiteral("/usr/sbin/firebird");
const QString kInstalledSecurityDb = QStringLiteral("/var/lib/firebird/3.0/system/security3.fdb");

// Takes the first multiarch folder under /usr/lib, in entryList order, that has a
// firebird/3.0/plugins folder, or empty when there is none.
QString installFolder()
{
    for (const QString& multiarch :
         QDir("/usr/lib").entryList({"*-linux-*"}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString folder = "/usr/lib/" + multiarch + "/firebird/3.0";
        if (QFileInfo::exists(folder + "/plugins"))
            return folder;
    }
    return QString();
}

// The probe closes on return, so the port is free only at that moment. 0 means no port could be
// had, and start() then refuses.
int freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

} // namespace

QString PrivateFbServer::password()
{
    const QString fromEnv = qEnvironmentVariable("RINGMATE_FB_TEST_PASSWORD");
    if (!fromEnv.isEmpty())
        return fromEnv;
    const QString folder = qEnvironmentVariable("RINGMATE_FB_TEST_DIR", "/tmp/ringmate-fb-test");
    QFile file(folder + "/sysdba.password");
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

QString PrivateFbServer::missing()
{
    if (!QFileInfo(kServerProgram).isExecutable() || installFolder().isEmpty())
        return "The Firebird server is not installed (firebird3.0-server).";
    if (!QFileInfo(kInstalledSecurityDb).isReadable())
        return "The installed security database cannot be read; run the test as root.";
    if (password().isEmpty())
        return "The SYSDBA password is unknown: set RINGMATE_FB_TEST_PASSWORD or run "
               "scripts/fb-test-server start.";
    return QString();
}

PrivateFbServer::PrivateFbServer()
    : m_root(QDir::tempPath() + "/ringmate-fbserver-XXXXXX")
{
    const QString root = m_root.path();
    const QString install = installFolder();
    // These are symbolic links, not copies; the server finds them under the root that FIREBIRD
    // names.
    for (const char* entry : {"plugins", "intl", "lib", "UDF", "firebird.msg", "plugins.conf"})
        QFile::link(install + "/" + entry, root + "/" + entry);
    QDir(root).mkpath("lock");
    QDir(root).mkpath("data");
    // The server's users and SYSDBA password are those of the installed security database, and the
    // file lies where the configuration points.
    QFile::copy(kInstalledSecurityDb, root + "/security3.fdb");
    m_port = freePort();
    QFile conf(root + "/firebird.conf");
    if (conf.open(QIODevice::WriteOnly)) {
        conf.write(QString("ServerMode = Super\n"
                           "RemoteServicePort = %1\n"
                           "RemoteBindAddress = 127.0.0.1\n"
                           "SecurityDatabase = %2/security3.fdb\n")
                       .arg(m_port)
                       .arg(root)
                       .toUtf8());
    }
    QFile aliases(root + "/databases.conf");
    if (aliases.open(QIODevice::WriteOnly))
        aliases.write(QString("security.db = %1/security3.fdb\n").arg(root).toUtf8());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("FIREBIRD", root);
    env.insert("FIREBIRD_LOCK", root + "/lock");
    m_server.setProcessEnvironment(env);
    m_server.setWorkingDirectory(root);
    m_server.setProcessChannelMode(QProcess::ForwardedChannels);
}

PrivateFbServer::~PrivateFbServer()
{
    stop();
}

bool PrivateFbServer::listening() const
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(m_port));
    return socket.waitForConnected(500);
}

bool PrivateFbServer::running() const
{
    return m_server.state() != QProcess::NotRunning;
}

bool PrivateFbServer::start(int timeoutMs)
{
    if (m_port == 0)
        return false;
    if (!running()) {
        m_server.start(kServerProgram, {});
        if (!m_server.waitForStarted(timeoutMs))
            return false;
    }
    QElapsedTimer clock;
    clock.start();
    // A server that is already running is waited for too, so start() returns only once the port
    // answers.
    while (!listening()) {
        // A server that exits while starting ends the wait at once, instead of after the whole
        // timeout.
        if (!running() || clock.elapsed() > timeoutMs)
            return false;
        QThread::msleep(50); // a listening socket sends no signal to wait for
    }
    return true;
}

bool PrivateFbServer::stop(int timeoutMs)
{
    if (!running())
        return true;
    // The server ends its attachments in order on SIGTERM, which can take long while clients
    // hold them; what is tested is a server that is gone, so it is then killed.
    m_server.terminate();
    // SIGTERM gets at most 3 seconds whatever timeoutMs is; kill() then gets the full timeoutMs.
    if (m_server.waitForFinished(qMin(timeoutMs, 3000)))
        return true;
    m_server.kill();
    return m_server.waitForFinished(timeoutMs);
}

QString PrivateFbServer::databaseName(const QString& fileName) const
{
    return QString("127.0.0.1/%1:%2/data/%3").arg(m_port).arg(m_root.path(), fileName);
}
