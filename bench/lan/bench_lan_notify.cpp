// The time from a LAN server's LOG commit to a client showing the call.
//
//   bench_lan_notify [--calls N] [--today N]
//
// Needs the Firebird server on 127.0.0.1:3050 (scripts/fb-test-server start). A database is
// made there for the run. This program starts a copy of itself as the server station: the
// call pipeline on that database and the LAN notification, bound to loopback ports of the
// run's own with 127.0.0.1 as the broadcast address. Here the client station runs: the real
// main window in client mode (offscreen). Each call is taken by the server's pipeline; the
// moment its LOG row is committed (the pipeline's signal) is printed by the server; the
// client's moment is when its main window has shown the call (number box, caller panel,
// call list). The next call starts once the client has shown the previous one. The database
// already holds --today calls of today (default 5,000), which the client's day list shows.
// Printed: median, 99th percentile, mean, minimum and maximum over N calls (default 200).
#include "bench_installation.h"
#include "dm_cmn_u.h"
#include "folders.h"
#include "foundation.h"
#include "lan_notify.h"
#include "loopback_udp.h"
#include "msg_box.h"
#include "ringmate_u.h"
#include "settings.h"
#include "shared_fb_server.h"

#include <QApplication>
#include <QDir>
#include <QHash>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

qint64 wallMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void useFolders(const QString& root)
{
    for (const char* sub : {"appdata", "home", "config", "runtime", "data", "cache"})
        QDir().mkpath(root + "/" + sub);
    QFile::setPermissions(root + "/runtime",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("RINGMATE_APPDATA", QFile::encodeName(root + "/appdata"));
    qputenv("HOME", QFile::encodeName(root + "/home"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + "/config"));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root + "/runtime"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + "/data"));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(root + "/cache"));
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

void useLan(const QString& database, bool client, int serverPort, int clientPort)
{
    AppSettings& s = gSettings();
    s.lan = true;
    s.client = client;
    s.dbPathSetting = database;
    s.dbPath = database;
    s.serverPort = serverPort;
    s.clientPort = clientPort;
    s.broadcastAddress = QStringLiteral("127.0.0.1");
}

// The server station: "ready" once set up, then one call per "next" line on standard input,
// answered with "commit <LOG_NO> <microseconds>".
int runServer(QApplication& app, const QStringList& args)
{
    if (!Foundation::startUp())
        return 1;
    useLan(args.at(3), false, args.at(4).toInt(), args.at(5).toInt());
    MsgBox::setNextAnswer(MsgBox::No);
    TdmCmn dm;
    dm.InitTables();
    TCallPipeline pipeline;
    pipeline.start();
    TLanNotify notify;
    if (!notify.InitNMUDP())
        return 1;
    QObject::connect(&pipeline, &TCallPipeline::callRecorded, [&](const TRecordedCall& call) {
        const qint64 at = wallMicros();
        notify.UpdateTelIvent(
            QStringLiteral("TEL%1,%2,%3").arg(call.telNo).arg(call.logNo).arg(call.portNo));
        std::printf("commit %d %lld\n", call.logNo, static_cast<long long>(at));
        std::fflush(stdout);
    });
    int serial = 0;
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        std::string line;
        if (!std::getline(std::cin, line) || line == "end") {
            app.quit();
            return;
        }
        pipeline.take(1, QStringLiteral("0399%1").arg(++serial, 6, 10, QChar('0')));
    });
    std::printf("ready\n");
    std::fflush(stdout);
    const int result = app.exec();
    pipeline.shutDown();
    Foundation::shutDown();
    return result;
}

double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(fraction * double(values.size())));
    return values[index];
}

