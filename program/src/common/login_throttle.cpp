/*
 * Keeps the count of consecutive failed logins and the time of the last one in a two-line file:
 * count, then ISO date. Each call rereads the file, so the functions share no state in memory. A
 * success deletes the file, and a missing or unreadable file counts as no failures.
 */
#include "login_throttle.h"

#include "clock.h"
#include "diag_log.h"
#include "folders.h"

#include <QFile>
#include <QSaveFile>

namespace {

struct Failures
{
    int count = 0;
    QDateTime last;
};

QString stateFile()
{
    return Folders::dataFolder() + "/login_failures";
}

Failures readFailures()
{
    Failures failures;
    QFile file(stateFile());
    if (!file.open(QIODevice::ReadOnly))
        return failures;
    const QList<QByteArray> lines = file.readAll().split('\n');
    if (lines.size() >= 2) {
        // A garbled or negative count reads as 0. An unparsable date leaves last invalid, which
        // secondsToWait treats as no wait.
        failures.count = qMax(0, lines[0].trimmed().toInt());
        failures.last = QDateTime::fromString(QString::fromLatin1(lines[1].trimmed()), Qt::ISODate);
    }
    return failures;
}

void writeFailures(const Failures& failures)
{
    QSaveFile file(stateFile());
    if (!file.open(QIODevice::WriteOnly)) {
        LogError("LoginThrottle: cannot write " + stateFile());
        return;
    }
    Folders::makePrivateFile(file);
    file.write(QByteArray::number(failures.count) + '\n' +
               failures.last.toString(Qt::ISODate).toLatin1() + '\n');
    if (!file.commit())
        LogError("LoginThrottle: cannot write " + stateFile());
}

int waitAfter(int failures)
{
    if (failures < LoginThrottle::kFreeTries)
        return 0;
    // Doublings are capped at 8 so the shift stays small. For example, 6 failures give 5 << 1 = 10
    // s and 7 give 20 s. From 9 failures the 80 s result is cut to 60.
    const int doublings = qMin(failures - LoginThrottle::kFreeTries, 8);
    return qMin(LoginThrottle::kFirstWaitSeconds << doublings, LoginThrottle::kLongestWaitSeconds);
}

} // namespace

namespace LoginThrottle {

int secondsToWait()
{
    const Failures failures = readFailures();
    const int wait = waitAfter(failures.count);
    if (wait == 0 || !failures.last.isValid())
        return 0;
    const qint64 passed = failures.last.secsTo(Clock::now());
    // A clock set back leaves the full wait, never a longer one.
    if (passed < 0)
        return wait;
    // The wait still owed is the full wait less the seconds since the last failure, never below 0.
    return int(qMax<qint64>(0, wait - passed));
}

void recordFailure()
{
    Failures failures = readFailures();
    ++failures.count;
    failures.last = Clock::now();
    LogDetail("LoginThrottle: failed logins in a row=" + QString::number(failures.count));
    writeFailures(failures);
}

void recordSuccess()
{
    if (QFile::exists(stateFile()))
        QFile::remove(stateFile());
}

QString refusedMessage()
{
    return QStringLiteral("ユーザIDかパスワードが無効です。もしくは有効期限が過ぎています。");
}

QString waitMessage(int seconds)
{
    return QStringLiteral("ログインの失敗が続いたため、あと %1 秒お待ちください。").arg(seconds);
}

} // namespace LoginThrottle
