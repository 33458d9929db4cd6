/*
 * Collects facts about this computer and turns text and interface data into IPv4 addresses for LAN
 * notification. The parsing and deriving work is done by functions that take their input as
 * arguments (osTextFrom, the list overload of subnetBroadcastAddress). The overloads without
 * arguments only gather the live system data and pass it on, so the logic can be tried with given
 * inputs.
 */
#include "host_facts.h"

#include "app_error.h"

#include <QFile>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

namespace {

constexpr int kMaxNameLength = 255;

QString unquoted(const QString& value)
{
    // Strips one pair of matching quotes: "\"Ubuntu 22.04\"" becomes Ubuntu 22.04, while a lone
    // quote or mismatched quotes are kept.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

} // namespace

namespace HostFacts {

QString userName()
{
    const passwd* entry = getpwuid(geteuid());
    // The password entry of the effective user; USER is used only when no entry exists.
    const QString name =
        entry ? QString::fromLocal8Bit(entry->pw_name) : qEnvironmentVariable("USER");
    return name.left(kMaxNameLength).toUpper();
}

QString hostAddress()
{
    // The lambda runs only on the first call; the name look-up can block until the resolver
    // answers.
    static const QString address = [] {
        const QHostInfo info = QHostInfo::fromName(QHostInfo::localHostName());
        for (const QHostAddress& a : info.addresses()) {
            if (a.protocol() == QAbstractSocket::IPv4Protocol)
                return a.toString();
        }
        return QString();
    }();
    return address;
}

QString osTextFrom(const QByteArray& osRelease, const QString& kernelRelease)
{
    QString name;
    for (const QByteArray& line : osRelease.split('\n')) {
        // mid(12) skips "PRETTY_NAME="; when the key occurs more than once, the last line wins.
        if (line.startsWith("PRETTY_NAME="))
            name = unquoted(QString::fromUtf8(line.mid(12)).trimmed());
    }
    if (name.isEmpty())
        name = QStringLiteral("Linux");
    return kernelRelease.isEmpty() ? name : name + " " + kernelRelease;
}

QString osText()
{
    QFile file(QStringLiteral("/etc/os-release"));
    const QByteArray content = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    return osTextFrom(content, QSysInfo::kernelVersion());
}

QHostAddress stringToIpAddress(const QString& text)
{
    const QStringList parts = text.split('.');
    if (parts.size() != 4)
        throw AppError(QStringLiteral("Invalid IP address in StringToIPAddress"));
    quint32 value = 0;
    for (const QString& part : parts) {
        bool ok = false;
        const uint octet = part.toUInt(&ok);
        // An empty part fails the conversion, and a part with blanks around it is refused even
        // when its number reads.
        if (!ok || octet > 255 || part.trimmed() != part)
            throw AppError(QStringLiteral("Invalid IP address in StringToIPAddress"));
        value = (value << 8) | octet;
    }
    return QHostAddress(value);
}

QString subnetBroadcastAddress(const QList<InterfaceAddress>& addresses)
{
    const QHostAddress loopback(QStringLiteral("127.0.0.1"));
    for (const InterfaceAddress& a : addresses) {
        if (!a.up || a.ip.protocol() != QAbstractSocket::IPv4Protocol || a.ip == loopback)
            continue;
        const quint32 broadcast = a.ip.toIPv4Address() | ~a.netmask.toIPv4Address();
        return QHostAddress(broadcast).toString();
    }
    // The order of the list decides which interface is used when several qualify.
    return QStringLiteral("255.255.255.255");
}

QString subnetBroadcastAddress()
{
    QList<InterfaceAddress> addresses;
    for (const QNetworkInterface& itf : QNetworkInterface::allInterfaces()) {
        // Each address takes its interface's up flag; IPv6 entries are collected too and are
        // skipped by the overload they are passed to.
        const bool up = itf.flags().testFlag(QNetworkInterface::IsUp);
        for (const QNetworkAddressEntry& entry : itf.addressEntries())
            addresses.append({up, entry.ip(), entry.netmask()});
    }
    return subnetBroadcastAddress(addresses);
}

} // namespace HostFacts
