#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class FbConnection;
class FbQuery;

// Rows of the data export. Text columns carry the stored Shift-JIS bytes as they stand (an
// export text file is Shift-JIS too, so a million rows pass without being converted twice);
// a null text column reads as empty. An invalid date-time is a null column.

// A call of the call history with the caller's name from the phone book.
struct TExportCallRow
{
    QDateTime DT_FROM;
    QByteArray TEL_NO;
    QByteArray TEL_TYPE;
    std::optional<int> PORT_NO;
    QByteArray CALLER;
    QDateTime DT_TO;
    QByteArray TEL_MEMO;
};

// A support record with its customer, the number of its call and the names of its type,
// result and user.
struct TExportAcceptRow
{
    QByteArray CUST_NAME;
    QByteArray CUST_TEL;
    QByteArray TEL_NO;
    QDateTime ACT_DT;
    QByteArray TYPE_NAME;
    QByteArray RESULT_NAME;
    QByteArray USERNM;
    QByteArray TITLE;
    QByteArray CONTENT;
};

// A supplementary customer field that is in use (OPTION_M, not deleted, ID 1 to 20).
struct TExportOptionField
{
    int OPTION_ID = 0;
    QString DESP_NAME;
    QString FIELD_TYPE;

    // A choice from a list: exported as the name of the chosen entry.
    bool isChoice() const { return FIELD_TYPE == QLatin1String("m"); }
    // The column title: the field's name, or "項目" and the two-digit ID when it has none.
    QString columnName() const;
};

// A customer (not deleted) with the name of the responsible user; OPTIONS holds one value
// per field handed to ReadCustomers, in the same order.
struct TExportCustomerRow
{
    int CUST_NO = 0;
    QByteArray CUST_NAME;
    QByteArray CUST_KANA;
    QDateTime BIRTH_DT;
    std::optional<int> SEX;
    QByteArray CUST_TEL;
    QByteArray FAX_NO;
    QByteArray ZIP_CD;
    QByteArray ADDRESS;
    QByteArray MAP_URL;
    QByteArray EMAIL;
    QByteArray HP_URL;
    QByteArray USERNM;
    QByteArray OTHERS;
    QList<QByteArray> OPTIONS;
};

// A range of customer numbers read by one statement: low to high, or from low upward when
// high is empty; `whole` means every customer (a single batch).
struct TCustomerBatch
{
    int low = 0;
    std::optional<int> high;
    bool whole = false;
};

// The reads of the data export, on a connection of its own to the program's database (same
// location and login as the data module), so that an export can run on a worker thread
// while the windows keep using the data module. Create, use and destroy a reader on one
// thread. Each read streams its rows to a callback that returns false to stop early; the
// read then returns false. Database errors are raised as FbError.
class TExportReader
{
public:
    explicit TExportReader(const QString& databasePath);
    ~TExportReader();
    TExportReader(const TExportReader&) = delete;
    TExportReader& operator=(const TExportReader&) = delete;

    // Calls whose DT_FROM falls on the days `from` to `to` (both whole days included; an
    // end before the start selects nothing), in LOG_NO order.
    int CountCalls(const QDate& from, const QDate& to);
    bool ReadCalls(const QDate& from, const QDate& to,
                   const std::function<bool(const TExportCallRow&)>& onRow);

    // Support records whose ACT_DT falls on the days `from` to `to`, in ACT_NO order.
    int CountAccepts(const QDate& from, const QDate& to);
    bool ReadAccepts(const QDate& from, const QDate& to,
                     const std::function<bool(const TExportAcceptRow&)>& onRow);

    // The supplementary fields in use, in OPTION_ID order.
    QList<TExportOptionField> OptionFields();
    // Customers not deleted, and the highest customer number of those.
    void CountCustomers(int& count, int& maxCustNo);
    // The customers not deleted with the values of `fields`, in CUST_NO order, read in
    // batches of 10,000 customer numbers (CustomerBatches(maxCustNo)) so that no result set
    // holds the whole table.
    bool ReadCustomers(const QList<TExportOptionField>& fields, int maxCustNo,
                       const std::function<bool(const TExportCustomerRow&)>& onRow);

    // The batches for customer numbers up to maxCustNo: none for 0; one batch of every
    // customer up to 10,000; otherwise 0-9999, 10000-19999, ... and the last from its low
    // bound upward.
    static QList<TCustomerBatch> CustomerBatches(int maxCustNo);
    static constexpr int kCustomerBatchSize = 10000;

private:
    std::unique_ptr<FbConnection> m_db;
    std::unique_ptr<FbQuery> m_query;
};
