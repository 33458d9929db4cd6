#pragma once

#include "app_error.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

// A thin wrapper over Firebird's client library: one connection, statements with bound
// parameters, typed column reads, BLOBs, and one transaction per statement (each statement
// commits on its own). SQL dialect 1 and the connection character set NONE: text columns
// hold Shift-JIS bytes as they stand, converted at this edge with Sjis::encode/decode.
//
// Bound values (QVariant): QString is text (sent as Shift-JIS bytes), QByteArray is raw bytes
// (a BLOB, or text already encoded), integers, double, QDateTime and QDate (a time stamp at
// midnight); a null QVariant is SQL null. A value bound to a BLOB column is written as a BLOB.

// Raised by every failing database call: Firebird's own message and its error codes. code()
// is the first (main) code of the status vector.
class FbError : public AppError
{
public:
    FbError(const QString& message, QList<int> codes);

    const QList<int>& codes() const { return m_codes; }
    bool hasCode(int code) const { return m_codes.contains(code); }
    // True when the error says the connection to the database is gone (network error,
    // lost connection, shutdown), whatever the language of Firebird's text.
    bool isConnectionLost() const;

private:
    QList<int> m_codes;
};

// Firebird error codes the program reacts to.
namespace FbCode {
constexpr int kNetworkError = 335544721;
constexpr int kNetReadError = 335544726;
constexpr int kNetWriteError = 335544727;
constexpr int kLostDbConnection = 335544741;
constexpr int kConnLost = 335544648;
constexpr int kShutdown = 335544528;
constexpr int kShutdownInProgress = 335544506;
constexpr int kAttachmentShutdown = 335544856;
constexpr int kStringTruncation = 335544914;
constexpr int kArithmeticOverflow = 335544321;
constexpr int kUniqueKeyViolation = 335544665;
constexpr int kPrimaryKeyViolation = 335544349;
constexpr int kIoError = 335544344;

bool isConnectionLost(int code);
} // namespace FbCode

struct FbConnectionData;

// The connection to one database. Opened on demand by the first statement, or by open().
class FbConnection
{
public:
    FbConnection();
    ~FbConnection();
    FbConnection(const FbConnection&) = delete;
    FbConnection& operator=(const FbConnection&) = delete;

    // A local file path, or the server form "host:/path/file.fdb".
    void setDatabaseName(const QString& name);
    const QString& databaseName() const;
    void setLogin(const QString& user, const QString& password);

    bool connected() const;
    void open();
    // Detaches; the handle is dropped even when detaching fails (the error is still raised).
    void close();

    // Runs one statement without parameters or result (DDL among others), committed.
    void executeImmediate(const QString& sql);

    // Creates a new database file with SQL dialect 1 and character set NONE and leaves it
    // closed. Forced writes (every page write reaches the disk before the commit returns)
    // keep committed calls safe from a power cut; only throw-away test databases go without.
    // Detaches every connection of the process at once, waiting at most `timeoutMs`, for an
    // end that does not unwind (the connection objects must not be used afterwards). False
    // when the engine did not finish in time.
    static bool detachAllForExit(int timeoutMs);
    static void createDatabase(const QString& name, const QString& user, const QString& password,
                               bool forcedWrites = true);

    FbConnectionData& data();

private:
    std::unique_ptr<FbConnectionData> d;
};

// Several statements as one unit: while it is open, every query of its connection (except a
// long read) runs in this one read-write transaction instead of a transaction of its own, so
// the statements cost one commit together. commit() makes them permanent; an object that
// goes without commit() rolls them back, and so does the connection's close. One at a time
// per connection.
class FbTransaction
{
public:
    explicit FbTransaction(FbConnection& connection);
    ~FbTransaction();
    FbTransaction(const FbTransaction&) = delete;
    FbTransaction& operator=(const FbTransaction&) = delete;

    void commit();

private:
    FbConnection& m_connection;
    void* m_handle = nullptr; // the transaction this object started
};

// One column value of the current row.
class FbField
{
public:
    FbField() = default;
    explicit FbField(QVariant value)
        : m_value(std::move(value))
    {
    }

    bool isNull() const { return m_value.isNull(); }
    // Text columns decoded from Shift-JIS; numbers and time stamps as text; null as "".
    QString asString() const;
    QByteArray asBytes() const;
    int asInt() const;
    qint64 asInt64() const;
    double asDouble() const;
    QDateTime asDateTime() const;
    const QVariant& value() const { return m_value; }

private:
    QVariant m_value;
};

struct FbQueryData;

// A statement with its parameters and, for a select, its open result set. Parameters are
// marked "?" in the SQL text and bound in order. Each run has its own transaction: a
// statement without result commits when it has run; a select commits when its result set
// is closed (close(), setSql(), or destruction). Any error rolls the transaction back and
// closes the result set before it is raised.
class FbQuery
{
public:
    explicit FbQuery(FbConnection& connection);
    ~FbQuery();
    FbQuery(const FbQuery&) = delete;
    FbQuery& operator=(const FbQuery&) = delete;

    // Closes an open result set and forgets the bound values (and the cut below).
    void setSql(const QString& sql);
    // For the statements that record a call: a text value longer than its column is cut to
    // the column's width in Shift-JIS bytes on a character boundary, with an error-log line,
    // instead of failing the statement. Elsewhere such a value is refused (an insert or
    // update) or matches nothing (a select or delete), so that nothing a user typed is cut
    // silently.
    void setCutOverlongText(bool on);
    // Kept prepared, the statement is compiled once and reused by every run of the same SQL
    // text (for statements that run often, such as those of each incoming call). It is freed
    // when the SQL changes, on an error, when the connection closes and before any DDL.
    void setKeepPrepared(bool keep);
    // Runs in read-only transactions (for reads that must not cost a write at their commit).
    void setReadOnly(bool readOnly);
    // For a result read over a long time (a list that reads its rows as it shows them): a
    // read-only transaction, and the result ends (eof, the transaction rolled back) when the
    // connection closes; from then on open() throws, even after the connection has opened
    // again. The query may outlive its connection; it then opens nothing either.
    void setLongRead(bool on);
    // A long read whose connection has closed or gone: it opens nothing any more.
    bool ended() const;
    const QString& sql() const;
    FbQuery& bind(const QVariant& value);
    // Bound like bind(); the log shows "***" instead of the value (passwords and their hashes).
    FbQuery& bindSecret(const QVariant& value);
    void clearValues();

    // The statement followed by its bound values, for the diagnostic log.
    QString logText() const;
    // The engine's plan for the statement as it would run now (prepared, not run).
    QString plan();

    // Runs a select and positions on its first row (eof() when there is none).
    void open();
    bool isOpen() const;
    bool eof() const;
    void next();
    void close();

    // Runs a statement without result set; returns the number of rows it changed.
    int exec();

    int fieldCount() const;
    QString fieldName(int index) const;
    FbField field(int index) const;
    // By column name or alias, without regard to case; throws when there is no such column.
    FbField field(const QString& name) const;
    bool hasField(const QString& name) const;

private:
    std::unique_ptr<FbQueryData> d;
};

// The text a value is shown as in the diagnostic log.
QString FbLogValue(const QVariant& value);
