/*
 * Keeps the process-wide time: either the real clock or a fixed value that tests set and move
 * forward. One mutex guards the flag and the fixed time together.
 */
#include "clock.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

QMutex gClockMutex;
bool gFixed = false;
QDateTime gFixedAt;

} // namespace

namespace Clock {

QDateTime now()
{
    QMutexLocker lock(&gClockMutex);
    return gFixed ? gFixedAt : QDateTime::currentDateTime();
}

void setFixed(const QDateTime& at)
{
    QMutexLocker lock(&gClockMutex);
    gFixed = true;
    gFixedAt = at;
}

void advanceMs(qint64 ms)
{
    QMutexLocker lock(&gClockMutex);
    // Advancing an unfixed clock first freezes it at the current real time.
    if (!gFixed) {
        gFixed = true;
        gFixedAt = QDateTime::currentDateTime();
    }
    gFixedAt = gFixedAt.addMSecs(ms);
}

void reset()
{
    QMutexLocker lock(&gClockMutex);
    gFixed = false;
}

} // namespace Clock
