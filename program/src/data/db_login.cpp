/*
 * Reads the database login: each value comes from its environment variable, else from the settings
 * file, else from a built-in default.
 */
#include "db_login.h"

#include "ini_file.h"

namespace {

constexpr char kDefaultUser[] = "SYSDBA";
constexpr char kDefaultPassword[] = "plovdirek";

QString fromEnvOrSettings(const char* variable, const QString& key, const QString& defaultValue)
{
    const QString fromEnv = qEnvironmentVariable(variable);
    // An environment variable set to an empty string counts as unset, so the settings file is read
    // instead.
    if (!fromEnv.isEmpty())
        return fromEnv;
    return IniRead("RINGMATE_DB", key, defaultValue);
}

} // namespace

namespace DbLogin {

QString user()
{
    return fromEnvOrSettings("RINGMATE_DB_USER", "DB_USER", kDefaultUser);
}

QString password()
{
    return fromEnvOrSettings("RINGMATE_DB_PASSWORD", "DB_PASSWORD", kDefaultPassword);
}

} // namespace DbLogin
