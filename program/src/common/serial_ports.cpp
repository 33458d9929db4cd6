/*
 * Maps COM numbers to serial device paths: COM_PORTS keys win, other numbers fall back to
 * /dev/ttyS(n-1). presentPorts merges the mapped devices that exist with those the system reports,
 * numbering each unnamed one, and rememberPort stores a device under its stable link name so its
 * number survives re-plugging.
 */
#include "serial_ports.h"

#include "folders.h"
#include "ini_file.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSerialPortInfo>
#include <QSet>

#include <algorithm>

namespace {

const QString kSection = QStringLiteral("COM_PORTS");

QString defaultDevice(int comNo)
{
    // COM1 is /dev/ttyS0, COM100 /dev/ttyS99.
    return "/dev/ttyS" + QString::number(comNo - 1);
}

// Where a path leads (links followed); the cleaned path itself when it does not exist.
QString resolved(const QString& path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist, hence the fallback.
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

// COM number -> device of every "COM<n>" key with a value, n from 1 to 100.
QMap<int, QString> mappedDevices()
{
    static const QRegularExpression comKey(QStringLiteral("^COM(\\d{1,3})$"),
                                           QRegularExpression::CaseInsensitiveOption);
    QMap<int, QString> mapped;
    for (const auto& [key, value] : IniFile(Folders::settingsFile()).readSection(kSection)) {
        const QRegularExpressionMatch m = comKey.match(key);
        const int comNo = m.hasMatch() ? m.captured(1).toInt() : 0;
        // Numbers outside 1..100 and empty values are skipped, and only the first key read for a
        // number is kept, so "com5" and "COM5" do not both count.
        if (comNo >= SerialPorts::kFirstComNo && comNo <= SerialPorts::kLastComNo &&
            !value.isEmpty() && !mapped.contains(comNo))
            mapped.insert(comNo, value);
    }
    return mapped;
}

// The COM number a /dev/ttyS device has by the default mapping, or 0.
int defaultNumberOf(const QString& device)
{
    static const QRegularExpression ttyS(QStringLiteral("^/dev/ttyS(\\d{1,3})$"));
    const QRegularExpressionMatch m = ttyS.match(device);
    const int comNo = m.hasMatch() ? m.captured(1).toInt() + 1 : 0;
    // /dev/ttyS0 gives 1 and /dev/ttyS99 gives 100; /dev/ttyS100 would be 101 and gives 0.
    return comNo <= SerialPorts::kLastComNo ? comNo : 0;
}

} // namespace

namespace SerialPorts {

QString devicePath(int comNo)
{
    const QString mapped = IniRead(kSection, "COM" + QString::number(comNo));
    return mapped.isEmpty() ? defaultDevice(comNo) : mapped;
}

QList<PresentPort> presentPorts(const QStringList& reportedDevices)
{
    const QMap<int, QString> mapped = mappedDevices();
    QList<PresentPort> ports;
    QSet<QString> named;
    for (auto it = mapped.cbegin(); it != mapped.cend(); ++it) {
        // Every mapped path counts as named by where it leads, present or not, so a reported
        // device reached through a mapped link is not listed twice.
        named.insert(resolved(it.value()));
        if (QFileInfo::exists(it.value()))
            ports.append({it.key(), it.value()});
    }

    const QSet<QString> reported(reportedDevices.cbegin(), reportedDevices.cend());
    QSet<int> taken(mapped.keyBegin(), mapped.keyEnd());
    // A number stays reserved for its own /dev/ttyS device while that device is reported.
    const auto isFree = [&](int comNo) {
        return !taken.contains(comNo) && !reported.contains(defaultDevice(comNo));
    };

    QStringList unnamed;
    for (const QString& device : reportedDevices) {
        if (named.contains(resolved(device)))
            continue;
        const int own = defaultNumberOf(device);
        // A /dev/ttyS device whose own number is mapped to another device joins the unnamed ones.
        if (own > 0 && !taken.contains(own)) {
            ports.append({own, device});
            taken.insert(own);
        } else {
            unnamed << device;
        }
    }
    // Sorted so the numbers given do not depend on the order the system reports devices in.
    std::sort(unnamed.begin(), unnamed.end());
    for (const QString& device : unnamed) {
        int comNo = kFirstComNo;
        while (comNo <= kLastComNo && !isFree(comNo))
            ++comNo;
        // With all 100 numbers used, the remaining devices are left out.
        if (comNo > kLastComNo)
            break;
        ports.append({comNo, device});
        taken.insert(comNo);
    }

    std::sort(ports.begin(), ports.end(),
              [](const PresentPort& a, const PresentPort& b) { return a.comNo < b.comNo; });
    return ports;
}

QList<PresentPort> presentPorts()
{
    QStringList reported;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        reported << info.systemLocation();
    return presentPorts(reported);
}

QString stablePath(const QString& device, const QString& linkFolder)
{
    const QString target = resolved(device);
    // System is included so entries leading to device nodes are listed too; Name order makes the
    // first matching link the one returned.
    const QFileInfoList links =
        QDir(linkFolder).entryInfoList(QDir::System | QDir::Files, QDir::Name);
    for (const QFileInfo& link : links) {
        if (link.isSymLink() && resolved(link.absoluteFilePath()) == target)
            return link.absoluteFilePath();
    }
    return device;
}

void rememberPort(int comNo, const QString& device, const QString& linkFolder)
{
    IniWrite(kSection, "COM" + QString::number(comNo), stablePath(device, linkFolder));
}

} // namespace SerialPorts
