// The rows of the windows' lists: the day lists of the main window and the lists of a
// customer card.
#include "dm_cmn_u.h"

#include "diag_log.h"
#include "fb_client.h"
#include "row_reader.h"

#include <algorithm>
#include <limits>

namespace {

std::optional<int> optionalInt(const FbField& field)
{
    // A null column gives no value instead of the 0 that asInt might give.
    return field.isNull() ? std::nullopt : std::optional<int>(field.asInt());
}

TCallRow callRow(const FbQuery& r)
{
    TCallRow row;
    // Columns are read by name, so this suits the "g.*" selects below whatever the column order of
    // LOG.
    row.LOG_NO = r.field("LOG_NO").asInt();
    row.DT_FROM = r.field("DT_FROM").asDateTime();
    row.TEL_NO = r.field("TEL_NO").asString();
    row.TEL_TYPE = r.field("TEL_TYPE").asString();
    row.PORT_NO = optionalInt(r.field("PORT_NO"));
    row.CALLER = r.field("CALLER").asString();
    row.TEL_MEMO = r.field("TEL_MEMO").asString();
    row.ACT_NO = optionalInt(r.field("ACT_NO"));
    row.CUST_TEL_NON = r.field("CUST_TEL_NON").asString();
    row.READ_NAME = r.field("READ_NAME").asString();
    return row;
}

// The support record columns every support list has.
TAcceptRow acceptRow(const FbQuery& r)
{
    TAcceptRow row;
    row.ACT_NO = r.field("ACT_NO").asInt();
    row.ACT_DT = r.field("ACT_DT").asDateTime();
    row.TITLE = r.field("TITLE").asString();
    row.TYPE_NAME = r.field("TYPE_NAME").asString();
    row.RESULT_NAME = r.field("RESULT_NAME").asString();
    row.USERNM = r.field("USERNM").asString();
    row.CONTENT = r.field("CONTENT").asString();
    row.CUST_NO = optionalInt(r.field("CUST_NO"));
    row.LOG_NO = optionalInt(r.field("LOG_NO"));
    return row;
}

// Runs the prepared select and turns every result row into a list row.
template<typename Row, typename RowOf>
QList<Row> readRows(FbQuery& q, RowOf rowOf)
{
    // The select must already be set and its values bound. The query is closed before returning,
    // so it can be reused.
    LogDetail("strSql=" + q.logText());
    q.open();
    QList<Row> rows;
    for (; !q.eof(); q.next())
        rows << rowOf(q);
    q.close();
    return rows;
}

// A row of a customer's call list: the call and its support record (kNoRecord: none).
using CallKey = std::pair<int, qint64>;
// The smallest qint64, so that the ascending ACT_NO order puts a call without a record before any
// of its records.
constexpr qint64 kNoRecord = std::numeric_limits<qint64>::min();

// A call row's place in a list of calls: newest first, calls of the same moment by LOG_NO
// (highest first), the support records of one call by ACT_NO (a call without one first).
// The call lists are put in this order here: the engine would sort whole rows, each with
// the room of a full memo, which takes seconds for a customer with thousands of calls.
struct CallPlace
{
    qint64 at = 0;
    int logNo = 0;
    qint64 actNo = kNoRecord;

    // Example: rows of the same moment with LOG_NO 5 and 7 come out as 7 first. Call 7 with no
    // record and call 7 with record 3 come out with the no-record row first.
    bool operator<(const CallPlace& other) const
    {
        if (at != other.at)
            return at > other.at;
        if (logNo != other.logNo)
            return logNo > other.logNo;
        return actNo < other.actNo;
    }

