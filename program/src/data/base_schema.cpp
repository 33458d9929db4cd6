/*
 * Reads the DDL script compiled into the resources, splits it into single statements, and runs
 * them in order on a newly created database file.
 */
#include "base_schema.h"

#include "diag_log.h"
#include "fb_client.h"

#include <QFile>

namespace BaseSchema {

QStringList statements()
{
    QFile file(":/ringmate/data/base_schema.sql");
    if (!file.open(QIODevice::ReadOnly))
        throw AppError("データベースの定義が見つかりません。");
    QStringList result;
    QString current;
    // Lines are trimmed, blank and "--" lines are dropped, and a statement ends at a line ending
    // in ";", which is removed: "create table A (" then "X int);" gives "create table A (\nX
    // int)". Text after the last ";" is discarded.
    for (const QString& raw : QString::fromUtf8(file.readAll()).split('\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith("--"))
            continue;
        current += (current.isEmpty() ? "" : "\n") + line;
        if (line.endsWith(';')) {
            current.chop(1);
            result << current;
            current.clear();
        }
    }
    return result;
}

void createDatabase(const QString& name, const QString& user, const QString& password,
                    bool forcedWrites)
{
    LogDetail("BaseSchema.createDatabase " + name);
    // The file is created first, then a separate connection opens it and runs each statement; the
    // first failing statement throws and stops the rest.
    FbConnection::createDatabase(name, user, password, forcedWrites);
    FbConnection connection;
    connection.setDatabaseName(name);
    connection.setLogin(user, password);
    for (const QString& sql : statements())
        connection.executeImmediate(sql);
    connection.close();
}

} // namespace BaseSchema
