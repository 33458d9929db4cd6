#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class FbConnection;
struct TPrint;

// What the call totals count or list: the calls of a period whose number has a phone-book
// entry, optionally of one direction, one number or one representative number.

enum class TTotalGrouping
{
    PerNumber = 0,  // per telephone number (TELS.TEL_NO)
    PerCustomer = 1 // per representative number (TELS.CUST_TEL_NON)
};

enum class TTotalDirection
{
    Incoming = 0, // "着信"
    Outgoing = 1, // "発信"
    All = 2
};

struct TTotalCriteria
{
    QDate from; // first day, from 0:00:00
    QDate to;   // last day, up to its very end (every call before the next day's 0:00:00)
    TTotalDirection direction = TTotalDirection::Incoming;
    TTotalGrouping grouping = TTotalGrouping::PerNumber;
    QString telNo;      // when not empty: only the calls of this number
    QString custTelNon; // when not empty: only the numbers of this representative number
};

// A call of the call list, with the caller's name from the phone book. PORT_NO is missing
// when the call has none.
struct TTotalCallRow
{
    int LOG_NO = 0;
    QDateTime DT_FROM;
    QString TEL_NO;
    QString CALLER;
    QString TEL_TYPE;
    std::optional<int> PORT_NO;
    QString TEL_MEMO;
};

// The call totals on one connection: the data module's own, or one that a worker thread opens
// for itself so that a long ranking or list never holds the windows. Use a reader on the
// thread that uses its connection. Database errors are raised as FbError.
class TTotalsReader
{
public:
    explicit TTotalsReader(FbConnection& db);

    // Ranks the calls of `criteria` per number (or representative number; an empty one is
    // kept as one full-width space) into the work table PRINT1 under a new run key, which it
    // returns: every row, or the `limit` highest counts followed, when the counts left out
    // add up to more than 0, by one row "-" "その他" holding their sum. The ranking
    // `previousRun` of the same station (0: none) and any ranking older than a day are
    // removed first; rankings that other stations are making at the same time stay.
    int TotalTops(const TTotalCriteria& criteria, std::optional<int> limit, int previousRun);
    // The rows of one ranking, highest count first.
    QList<TPrint> PrintRows(int runNo);
    // The calls of `criteria` in LOG_NO order, with the callers' names. `onRows` (optional)
    // hears the number of rows read so far every few hundred rows; when it returns false the
    // read stops and nothing is returned.
    std::optional<QList<TTotalCallRow>>
    TotalCalls(const TTotalCriteria& criteria, const std::function<bool(int rows)>& onRows = {});

private:
    FbConnection& m_db;
};
