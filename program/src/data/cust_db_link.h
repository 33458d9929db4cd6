#pragma once

#include "dm_cmn_rows.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

// The optional external customer database, reached through Qt SQL's ODBC driver (unixODBC);
// LINK/DB_PATH is the ODBC connection string. The connection opens with its first lookup and
// stays open until close().
class CustDbLink
{
public:
    explicit CustDbLink(const QString& connectionName);
    ~CustDbLink();
    CustDbLink(const CustDbLink&) = delete;
    CustDbLink& operator=(const CustDbLink&) = delete;

    void setConnectionString(const QString& text);
    bool isOpen() const;
    void close();
    QSqlDatabase database() const;

    // Name and reading of the first row whose number column equals `telNo` (bound as a
    // parameter). Table and column names come from the settings (LINK/TABLE_NAME ...).
    // Throws AppError with the driver's message when the database cannot be reached or the
    // statement fails.
    bool lookup(const QString& telNo, QString& name, QString& kana);

    // The lookup dialog's rows: `item` 0 number, 1 name, 2 reading; begins with `value`, or
    // contains it when `partial`, taken literally. A value of only blanks gives every row.
    QList<TExtCustRow> search(int item, const QString& value, bool partial);

    // Table or column name as it goes into SQL (see TdmCmn::quoteCustIdentifier).
    QString quoteIdentifier(const QString& name) const;
    // The lookup statement, as logged.
    QString lookupSql() const;

private:
    void ensureOpen();

    QString m_connectionName;
};
