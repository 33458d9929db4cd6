#pragma once

#include <QString>
#include <QStringList>

class FbConnection;

// The base tables and generators of a new database, shipped with the program (base_schema.sql
// compiled in as a resource). The schema upgrade adds everything later versions need.
namespace BaseSchema {

// The DDL statements in order.
QStringList statements();

// Creates the database file `name` (dialect 1, character set NONE) and its base tables.
// Throws FbError when the file cannot be created or a statement fails. `forcedWrites` as for
// FbConnection::createDatabase.
void createDatabase(const QString& name, const QString& user, const QString& password,
                    bool forcedWrites = true);

} // namespace BaseSchema
