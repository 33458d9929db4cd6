// A long day's work, many times over: calls come in on a caller-ID adapter (a pseudo-terminal
// mapped as COM1, read by the main program's line set) and go through the call pipeline
// (journal, hand-over, phone book and call history in an embedded database), one after the
// other, as fast as they are recorded.
//
//   bench_soak [--calls N] [--per-day D] [--callers K] [--minutes M] [--folder DIR]
//
// N calls (default 20000), D a day (default 300, from 08:00 at even steps; the clock of the
// program is set for each call, so the history spreads over N/D days) from K different
// numbers (default 50000); with M, sending stops after M minutes and the figures are those of
// the calls sent. After the first 10,000 calls (a tenth of N when N is smaller, at least one
// day) and at every tenth of the run, prints: calls, rate, the process's resident and peak
// resident memory (VmRSS, VmHWM), and the time of the day-list query (the calls of the last
// complete day, as the main window reads them; the median of nine). At the end: the LOG rows
// against the calls sent, the peak memory at the end against the peak at the first
// checkpoint, the day list at the end against the day list at the first checkpoint, and the
// first day's list against the last day's, both timed at the end.
// Exits with 1 when a call is lost, memory grows more than 10% or the day list takes more
// than 50% more processor time (its wall time is printed too, but a busy machine stretches it).
#include "call_pipeline.h"
#include "clock.h"
#include "dm_cmn_u.h"
#include "fb_client.h"
#include "folders.h"
#include "foundation.h"
#include "line_set.h"
#include "pty_device.h"
#include "settings.h"
#include "temp_database.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <exception>
#include <memory>
#include <vector>

namespace {

constexpr int kBaselineCalls = 10000;
constexpr int kRecordTimeoutMs = 30000;

QByteArray adapterRecord(const QByteArray& number)
{
    return "\x02"
           "A12345678" +
           number + "\x03";
}

// VmRSS and VmHWM of this process, in kB.
std::pair<long, long> memoryKb()
{
    QFile status("/proc/self/status");
    long rss = -1;
    long hwm = -1;
    if (!status.open(QIODevice::ReadOnly))
        return {rss, hwm};
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            rss = line.mid(6).trimmed().split(' ').first().toLong();
        else if (line.startsWith("VmHWM:"))
            hwm = line.mid(6).trimmed().split(' ').first().toLong();
    }
    return {rss, hwm};
}

int logRows(TdmCmn& dm)
{
    FbQuery& query = dm.sqlWork();
    query.setSql("select count(*) from LOG");
    query.open();
    const int rows = query.field(0).asInt();
    query.close();
    return rows;
}

// The time of the call `index`: D calls a day from 08:00 to 18:00, day after day.
QDateTime callTime(const QDateTime& first, int index, int perDay)
{
    const qint64 stepMs = 10LL * 3600 * 1000 / perDay;
    return first.addDays(index / perDay).addMSecs(stepMs * (index % perDay));
}

struct DayList
{
    double ms = 0;    // wall time
    double cpuMs = 0; // processor time of this thread: the embedded engine runs the query here,
                      // and a busy machine does not stretch it
    qsizetype rows = 0;
};

