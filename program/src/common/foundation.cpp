#include "foundation.h"

#include "app_error.h"
#include "diag_log.h"
#include "folders.h"
#include "host_facts.h"
#include "msg_box.h"
#include "qt_translation.h"
#include "settings.h"
#include "single_instance.h"

#include <QCoreApplication>
#include <QProcess>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Relaunch
{
    bool requested = false;
    QStringList arguments;
    QByteArray handOver;
};

// Names the descriptor number of the hand-over pipe in the new copy's environment.
const char kHandOverFd[] = "RINGMATE_HANDOVER_FD";

// A pipe holding `data` whose read end the next program started inherits; the caller closes
// that end once the program is started. The data fits the pipe's buffer (a few bytes), so
// writing never waits for the reader.
int handOverPipe(const QByteArray& data)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw AppError("Exec Error: pipe " + QString::fromLocal8Bit(std::strerror(errno)));
    const bool written = ::write(fds[1], data.constData(), size_t(data.size())) == data.size();
    ::close(fds[1]);
    if (!written || ::fcntl(fds[0], F_SETFD, 0) != 0) {
        ::close(fds[0]);
        throw AppError("Exec Error: pipe " + QString::fromLocal8Bit(std::strerror(errno)));
    }
    return fds[0];
}

Relaunch& relaunch()
{
    static Relaunch r;
    return r;
}

void startAgain()
{
    const Relaunch& r = relaunch();
    QProcess process;
    process.setProgram(QCoreApplication::applicationFilePath());
    process.setArguments(r.arguments);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const int handOverFd = r.handOver.isEmpty() ? -1 : handOverPipe(r.handOver);
    if (handOverFd >= 0)
        env.insert(QString::fromLatin1(kHandOverFd), QString::number(handOverFd));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(Folders::programFolder());
    qint64 pid = 0;
    const bool started = process.startDetached(&pid);
    if (handOverFd >= 0)
        ::close(handOverFd);
    if (!started)
        throw AppError("Exec Error " + QString::number(int(process.error())));
    LogDetail("Foundation: started again, pid=" + QString::number(pid));
}

} // namespace

namespace Foundation {

void pinLocalTimeZone()
{
    if (qEnvironmentVariableIsSet("TZ"))
        return;
    qputenv("TZ", ":/etc/localtime");
    tzset();
}

void useUtf8ForFileNames()
{
    if (QByteArray(::nl_langinfo(CODESET)) == "UTF-8")
        return;
    if (::setlocale(LC_CTYPE, "C.UTF-8"))
        LogDetail("Foundation: LC_CTYPE set to C.UTF-8 for the file names");
    else
        LogError("Foundation: no UTF-8 locale; file names with Japanese letters may fail");
}

bool startUp()
{
    useUtf8ForFileNames();
    // The host facts are fixed for the run: read them once, first.
    Folders::computerName();
    HostFacts::hostAddress();
    HostFacts::userName();
    relaunch() = Relaunch();
    try {
        Folders::createAtStart();
    } catch (const AppError& e) {
        MsgBox::show(MsgBox::Kind::Error, e.message());
        return false;
    }
    ReadInifile();
    QtTranslation::install();
    return true;
}

void shutDown()
{
    SingleInstance::release();
    if (!relaunch().requested)
        return;
    try {
        startAgain();
    } catch (const AppError& e) {
        LogError(e.message());
        MsgBox::show(MsgBox::Kind::Error, e.message());
    }
    relaunch() = Relaunch();
}

void requestRelaunch(const QStringList& arguments, const QByteArray& handOver)
{
    relaunch() = Relaunch{true, arguments, handOver};
}

QByteArray takeHandOver()
{
    const QByteArray number = qgetenv(kHandOverFd);
    qunsetenv(kHandOverFd);
    bool ok = false;
    const int fd = number.toInt(&ok);
    struct stat info
    {
    };
    // Only a pipe is read: a stale or forged number must not make it read some other file.
    if (!ok || fd < 3 || ::fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode))
        return {};
    QByteArray data;
    char buffer[512];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
        if (got > 0)
            data.append(buffer, got);
    }
    ::close(fd);
    return data;
}

bool relaunchRequested()
{
    return relaunch().requested;
}

void cancelRelaunch()
{
    relaunch() = Relaunch();
}

} // namespace Foundation
