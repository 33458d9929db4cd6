#include "startup_entry.h"

#include "app_error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

QString configHome()
{
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    return xdg.isEmpty() ? QDir::homePath() + "/.config" : xdg;
}

QString executableOrSelf(const QString& executable)
{
    return executable.isEmpty() ? QCoreApplication::applicationFilePath() : executable;
}

// One argument of the Exec key: quoted, with the characters the quoting reserves escaped,
// then the backslashes doubled for the string escaping that desktop files apply first, and
// "%" doubled so no part of a path is taken for a field code.
QString execArgument(const QString& argument)
{
    QString quoted;
    for (QChar c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    QString argumentText = '"' + quoted + '"';
    return argumentText.replace('\\', QLatin1String("\\\\")).replace('%', QLatin1String("%%"));
}

} // namespace

namespace StartupEntry {

QString path(const QString& executable)
{
    return configHome() + "/autostart/" +
           QFileInfo(executableOrSelf(executable)).completeBaseName() + ".desktop";
}

bool exists(const QString& executable)
{
    return QFile::exists(path(executable));
}

void create(const QString& executable, const QStringList& arguments)
{
    const QString exe = executableOrSelf(executable);
    const QString file = path(exe);
    QDir().mkpath(QFileInfo(file).path());
    QStringList exec{exe};
    exec << arguments;
    for (QString& part : exec)
        part = execArgument(part);
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        throw AppError(QStringLiteral("自動起動の登録に失敗しました。\n%1").arg(file));
    out.write(
        QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\nPath=%3\n"
                       "X-GNOME-Autostart-enabled=true\n")
            .arg(QFileInfo(exe).completeBaseName(), exec.join(' '), QFileInfo(exe).absolutePath())
            .toUtf8());
    if (!out.commit())
        throw AppError(QStringLiteral("自動起動の登録に失敗しました。\n%1").arg(file));
}

void remove(const QString& executable)
{
    QFile::remove(path(executable));
}

} // namespace StartupEntry
