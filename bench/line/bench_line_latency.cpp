// Writes adapter records to the far side of a pseudo-terminal, one at a time, and measures
// from the moment the record's last byte has been written until the line's OnReceivedTelNo
// handler runs. Prints the median, 99th percentile and maximum, with the line's detail log
// on (as the main window opens it) and off.
//
//   bench_line_latency [records]   (default 1000)
#include "TelComMain.h"
#include "folders.h"
#include "pty_device.h"
#include "test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(fraction * double(values.size())));
    return values[index];
}

// Returns the latencies in microseconds; empty when a record was not reported in time.
std::vector<double> measure(int records, bool detailLog)
{
    PtyDevice pty;
    pty.mapToCom(9);
    TTelCom com;
    com.Connect(9, dtAlohaND4, false, 10000, TestEnv::root() + "/log", detailLog);

    SteadyClock::time_point reported;
    QEventLoop loop;
    QObject::connect(&com, &TTelCom::OnReceivedTelNo, &loop, [&](const QString&, qint16) {
        reported = SteadyClock::now();
        loop.quit();
    });
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, [&loop] { loop.exit(1); });

    std::vector<double> latencies;
    latencies.reserve(size_t(records));
    for (int i = 0; i < records; ++i) {
        // A new number each time, so no record is a repeat of the one before.
        const QByteArray number = "03" + QByteArray::number(10000000 + i);
        const QByteArray record = "\x02"
                                  "A12345678" +
                                  number + "\x03";
        pty.write(record);
        const SteadyClock::time_point written = SteadyClock::now();
        timeout.start(5000);
        if (loop.exec() != 0)
            return {};
        timeout.stop();
        latencies.push_back(std::chrono::duration<double, std::micro>(reported - written).count());
        pty.takeReceived(); // the ACKs
    }
    return latencies;
}

} // namespace

int main(int argc, char** argv)
{
    TestEnv::setUp();
    QCoreApplication app(argc, argv);
    QDir().mkpath(Folders::dataFolder());
    const int records = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
    for (const bool detailLog : {true, false}) {
        const std::vector<double> latencies = measure(records, detailLog);
        if (latencies.empty()) {
            std::fprintf(stderr, "a record was not reported within 5 s\n");
            return 1;
        }
        std::printf("detail log %-3s  records %d  median %.1f us  p99 %.1f us  max %.1f us\n",
                    detailLog ? "on" : "off", records, percentile(latencies, 0.5),
                    percentile(latencies, 0.99), percentile(latencies, 1.0));
    }
    return 0;
}
