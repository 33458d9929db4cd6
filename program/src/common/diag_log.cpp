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
#include <cstdio>

namespace {

std::atomic<bool> gDetailEnabled{true};
QMutex gLogMutex;

QString rotatedName(const QDateTime& at)
{
    return Folders::logFolder() + "/log_" + Folders::computerName() + "_" +
           at.toString("yyyyMMdd_HHmmss") + ".txt";
}

// A failing log write must never take the caller down with it (a call being recorded, a
// window closing): the line goes to standard error instead.
void writeLine(const QString& message)
{
    QMutexLocker lock(&gLogMutex);
    const QDateTime now = Clock::now();
    const QString path = Folders::currentLogFile();
    QFile file(path);
    const qint64 unitsBefore = file.exists() ? file.size() / 128 : 0;
    const QByteArray line = (now.toString("yyyy/MM/dd HH:mm:ss") + " " + message).toUtf8() + "\r\n";
    if (!file.open(QIODevice::Append) || file.write(line) != line.size()) {
        std::fprintf(stderr, "ringmate log %s: %s", qPrintable(path), line.constData());
        return;
    }
    file.close();
    if (unitsBefore > DiagLog::kRotateUnits)
        QFile::rename(path, rotatedName(now));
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
    if (on)
        QFile::remove(Folders::currentLogFile());
    gDetailEnabled = on;
    IniWrite("COMMON", "DEBUG", FlagToText(on));
    return on;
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
