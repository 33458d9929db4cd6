#include "serial_ports.h"

#include "ini_file.h"

namespace SerialPorts {

QString devicePath(int comNo)
{
    const QString mapped = IniRead("COM_PORTS", "COM" + QString::number(comNo));
    if (!mapped.isEmpty())
        return mapped;
    return "/dev/ttyS" + QString::number(comNo - 1);
}

} // namespace SerialPorts
