#include "test_env.h"

#include <QDir>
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
    setFolderVariable("XDG_RUNTIME_DIR", "runtime");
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
