/*
 * Creates a database file in a temporary folder and runs the base schema statements on it one by
 * one, each after the optional reshape. It can then point the settings at that file.
 */
#include "temp_database.h"

#include "base_schema.h"
#include "db_login.h"
#include "fb_client.h"
#include "settings.h"

#include <QDir>

TempDatabase::TempDatabase(const Reshape& reshape)
    : m_dir(QDir::tempPath() + "/ringmate-db-XXXXXX")
    , m_path(m_dir.path() + "/RINGMATEDB.FDB")
{
    // A throw-away file: no forced writes, which would make every commit wait for the disk.
    FbConnection::createDatabase(m_path, DbLogin::user(), DbLogin::password(), false);
    FbConnection connection;
    connection.setDatabaseName(m_path);
    connection.setLogin(DbLogin::user(), DbLogin::password());
    for (const QString& statement : BaseSchema::statements()) {
        // An empty result skips the statement, so a reshape can leave parts of the base schema
        // out.
        const QString sql = reshape ? reshape(statement) : statement;
        if (!sql.isEmpty())
            connection.executeImmediate(sql);
    }
    connection.close();
}

void TempDatabase::useInSettings() const
{
    AppSettings& s = gSettings();
    s.dbPath = m_path;
    s.dbPathSetting = m_path;
    s.lan = false;
    s.client = false;
}
