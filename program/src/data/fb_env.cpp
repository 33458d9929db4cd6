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
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !Folders::makePrivateFile(file) ||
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

// The lock folder is the user's own: Firebird makes its lock files readable and writable by
// their owner's group only, so a folder shared by every account would let the first user
// lock out all others. A folder of that name that is a link or belongs to somebody else is
// not trusted; one of ours that others may enter is made private.
void makeLockFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    ::mkdir(native.constData(), 0700);
    struct stat info;
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        throw AppError("Firebird のロックフォルダを作成できません。\r\n" + path);
    if (info.st_uid != ::geteuid())
        throw AppError("Firebird のロックフォルダが他のユーザのものです。\r\n" + path);
    if ((info.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        throw AppError("Firebird のロックフォルダを作成できません。\r\n" + path);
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
    if (!Folders::makePrivatePath(root))
        throw AppError("Firebird のフォルダを作成できません。\r\n" + root);
    writeConfig(root + "/firebird.conf");
    for (const char* entry : kLinkedEntries)
        linkEntry(install + "/" + entry, root + "/" + entry);

    // Every process that opens a database file must meet the others in the same lock table:
    // one lock folder per user, whatever data folder the process was started with.
    const QString lockFolder = userLockFolder();
    makeLockFolder(lockFolder);

    qputenv("FIREBIRD", QFile::encodeName(root));
    qputenv("FIREBIRD_LOCK", QFile::encodeName(lockFolder));
    gRoot = root;
    gLock = lockFolder;
    gPrepared = true;
    LogDetail("FIREBIRD=" + root + " FIREBIRD_LOCK=" + lockFolder);
}

QString userLockFolder()
{
    const QString runtime = Folders::userRuntimeFolder();
    if (!runtime.isEmpty())
        return runtime + "/ringmate-firebird";
    return "/tmp/ringmate-firebird-" + QString::number(::geteuid());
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
