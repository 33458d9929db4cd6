// The call totals: the ranking kept in the work table PRINT1 and the call list.
#include "dm_cmn_u.h"

#include "clock.h"
#include "diag_log.h"
#include "fb_client.h"
#include "row_reader.h"

#include <QHash>
#include <QTime>

#include <algorithm>

namespace {

// The texts the call direction is stored as.
QString directionText(TTotalDirection direction)
{
    return direction == TTotalDirection::Incoming ? QStringLiteral("着信") : QStringLiteral("発信");
}

// The conditions on the calls themselves (period, number, direction), with their values in
// order. The last day counts up to the start of the next one, so no call of its last second
// is lost.
QString callConditions(const TTotalCriteria& criteria, QVariantList& values)
{
    QString sql = "where g.DT_FROM >= ? and g.DT_FROM < ?\r\n";
    values << QDateTime(criteria.from, QTime(0, 0))
           << QDateTime(criteria.to.addDays(1), QTime(0, 0));
    if (!criteria.telNo.isEmpty()) {
        sql += "and g.TEL_NO = ?\r\n";
        values << criteria.telNo;
    }
    if (criteria.direction != TTotalDirection::All) {
        sql += "and g.TEL_TYPE = ?\r\n";
        values << directionText(criteria.direction);
    }
    return sql;
}

// The joins and conditions of the call list, with their values in order. Only calls whose
// number has a phone-book entry take part. Over many calls the numbers are joined as
// expressions: the engine then reads the phone book once into a hash instead of looking every
// call's number up in its index, a random read per call. Over few calls the lookups cost less
// than reading the whole phone book.
QString criteriaSql(const TTotalCriteria& criteria, QVariantList& values, bool manyCalls)
{
    QString sql = QStringLiteral("from LOG g join TELS t on ") +
                  (manyCalls ? "g.TEL_NO || '' = t.TEL_NO || ''" : "g.TEL_NO = t.TEL_NO") + "\r\n" +
                  callConditions(criteria, values);
    if (!criteria.custTelNon.isEmpty()) {
        sql += "and t.CUST_TEL_NON = ?\r\n";
        values << criteria.custTelNon;
    }
    return sql;
}

// The ranking of `criteria` as rows (K number, NAME, TOTAL), highest count first when
// `ordered`. Entries without a representative number (null or empty) count together under an
// empty number. A customer is named by the customer's own name (the phone-book name when no
// live customer has that number); a number by its phone-book name.
//
// The calls are counted per number first and only then joined with the phone book: the
// engine sorts the narrow number column of a million calls instead of whole joined rows, and
// looks each number up once instead of once per call.
QString rankingSql(const TTotalCriteria& criteria, QVariantList& values, bool ordered)
{
    // Grouped by an expression of the number: grouped by the column itself, the engine walks
    // the number's index and reads the calls in that order, a random read per call, several
    // times slower than sorting the numbers.
    const QString perNumber = "select g.TEL_NO || '' TEL_NO, count(*) TOTAL from LOG g\r\n" +
                              callConditions(criteria, values) + "group by 1";
    QString joined = "from (\r\n" + perNumber + ") c join TELS t on t.TEL_NO = c.TEL_NO\r\n";
    if (!criteria.custTelNon.isEmpty()) {
        joined += "where t.CUST_TEL_NON = ?\r\n";
        values << criteria.custTelNon;
    }
    const QString order = ordered ? QStringLiteral("order by r.TOTAL desc\r\n") : QString();
    if (criteria.grouping == TTotalGrouping::PerNumber)
        return "select r.K, r.CALLER NAME, r.TOTAL from (\r\nselect t.TEL_NO K, t.CALLER, "
               "c.TOTAL\r\n" +
               joined + ") r\r\n" + order;
    return "select r.K, coalesce((select max(u.CUST_NAME) from CUSTOMER u where u.CUST_TEL_NON = "
           "r.K and r.K <> '' and u.DEL_DT is null), r.CALLER) NAME, r.TOTAL from (\r\n"
           "select coalesce(t.CUST_TEL_NON, '') K, max(t.CALLER) CALLER, cast(sum(c.TOTAL) as "
           "integer) TOTAL\r\n" +
           joined + "group by 1) r\r\n" + order;
}

void bindAll(FbQuery& q, const QVariantList& values)
{
    for (const QVariant& value : values)
        q.bind(value);
}

void execLogged(FbQuery& q)
{
    LogDetail("strSql=" + q.logText());
    q.exec();
}

// Closes the query's result set however the read ends.
class ResultGuard
{
public:
    explicit ResultGuard(FbQuery& q)
        : m_q(q)
    {
    }
    ~ResultGuard() { m_q.close(); }
    ResultGuard(const ResultGuard&) = delete;
    ResultGuard& operator=(const ResultGuard&) = delete;

private:
    FbQuery& m_q;
};

// How often a long list tells its caller how far it is.
constexpr int kRowsPerReport = 500;

// Up to this many calls in the period, the call list looks their numbers up in the phone
// book's index one by one (see criteriaSql).
constexpr int kFewCalls = 20000;

// The call list keeps this many blocks of calls (kKeysPerPage each: a page of the report
// spans one or two).
constexpr std::size_t kBlocksKept = 64;

TTotalCallRow callRow(const FbQuery& q)
{
    TTotalCallRow row;
    row.LOG_NO = q.field(0).asInt();
    if (!q.field(1).isNull())
        row.DT_FROM = q.field(1).asDateTime();
    row.TEL_NO = q.field(2).asString();
    row.CALLER = q.field(3).asString();
    row.TEL_TYPE = q.field(4).asString();
    if (!q.field(5).isNull())
        row.PORT_NO = q.field(5).asInt();
    row.TEL_MEMO = q.field(6).asString();
    return row;
}

// A ranking row whose number is empty (a phone-book entry without representative number)
// is printed as one full-width space.
const QString kEmptyNumber = QStringLiteral("　");
const QString kOthersNumber = QStringLiteral("-");
const QString kOthersName = QStringLiteral("その他");

// Rankings older than this are left-overs of a program that ended before its next ranking.
constexpr int kStaleRankingDays = 1;

} // namespace

