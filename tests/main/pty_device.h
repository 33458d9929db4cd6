#pragma once

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

// A pseudo-terminal that stands in for a serial adapter: the line opens `path()`, the test
// holds the master side. Closing the master makes the device go away for the line.
class PtyDevice
{
public:
    PtyDevice()
    {
        char name[128] = {};
        if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) == 0)
            m_path = QString::fromLocal8Bit(name);
    }
    ~PtyDevice()
    {
        if (m_slave >= 0)
            ::close(m_slave);
        if (m_master >= 0)
            ::close(m_master);
    }
    PtyDevice(const PtyDevice&) = delete;
    PtyDevice& operator=(const PtyDevice&) = delete;

    bool isOpen() const { return !m_path.isEmpty(); }
    const QString& path() const { return m_path; }

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_path;
};
