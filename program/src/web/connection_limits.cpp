/*
 * Decides for each new connection of a limited server whether it is taken, before Qt turns it into
 * a socket. take() reads the peer address of the raw descriptor, admit() compares the open counts
 * with the limits, and watch() counts the new socket until it is destroyed and gives it an idle
 * timer that aborts it. The counts belong to one TConnectionLimits, so each listening server keeps
 * its own. The idle time set for tests is one atomic shared by all of them.
 */
#include "connection_limits.h"

#include "diag_log.h"

#include <QSslSocket>
#include <QTimer>

#include <atomic>

#include <sys/socket.h>
#include <unistd.h>

namespace {

const char kIdleTimerName[] = "idleClose";
std::atomic<int> gIdleMsForTests{0};

QHostAddress peerOf(qintptr descriptor)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    // When getpeername fails, the result is an empty QHostAddress, and all such peers are counted
    // under that one empty key.
    if (::getpeername(int(descriptor), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return {};
    return QHostAddress(reinterpret_cast<const sockaddr*>(&address));
}

// The socket the server has just made for `descriptor` (its newest child), if it made one.
QTcpSocket* socketFor(QObject& server, qintptr descriptor)
{
    const QList<QTcpSocket*> sockets =
        server.findChildren<QTcpSocket*>(QString(), Qt::FindDirectChildrenOnly);
    // Only the newest direct child is looked at. When it has another descriptor, the connection is
    // neither watched nor counted.
    if (sockets.isEmpty() || sockets.last()->socketDescriptor() != descriptor)
        return nullptr;
    return sockets.last();
}

} // namespace

void TConnectionLimits::take(QObject& server, qintptr descriptor,
                             const std::function<void(qintptr)>& makeSocket)
{
    const QHostAddress peer = peerOf(descriptor);
    if (!admit(peer)) {
        ::close(int(descriptor));
        return;
    }
    makeSocket(descriptor);
    if (QTcpSocket* socket = socketFor(server, descriptor))
        watch(socket, peer, &server);
}

bool TConnectionLimits::admit(const QHostAddress& peer)
{
    const bool admitted = m_open < kMaxConnections && m_perAddress.value(peer) < kMaxPerAddress;
    // m_warned makes a run of refusals log only once, and the next admitted connection arms the
    // warning again.
    if (!admitted && !m_warned)
        LogError("Web着信ボード: 接続が多すぎるため新しい接続を断りました: " + peer.toString());
    m_warned = !admitted;
    return admitted;
}

void TConnectionLimits::watch(QTcpSocket* socket, const QHostAddress& peer, QObject* owner)
{
    ++m_open;
    ++m_perAddress[peer];
    // The lambda runs in the owner's context. An address's entry is removed when its count reaches
    // zero, so the hash holds only peers with open sockets.
    QObject::connect(socket, &QObject::destroyed, owner, [this, peer] {
        --m_open;
        if (--m_perAddress[peer] <= 0)
            m_perAddress.remove(peer);
    });
    auto* idle = new QTimer(socket);
    idle->setObjectName(kIdleTimerName);
    idle->setSingleShot(true);
    const int testMs = gIdleMsForTests.load();
    idle->start(testMs > 0 ? testMs : kIdleMs);
    // Each read or write restarts the timer with its full interval. The isActive check keeps a
    // timer that has already fired from starting again.
    const auto stillAlive = [idle] {
        if (idle->isActive())
            idle->start();
    };
    QObject::connect(socket, &QIODevice::readyRead, idle, stillAlive);
    QObject::connect(socket, &QIODevice::bytesWritten, idle, stillAlive);
    QObject::connect(idle, &QTimer::timeout, socket, &QAbstractSocket::abort);
}

void TConnectionLimits::keepOpenWhileSilent(QTcpSocket* socket)
{
    delete socket->findChild<QTimer*>(kIdleTimerName, Qt::FindDirectChildrenOnly);
}

void TConnectionLimits::setIdleMsForTests(int ms)
{
    gIdleMsForTests = ms;
}
