#pragma once

#include <QList>
#include <QString>

// Serial lines are addressed by COM number (1 to 100). The settings section COM_PORTS maps
// a number to a device path (key "COM" + number); a number without a key maps to
// /dev/ttyS + (number - 1).
namespace SerialPorts {

QString devicePath(int comNo);

} // namespace SerialPorts
