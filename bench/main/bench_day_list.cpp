// Measures the main window's call list of a day refreshed on a large call history: the
// window built on the benchmark installation (offscreen), today holding a number of calls,
// then the list rebuilt again and again as a new call or a change would rebuild it.
//
//   bench_day_list [--rows N] [--today C] [--runs R] [--folder DIR]
//
// Prints the median and the best of R refreshes of the whole list (reading and grid), the
// data module's reading alone, and the machine's load. The installation is the one
// bench_main_start uses (same default folder), filled up to N LOG rows (default 1,000,000)
// and C calls today (default 600).
#include "bench_installation.h"
#include "dm_cmn_u.h"
#include "msg_box.h"
#include "ringmate_u.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTableWidget>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

struct Figures
{
    double medianMs = 0;
    double bestMs = 0;
};

Figures timed(int runs, const std::function<void()>& work)
{
    std::vector<double> ms;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        work();
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.front()};
}

QByteArray loadAverage()
{
    QFile file("/proc/loadavg");
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray("?");
}

} // namespace

int main(int argc, char** argv)
{
    QCommandLineParser parser;
    parser.addOption({"rows", "LOG rows in the database", "N", "1000000"});
    parser.addOption({"today", "calls of today", "C", "600"});
    parser.addOption({"runs", "measured refreshes", "R", "21"});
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
    BenchInstallation::fillToday(parser.value("today").toInt());
    MsgBox::setNextAnswer(MsgBox::No);
    TdmCmn dm;
    TfrmMain window(dm, {});
    if (window.startupAbandoned())
        return 1;
    window.show();
    QApplication::processEvents();

    const int runs = parser.value("runs").toInt();
    const QDate today = QDate::currentDate();
    int rows = 0;
    const Figures reading =
        timed(runs, [&] { rows = int(dm.DayCalls(today, TCallDirection::All).size()); });
    const Figures refresh = timed(runs, [&] {
        window.MakeLogGrid();
        QApplication::processEvents();
    });
    std::printf("load average at the end: %s\n", loadAverage().constData());
    const auto* grid = window.findChild<QTableWidget*>("sgdLog");
    std::printf("day list of %d calls (%d grid rows): refreshed in %.2f ms (median of %d; best "
                "%.2f ms)\n",
                rows, grid ? grid->rowCount() : -1, refresh.medianMs, runs, refresh.bestMs);
    std::printf("  of which the data module's reading: %.2f ms (median; best %.2f ms)\n",
                reading.medianMs, reading.bestMs);
    return 0;
}
