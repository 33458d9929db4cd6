/*
 * Wraps Qt file operations for deleting a folder or file, changing write permission, waiting while
 * events keep running, and checking whether a program can be started. Failures come back as a
 * return value, an error-log line, or a message for the user; nothing throws.
 */
#include "shell_ops.h"

#include "diag_log.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

namespace ShellOps {

void deleteDirectory(const QString& folder)
{
    const QFileInfo info(folder);
    // A missing path or a plain file is ignored.
    if (!info.isDir())
        return;
    QFile trashed(folder);
    // The trash is tried first, and the folder is removed for good only when that fails. A failed
    // removal is only logged; the caller learns nothing.
    if (trashed.moveToTrash())
        return;
    if (!QDir(folder).removeRecursively())
        LogError("DeleteDirectory E.Message=cannot delete " + folder);
}

bool deleteFile(const QString& file)
{
    const QFileInfo info(file);
    // A folder path returns false instead of being removed.
    if (!info.dir().exists() || info.isDir())
        return false;
    return QFile::remove(file);
}

bool setReadOnly(const QString& file, bool readOnly)
{
    if (!QFileInfo(file).isFile())
        return false;
    constexpr QFileDevice::Permissions kWrite = QFileDevice::WriteOwner | QFileDevice::WriteUser |
                                                QFileDevice::WriteGroup | QFileDevice::WriteOther;
    QFileDevice::Permissions permissions = QFile::permissions(file);
    if (readOnly)
        permissions &= ~kWrite;
    else
        permissions |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
    return QFile::setPermissions(file, permissions);
}

void waitWithEvents(int ms)
{
    QEventLoop loop;
    // Input and timers are handled during the wait, so code that calls this can be re-entered
    // before it returns.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QString programProblem(const QString& program)
{
    const QString path = program.trimmed();
    if (path.isEmpty())
        return QStringLiteral("起動プログラムが設定されていません。");
    // A bare name is searched on the PATH. A name containing "/" is checked as a file: existence,
    // then folder, then execute permission.
    if (!path.contains(u'/')) {
        return QStandardPaths::findExecutable(path).isEmpty()
                   ? QStringLiteral("このPCで実行できるプログラムの中に見つかりません。")
                   : QString();
    }
    const QFileInfo file(path);
    if (!file.exists())
        return QStringLiteral("ファイルがありません。");
    if (file.isDir())
        return QStringLiteral("ファイルではなくフォルダです。");
    if (!file.isExecutable())
        return QStringLiteral("実行を許可されていないファイルです。");
    return QString();
}

} // namespace ShellOps
