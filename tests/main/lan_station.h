#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

// One ringmate_main of a LAN installation run as a process of its own: its own data, home,
// config and runtime folders under `folder`, a settings file naming the database on the
// shared test server, its role, the test's UDP ports and a loopback broadcast address.
class LanStation
{
public:
    struct Setup
    {
        QString database; // "127.0.0.1:/path/RINGMATEDB.FDB"
        bool client = false;
        int serverPort = 0;
        int clientPort = 0;
        QString com1; // device of COM1 (server), or empty
        // Where a server sends: 127.255.255.255 reaches every station of this PC, as a
        // subnet broadcast does in an office; 127.0.0.1 only the station bound last.
        QString broadcast = QStringLiteral("127.0.0.1");
        QString display;    // an X display to show the windows on; offscreen when empty
        QByteArray moreIni; // further sections of the settings file
        QString answers = QStringLiteral("no,no,no"); // RINGMATE_MSGBOX_ANSWERS
    };

    // A setup on `database` with two free loopback ports of the test's own.
    static Setup onLoopback(const QString& database);

    LanStation(const QString& folder, const Setup& setup);
    ~LanStation();

    // Starts the program; true once its window is shown (and, for a client, once its
    // server's name has been looked up).
    bool start(const QString& program, int timeoutMs = 60000);
    // SIGTERM, then waits; true when it ended with 0.
    bool stop(int timeoutMs = 30000);

    QString logText() const;
    QString journalPath() const;
    QProcess& process() { return m_process; }

private:
    QString m_folder;
    Setup m_setup;
    QProcess m_process;
};