    CallKey key() const { return {logNo, actNo}; }
};

CallPlace placeOf(const TCallRow& row)
{
    // A null ACT_NO maps to kNoRecord, so a row's key matches the key that callKeysNewestFirst
    // built for it.
    return {SortableMoment(row.DT_FROM), row.LOG_NO, row.ACT_NO ? qint64(*row.ACT_NO) : kNoRecord};
}

bool newestFirst(const TCallRow& a, const TCallRow& b)
{
    return placeOf(a) < placeOf(b);
}

// The keys of the key statement's rows on `q` (LOG_NO, DT_FROM, ACT_NO), newest first.
QList<CallKey> callKeysNewestFirst(FbQuery& q)
{
    QList<CallPlace> places;
    LogDetail("strSql=" + q.logText());
    // The key statement fetches only three narrow columns, so sorting in memory stays cheap even
    // for thousands of calls.
    for (q.open(); !q.eof(); q.next()) {
        const FbField record = q.field(2);
        // Column 2 is the left-joined ACT_NO, which is null for a call without a support record.
        places << CallPlace{SortableMoment(q.field(1).asDateTime()), q.field(0).asInt(),
                            record.isNull() ? kNoRecord : record.asInt()};
    }
    q.close();
    std::sort(places.begin(), places.end());
    QList<CallKey> keys;
    keys.reserve(places.size());
    for (const CallPlace& place : std::as_const(places))
        keys << place.key();
    return keys;
}

// The call rows of a page of a customer's call list, by LOG_NO; a call whose number no
// longer belongs to the customer is left out.
QList<TCallRow> customerCallsOf(FbQuery& q, const QString& custTelNon, const QList<CallKey>& page)
{
    // The page's LOG_NOs are bound through BindPageKeys, with as many placeholders as the page has
    // keys.
    q.setSql("select g.LOG_NO, g.DT_FROM, g.TEL_NO, g.TEL_TYPE, g.PORT_NO, g.TEL_MEMO, "
             "t.CUST_TEL_NON, t.CALLER, t.READ_NAME, a.ACT_NO from LOG g left join TELS t on "
             "t.TEL_NO = g.TEL_NO left join ACCEPT_T a on a.LOG_NO = g.LOG_NO where g.LOG_NO" +
             PageKeysIn(page.size()));
    QList<int> logNos;
    for (const CallKey& key : page)
        logNos << key.first;
    BindPageKeys(q, logNos);
    QList<TCallRow> rows;
    // Rows come back in the engine's order; FindCustomerCalls gives the reader a key function for
    // each row.
    for (q.open(); !q.eof(); q.next()) {
        TCallRow row;
        row.LOG_NO = q.field(0).asInt();
        row.DT_FROM = q.field(1).asDateTime();
        row.TEL_NO = q.field(2).asString();
        row.TEL_TYPE = q.field(3).asString();
        row.PORT_NO = optionalInt(q.field(4));
        row.TEL_MEMO = q.field(5).asString();
        row.CUST_TEL_NON = q.field(6).asString();
        row.CALLER = q.field(7).asString();
        row.READ_NAME = q.field(8).asString();
        row.ACT_NO = optionalInt(q.field(9));
        // The numbers are joined again by TEL_NO. If the number now belongs to another customer
        // than when the keys were read, the call is dropped.
        if (row.CUST_TEL_NON == custTelNon)
            rows << row;
    }
    q.close();
    return rows;
}

QDateTime startOf(const QDate& day)
{
    return QDateTime(day, QTime(0, 0));
}

} // namespace

QList<TCallRow> TdmCmn::DayCalls(const QDate& day, TCallDirection direction)
{
    // Incoming and outgoing calls are told apart by the stored TEL_TYPE text; All adds no
    // condition and binds no third value.
    const bool filtered = direction != TCallDirection::All;
    FbQuery& q = sqlWork();
    q.setSql(QStringLiteral("select g.*, t.CUST_TEL_NON, t.CALLER, t.READ_NAME, a.ACT_NO from LOG "
                            "g left join TELS t on t.TEL_NO = g.TEL_NO left join ACCEPT_T a on "
                            "a.LOG_NO = g.LOG_NO where g.DT_FROM >= ? and g.DT_FROM < ?") +
             (filtered ? QStringLiteral(" and g.TEL_TYPE = ?") : QString()));
    q.bind(startOf(day)).bind(startOf(day.addDays(1)));
    if (filtered)
        q.bind(direction == TCallDirection::Incoming ? QStringLiteral("着信")
                                                     : QStringLiteral("発信"));
    QList<TCallRow> rows = readRows<TCallRow>(q, callRow);
    // Sorted in memory in CallPlace order rather than by the engine.
    std::sort(rows.begin(), rows.end(), newestFirst);
    return rows;
}

std::optional<TCallRow> TdmCmn::CallRow(int logNo)
{
    FbQuery& q = sqlWork();
    q.setSql("select g.*, t.CUST_TEL_NON, t.CALLER, t.READ_NAME, a.ACT_NO from LOG g left join "
             "TELS t on t.TEL_NO = g.TEL_NO left join ACCEPT_T a on a.LOG_NO = g.LOG_NO where "
             "g.LOG_NO = ?");
    q.bind(logNo);
    const QList<TCallRow> rows = readRows<TCallRow>(q, callRow);
    // A call with several support records gives several rows, and only the first is returned.
    return rows.isEmpty() ? std::nullopt : std::optional<TCallRow>(rows.first());
}

