// Measures a morning of calls with 着信時に顧客情報を開く (AUTO_CUST_INFO) on: the real main
// window (offscreen) on the benchmark installation, calls through a pseudo-terminal line,
// the line set and the call pipeline, most from numbers never seen before (their cards open
// as new customers), one in five again from an earlier caller.
//
//   bench_call_cards [--calls C] [--minutes M] [--rows N] [--folder DIR] [--on-display]
//                    [--stay MS]
//
// C calls (default 150) evenly over M minutes (default 10). For each, the time from writing
// the adapter's record until the number box shows the number painted, and until the call's
// card is the shown page. Prints the median, 90th percentile and maximum of both, the
// customer pages left open, and the resident memory of the process before the first call
// and after the last (the window's settled state: one more second of events), beside the
// machine's load. --on-display shows the window on the display of the environment instead of
// offscreen (to look at it, e.g. under Xvfb); --stay keeps it open that long after the calls.
#include "bench_installation.h"
#include "call_card_pages.h"
#include "dm_cmn_u.h"
#include "fra_cust_u.h"
#include "msg_box.h"
#include "pty_device.h"
#include "ringmate_u.h"
#include "settings.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTabWidget>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QByteArray loadAverage()
{
    QFile file("/proc/loadavg");
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray("?");
}

long residentKb()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(fraction * double(values.size())));
    return values[index];
}

template<typename Done>
bool runUntil(Done done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents();
        QThread::usleep(300);
    }
    return true;
}

// Notes when the number box is painted showing the number awaited.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QLineEdit* box)
        : m_box(box)
    {
        box->installEventFilter(this);
    }
    void await(const QString& number)
    {
        m_number = number;
        m_painted = false;
    }
    bool painted() const { return m_painted; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_box && event->type() == QEvent::Paint && m_box->text() == m_number)
            m_painted = true;
        return QObject::eventFilter(watched, event);
    }

private:
    QLineEdit* m_box;
    QString m_number;
    bool m_painted = false;
};

} // namespace

int main(int argc, char** argv)
{
    QCommandLineParser parser;
    parser.addOption({"calls", "calls in the morning", "C", "150"});
    parser.addOption({"minutes", "minutes the calls are spread over", "M", "10"});
    parser.addOption({"rows", "LOG rows in the database", "N", "1000000"});
    parser.addOption(
        {"folder", "installation folder", "DIR", QDir::tempPath() + "/ringmate-bench-main"});
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    parser.addOption({"on-display", "show the window on the display, not offscreen"});
    parser.addOption({"stay", "ms the window stays open after the calls", "MS", "0"});
    parser.parse(args);
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    BenchInstallation::useFolder(parser.value("folder"));
    if (parser.isSet("on-display")) {
        if (platform.isEmpty())
            qunsetenv("QT_QPA_PLATFORM");
        else
            qputenv("QT_QPA_PLATFORM", platform);
    }
    QApplication app(argc, argv);

    BenchInstallation::prepare(parser.value("rows").toInt());
    PtyDevice line;
    line.mapToCom(1);
    MsgBox::setNextAnswer(MsgBox::No);
    TdmCmn dm;
    dm.DeleteTable("PORT_T");
    dm.InsertPort(1);
    TfrmMain window(dm, {});
    if (window.startupAbandoned())
        return 1;
    gSettings().autoCustInfo = true;
    window.show();
    runUntil([] { return false; }, 2000);

    auto* box = window.findChild<QLineEdit*>("edtCall");
    auto* pages = window.findChild<QTabWidget*>("PageMain");
    PaintWatch watch(box);
    const int calls = parser.value("calls").toInt();
    const int intervalMs = int(parser.value("minutes").toDouble() * 60000 / calls);
    // Numbers of this run only, so earlier runs' phone-book rows leave them unknown.
    const QString run = QString::number(QDateTime::currentSecsSinceEpoch() % 100000);
    const long startKb = residentKb();
    std::vector<double> boxMs, cardMs;
    QStringList numbers;
    for (int i = 0; i < calls; ++i) {
        // A repeat comes from a caller of some calls ago: the line drops the same number
        // again within 4 seconds.
        const bool repeat = i % 5 == 4 && numbers.size() > 6;
        const QString number = repeat ? numbers.at((i * 7) % (numbers.size() - 5))
                                      : QStringLiteral("06%1%2").arg(run).arg(i, 4, 10, QChar('0'));
        if (!numbers.contains(number))
            numbers << number;
        watch.await(number);
        QElapsedTimer clock;
        clock.start();
        line.write("\x02"
                   "A12345678" +
                   number.toLatin1() + "\x03");
        if (!runUntil([&] { return watch.painted(); }, 20000)) {
            std::printf("call %d (%s) did not reach the number box within 20 s\n", i,
                        qPrintable(number));
            return 1;
        }
        boxMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        runUntil(
            [&] {
                const int page = window.FindCustPageIndex(number);
                return page > 0 && pages->currentIndex() == page;
            },
            20000);
        cardMs.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (i == 0 || i + 1 == TCallCardPages::kUntouchedLimit)
            std::printf("  resident memory after call %d: %ld KiB\n", i + 1, residentKb());
        line.takeReceived();
        runUntil([] { return false; }, std::max(0, intervalMs - int(clock.elapsed())));
    }
    runUntil([] { return false; }, 1000);
    const long endKb = residentKb();
    int cards = 0;
    for (int i = 0; i < pages->count(); ++i)
        cards += window.custCard(i) ? 1 : 0;
    std::printf("load average: %s\n", loadAverage().constData());
    std::printf("%d calls, one every %d ms, AUTO_CUST_INFO on\n", calls, intervalMs);
    std::printf("  ring -> number box painted: median %.1f ms, 90th percentile %.1f ms, max "
                "%.1f ms\n",
                percentile(boxMs, 0.5), percentile(boxMs, 0.9), percentile(boxMs, 1.0));
    std::printf("  ring -> card shown:         median %.1f ms, 90th percentile %.1f ms, max "
                "%.1f ms\n",
                percentile(cardMs, 0.5), percentile(cardMs, 0.9), percentile(cardMs, 1.0));
    std::printf("  customer pages open at the end: %d\n", cards);
    std::printf("  resident memory: %ld KiB before the first call, %ld KiB after the last "
                "(growth %.1f MiB)\n",
                startKb, endKb, double(endKb - startKb) / 1024.0);
    std::printf("load average at the end: %s\n", loadAverage().constData());
    std::fflush(stdout);
    runUntil([] { return false; }, parser.value("stay").toInt());
    return 0;
}
