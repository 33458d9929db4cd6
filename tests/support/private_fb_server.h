#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A Firebird server of this test alone, on a port of its own on 127.0.0.1, that the test may
// stop and start again without touching the shared test server on port 3050: its own root
// folder (configuration, lock folder, a copy of the installed security database, so the
// SYSDBA password is the one of the shared test server) and its own database folder.
class PrivateFbServer
{
public:
    PrivateFbServer();
    ~PrivateFbServer();
    PrivateFbServer(const PrivateFbServer&) = delete;
    PrivateFbServer& operator=(const PrivateFbServer&) = delete;

    // Why no private server can run here, or empty when one can.
    static QString missing();
    static QString password();

    bool start(int timeoutMs = 20000);
    // Ends the server (SIGTERM) and waits until it is gone.
    bool stop(int timeoutMs = 20000);
    bool running() const;
    int port() const { return m_port; }
    // The connection string of database file `fileName` in the server's data folder.
    QString databaseName(const QString& fileName) const;

private:
    bool listening() const;

    QTemporaryDir m_root;
    QProcess m_server;
    int m_port = 0;
};
