#include "single_instance.h"

#include "diag_log.h"
#include "folders.h"
#include "ini_file.h"
#include "messenger.h"
#include "msg_box.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLockFile>

#include <memory>

namespace {

constexpr int kDemoCallIdentifier = 1;

std::unique_ptr<QLockFile> gLock;

bool isHandOver(const QStringList& arguments)
{
    return arguments.size() == 2 && arguments.at(0).toLower() == QLatin1String("/s");
}

void handOver(const QString& text)
{
    bool ok = false;
    const qint64 pid = IniRead("HANDLE", "MAIN_FORM").toLongLong(&ok);
    if (!ok) {
        MsgBox::show(MsgBox::Kind::Error,
                     QStringLiteral("ringmateのハンドルを取得できませんでした。"));
        return;
    }
    if (MessengerClient::sendCopyData(Messenger::pidSocketPath(pid), kDemoCallIdentifier,
                                      Messenger::copyDataBytes(text)))
        LogDetail("SingleInstance: handed over to " + QString::number(pid));
}

} // namespace

namespace SingleInstance {

QString lockPath()
{
    return Folders::runtimeFolder() + "/" +
           QFileInfo(QCoreApplication::applicationFilePath()).fileName() + "-" +
           Folders::installationTag() + ".lock";
}

bool guard(const QStringList& arguments)
{
    auto lock = std::make_unique<QLockFile>(lockPath());
    // A running copy holds the lock for as long as it runs; only a lock whose owner has
    // died counts as stale, never one that is merely old.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) {
        gLock = std::move(lock);
        return true;
    }
    if (lock->error() != QLockFile::LockFailedError) {
        // No lock can be made at all (runtime folder not writable): recording calls matters
        // more than the guard, so this copy goes on.
        LogError("SingleInstance: cannot create " + lockPath());
        return true;
    }
    LogDetail("SingleInstance: another copy runs");
    if (isHandOver(arguments))
        handOver(arguments.at(1));
    else
        MsgBox::show(MsgBox::Kind::Warning, QStringLiteral("ringmateはすでに実行しています。"));
    return false;
}

bool held()
{
    return gLock != nullptr;
}

void release()
{
    gLock.reset();
}

} // namespace SingleInstance
