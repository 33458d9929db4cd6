#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Serial lines are addressed by COM number (1 to 100). The settings section COM_PORTS maps
// a number to a device path (key "COM" + number); a number without a key maps to
// /dev/ttyS + (number - 1).
namespace SerialPorts {

constexpr int kFirstComNo = 1;
constexpr int kLastComNo = 100;

QString devicePath(int comNo);

struct PresentPort
{
    int comNo = 0;
    QString device;

    QString name() const { return QStringLiteral("COM") + QString::number(comNo); }
    bool operator==(const PresentPort& other) const
    {
        return comNo == other.comNo && device == other.device;
    }
};

// The ports present now, in ascending number order: every mapped device that exists, and
// every serial device the system reports that no key names: a /dev/ttyS device under its
// own number when that number has no key, any other under the lowest free number (no key
// names it and its /dev/ttyS device is not reported).
QList<PresentPort> presentPorts();
// The same for a given list of reported devices.
QList<PresentPort> presentPorts(const QStringList& reportedDevices);

// The stable name of a device: the link in `linkFolder` that leads to it, or the device
// itself when there is none.
QString stablePath(const QString& device,
                   const QString& linkFolder = QStringLiteral("/dev/serial/by-id"));

// Keeps the number the user chose for a device: writes its stable name as COM_PORTS/COM<n>,
// so the number stays put when devices come and go.
void rememberPort(int comNo, const QString& device,
                  const QString& linkFolder = QStringLiteral("/dev/serial/by-id"));

} // namespace SerialPorts
