#pragma once

#include <QList>
#include <QString>

// What a user is told about a database error: a Japanese text chosen by the Firebird error
// codes of the status vector (login refused, server unreachable, file missing, lock
// conflict, disk full, object in use ...). The engine's own English text goes to the error
// log only.
namespace FbErrorText {

QString forCodes(const QList<int>& codes);

} // namespace FbErrorText
