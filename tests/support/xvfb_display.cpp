/*
 * Starts Xvfb and reads back the display number it reports once ready.
 */
#include "xvfb_display.h"

#include <QDeadlineTimer>
#include <QStandardPaths>

QString XvfbDisplay::missing()
{
    return QStandardPaths::findExecutable("Xvfb").isEmpty()
               ? QStringLiteral("Xvfb is not installed")
               : QString();
}

bool XvfbDisplay::start()
{
    // With -displayfd 1, Xvfb picks a free display and writes its number on stdout.
    m_process.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    if (!m_process.waitForStarted(10000))
        return false;
    QDeadlineTimer deadline(20000);
    while (!m_process.canReadLine() && !deadline.hasExpired())
        m_process.waitForReadyRead(500);
    const QByteArray number = m_process.readLine().trimmed();
    // For example, the line "99" gives ":99". No line within 20 seconds gives an empty display and
    // false.
    m_display = number.isEmpty() ? QString() : ":" + QString::fromLatin1(number);
    return !m_display.isEmpty();
}

XvfbDisplay::~XvfbDisplay()
{
    m_process.terminate();
    m_process.waitForFinished(5000);
}
