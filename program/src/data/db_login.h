#pragma once

#include <QString>

// The login the program uses on the database: RINGMATE_DB/DB_USER (default SYSDBA) and
// RINGMATE_DB/DB_PASSWORD of the settings file, each overridden by the environment variables
// RINGMATE_DB_USER and RINGMATE_DB_PASSWORD. The built-in default password is only a
// default: it is never written to the file, and no password is ever logged.
namespace DbLogin {

QString user();
QString password();

} // namespace DbLogin
