// Calls that ring while the main window's thread is held. The program's own TfrmMain runs
// offscreen on the benchmark installation with a pseudo-terminal as COM1. A few calls ring
// with the window free, then one event handler holds the window's thread for --hold seconds
// (as a card opening on a large history did) while a call rings every --every ms, then the
// window is let go and shows what came. For each call:
//   ACK:     from writing the record's last byte until the adapter's answer is read back on
//            the pseudo-terminal;
//   LOG:     from writing the record until the call's LOG row is visible through a
//            connection of the benchmark's own (looking every 0.2 ms);
//   DT_FROM: the stored DT_FROM minus the moment the record was written (DT_FROM holds whole
//            seconds, so it lies up to a second before that moment).
// Goals: ACK within 50 ms, LOG within 100 ms, DT_FROM within 1 s, also while the window is
// held. The machine's load average is printed beside the figures.
//
//   bench_blocked_window [--rows N] [--hold S] [--every MS] [--folder DIR]
//
// The installation is the one bench_main_start and bench_day_list use (same default folder),
// filled up to N LOG rows (default 1,000,000; kept between runs).
#include "bench_installation.h"
#include "dm_cmn_u.h"
#include "fb_client.h"
#include "folders.h"
#include "msg_box.h"
#include "pty_device.h"
#include "ringmate_u.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr double kAckGoalMs = 50;
constexpr double kLogGoalMs = 100;
constexpr double kDtFromGoalMs = 1000;
constexpr int kTimeoutMs = 10000;

using SteadyClock = std::chrono::steady_clock;

double msSince(SteadyClock::time_point start)
{
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

QByteArray loadAverage()
{
    QProcess uptime;
    uptime.start("uptime", {});
    if (uptime.waitForFinished(5000)) {
        const QByteArray text = uptime.readAllStandardOutput().trimmed();
        const qsizetype at = text.indexOf("load average");
        if (at >= 0)
            return text.mid(at);
    }
    QFile file("/proc/loadavg");
    return file.open(QIODevice::ReadOnly) ? "load average: " + file.readAll().trimmed()
                                          : QByteArray("load average: ?");
}

struct Call
{
    QByteArray number;
    bool held = false;
    double ackMs = -1;
    double logMs = -1;
    double dtFromMs = 0;
};

// Rings one call and measures it without running the event loop: the thread that calls this
// may be the held window's own.
bool ring(PtyDevice& com1, FbQuery& seen, Call& call)
{
    const QString telNo = QString::fromLatin1(call.number);
    com1.takeReceived();
    const QDateTime written = QDateTime::currentDateTime();
    const auto start = SteadyClock::now();
    if (!com1.write(PtyDevice::incomingCallRecord(call.number)))
        return false;
    if (!com1.waitForReceivedBlocking(1, kTimeoutMs)) {
        std::printf("call %s was not answered within %d ms\n", call.number.constData(), kTimeoutMs);
        return false;
    }
    call.ackMs = msSince(start);
    for (;;) {
        seen.setSql("select DT_FROM from LOG where TEL_NO = ?");
        seen.bind(telNo);
        seen.open();
        const bool found = !seen.eof();
        const QDateTime dtFrom = found ? seen.field(0).value().toDateTime() : QDateTime();
        seen.close();
        if (found) {
            call.logMs = msSince(start);
            call.dtFromMs = double(written.msecsTo(dtFrom));
            return true;
        }
        if (msSince(start) > kTimeoutMs) {
            std::printf("call %s was not recorded within %d ms\n", call.number.constData(),
                        kTimeoutMs);
            return false;
        }
        QThread::usleep(200);
    }
}

void printCall(int index, const Call& call)
{
    std::printf("call %2d %-13s ACK %7.2f ms  LOG %7.2f ms  DT_FROM - ring %+8.1f ms\n", index,
                call.held ? "(window held)" : "(window free)", call.ackMs, call.logMs,
                call.dtFromMs);
    std::fflush(stdout);
}

void summary(const std::vector<Call>& calls, bool held)
{
    double ack = 0, log = 0, dtFrom = 0;
    int count = 0;
    for (const Call& call : calls) {
        if (call.held != held)
            continue;
        ++count;
        ack = std::max(ack, call.ackMs);
        log = std::max(log, call.logMs);
        dtFrom = std::max(dtFrom, std::abs(call.dtFromMs));
    }
    if (count == 0)
        return;
    std::printf("%s, %d calls: max ACK %.2f ms (goal %.0f: %s), max LOG %.2f ms (goal %.0f: %s), "
                "max |DT_FROM - ring| %.1f ms (goal %.0f: %s); %s\n",
                held ? "window held" : "window free", count, ack, kAckGoalMs,
                ack <= kAckGoalMs ? "met" : "MISSED", log, kLogGoalMs,
                log <= kLogGoalMs ? "met" : "MISSED", dtFrom, kDtFromGoalMs,
                dtFrom <= kDtFromGoalMs ? "met" : "MISSED", loadAverage().constData());
}

} // namespace

