#include "loopback_udp.h"

#include "settings.h"

#include <QUdpSocket>

namespace LoopbackUdp {

quint16 freePort()
{
    QUdpSocket socket;
    if (!socket.bind(QHostAddress::LocalHost, 0))
        qFatal("no free UDP port on 127.0.0.1");
    return socket.localPort();
}

void useInSettings()
{
    AppSettings& s = gSettings();
    s.broadcastAddress = QStringLiteral("127.0.0.1");
    s.serverPort = freePort();
    s.clientPort = freePort();
    // Each probe socket closes on return, so two calls can hand out the same port.
    while (s.clientPort == s.serverPort)
        s.clientPort = freePort();
}

} // namespace LoopbackUdp
