// Measures how long ringmate_main takes from the start of its process until its main window
// is shown, on an installation whose call history holds many rows, and the process's peak
// resident memory.
//
//   bench_main_start [--rows N] [--runs R] [--folder DIR]
//
// The installation lives in DIR (default: a folder under the system's temporary folder) and
// is kept between runs; the database is filled once up to N LOG rows (default 1,000,000).
// Each run starts the program on Qt's offscreen platform, waits until its log shows
// "TfrmMain.FormShow", ends it with SIGTERM and reads its peak memory from the kernel.
// Run as root, each start begins with an empty page cache.
#include "bench_installation.h"
#include "folders.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct RunResult
{
    qint64 shownMs = -1;
    long peakKb = 0;
};

// A cold start reads the program, its libraries and the database from the disk: the page
// cache is emptied first when the benchmark may do so (it needs root).
bool dropPageCache()
{
    ::sync();
    QFile control("/proc/sys/vm/drop_caches");
    return control.open(QIODevice::WriteOnly) && control.write("3\n") == 2;
}

RunResult measureOnce()
{
    QFile::remove(Folders::currentLogFile());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("RINGMATE_MSGBOX_ANSWERS", "no");
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(RINGMATE_MAIN_PROGRAM, {});
    RunResult result;
    if (!process.waitForStarted())
        return result;
    QFile log(Folders::currentLogFile());
    while (clock.elapsed() < 600000) {
        if (log.open(QIODevice::ReadOnly)) {
            if (log.readAll().contains("TfrmMain.FormShow")) {
                result.shownMs = clock.elapsed();
                break;
            }
            log.close();
        }
        QThread::msleep(2);
    }
    ::kill(pid_t(process.processId()), SIGTERM);
    process.waitForFinished(60000);
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    result.peakKb = usage.ru_maxrss;
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({"rows", "LOG rows in the database", "N", "1000000"});
    parser.addOption({"runs", "measured starts", "R", "3"});
    parser.addOption(
        {"folder", "installation folder", "DIR", QDir::tempPath() + "/ringmate-bench-main"});
    parser.process(app);

    BenchInstallation::useFolder(parser.value("folder"));
    BenchInstallation::prepare(parser.value("rows").toInt());

    const int runs = parser.value("runs").toInt();
    for (int run = 1; run <= runs; ++run) {
        const bool cold = dropPageCache();
        const RunResult result = measureOnce();
        std::printf("run %d (%s): window shown after %lld ms, peak memory of the process so far "
                    "%ld KiB\n",
                    run, cold ? "page cache emptied" : "page cache kept", result.shownMs,
                    result.peakKb);
    }
    return 0;
}
