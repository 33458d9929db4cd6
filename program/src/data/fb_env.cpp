#include "fb_env.h"

#include "app_error.h"
#include "diag_log.h"
#include "folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QMutex gMutex;
bool gPrepared = false;
QString gRoot;
QString gLock;

const char* const kLinkedEntries[] = {"plugins",      "intl",         "lib",           "UDF",
                                      "firebird.msg", "plugins.conf", "databases.conf"};

const char kConfig[] = "# Written by ringmate: the embedded engine shares the database file with\n"
                       "# other processes of this computer.\n"
                       "ServerMode = SuperClassic\n";

void writeConfig(const QString& path)
{
    QFile file(path);
    if (file.exists() && file.size() == qint64(sizeof(kConfig) - 1))
        return;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(kConfig, sizeof(kConfig) - 1) != qint64(sizeof(kConfig) - 1))
        throw AppError("Firebird の設定ファイルを作成できません。\r\n" + path);
}

void linkEntry(const QString& target, const QString& link)
{
    const QFileInfo info(link);
    if (info.isSymLink() && info.symLinkTarget() == target)
        return;
    if (info.isSymLink() || info.exists())
        QFile::remove(link);
    if (!QFile::link(target, link))
        throw AppError("Firebird のフォルダを準備できません。\r\n" + link);
}

void makeFolder(const QString& path, QFileDevice::Permissions permissions)
{
    if (!QDir().mkpath(path))
        throw AppError("Firebird のフォルダを作成できません。\r\n" + path);
    QFile::setPermissions(path, permissions);
}

// The lock folder is shared by every user of the computer, like /tmp: writable by all, with
// the sticky bit so that nobody removes another's lock files. A folder of that name that is
// a link, or that somebody else made without the sticky bit, is not trusted.
void makeLockFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    ::mkdir(native.constData(), 01777);
    struct stat info;
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        throw AppError("Firebird のロックフォルダを作成できません。\r\n" + path);
    if (info.st_uid == ::getuid())
        ::chmod(native.constData(), 01777);
    else if (!(info.st_mode & S_ISVTX))
        throw AppError("Firebird のロックフォルダが他のユーザに変更されるおそれがあります。\r\n" +
                       path);
}

} // namespace

namespace FbEnv {

QString installFolder()
{
    const QStringList candidates =
        QDir("/usr/lib").entryList({"*-linux-*"}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& multiarch : candidates) {
        const QString folder = "/usr/lib/" + multiarch + "/firebird/3.0";
        if (QFileInfo::exists(folder + "/plugins"))
            return folder;
    }
    return QString();
}

void prepare()
{
    QMutexLocker lock(&gMutex);
    if (gPrepared)
        return;
    const QString install = installFolder();
    if (install.isEmpty())
        throw AppError("Firebird がインストールされていません。");

    const QString root = Folders::sharedFolder() + "/firebird";
    makeFolder(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                         QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup);
    writeConfig(root + "/firebird.conf");
    for (const char* entry : kLinkedEntries)
        linkEntry(install + "/" + entry, root + "/" + entry);

    // One lock folder for the whole computer: every process that opens a database file must
    // meet the others in the same lock table, whatever data folder it was started with.
    const QString lockFolder = QDir::tempPath() + "/ringmate-firebird";
    makeLockFolder(lockFolder);

    qputenv("FIREBIRD", QFile::encodeName(root));
    qputenv("FIREBIRD_LOCK", QFile::encodeName(lockFolder));
    gRoot = root;
    gLock = lockFolder;
    gPrepared = true;
    LogDetail("FIREBIRD=" + root + " FIREBIRD_LOCK=" + lockFolder);
}

QString rootFolder()
{
    return gRoot;
}

QString lockFolder()
{
    return gLock;
}

} // namespace FbEnv
