#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QString>

#include <functional>
#include <list>
#include <memory>
#include <optional>

class FbConnection;
class FbQuery;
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
    // The keys (LOG_NO) of the calls of `criteria`, in order. `onRows` (optional) hears the
    // number of keys read so far every few hundred; when it returns false the read stops and
    // nothing is returned.
    std::optional<QList<int>> TotalCallKeys(const TTotalCriteria& criteria,
                                            const std::function<bool(int rows)>& onRows = {});

private:
    // Whether the period (without the phone-book condition) holds more calls than are worth
    // looking up in the phone book one by one; reads no further than that.
    bool holdsManyCalls(const TTotalCriteria& criteria);

    FbConnection& m_db;
};

// The call list of the totals as a report shows it. The keys (LOG_NO) of every call of the
// criteria are read first, so that the count, and with it the page count, is known at once;
// the calls themselves are read by key, a block at a time, when a page asks for them, on a
// connection of the list's own. The last blocks read are kept.
//
// One thread at a time may use a list, whichever it is (the preview's, a printing worker's): a
// mutex guards the connection and the blocks. Every read is a statement of its own in a
// read-only read-committed transaction, so a list left open holds nothing back in the
// database. A call deleted after its key was read is missing; a lost connection is made again
// once before the error is raised.
class TTotalCallList
{
public:
    // Opens nothing yet: the connection is made by the first read.
    TTotalCallList(const QString& database, const QString& user, const QString& password);
    ~TTotalCallList();
    TTotalCallList(const TTotalCallList&) = delete;
    TTotalCallList& operator=(const TTotalCallList&) = delete;

    // Reads the keys of the calls of `criteria` (see TTotalsReader::TotalCallKeys); false when
    // `onRows` stopped the read.
    bool readKeys(const TTotalCriteria& criteria, const std::function<bool(int rows)>& onRows = {});
    // How many calls the list holds.
    int count() const;
    // The call at `index` (from 0, in LOG_NO order); none when it has been deleted since its
    // key was read. Raises FbError when it cannot be read.
    std::optional<TTotalCallRow> row(int index);

private:
    struct Block;
    const Block& block(int number);
    QList<std::optional<TTotalCallRow>> readBlock(int number);

    const std::unique_ptr<FbConnection> m_db;
    const std::unique_ptr<FbQuery> m_byKey;
    mutable QMutex m_mutex;
    QList<int> m_keys;
    std::list<Block> m_blocks; // most recently used first
};
