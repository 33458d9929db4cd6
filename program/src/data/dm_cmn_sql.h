#pragma once

#include <QString>
#include <QVariant>

// Small rules shared by the data module's source files.
namespace DmSql {

// A table, column or generator name as it may go into SQL text: letters, digits, "_" and "$"
// only, starting with a letter. Names come from the program's own code; anything else is a
// programming error and is refused (AppError) rather than pasted into a statement.
const QString& checkName(const QString& name);

// A key that cannot name a row: null, empty text, or a lone quote character.
bool isEmptyKey(const QVariant& key);

// Null for an invalid date-time, the value otherwise.
QVariant dateTimeOrNull(const QDateTime& at);
// Null for empty text, the whole number it holds otherwise (AppError when it holds none).
QVariant numberOrNull(const QString& text);

} // namespace DmSql
