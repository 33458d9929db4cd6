#include "diag_log.h"

#include "clock.h"
#include "folders.h"
#include "ini_file.h"
#include "settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<bool> gDetailEnabled{true};
QMutex gLogMutex;

// The current file stays open between lines: a call writes a dozen lines, and opening,
// measuring and closing the file for each of them cost more than the rest of the work.
// Before each line the path is checked against the open file (one stat), so a file that
// another program rotated or someone deleted is followed at once.
struct OpenLog
{
    int fd = -1;
    QByteArray path;
    dev_t device = 0;
    ino_t inode = 0;
};
OpenLog gOpen;

void closeOpenLog()
{
    if (gOpen.fd >= 0)
        ::close(gOpen.fd);
    gOpen.fd = -1;
}

QString rotatedName(const QDateTime& at)
{
    return Folders::logFolder() + "/log_" + Folders::computerName() + "_" +
           at.toString("yyyyMMdd_HHmmss") + ".txt";
}

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t done = ::write(fd, data, size_t(left));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        data += done;
        left -= done;
    }
    return true;
}

// Opens the current file when it is not open yet or the path no longer names the open
// file. Leaves the file's present size in `size`.
bool bindCurrentFile(const QByteArray& path, qint64& size)
{
    struct stat st;
    if (gOpen.fd >= 0 && gOpen.path == path && ::stat(path.constData(), &st) == 0 &&
        st.st_dev == gOpen.device && st.st_ino == gOpen.inode) {
        size = st.st_size;
        return true;
    }
    closeOpenLog();
    // The log holds phone numbers and names: readable by its owner only.
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return false;
    }
    gOpen = {fd, path, st.st_dev, st.st_ino};
    size = st.st_size;
    return true;
}

// A failing log write must never take the caller down with it (a call being recorded, a
// window closing): the line goes to standard error instead.
void writeLine(const QString& message)
{
    QMutexLocker lock(&gLogMutex);
    const QDateTime now = Clock::now();
    const QString path = Folders::currentLogFile();
    const QByteArray line =
        (now.toString("yyyy/MM/dd HH:mm:ss") + " " + DiagLog::escapeControls(message)).toUtf8() +
        "\r\n";
    const QByteArray nativePath = QFile::encodeName(path);
    qint64 sizeBefore = 0;
    if (!bindCurrentFile(nativePath, sizeBefore) || !writeAll(gOpen.fd, line)) {
        closeOpenLog();
        std::fprintf(stderr, "ringmate log %s: %s", qPrintable(path), line.constData());
        return;
    }
    if (sizeBefore / 128 > DiagLog::kRotateUnits) {
        closeOpenLog();
        QFile::rename(path, rotatedName(now));
    }
}

// A service (RINGMATE_LOG_STDERR=1 in its unit) also hands its error lines to standard
// error, where the system journal takes them. One write per line, so lines of several
// threads never mix.
void copyErrorToStandardError(const QString& message)
{
    static const bool wanted = qEnvironmentVariable("RINGMATE_LOG_STDERR") == QLatin1String("1");
    if (wanted)
        writeAll(STDERR_FILENO, DiagLog::escapeControls(message).toUtf8() + "\n");
}

} // namespace

void LogDetail(const QString& message)
{
    if (gDetailEnabled)
        writeLine(message);
}

void LogError(const QString& message)
{
    writeLine(message);
    copyErrorToStandardError(message);
}

namespace DiagLog {

bool detailEnabled()
{
    return gDetailEnabled;
}

void setDetailEnabled(bool on)
{
    gDetailEnabled = on;
}

bool toggleDetail()
{
    const bool on = !gDetailEnabled;
    if (on) {
        QMutexLocker lock(&gLogMutex);
        closeOpenLog();
        QFile::remove(Folders::currentLogFile());
    }
    gDetailEnabled = on;
    IniWrite("COMMON", "DEBUG", FlagToText(on));
    return on;
}

QString escapeControls(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\r')
            out += QLatin1String("\\r");
        else if (u == '\n')
            out += QLatin1String("\\n");
        else if (u == '\t')
            out += QLatin1String("\\t");
        else if (u < 0x20 || (u >= 0x7f && u < 0xa0))
            out += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        else if (u == 0x2028 || u == 0x2029)
            out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

bool currentLogExists()
{
    return QFile::exists(Folders::currentLogFile());
}

void purge(const QString& folder, const QDateTime& limit)
{
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo& info : files) {
        if (info.lastModified() < limit)
            QFile::remove(info.absoluteFilePath());
    }
}

} // namespace DiagLog