int runClient(QApplication& app, const QTemporaryDir& root, int calls, int today)
{
    const QString why = SharedFbServer::missing();
    if (!why.isEmpty()) {
        std::printf("skipped: %s\n", qPrintable(why));
        return 0;
    }
    qputenv("RINGMATE_DB_PASSWORD", SharedFbServer::password().toUtf8());
    if (!Foundation::startUp())
        return 1;
    ServerDatabase db;
    const int serverPort = LoopbackUdp::freePort();
    int clientPort = LoopbackUdp::freePort();
    while (clientPort == serverPort)
        clientPort = LoopbackUdp::freePort();

    QProcess server;
    server.setProcessChannelMode(QProcess::SeparateChannels);
    server.setReadChannel(QProcess::StandardOutput);
    server.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    server.start(QCoreApplication::applicationFilePath(),
                 {"--server", root.path() + "/server", db.name(), QString::number(serverPort),
                  QString::number(clientPort)});
    QHash<int, qint64> committed;
    bool ready = false;
    QObject::connect(&server, &QProcess::readyReadStandardOutput, [&] {
        while (server.canReadLine()) {
            const QList<QByteArray> parts = server.readLine().trimmed().split(' ');
            if (parts.value(0) == "ready")
                ready = true;
            else if (parts.value(0) == "commit" && parts.size() == 3)
                committed.insert(parts.at(1).toInt(), parts.at(2).toLongLong());
        }
    });
    while (!ready && server.state() != QProcess::NotRunning)
        server.waitForReadyRead(60000);
    if (!ready) {
        std::printf("the server station did not start\n");
        return 1;
    }

    useLan(db.name(), true, serverPort, clientPort);
    BenchInstallation::fillToday(today);
    MsgBox::setNextAnswer(MsgBox::No);
    TdmCmn dm;
    TfrmMain window(dm, {});
    if (window.startupAbandoned())
        return 1;
    window.show();
    while (window.lanNotify().resolving())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    std::vector<double> latencies;
    QHash<int, qint64> shown;
    QObject::connect(&window, &TfrmMain::callDisplayed, [&](const TRecordedCall& call) {
        shown.insert(call.logNo, wallMicros());
        if (int(shown.size()) < calls)
            server.write("next\n");
        else
            app.quit();
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &app, [&] {
        std::printf("timed out after %d calls\n", int(shown.size()));
        app.quit();
    });
    guard.start(calls * 2000 + 10000);
    server.write("next\n");
    app.exec();
    server.write("end\n");
    server.waitForFinished(30000);
    // Commit lines of the last calls may still be in the pipe.
    server.waitForReadyRead(100);

    for (auto it = shown.constBegin(); it != shown.constEnd(); ++it)
        if (committed.contains(it.key()))
            latencies.push_back(double(it.value() - committed.value(it.key())) / 1000.0);
    if (latencies.empty()) {
        std::printf("no call was measured\n");
        return 1;
    }
    double sum = 0;
    for (double v : latencies)
        sum += v;
    std::printf("LAN notification, server LOG commit to the client showing the call (%zu calls):\n",
                latencies.size());
    std::printf("  median %.2f ms   p99 %.2f ms   mean %.2f ms   min %.2f ms   max %.2f ms\n",
                percentile(latencies, 0.5), percentile(latencies, 0.99),
                sum / double(latencies.size()),
                *std::min_element(latencies.begin(), latencies.end()),
                *std::max_element(latencies.begin(), latencies.end()));
    window.endSession();
    Foundation::shutDown();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const bool server = argc > 1 && std::string(argv[1]) == "--server";
    // Each station's folders are set before Qt starts.
    QTemporaryDir root(QDir::tempPath() + "/bench-lan-XXXXXX");
    if (server && argc > 2)
        useFolders(QString::fromLocal8Bit(argv[2]));
    else
        useFolders(root.path() + "/client");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (server)
        return args.size() == 6 ? runServer(app, args) : 2;
    auto option = [&args](const char* name, int fallback) {
        const int at = int(args.indexOf(QLatin1String(name)));
        return at > 0 && at + 1 < args.size() ? std::max(0, args.at(at + 1).toInt()) : fallback;
    };
    return runClient(app, root, std::max(1, option("--calls", 200)), option("--today", 5000));
}
