#pragma once

#include <QHash>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslServer>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

// Limits what network clients can hold of the board's process: how many connections are open
// at once (in all and from one address), and how long a connection may stay silent. Without
// them a client that opens connections and sends nothing uses up the process's file handles,
// and then the next call's work fails wherever it needs one.
class TConnectionLimits
{
public:
    static constexpr int kMaxConnections = 400;
    static constexpr int kMaxPerAddress = 64;
    static constexpr int kIdleMs = 60000;

    // A new connection of `server`: closed unanswered when over a limit, else made into a
    // socket by `makeSocket` (the server's own way), counted until the socket is destroyed
    // and closed after kIdleMs (or the test's idle time) without a byte read or written.
    void take(QObject& server, qintptr descriptor, const std::function<void(qintptr)>& makeSocket);

    // Event streams stay open between calls by design; their own rules drop them.
    static void keepOpenWhileSilent(QTcpSocket* socket);

    // Test seam: a shorter idle time (0 restores kIdleMs).
    static void setIdleMsForTests(int ms);

private:
    bool admit(const QHostAddress& peer);
    void watch(QTcpSocket* socket, const QHostAddress& peer, QObject* owner);

    int m_open = 0;
    QHash<QHostAddress, int> m_perAddress;
    bool m_warned = false;
};

// The board's listening sockets, plain and TLS, with the limits above.
template<typename Server>
class TLimitedServer : public Server
{
public:
    using Server::Server;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        m_limits.take(*this, descriptor, [this](qintptr d) { Server::incomingConnection(d); });
    }

private:
    TConnectionLimits m_limits;
};

using TLimitedTcpServer = TLimitedServer<QTcpServer>;
using TLimitedSslServer = TLimitedServer<QSslServer>;
