/*
 * Times the foundation's services against a typical settings file written into a temporary folder:
 * reading all start-up keys, reading and writing one key, logging one error line, and a copy-data
 * round trip through the Messenger's socket. Each figure is the average in microseconds over the
 * iteration count from the first argument, 200 by default.
 */
#include "diag_log.h"
#include "folders.h"
#include "ini_file.h"
#include "messenger.h"
#include "settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <atomic>
#include <functional>
#include <thread>

namespace {

// A settings file as an installation in use has it: every start-up key, the lookup and
// totals dialogs' keys, and a few comments.
QByteArray typicalSettings()
{
    QByteArray s =
        "; ringmate settings\r\n[RINGMATE_DB]\r\nDB_PATH=srv:/srv/ringmate/RINGMATEDB.FDB\r\n"
        "LAN=1\r\nCLIENT=0\r\n[UDP]\r\nSERVER_PORT=5601\r\nCLIENT_PORT=5600\r\n";
    // Seven sections of twelve keys add 84 keys after the five start-up keys.
    for (const char* section :
         {"LINK", "BASIC", "SPEAK", "RS232C", "CUST_INFO", "SEARCH", "TOTAL"}) {
        s += QByteArray("[") + section + "]\r\n";
        for (int i = 0; i < 12; ++i)
            s += "KEY_" + QByteArray::number(i) + "=value " + QByteArray::number(i) + "\r\n";
    }
    return s;
}

double microsecondsPer(int iterations, const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < iterations; ++i)
        work();
    return double(timer.nsecsElapsed()) / 1000.0 / iterations;
}

void report(const char* what, double us)
{
    // The negative width left-aligns the label in 34 characters, and the time is shown to one
    // decimal.
    QTextStream(stdout) << QString("%1: %2 us").arg(QLatin1String(what), -34).arg(us, 0, 'f', 1)
                        << Qt::endl;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir root;
    // The folders are pointed into the temporary directory before QCoreApplication exists.
    qputenv("RINGMATE_APPDATA", QFile::encodeName(root.path() + "/appdata"));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root.path()));
    QCoreApplication app(argc, argv);
    const int iterations = argc > 1 ? QByteArray(argv[1]).toInt() : 200;
    Folders::createAtStart();
    QFile file(Folders::settingsFile());
    // The file is written before any timing, so ReadInifile reads this content.
    file.open(QIODevice::WriteOnly);
    file.write(typicalSettings());
    file.close();

    report("ReadInifile (all start-up keys)", microsecondsPer(iterations, ReadInifile));
    report("IniRead one key", microsecondsPer(iterations, [] { IniRead("TOTAL", "KEY_11"); }));
    int n = 0;
    // ++n gives every write a new value.
    report("IniWrite one key", microsecondsPer(iterations, [&n] {
               IniWrite("SEARCH", "TEL_INDEX", QString::number(++n));
           }));
    // At the default count this runs 2000 times.
    report("LogError one line",
           microsecondsPer(iterations * 10, [] { LogError("TfrmMain.RefreshTables begin"); }));

    Messenger messenger;
    messenger.listen(QStringLiteral("ringmate３"));
    const QString path = Messenger::titleSocketPath(QStringLiteral("ringmate３"));
    std::atomic<bool> done{false};
    double roundTrip = 0;
    // Sends run on their own thread while this one processes events, so the listening Messenger
    // can take each message.
    std::thread sender([&] {
        roundTrip = microsecondsPer(iterations, [&] {
            MessengerClient::sendCopyData(path, 1, Messenger::copyDataBytes("0312345678"));
        });
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The join comes before roundTrip is read.
    sender.join();
    report("copy-data round trip", roundTrip);
    return 0;
}
