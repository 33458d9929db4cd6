#include "test_env.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace {

std::unique_ptr<QTemporaryDir> gRoot;

void setFolderVariable(const char* name, const QString& sub)
{
    const QString path = gRoot->path() + "/" + sub;
    QDir().mkpath(path);
    QFile::setPermissions(path,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv(name, QFile::encodeName(path));
}

} // namespace

namespace TestEnv {

void setUp()
{
    gRoot = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/ringmate-test-XXXXXX");
    setFolderVariable("RINGMATE_APPDATA", "appdata");
    setFolderVariable("HOME", "home");
    setFolderVariable("XDG_CONFIG_HOME", "config");
    setFolderVariable("XDG_DATA_HOME", "datahome");
    // A test program that a test starts as its child belongs to the same session: it keeps
    // the parent's runtime folder, where the database engine keeps its locks, so both
    // processes meet on a shared database file as the program's own processes do.
    const QByteArray sessionRuntime = qgetenv("RINGMATE_TEST_RUNTIME");
    if (!sessionRuntime.isEmpty() && QFileInfo(QFile::decodeName(sessionRuntime)).isDir()) {
        qputenv("XDG_RUNTIME_DIR", sessionRuntime);
    } else {
        setFolderVariable("XDG_RUNTIME_DIR", "runtime");
        qputenv("RINGMATE_TEST_RUNTIME", qgetenv("XDG_RUNTIME_DIR"));
    }
    setFolderVariable("XDG_CACHE_HOME", "cache");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::atexit([] { gRoot.reset(); });
}

QString root()
{
    return gRoot ? gRoot->path() : QString();
}

} // namespace TestEnv
