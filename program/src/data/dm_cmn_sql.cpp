/*
 * Checks and converts values before they reach SQL. Table and column names are matched against a
 * fixed pattern before being pasted into statement text. Keys, date-times and numeric text become
 * bound values, or null when they hold nothing.
 */
#include "dm_cmn_sql.h"

#include "app_error.h"

#include <QDateTime>
#include <QRegularExpression>

namespace DmSql {

const QString& checkName(const QString& name)
{
    // Static, so the pattern is built once. For example, "LOG_NO" passes, while "1X" or "A B"
    // throws.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$"));
    if (!plain.match(name).hasMatch())
        throw AppError("SQL に使えない名前です: " + name);
    return name;
}

bool isEmptyKey(const QVariant& key)
{
    if (key.isNull())
        return true;
    if (key.typeId() != QMetaType::QString && key.typeId() != QMetaType::QByteArray)
        return false;
    const QString text = key.toString();
    // Besides null and empty text, a lone quote also counts as no key. Values that are not text,
    // such as a number 0, are never empty.
    return text.isEmpty() || text == QLatin1String("'");
}

QVariant dateTimeOrNull(const QDateTime& at)
{
    return at.isValid() ? QVariant(at) : QVariant();
}

QVariant numberOrNull(const QString& text)
{
    // For example, " 42 " gives 42, blank text gives null, and "4x" raises AppError.
    if (text.trimmed().isEmpty())
        return QVariant();
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok)
        throw AppError("数値ではありません: " + text);
    return QVariant(n);
}

} // namespace DmSql