QList<TAcceptRow> TdmCmn::DayAccepts(const QDate& day)
{
    FbQuery& q = sqlWork();
    // The inner join leaves out records with no customer and records of deleted customers.
    q.setSql("select a.*, c.CUST_NAME, c.CUST_TEL_NON, u.USERNM, t.TYPE_NAME, r.RESULT_NAME "
             "from ACCEPT_T a join CUSTOMER c on a.CUST_NO = c.CUST_NO left join USER_M u on "
             "u.USERID = a.USERID left join ACCEPT_TYPE t on t.TYPE_ID = a.TYPE_ID left join "
             "ACCEPT_RESULT r on r.RESULT_ID = a.RESULT_ID where c.DEL_DT is null and a.ACT_DT "
             ">= ? and a.ACT_DT < ? order by a.ACT_DT desc");
    q.bind(startOf(day)).bind(startOf(day.addDays(1)));
    return readRows<TAcceptRow>(q, [](const FbQuery& r) {
        TAcceptRow row = acceptRow(r);
        row.CUST_NAME = r.field("CUST_NAME").asString();
        row.CUST_TEL_NON = r.field("CUST_TEL_NON").asString();
        return row;
    });
}

QList<TTelsRow> TdmCmn::CustomerTels(const QString& custTelNon)
{
    // An empty customer number returns nothing without running a query.
    if (custTelNon.isEmpty())
        return {};
    FbQuery& q = sqlWork2();
    q.setSql("select TEL_NO, CALLER, READ_NAME from TELS where CUST_TEL_NON = ? order by TEL_NO");
    q.bind(custTelNon);
    return readRows<TTelsRow>(q, [](const FbQuery& r) {
        return TTelsRow{r.field("TEL_NO").asString(), r.field("CALLER").asString(),
                        r.field("READ_NAME").asString()};
    });
}

QList<TCallRow> TdmCmn::CustomerCalls(const QString& custTelNon)
{
    // Reads every page at once.
    return FindCustomerCalls(custTelNon)->takeAll();
}

std::unique_ptr<TRowReader<TCallRow>> TdmCmn::FindCustomerCalls(const QString& custTelNon)
{
    QList<CallKey> keys;
    // With an empty customer number the key list stays empty, and the reader yields no rows.
    if (!custTelNon.isEmpty()) {
        FbQuery& q = sqlWork2();
        q.setSql("select g.LOG_NO, g.DT_FROM, a.ACT_NO from TELS t join LOG g on g.TEL_NO = "
                 "t.TEL_NO left join ACCEPT_T a on a.LOG_NO = g.LOG_NO where t.CUST_TEL_NON = ?");
        q.bind(custTelNon);
        keys = callKeysNewestFirst(q);
    }
    // The reader owns a query of its own on the same connection. It is kept prepared, so every
    // page reuses one statement.
    auto pages = std::make_unique<FbQuery>(*m_db);
    pages->setKeepPrepared(true);
    return std::make_unique<TKeyedReader<CallKey, TCallRow>>(
        std::move(pages), std::move(keys),
        [custTelNon](FbQuery& q, const QList<CallKey>& page) {
            return customerCallsOf(q, custTelNon, page);
        },
        [](const TCallRow& row) { return placeOf(row).key(); });
}

QList<TAcceptRow> TdmCmn::CustomerAccepts(int custNo)
{
    // -1 stands for no customer, and gives an empty list without a query.
    if (custNo == -1)
        return {};
    FbQuery& q = sqlWork2();
    q.setSql("select a.*, u.USERNM, t.TYPE_NAME, r.RESULT_NAME from ACCEPT_T a left join USER_M u "
             "on u.USERID = a.USERID left join ACCEPT_TYPE t on t.TYPE_ID = a.TYPE_ID left join "
             "ACCEPT_RESULT r on r.RESULT_ID = a.RESULT_ID where a.CUST_NO = ? order by a.ACT_DT "
             "desc");
    q.bind(custNo);
    return readRows<TAcceptRow>(q, acceptRow);
}
