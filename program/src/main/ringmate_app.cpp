#include "ringmate_app.h"

#include "diag_log.h"
#include "msg_box.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

TRingmateApp::ErrorHandler gErrorHandler;
int gSignalPipe[2] = {-1, -1};

void onTerminationSignal(int signalNumber)
{
    const char byte = char(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(gSignalPipe[0], &byte, 1);
}

} // namespace

TRingmateApp::TRingmateApp(int& argc, char** argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("ringmate３"));
    setApplicationDisplayName(QStringLiteral("ringmate３"));
    watchTerminationSignal();
}

TRingmateApp::~TRingmateApp()
{
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    gErrorHandler = nullptr;
}

bool TRingmateApp::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        handleError(e);
    }
    return false;
}

void TRingmateApp::setErrorHandler(ErrorHandler handler)
{
    gErrorHandler = std::move(handler);
}

void TRingmateApp::handleError(const std::exception& error)
{
    if (gErrorHandler) {
        gErrorHandler(error);
        return;
    }
    const QString message = QString::fromUtf8(error.what());
    LogError("This is on AppException Proc., E.Message=" + message);
    MsgBox::show(MsgBox::Kind::Error, message);
}

// SIGTERM (end of the session) and SIGINT (Ctrl+C in a terminal) both end the program in
// order. The signal handler only writes the signal number into a socket pair; the notifier
// turns it into a queued signal on the main thread, where the orderly end can run.
void TRingmateApp::watchTerminationSignal()
{
    if (gSignalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalPipe) != 0) {
        LogError("Termination signal handler could not be installed");
        return;
    }
    auto* notifier = new QSocketNotifier(gSignalPipe[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(gSignalPipe[1], &byte, 1);
        LogDetail("Termination signal received: " + QString::number(int(byte)));
        Q_EMIT terminationRequested();
    });
    std::signal(SIGTERM, onTerminationSignal);
    std::signal(SIGINT, onTerminationSignal);
}
