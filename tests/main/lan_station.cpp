/*
 * Builds a private folder tree and settings file for one ringmate_main process, then runs it with
 * an environment that points every per-user location into that tree. The constructor writes the
 * folders and the settings file that start relies on, so it must complete first; onLoopback
 * supplies the ports a Setup needs. start polls the process's log file until the ready text
 * appears. stop sends SIGTERM and judges the exit, and the destructor kills a process that is
 * still running.
 */
#include "lan_station.h"

#include "folders.h"
#include "loopback_udp.h"
#include "shared_fb_server.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QtTest>

#include <csignal>

// Picks ports until the client port differs from the server's, since nothing holds the first port
// while the second is chosen.
LanStation::Setup LanStation::onLoopback(const QString& database)
{
    Setup setup;
    setup.database = database;
    setup.serverPort = LoopbackUdp::freePort();
    do
        setup.clientPort = LoopbackUdp::freePort();
    while (setup.clientPort == setup.serverPort);
    return setup;
}

LanStation::LanStation(const QString& folder, const Setup& setup)
    : m_folder(folder)
    , m_setup(setup)
{
    for (const char* sub :
         {"appdata/zemvo/ringmate3", "home", "config", "runtime", "data", "cache"})
        QDir().mkpath(m_folder + "/" + sub);
    // The runtime folder is owner-only, the mode that XDG_RUNTIME_DIR is expected to have.
    QFile::setPermissions(m_folder + "/runtime",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QByteArray ini;
    // Settings lines end in CRLF; the database path is written as given, in UTF-8.
    ini += "[RINGMATE_DB]\r\nDB_PATH=" + setup.database.toUtf8() +
           "\r\nLAN=1\r\nCLIENT=" + (setup.client ? "1" : "0") + "\r\n";
    ini += "[UDP]\r\nSERVER_PORT=" + QByteArray::number(setup.serverPort) +
           "\r\nCLIENT_PORT=" + QByteArray::number(setup.clientPort) +
           "\r\nBROADCAST_ADDRESS=" + setup.broadcast.toUtf8() + "\r\n";
    if (!setup.com1.isEmpty())
        ini += "[COM_PORTS]\r\nCOM1=" + setup.com1.toUtf8() + "\r\n";
    // moreIni is appended unchanged, so it must carry its own section headers and line ends.
    ini += setup.moreIni;
    QFile file(m_folder + "/appdata/zemvo/ringmate3/ringmate3.ini");
    if (file.open(QIODevice::WriteOnly))
        file.write(ini);
}

LanStation::~LanStation()
{
    // Kills a process that is still running and waits for it, so that QProcess is not destroyed
    // while its child runs.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

bool LanStation::start(const QString& program, int timeoutMs)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (m_setup.display.isEmpty()) {
        env.insert("QT_QPA_PLATFORM", "offscreen");
    } else {
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DISPLAY", m_setup.display);
    }
    env.insert("RINGMATE_APPDATA", m_folder + "/appdata");
    env.insert("HOME", m_folder + "/home");
    env.insert("XDG_CONFIG_HOME", m_folder + "/config");
    env.insert("XDG_RUNTIME_DIR", m_folder + "/runtime");
    env.insert("XDG_DATA_HOME", m_folder + "/data");
    env.insert("XDG_CACHE_HOME", m_folder + "/cache");
    env.insert("RINGMATE_DB_PASSWORD", SharedFbServer::password());
    // The first start on a new database asks whether support records are used.
    env.insert("RINGMATE_MSGBOX_ANSWERS", m_setup.answers);
    m_process.setProcessEnvironment(env);
    // The child's output goes straight to this process's own output, so nothing is read from the
    // channels; readiness is judged only from the log.
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    m_process.start(program, {});
    if (!m_process.waitForStarted())
        return false;
    // For a server both texts are the same, so the loop waits for the window alone; a client needs
    // the server-address line as well. Polling stops early if the process ends.
    const QString ready = m_setup.client ? QStringLiteral("LAN通知: サーバのアドレス=")
                                         : QStringLiteral("TfrmMain.FormShow");
    QDeadlineTimer deadline(timeoutMs);
    while (!logText().contains(ready) || !logText().contains("TfrmMain.FormShow")) {
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
            return false;
        QTest::qWait(50);
    }
    return true;
}

bool LanStation::stop(int timeoutMs)
{
    ::kill(pid_t(m_process.processId()), SIGTERM);
    // True only for a normal exit with code 0; a crash, a non-zero code or a timeout gives false.
    return m_process.waitForFinished(timeoutMs) && m_process.exitStatus() == QProcess::NormalExit &&
           m_process.exitCode() == 0;
}

QString LanStation::logText() const
{
    // A missing or unreadable log gives an empty string, so start's polling simply keeps waiting.
    QFile file(m_folder + "/appdata/zemvo/ringmate3/log/log_" + Folders::computerName() +
               "_Cur.txt");
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString LanStation::journalPath() const
{
    return m_folder + "/appdata/zemvo/ringmate3/calls.journal";
}