double threadCpuMs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The day-list query as the main window runs it, median of nine.
DayList timeDayList(TdmCmn& dm, const QDate& day)
{
    std::vector<double> times;
    std::vector<double> cpuTimes;
    DayList out;
    for (int i = 0; i < 9; ++i) {
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = threadCpuMs();
        out.rows = dm.DayCalls(day, TCallDirection::Incoming).size();
        cpuTimes.push_back(threadCpuMs() - cpuStart);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    std::sort(cpuTimes.begin(), cpuTimes.end());
    out.ms = times[times.size() / 2];
    out.cpuMs = cpuTimes[cpuTimes.size() / 2];
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    // As the main program starts.
    Foundation::pinLocalTimeZone();
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption callsOption("calls", "Calls to send.", "N", "20000");
    const QCommandLineOption perDayOption("per-day", "Calls a day.", "D", "300");
    const QCommandLineOption callersOption("callers", "Different numbers.", "K", "50000");
    const QCommandLineOption folderOption("folder", "Installation folder (default: temporary).",
                                          "DIR");
    const QCommandLineOption minutesOption("minutes", "Stop sending after M minutes.", "M");
    parser.addOptions({callsOption, perDayOption, callersOption, minutesOption, folderOption});
    parser.process(app);
    const int calls = qMax(1, parser.value(callsOption).toInt());
    const int perDay = qMax(1, parser.value(perDayOption).toInt());
    const int callers = qMax(2, parser.value(callersOption).toInt());
    const qint64 stopAfterMs =
        parser.isSet(minutesOption) ? qint64(parser.value(minutesOption).toDouble() * 60000) : -1;

    QTemporaryDir temporary;
    const QString folder =
        parser.isSet(folderOption) ? parser.value(folderOption) : temporary.path();
    QDir().mkpath(folder + "/runtime");
    QFile::setPermissions(folder + "/runtime",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("RINGMATE_APPDATA", QFile::encodeName(folder));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder + "/runtime"));
    qputenv("TMPDIR", QFile::encodeName(folder));
    Folders::createAtStart();
    ReadInifile();

    TempDatabase database;
    database.useInSettings();
    TdmCmn dm;
    dm.InitTables();

    PtyDevice com1;
    if (!com1.isOpen()) {
        std::printf("no pseudo-terminal\n");
        return 2;
    }
    com1.mapToCom(1);
    TLineSet lines;
    lines.setPortNos({"1", "", "", "", ""});
    try {
        lines.CommXOpen(0, 1);
    } catch (const std::exception& e) {
        std::printf("COM1 did not open: %s\n", e.what());
        return 2;
    }

    TCallPipeline pipeline;
    pipeline.takeCallsFrom(lines);
    int recorded = 0;
    QObject::connect(&pipeline, &TCallPipeline::callRecorded,
                     [&](const TRecordedCall&) { ++recorded; });
    pipeline.start(QDir(folder).filePath("calls.journal"));

    const int baselineAt = qMin(calls, qMax(perDay, qMin(kBaselineCalls, calls / 10)));
    const int checkEvery = qMax(1, calls / 10);
    const QDateTime first(QDate(2020, 1, 6), QTime(8, 0));
    std::printf("%d calls, %d a day, %d numbers; database %s\n", calls, perDay, callers,
                qPrintable(database.path()));
    std::printf("%10s %8s %9s %10s %10s %12s %12s %9s\n", "calls", "s", "calls/s", "VmRSS kB",
                "VmHWM kB", "day list ms", "its cpu ms", "its rows");

    QElapsedTimer elapsed;
    elapsed.start();
    qint64 lastCheckMs = 0;
    int lastCheckCalls = 0;
    long baselineHwm = 0;
    DayList baselineList;
    DayList lastList;
    long lastHwm = 0;
    int lost = 0;
    int sent = 0;
    for (int i = 0; i < calls; ++i) {
        if (stopAfterMs >= 0 && elapsed.elapsed() >= stopAfterMs && i >= baselineAt)
            break;
        Clock::setFixed(callTime(first, i, perDay));
        const QByteArray number = "03" + QByteArray::number(10000000 + qint64(i) * 7919 % callers);
        com1.write(adapterRecord(number));
        const QDeadlineTimer deadline(kRecordTimeoutMs);
        while (recorded <= i + lost && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        if (recorded <= i + lost) {
            std::printf("call %d (%s) not recorded within %d s\n", i + 1, number.constData(),
                        kRecordTimeoutMs / 1000);
            ++lost;
        }
        com1.takeReceived();
        sent = i + 1;

        const int done = i + 1;
        const bool stopping =
            stopAfterMs >= 0 && elapsed.elapsed() >= stopAfterMs && done >= baselineAt;
        if (done == baselineAt || done % checkEvery == 0 || done == calls || stopping) {
            // The last day whose calls are all in.
            const int completeDays = done / perDay;
            const QDate day =
                completeDays > 0 ? first.date().addDays(completeDays - 1) : first.date();
            const DayList list = timeDayList(dm, day);
            const auto [rss, hwm] = memoryKb();
            const qint64 nowMs = elapsed.elapsed();
            const double rate = nowMs > lastCheckMs
                                    ? (done - lastCheckCalls) * 1000.0 / double(nowMs - lastCheckMs)
                                    : 0;
            std::printf("%10d %8.1f %9.1f %10ld %10ld %12.2f %12.2f %9lld\n", done, nowMs / 1000.0,
                        rate, rss, hwm, list.ms, list.cpuMs, qint64(list.rows));
            std::fflush(stdout);
            lastCheckMs = nowMs;
            lastCheckCalls = done;
            if (done == baselineAt) {
                baselineHwm = hwm;
                baselineList = list;
            }
            lastHwm = hwm;
            lastList = list;
        }
    }

    const int rows = logRows(dm);
    const double hwmGrowth = baselineHwm > 0 ? 100.0 * (lastHwm - baselineHwm) / baselineHwm : 0;
    const double listRatio = baselineList.cpuMs > 0 ? lastList.cpuMs / baselineList.cpuMs : 0;
    std::printf("\nsent %d calls in %.1f s (%.1f calls/s); LOG rows %d; not recorded %d\n", sent,
                elapsed.elapsed() / 1000.0, sent * 1000.0 / qMax<qint64>(1, elapsed.elapsed()),
                rows, lost);
    std::printf("peak memory: %ld kB after %d calls, %ld kB at the end (%+.1f%%)\n", baselineHwm,
                baselineAt, lastHwm, hwmGrowth);
    std::printf("day list: %.2f ms, %.2f ms processor (%lld rows) after %d calls; %.2f ms, "
                "%.2f ms processor (%lld rows) at the end (processor x%.2f)\n",
                baselineList.ms, baselineList.cpuMs, qint64(baselineList.rows), baselineAt,
                lastList.ms, lastList.cpuMs, qint64(lastList.rows), listRatio);
    // The same two lists once more side by side, so a busy machine cannot pass for a slower
    // query: the first day against the last complete day on the full history.
    const DayList firstDayNow = timeDayList(dm, first.date());
    const DayList lastDayNow = timeDayList(dm, first.date().addDays(qMax(0, sent / perDay - 1)));
    std::printf("day list now: first day %.2f ms, %.2f ms processor (%lld rows); last day %.2f "
                "ms, %.2f ms processor (%lld rows)\n",
                firstDayNow.ms, firstDayNow.cpuMs, qint64(firstDayNow.rows), lastDayNow.ms,
                lastDayNow.cpuMs, qint64(lastDayNow.rows));
    const bool ok = rows == sent && lost == 0 && hwmGrowth <= 10.0 && listRatio <= 1.5;
    std::printf("%s\n", ok ? "OK" : "FAILED");
    Clock::reset();
    return ok ? 0 : 1;
}
