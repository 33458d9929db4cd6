// The call totals: the ranking kept in the work table PRINT1 and the call list.
#include "dm_cmn_u.h"

#include "clock.h"
#include "diag_log.h"
#include "fb_client.h"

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
// number has a phone-book entry take part.
QString criteriaSql(const TTotalCriteria& criteria, QVariantList& values)
{
    QString sql =
        "from LOG g join TELS t on g.TEL_NO = t.TEL_NO\r\n" + callConditions(criteria, values);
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

std::optional<QList<TTotalCallRow>>
TTotalsReader::TotalCalls(const TTotalCriteria& criteria,
                          const std::function<bool(int rows)>& onRows)
{
    QVariantList values;
    const QString where = criteriaSql(criteria, values);
    FbQuery q(m_db);
    q.setReadOnly(true);
    // Put in LOG_NO order here: the engine would sort whole rows, each with the room of a full
    // memo, through temporary files.
    q.setSql("select g.LOG_NO, g.DT_FROM, g.TEL_NO, t.CALLER, g.TEL_TYPE, g.PORT_NO, "
             "g.TEL_MEMO\r\n" +
             where);
    bindAll(q, values);
    LogDetail("strSql=" + q.logText());
    QList<TTotalCallRow> rows;
    const ResultGuard guard(q);
    for (q.open(); !q.eof(); q.next()) {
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
        rows << row;
        if (onRows && rows.size() % kRowsPerReport == 0 && !onRows(int(rows.size())))
            return std::nullopt;
    }
    std::sort(rows.begin(), rows.end(),
              [](const TTotalCallRow& a, const TTotalCallRow& b) { return a.LOG_NO < b.LOG_NO; });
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

QList<TTotalCallRow> TdmCmn::TotalCalls(const TTotalCriteria& criteria)
{
    return *TTotalsReader(*m_db).TotalCalls(criteria);
}
