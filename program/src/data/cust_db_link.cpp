/*
 * Looks customers up in an external database over ODBC, with the table and column names taken from
 * the settings. Each object owns one named QODBC connection, registered on construction and
 * removed on destruction; the connection string is set before use, and each lookup or search opens
 * the connection on demand through ensureOpen. Names reach the SQL through quoteIdentifier, while
 * telephone numbers and search text are always bound as values.
 */
#include "cust_db_link.h"

#include "app_error.h"
#include "diag_log.h"
#include "fb_client.h"
#include "like_pattern.h"
#include "settings.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// A name that needs no quoting in any SQL dialect: a letter or "_" first, then letters,
// digits, "_" or "$"; schema-qualified names ("dbo.CUSTOMER") are plain too.
bool isPlainName(const QString& name)
{
    // Compiled once; "dbo.CUSTOMER" matches, while "CUST NAME" and "1TEL" do not.
    static const QRegularExpression plain(
        QStringLiteral("^[\\p{L}_][\\p{L}\\p{N}_$]*(\\.[\\p{L}_][\\p{L}\\p{N}_$]*)*$"));
    return plain.match(name).hasMatch();
}

QString enclose(const QString& name, QChar quote)
{
    QString inner = name;
    // The quote is doubled inside, so a"b with quote " becomes "a""b".
    inner.replace(quote, QString(quote) + quote);
    return quote + inner + quote;
}

} // namespace

CustDbLink::CustDbLink(const QString& connectionName)
    : m_connectionName(connectionName)
{
    // This only registers the connection; nothing is opened until ensureOpen.
    QSqlDatabase::addDatabase("QODBC", m_connectionName);
}

CustDbLink::~CustDbLink()
{
    close();
    // Closed before removal, since the registered name is released here.
    QSqlDatabase::removeDatabase(m_connectionName);
}

QSqlDatabase CustDbLink::database() const
{
    // No automatic open: the connection opens only through ensureOpen.
    return QSqlDatabase::database(m_connectionName, false);
}

void CustDbLink::setConnectionString(const QString& text)
{
    QSqlDatabase db = database();
    db.setDatabaseName(text);
}

bool CustDbLink::isOpen() const
{
    return database().isOpen();
}

void CustDbLink::close()
{
    QSqlDatabase db = database();
    if (db.isOpen())
        db.close();
}

void CustDbLink::ensureOpen()
{
    QSqlDatabase db = database();
    if (db.isOpen())
        return;
    // Invalid means the QODBC driver could not be loaded.
    if (!db.isValid())
        throw AppError("ODBC ドライバ (QODBC) が見つかりません。");
    if (!db.open())
        throw AppError(db.lastError().text());
}

QString CustDbLink::quoteIdentifier(const QString& name) const
{
    const QString quoteStr = gSettings().quoteStr;
    // A configured quote wins over every other rule and applies even to plain names; only its
    // first character is used.
    if (!quoteStr.isEmpty())
        return enclose(name, quoteStr.at(0));
    if (isPlainName(name))
        return name;
    // Any other name is enclosed in the driver's identifier quote with that quote doubled
    // inside. The driver's own escaping passes a name through unchanged when it already
    // ends in a quote, which would let a setting carry SQL of its own.
    QChar quote('"');
    const QSqlDatabase db = database();
    if (db.isOpen() && db.driver()) {
        const QString probe =
            db.driver()->escapeIdentifier(QStringLiteral("x"), QSqlDriver::TableName);
        // The driver's quote is accepted only when escaping "x" gives three characters with the
        // same non-alphanumeric one at both ends, such as "x" in double quotes or `x`; otherwise
        // the double quote is kept.
        if (probe.size() == 3 && probe.at(1) == 'x' && probe.at(0) == probe.at(2) &&
            !probe.at(0).isLetterOrNumber())
            quote = probe.at(0);
    }
    return enclose(name, quote);
}

QString CustDbLink::lookupSql() const
{
    const AppSettings& s = gSettings();
    // The number column is quoted once and used in both the select list and the where clause.
    const QString tel = quoteIdentifier(s.custTelField);
    return "select " + tel + ", " + quoteIdentifier(s.custNameField) + ", " +
           quoteIdentifier(s.custKanaField) + " from " + quoteIdentifier(s.custTableName) +
           " where " + tel + " = ?";
}

bool CustDbLink::lookup(const QString& telNo, QString& name, QString& kana)
{
    ensureOpen();
    const QString sql = lookupSql();
    LogDetail("strSql=" + sql + " [" + FbLogValue(telNo) + "]");
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw AppError(query.lastError().text());
    query.addBindValue(telNo);
    if (!query.exec())
        throw AppError(query.lastError().text());
    // Only the first row is read; no row, or a null number in it, counts as not found.
    if (!query.next() || query.value(0).isNull())
        return false;
    name = query.value(1).toString();
    kana = query.value(2).toString();
    return true;
}

QList<TExtCustRow> CustDbLink::search(int item, const QString& value, bool partial)
{
    ensureOpen();
    const AppSettings& s = gSettings();
    const QString fields[] = {quoteIdentifier(s.custTelField), quoteIdentifier(s.custNameField),
                              quoteIdentifier(s.custKanaField)};
    QString sql = "select " + fields[0] + ", " + fields[1] + ", " + fields[2] + " from " +
                  quoteIdentifier(s.custTableName);
    // A blank value or an item outside 0 to 2 lists the whole table ordered by number.
    const bool all = value.trimmed().isEmpty() || item < 0 || item > 2;
    QString pattern;
    if (all) {
        sql += " order by " + fields[0];
    } else {
        pattern = LikePattern::text(value, partial);
        // The escape character named in the clause is the one LikePattern uses, and the rows are
        // ordered by the column searched.
        sql += " where " + fields[item] + " like ? escape '" + QLatin1Char(LikePattern::kEscape) +
               "' order by " + fields[item];
    }
    // The bound pattern is logged beside the SQL, since it does not appear in the text.
    LogDetail("Serarch SQL=" + sql + (all ? QString() : " [" + FbLogValue(pattern) + "]"));
    QSqlQuery query(database());
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw AppError(query.lastError().text());
    if (!all)
        query.addBindValue(pattern);
    if (!query.exec())
        throw AppError(query.lastError().text());
    QList<TExtCustRow> rows;
    // Every row is read into the list at once.
    while (query.next())
        rows << TExtCustRow{query.value(0).toString(), query.value(1).toString(),
                            query.value(2).toString()};
    return rows;
}
