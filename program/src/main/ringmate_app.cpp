#include "ringmate_app.h"

#include "diag_log.h"
#include "msg_box.h"

#include <QDeadlineTimer>

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

TRingmateApp::ErrorHandler gErrorHandler;
int gSignalPipe[2] = {-1, -1};
constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};
// A session's end gives a program a few seconds before it kills it; the orderly end must be
// over well before that, whatever the main thread is busy with.
constexpr int kEndDeadlineMs = 4000;
// Written into the pipe by the destructor to stop the watcher.
constexpr char kStopWatching = 0;

void onTerminationSignal(int signalNumber)
{
    const char byte = char(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(gSignalPipe[0], &byte, 1);
}

char readSignalByte()
{
    char byte = kStopWatching;
    while (::read(gSignalPipe[1], &byte, 1) < 0 && errno == EINTR) {
    }
    return byte;
}

// Waits out the deadline: true when it passed, false when the destructor asked the watcher
// to stop. Further signals meanwhile change nothing.
bool deadlinePassed()
{
    const QDeadlineTimer deadline(kEndDeadlineMs);
    for (;;) {
        pollfd watched{gSignalPipe[1], POLLIN, 0};
        const int ready = ::poll(&watched, 1, int(deadline.remainingTime()));
        if (ready == 0)
            return true;
        if (ready > 0 && readSignalByte() == kStopWatching)
            return false;
    }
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
    for (const int signalNumber : kTerminationSignals)
        std::signal(signalNumber, SIG_DFL);
    if (m_signalWatcher.joinable()) {
        [[maybe_unused]] const ssize_t written = ::write(gSignalPipe[0], &kStopWatching, 1);
        m_signalWatcher.join();
    }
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

// SIGTERM (end of the session), SIGHUP (the terminal or the session went away) and SIGINT
// (Ctrl+C) end the program. The signal handler only writes the signal number into a socket
// pair; a watcher thread turns it into terminationRequested on the main thread, where the end
// runs, and ends the process itself should the main thread not get there in time (held in a
// long statement or a copy). Calls already taken are safe in the journal either way.
void TRingmateApp::watchTerminationSignal()
{
    if (gSignalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalPipe) != 0) {
        LogError("Termination signal handler could not be installed");
        return;
    }
    m_signalWatcher = std::thread([this] {
        const char byte = readSignalByte();
        if (byte == kStopWatching)
            return;
        LogDetail("Termination signal received: " + QString::number(int(byte)));
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT terminationRequested(); }, Qt::QueuedConnection);
        if (!deadlinePassed())
            return;
        LogError("The program did not end in time after the termination signal; ending now");
        ::_exit(0);
    });
    for (const int signalNumber : kTerminationSignals)
        std::signal(signalNumber, onTerminationSignal);
}

void TRingmateApp::endProcess()
{
    LogDetail("Program ended");
    ::_exit(0);
}