int main(int argc, char** argv)
{
    QCommandLineParser parser;
    parser.addOption({"rows", "LOG rows in the database", "N", "1000000"});
    parser.addOption({"hold", "seconds the window's thread is held", "S", "10"});
    parser.addOption({"every", "ms between calls while the window is held", "MS", "1000"});
    parser.addOption({"free", "calls rung before the hold, with the window free", "C", "3"});
    parser.addOption(
        {"folder", "installation folder", "DIR", QDir::tempPath() + "/ringmate-bench-main"});
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    parser.parse(args);
    // The folders are set before Qt starts.
    BenchInstallation::useFolder(parser.value("folder"));
    QApplication app(argc, argv);

    BenchInstallation::prepare(parser.value("rows").toInt());
    PtyDevice com1;
    com1.mapToCom(1);
    QFile::remove(QDir(Folders::dataFolder()).filePath("calls.journal"));
    MsgBox::setNextAnswer(MsgBox::No);
    TdmCmn dm;
    TfrmMain window(dm, {});
    if (window.startupAbandoned())
        return 1;
    window.show();
    int displayed = 0;
    QObject::connect(&window, &TfrmMain::callDisplayed, [&] { ++displayed; });
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    TdmCmn probe;
    FbQuery seen(probe.IBDatabase1());
    seen.setKeepPrepared(true);

    const QByteArray run = QByteArray::number(QDateTime::currentSecsSinceEpoch() % 100000);
    std::vector<Call> calls;
    auto next = [&](bool held) {
        Call call;
        call.number = "073" + run + QByteArray::number(10000 + int(calls.size()));
        call.held = held;
        return call;
    };
    std::printf("%s\n", loadAverage().constData());

    bool ok = true;
    for (int i = 0; i < parser.value("free").toInt() && ok; ++i) {
        Call call = next(false);
        ok = ring(com1, seen, call);
        calls.push_back(call);
        printCall(int(calls.size()), call);
        QElapsedTimer pause;
        pause.start();
        while (pause.elapsed() < 500)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }

    const int holdMs = parser.value("hold").toInt() * 1000;
    const int everyMs = std::max(1, parser.value("every").toInt());
    double heldMs = 0;
    if (ok) {
        // One event handler of the window's thread that does not return for the hold.
        QTimer::singleShot(0, &window, [&] {
            const auto start = SteadyClock::now();
            for (int rung = 1; ok && msSince(start) < holdMs; ++rung) {
                Call call = next(true);
                ok = ring(com1, seen, call);
                calls.push_back(call);
                printCall(int(calls.size()), call);
                const double rest = std::min(rung * everyMs, holdMs) - msSince(start);
                if (rest > 0)
                    QThread::usleep(unsigned(rest * 1000));
            }
            heldMs = msSince(start);
        });
        while (heldMs == 0 && ok)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    if (!ok)
        return 1;

    const int displayedAtRelease = displayed;
    const auto released = SteadyClock::now();
    while (displayed < int(calls.size()) && msSince(released) < kTimeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    std::printf("window held %.0f ms; calls shown by the window while held: %d of %zu; all shown "
                "%.0f ms after the window was let go (%d of %zu)\n",
                heldMs, displayedAtRelease - parser.value("free").toInt(),
                calls.size() - size_t(parser.value("free").toInt()), msSince(released), displayed,
                calls.size());
    summary(calls, false);
    summary(calls, true);
    return 0;
}
