#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

// Facts about this computer and the address helpers of LAN notification. The computer
// name itself is Folders::computerName() (it names the log file).
namespace HostFacts {

// Login name of the user running the program, upper case, at most 255 characters. Read
// once, on first use.
QString userName();

// Dotted text of the first IPv4 address a look-up of this host's own name returns; empty
// when the look-up finds none. Looked up once, on first use.
QString hostAddress();

// The distribution's name (PRETTY_NAME of /etc/os-release) and the kernel release.
QString osText();
// The same from an os-release text, for a given kernel release.
QString osTextFrom(const QByteArray& osRelease, const QString& kernelRelease);

// Parses four decimal parts (0 to 255) separated by points. Anything else raises
// AppError("Invalid IP address in StringToIPAddress").
QHostAddress stringToIpAddress(const QString& text);

// One IPv4 address of a network interface, as the interface list reports it.
struct InterfaceAddress
{
    bool up = false;
    QHostAddress ip;
    QHostAddress netmask;
};

// The broadcast address of the first interface address that is up and is not 127.0.0.1
// (address OR inverted netmask), or "255.255.255.255" when none qualifies.
QString subnetBroadcastAddress(const QList<InterfaceAddress>& addresses);
// The same over this computer's interfaces.
QString subnetBroadcastAddress();

} // namespace HostFacts
