/*
 * Opens a pseudo-terminal pair and keeps both ends open. The test uses the master, and the slave
 * is held so the line stays up while the code under test closes and reopens it. A socket notifier
 * on the master calls readMaster(), which drains all pending bytes into the received buffer, lets
 * the responder answer and emits bytesReceived. Both wait methods watch that buffer.
 */
#include "pty_device.h"

#include "ini_file.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

PtyDevice::PtyDevice(QObject* parent)
    : QObject(parent)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        return;
    char name[128] = {};
    if (grantpt(master) != 0 || unlockpt(master) != 0 ||
        ptsname_r(master, name, sizeof name) != 0) {
        ::close(master);
        return;
    }
    m_slavePath = QString::fromLocal8Bit(name);
    m_slaveHold = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_slaveHold >= 0) {
        // Raw from the start: nothing written before the code under test opens the line is
        // echoed back or translated.
        termios tio{};
        tcgetattr(m_slaveHold, &tio);
        cfmakeraw(&tio);
        tcsetattr(m_slaveHold, TCSANOW, &tio);
    }
    // The master is non-blocking, so readMaster() can read until nothing is left and write()
    // retries instead of hanging when the line is full.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    m_master = master;
    m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &PtyDevice::readMaster);
}

PtyDevice::~PtyDevice()
{
    removeLink();
    delete m_notifier;
    if (m_slaveHold >= 0)
        ::close(m_slaveHold);
    if (m_master >= 0)
        ::close(m_master);
}

bool PtyDevice::makeLink(const QString& linkPath)
{
    m_linkPath = linkPath;
    return restoreLink();
}

bool PtyDevice::removeLink()
{
    // Returns true when there is nothing to remove: no link path is set or no file exists at it.
    return m_linkPath.isEmpty() || !QFile::exists(m_linkPath) || QFile::remove(m_linkPath);
}

bool PtyDevice::restoreLink()
{
    return !m_linkPath.isEmpty() && QFile::link(m_slavePath, m_linkPath);
}

void PtyDevice::mapToCom(int comNo) const
{
    IniWrite("COM_PORTS", "COM" + QString::number(comNo),
             m_linkPath.isEmpty() ? m_slavePath : m_linkPath);
}

QByteArray PtyDevice::incomingCallRecord(const QByteArray& number)
{
    // The literal is split so that "A" is not read as part of the \x02 escape. For example, "0311"
    // gives 0x02, "A12345678", "0311", 0x03.
    return "\x02"
           "A12345678" +
           number + "\x03";
}

bool PtyDevice::write(const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        // EAGAIN, when the line is full, and EINTR are retried by looping at once until every byte
        // is taken.
        if (n < 0 && errno != EINTR && errno != EAGAIN)
            return false;
        if (n > 0)
            done += n;
    }
    return true;
}

QByteArray PtyDevice::takeReceived()
{
    QByteArray bytes;
    bytes.swap(m_received);
    return bytes;
}

bool PtyDevice::waitForReceived(qsizetype count, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // Each pass runs a fresh event loop that ends on the next chunk or at the deadline, so several
    // small chunks add up to count.
    while (m_received.size() < count && !deadline.hasExpired()) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(this, &PtyDevice::bytesReceived, &loop, &QEventLoop::quit);
        timer.start(int(qMax<qint64>(deadline.remainingTime(), 0)));
        loop.exec();
    }
    return m_received.size() >= count;
}

bool PtyDevice::waitForReceivedBlocking(qsizetype count, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (m_received.size() < count && !deadline.hasExpired()) {
        pollfd ready{m_master, POLLIN, 0};
        // Each poll waits at most a second. readMaster() runs here directly, so the responder and
        // bytesReceived run on this thread.
        const int waitMs = int(qBound(qint64(0), deadline.remainingTime(), qint64(1000)));
        if (::poll(&ready, 1, waitMs) > 0)
            readMaster();
    }
    return m_received.size() >= count;
}

void PtyDevice::readMaster()
{
    QByteArray chunk;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        // 0, or -1 with EAGAIN once the master is empty, ends the drain.
        if (n <= 0)
            break;
        chunk.append(buffer, n);
    }
    if (chunk.isEmpty())
        return;
    m_received.append(chunk);
    if (m_responder) {
        const QByteArray answer = m_responder(chunk);
        if (!answer.isEmpty())
            write(answer);
    }
    Q_EMIT bytesReceived(chunk);
}
