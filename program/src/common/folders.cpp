/*
 * Builds every path of an installation from one base taken from the environment, each folder
 * chained onto the one above it, so changing the base moves them all. createAtStart() creates the
 * folders with owner-only mode, probes that the data folder can be written with a temporary file
 * and validates the runtime folder. Its AppError messages are meant to be shown to the user as
 * they are.
 */
#include "folders.h"

#include "app_error.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryFile>

#include <unistd.h>

namespace Folders {

QString appDataBase()
{
    // RINGMATE_APPDATA takes precedence over XDG_DATA_HOME; a relative value is resolved against
    // the current directory.
    const QString fromEnv = qEnvironmentVariable("RINGMATE_APPDATA");
    if (!fromEnv.isEmpty())
        return QDir(fromEnv).absolutePath();
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (!xdg.isEmpty())
        return QDir(xdg).absolutePath();
    return QDir::homePath() + "/.local/share";
}

QString makerFolder()
{
    return appDataBase() + "/zemvo";
}

QString sharedFolder()
{
    return makerFolder() + "/common";
}

QString dataFolder()
{
    return makerFolder() + "/ringmate3";
}

QString logFolder()
{
    return dataFolder() + "/log";
}

QString recFolder()
{
    return dataFolder() + "/rec";
}

QString playFolder()
{
    return dataFolder() + "/play";
}

QString workFolder()
{
    return dataFolder() + "/work";
}

QString settingsFile()
{
    return dataFolder() + "/ringmate3.ini";
}

QString bannerPicture()
{
    return dataFolder() + "/Banner.bmp";
}

QString currentLogFile()
{
    return logFolder() + "/log_" + computerName() + "_Cur.txt";
}

QString defaultDatabaseFile()
{
    return sharedFolder() + "/RINGMATEDB.FDB";
}

QString programFolder()
{
    return QCoreApplication::applicationDirPath();
}

QString runtimeFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

QString userRuntimeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return QString();
    const QFileInfo info(runtime);
    const QByteArray native = QFile::encodeName(runtime);
    // All four checks must pass: an absolute path, an existing folder, owned by the effective
    // user, and readable, writable and searchable according to access().
    if (!QDir::isAbsolutePath(runtime) || !info.isDir() || info.ownerId() != ::geteuid() ||
        ::access(native.constData(), R_OK | W_OK | X_OK) != 0)
        throw AppError(QStringLiteral("実行時フォルダ（XDG_RUNTIME_DIR）が使えません。"
                                      "このユーザーが書き込めるフォルダを絶対パスで指定してから"
                                      "起動してください。\n%1")
                           .arg(runtime));
    return QDir::cleanPath(runtime);
}

QString installationTag()
{
    // The first 12 hex digits (6 bytes) of the SHA-1 of the data folder path: the same folder
    // always gives the same tag, and different folders almost surely give different ones.
    return QString::fromLatin1(
        QCryptographicHash::hash(dataFolder().toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
}

QString computerName()
{
    // Computed once on the first call; a later change of the host name is not seen while the
    // program runs.
    static const QString name = QSysInfo::machineHostName().left(255).toUpper();
    return name;
}

bool makePrivatePath(const QString& path)
{
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    if (QFileInfo(absolute).isDir())
        return true;
    const QString parent = QFileInfo(absolute).path();
    // At the root the parent equals the path itself, which ends the recursion when even the root
    // is not a folder.
    if (parent == absolute || !makePrivatePath(parent))
        return false;
    // A failed mkdir still counts as success when the folder exists now, for example when another
    // process created it in between. The mode applies only to folders created here.
    return QDir().mkdir(absolute,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner) ||
           QFileInfo(absolute).isDir();
}

bool makePrivateFile(QFileDevice& file)
{
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

bool makePrivateFile(const QString& path)
{
    QFile file(path);
    return makePrivateFile(file);
}

void createAtStart()
{
    const QString folders[] = {makerFolder(), sharedFolder(), dataFolder(), logFolder(),
                               recFolder(),   playFolder(),   workFolder()};
    for (const QString& folder : folders) {
        if (!makePrivatePath(folder))
            throw AppError(QStringLiteral("データフォルダを作成できません。\n%1").arg(folder));
    }
    // The probe file is removed again when it goes out of scope.
    QTemporaryFile probe(dataFolder() + "/.write-test-XXXXXX");
    if (!probe.open())
        throw AppError(QStringLiteral("データフォルダに書き込めません。\n%1").arg(dataFolder()));
    // Called only so that it throws when the runtime folder is unusable; its value is not needed
    // here.
    userRuntimeFolder();
}

} // namespace Folders