TTotalsReader::TTotalsReader(FbConnection& db)
    : m_db(db)
{
}

bool TTotalsReader::holdsManyCalls(const TTotalCriteria& criteria)
{
    QVariantList values;
    FbQuery q(m_db);
    q.setReadOnly(true);
    q.setSql("select first 1 skip " + QString::number(kFewCalls) + " 1 from LOG g\r\n" +
             callConditions(criteria, values));
    bindAll(q, values);
    LogDetail("strSql=" + q.logText());
    const ResultGuard guard(q);
    q.open();
    return !q.eof();
}

int TTotalsReader::TotalTops(const TTotalCriteria& criteria, std::optional<int> limit,
                             int previousRun)
{
    LogDetail("TdmCmn.TotalTops limit=" + (limit ? QString::number(*limit) : QString("none")));
    FbQuery q(m_db);
    q.setSql("select gen_id(SEQ_PRINT_RUN, 1) from RDB$DATABASE");
    q.open();
    const int runNo = q.field(0).asInt();
    q.close();
    const QDateTime runAt = Clock::now();

    // This station's previous ranking and stale left-overs go; the rankings other stations
    // are making at this moment stay untouched.
    q.setSql("delete from PRINT1 where RUN_NO = ? or RUN_DT < ?");
    q.bind(previousRun).bind(runAt.addDays(-kStaleRankingDays));
    execLogged(q);

    QVariantList values;
    const QString ranking = rankingSql(criteria, values, limit.has_value());
    if (!limit) {
        // Every row: one statement copies the whole ranking.
        q.setSql("insert into PRINT1 (RUN_NO, RUN_DT, TEL_NO, CALLER, TOTAL)\r\n"
                 "select cast(? as integer), cast(? as timestamp), coalesce(nullif(x.K, ''), "
                 "cast(? as varchar(30))), x.NAME, x.TOTAL from (\r\n" +
                 ranking + ") x\r\n");
        q.bind(runNo).bind(runAt).bind(kEmptyNumber);
        bindAll(q, values);
        execLogged(q);
        return runNo;
    }

    q.setSql(ranking);
    bindAll(q, values);
    LogDetail("strSql=" + q.logText());
    QList<TPrint> tops;
    qint64 others = 0;
    {
        const ResultGuard guard(q);
        for (q.open(); !q.eof(); q.next()) {
            if (tops.size() >= *limit) {
                others += q.field(2).asInt();
                continue;
            }
            TPrint row;
            row.TEL_NO = q.field(0).asString();
            if (row.TEL_NO.isEmpty())
                row.TEL_NO = kEmptyNumber;
            row.CALLER = q.field(1).asString();
            row.TOTAL = q.field(2).asInt();
            tops << row;
        }
    }
    if (others > 0) {
        TPrint rest;
        rest.TEL_NO = kOthersNumber;
        rest.CALLER = kOthersName;
        rest.TOTAL = static_cast<int>(others);
        tops << rest;
    }
    for (const TPrint& row : tops) {
        q.setSql("insert into PRINT1 (RUN_NO, RUN_DT, TEL_NO, CALLER, TOTAL) values "
                 "(?, ?, ?, ?, ?)");
        q.bind(runNo).bind(runAt).bind(row.TEL_NO).bind(row.CALLER).bind(row.TOTAL);
        execLogged(q);
    }
    return runNo;
}

QList<TPrint> TTotalsReader::PrintRows(int runNo)
{
    FbQuery q(m_db);
    q.setReadOnly(true);
    q.setSql("select TEL_NO, CALLER, TOTAL from PRINT1 where RUN_NO = ? order by TOTAL desc");
    q.bind(runNo);
    LogDetail("strSql=" + q.logText());
    QList<TPrint> rows;
    const ResultGuard guard(q);
    for (q.open(); !q.eof(); q.next()) {
        TPrint row;
        row.TEL_NO = q.field(0).asString();
        row.CALLER = q.field(1).asString();
        row.TOTAL = q.field(2).asInt();
        rows << row;
    }
    return rows;
}

