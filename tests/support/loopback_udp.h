#pragma once

#include <QtGlobal>

// LAN notifications of a test stay on this computer: the broadcast address is a loopback
// address and both UDP ports are free ports of this test process.
namespace LoopbackUdp {

// A UDP port nobody uses at the moment of asking.
quint16 freePort();

// Points gSettings() at 127.0.0.1 and two free ports.
void useInSettings();

} // namespace LoopbackUdp
