// Measures ringmate_main handling incoming calls on a large call history, with every real
// part: the program runs offscreen as its own process, five pseudo-terminals mapped as
// COM1 to COM5 play the caller-ID adapters, and this benchmark watches the database through
// a connection of its own.
//
//   bench_main_calls [--rows N] [--calls C] [--interval MS] [--rounds R] [--folder DIR]
//
// Phase 1: C calls (default 500) with distinct numbers on COM1, one every MS ms (default
// 200); for each, the time from writing the record's last byte until its LOG row is visible
// to this connection. Prints the median, the 99th percentile and the maximum, and the
// program's peak resident memory (VmHWM) after the calls.
// Phase 2: R rounds (default 20) in which all five lines send a call within the same 100 ms;
// every call must be recorded exactly once, on its own port.
#include "bench_installation.h"
#include "dm_cmn_u.h"
#include "fb_client.h"
#include "folders.h"
#include "pty_device.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

QByteArray adapterRecord(const QByteArray& number)
{
    return "\x02"
           "A12345678" +
           number + "\x03";
}

// Numbers of this run only, so rows of earlier runs are never taken for this run's calls.
QByteArray runPrefix(const char* head)
{
    static const QByteArray run = QByteArray::number(QDateTime::currentSecsSinceEpoch() % 100000);
    return head + run;
}

double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(fraction * double(values.size())));
    return values[index];
}

// The LOG rows of one number, as this connection sees them.
QList<int> portsOf(TdmCmn& dm, const QString& telNo)
{
    FbQuery& q = dm.sqlWork();
    q.setSql("select PORT_NO from LOG where TEL_NO = ?");
    q.bind(telNo);
    q.open();
    QList<int> ports;
    for (; !q.eof(); q.next())
        ports << q.field(0).asInt();
    q.close();
    return ports;
}

// Runs the event loop (the pseudo-terminals take what the program writes back) while
// `done` is false, at most `timeoutMs`, looking about every half millisecond.
template<typename Done>
bool waitUntil(Done done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents();
        QThread::usleep(500);
    }
    return true;
}

long peakKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

bool waitForLog(const QString& text, int timeoutMs)
{
    QFile log(Folders::currentLogFile());
    return waitUntil(
        [&] {
            if (!log.open(QIODevice::ReadOnly))
                return false;
            const bool found = log.readAll().contains(text.toUtf8());
            log.close();
            return found;
        },
        timeoutMs);
}

std::vector<double> measureLatencies(TdmCmn& dm, PtyDevice& line, int calls, int intervalMs)
{
    std::vector<double> latencies;
    latencies.reserve(size_t(calls));
    const QByteArray prefix = runPrefix("07");
    for (int i = 0; i < calls; ++i) {
        const QByteArray number = prefix + QByteArray::number(1000 + i);
        const SteadyClock::time_point start = SteadyClock::now();
        line.write(adapterRecord(number));
        const QString telNo = QString::fromLatin1(number);
        if (!waitUntil([&] { return !portsOf(dm, telNo).isEmpty(); }, 10000)) {
            std::printf("call %d (%s) was not recorded within 10 s\n", i, number.constData());
            return {};
        }
        const double ms =
            std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
        latencies.push_back(ms);
        line.takeReceived();
        const int rest = intervalMs - int(ms);
        if (rest > 0)
            waitUntil([] { return false; }, rest);
    }
    return latencies;
}

// Every line sends one call within the same 100 ms; true when each is recorded once on
// its own port.
bool fiveAtOnce(TdmCmn& dm, std::vector<std::unique_ptr<PtyDevice>>& lines, int round,
                qint64& allVisibleMs)
{
    QList<QString> numbers;
    QElapsedTimer clock;
    clock.start();
    for (size_t i = 0; i < lines.size(); ++i) {
        const QByteArray number = runPrefix("06") + QByteArray::number(round * 10 + int(i) + 100);
        numbers << QString::fromLatin1(number);
        lines[i]->write(adapterRecord(number));
    }
    const qint64 sendMs = clock.elapsed();
    const bool seen = waitUntil(
        [&] {
            for (const QString& n : numbers)
                if (portsOf(dm, n).isEmpty())
                    return false;
            return true;
        },
        10000);
    allVisibleMs = clock.elapsed();
    if (!seen || sendMs >= 100)
        return false;
    for (int i = 0; i < numbers.size(); ++i)
        if (portsOf(dm, numbers[i]) != QList<int>{i + 1})
            return false;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({"rows", "LOG rows in the database", "N", "1000000"});
    parser.addOption({"calls", "calls on one line", "C", "500"});
    parser.addOption({"interval", "ms between calls", "MS", "200"});
    parser.addOption({"rounds", "rounds of five calls at once", "R", "20"});
    parser.addOption(
        {"folder", "installation folder", "DIR", QDir::tempPath() + "/ringmate-bench-main"});
    parser.process(app);

    BenchInstallation::useFolder(parser.value("folder"));
    BenchInstallation::prepare(parser.value("rows").toInt());

    std::vector<std::unique_ptr<PtyDevice>> lines;
    for (int com = 1; com <= 5; ++com) {
        lines.push_back(std::make_unique<PtyDevice>());
        lines.back()->mapToCom(com);
    }
    TdmCmn dm;
    // Every run starts from the same call list of today: the filled history ends before it.
    dm.ExecSql("delete from LOG where DT_FROM >= ?",
               {QDateTime(QDate::currentDate(), QTime(0, 0))});
    dm.DeleteTable("PORT_T");
    for (int port = 1; port <= 5; ++port)
        dm.InsertPort(port);

    QFile::remove(Folders::currentLogFile());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("RINGMATE_MSGBOX_ANSWERS", "no");
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(RINGMATE_MAIN_PROGRAM, {});
    if (!process.waitForStarted() || !waitForLog("TfrmMain.FormShow", 600000)) {
        std::printf("ringmate_main did not start\n");
        return 1;
    }

    const std::vector<double> latencies = measureLatencies(
        dm, *lines[0], parser.value("calls").toInt(), parser.value("interval").toInt());
    int result = 0;
    if (latencies.empty()) {
        result = 1;
    } else {
        std::printf("%zu calls, one every %s ms: record written -> LOG row visible: median "
                    "%.1f ms, 99th percentile %.1f ms, max %.1f ms\n",
                    latencies.size(), qPrintable(parser.value("interval")),
                    percentile(latencies, 0.5), percentile(latencies, 0.99),
                    percentile(latencies, 1.0));
        std::printf("ringmate_main peak resident memory: %ld KiB\n", peakKb(process.processId()));
    }

    const int rounds = parser.value("rounds").toInt();
    int good = 0;
    qint64 worstMs = 0;
    for (int round = 0; round < rounds; ++round) {
        qint64 visibleMs = 0;
        good += fiveAtOnce(dm, lines, round, visibleMs) ? 1 : 0;
        worstMs = std::max(worstMs, visibleMs);
        waitUntil([] { return false; }, 300);
    }
    std::printf("five lines at once: %d of %d rounds recorded every call once on its own port "
                "(all five visible after at most %lld ms)\n",
                good, rounds, worstMs);
    if (good != rounds)
        result = 1;

    ::kill(pid_t(process.processId()), SIGTERM);
    process.waitForFinished(60000);
    return result;
}