std::optional<QList<int>> TTotalsReader::TotalCallKeys(const TTotalCriteria& criteria,
                                                       const std::function<bool(int rows)>& onRows)
{
    QVariantList values;
    FbQuery q(m_db);
    q.setReadOnly(true);
    // Put in order here: the engine would sort whole joined rows.
    q.setSql("select g.LOG_NO\r\n" + criteriaSql(criteria, values, holdsManyCalls(criteria)));
    bindAll(q, values);
    LogDetail("strSql=" + q.logText());
    QList<int> keys;
    const ResultGuard guard(q);
    for (q.open(); !q.eof(); q.next()) {
        keys << q.field(0).asInt();
        if (onRows && keys.size() % kRowsPerReport == 0 && !onRows(int(keys.size())))
            return std::nullopt;
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

// --- The call list read as it is shown ---------------------------------------------------

struct TTotalCallList::Block
{
    int number = 0;
    QList<std::optional<TTotalCallRow>> rows; // one per key of the block
};

TTotalCallList::TTotalCallList(const QString& database, const QString& user,
                               const QString& password)
    : m_db(std::make_unique<FbConnection>())
    , m_byKey(std::make_unique<FbQuery>(*m_db))
{
    m_db->setDatabaseName(database);
    m_db->setLogin(user, password);
    m_byKey->setReadOnly(true);
    m_byKey->setKeepPrepared(true);
}

TTotalCallList::~TTotalCallList() = default;

bool TTotalCallList::readKeys(const TTotalCriteria& criteria,
                              const std::function<bool(int rows)>& onRows)
{
    const QMutexLocker lock(&m_mutex);
    m_blocks.clear();
    std::optional<QList<int>> keys = TTotalsReader(*m_db).TotalCallKeys(criteria, onRows);
    m_keys = keys ? std::move(*keys) : QList<int>();
    return keys.has_value();
}

int TTotalCallList::count() const
{
    const QMutexLocker lock(&m_mutex);
    return int(m_keys.size());
}

std::optional<TTotalCallRow> TTotalCallList::row(int index)
{
    const QMutexLocker lock(&m_mutex);
    return block(index / kKeysPerPage).rows.at(index % kKeysPerPage);
}

const TTotalCallList::Block& TTotalCallList::block(int number)
{
    const auto kept = std::find_if(m_blocks.begin(), m_blocks.end(),
                                   [number](const Block& b) { return b.number == number; });
    if (kept != m_blocks.end()) {
        m_blocks.splice(m_blocks.begin(), m_blocks, kept);
        return m_blocks.front();
    }
    Block read{number, {}};
    try {
        read.rows = readBlock(number);
    } catch (const FbError& e) {
        if (!e.isConnectionLost())
            throw;
        LogError("The totals' call list connects again: " + e.message());
        try {
            m_db->close();
        } catch (const FbError&) {
            // The handle is dropped all the same; the next statement attaches anew.
        }
        read.rows = readBlock(number);
    }
    m_blocks.push_front(std::move(read));
    if (m_blocks.size() > kBlocksKept)
        m_blocks.pop_back();
    return m_blocks.front();
}

// The calls of one block of keys, by key: one statement, the same for every full block, so it
// is compiled once.
QList<std::optional<TTotalCallRow>> TTotalCallList::readBlock(int number)
{
    const QList<int> keys = m_keys.mid(qsizetype(number) * kKeysPerPage, kKeysPerPage);
    m_byKey->setSql(
        "select g.LOG_NO, g.DT_FROM, g.TEL_NO, t.CALLER, g.TEL_TYPE, g.PORT_NO, "
        "g.TEL_MEMO\r\nfrom LOG g join TELS t on g.TEL_NO = t.TEL_NO\r\nwhere g.LOG_NO" +
        PageKeysIn(keys.size()));
    BindPageKeys(*m_byKey, keys);
    QHash<int, TTotalCallRow> found;
    {
        const ResultGuard guard(*m_byKey);
        for (m_byKey->open(); !m_byKey->eof(); m_byKey->next()) {
            const TTotalCallRow row = callRow(*m_byKey);
            found.insert(row.LOG_NO, row);
        }
    }
    QList<std::optional<TTotalCallRow>> rows;
    rows.reserve(keys.size());
    for (const int key : keys) {
        const auto it = found.constFind(key);
        rows << (it == found.cend() ? std::nullopt : std::optional<TTotalCallRow>(*it));
    }
    return rows;
}

int TdmCmn::TotalTops(const TTotalCriteria& criteria, std::optional<int> limit)
{
    m_lastPrintRun = TTotalsReader(*m_db).TotalTops(criteria, limit, m_lastPrintRun);
    return m_lastPrintRun;
}

QList<TPrint> TdmCmn::PrintRows(int runNo)
{
    return TTotalsReader(*m_db).PrintRows(runNo);
}
