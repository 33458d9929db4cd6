#include "telcom_logger.h"

#include "clock.h"

#include <QFile>
#include <QMutexLocker>

TTelComLogger::TTelComLogger(const QString& folder, const QString& prefix, const QString& extension)
    : FFolder(folder.endsWith('/') ? folder : folder + '/')
    , FPrefix(prefix)
    , FExtension(extension.startsWith('.') ? extension : '.' + extension)
{
}

TTelComLogger::~TTelComLogger()
{
    {
        QMutexLocker lock(&FLock);
        FTerminated = true;
        FQueued.wakeAll();
        FRested.wakeAll();
    }
    wait();
    // A logger that never ran still owes its queued lines to the file.
    writeLines(takeQueued());
}

void TTelComLogger::Add(const QString& text)
{
    const QString line = Clock::now().toString("yyyy/MM/dd HH:mm:ss.zzz") + ' ' + text;
    QMutexLocker lock(&FLock);
    FQueue.append(line);
    FQueued.wakeOne();
}

QString TTelComLogger::fileNameFor(const QDate& date) const
{
    return FFolder + FPrefix + '_' + date.toString("yyyyMMdd") + FExtension;
}

// Lines are taken in batches and written outside the lock, so adding never waits for the
// disk. After each batch the writer rests for a moment: the lines of a burst then gather into
// the next batch instead of waking the writer one by one while the line is busy receiving.
void TTelComLogger::run()
{
    for (;;) {
        QStringList batch;
        {
            QMutexLocker lock(&FLock);
            while (FQueue.isEmpty() && !FTerminated)
                FQueued.wait(&FLock);
            if (FQueue.isEmpty())
                return;
            batch.swap(FQueue);
        }
        writeLines(batch);
        QMutexLocker lock(&FLock);
        if (!FTerminated)
            FRested.wait(&FLock, kRestMs);
    }
}

QStringList TTelComLogger::takeQueued()
{
    QMutexLocker lock(&FLock);
    QStringList lines;
    lines.swap(FQueue);
    return lines;
}

// A line that cannot be written is lost; logging never fails the line it describes.
void TTelComLogger::writeLines(const QStringList& lines) const
{
    QFile file;
    for (const QString& line : lines) {
        const QString name = fileNameFor(Clock::now().date());
        if (file.fileName() != name || !file.isOpen()) {
            file.close();
            file.setFileName(name);
            // The line log holds callers' numbers: readable by its owner only.
            if (!file.open(QIODevice::WriteOnly | QIODevice::Append,
                           QFileDevice::ReadOwner | QFileDevice::WriteOwner))
                continue;
        }
        file.write(line.toUtf8() + "\r\n");
    }
}
