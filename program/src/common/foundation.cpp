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

#include <ctime>

namespace {

struct Relaunch
{
    bool requested = false;
    QStringList arguments;
    QStringList environment;
};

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
    for (const QString& pair : r.environment) {
        const qsizetype eq = pair.indexOf('=');
        if (eq > 0)
            env.insert(pair.left(eq), pair.mid(eq + 1));
    }
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(Folders::programFolder());
    qint64 pid = 0;
    if (!process.startDetached(&pid))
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

bool startUp()
{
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

void requestRelaunch(const QStringList& arguments, const QStringList& environment)
{
    relaunch() = Relaunch{true, arguments, environment};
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
