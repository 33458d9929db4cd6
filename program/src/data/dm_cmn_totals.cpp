// The call totals: the ranking kept in the work table PRINT1 and the call list.
#include "dm_cmn_u.h"

#include "clock.h"
#include "diag_log.h"
#include "fb_client.h"

#include <QTime>

namespace {

// The texts the call direction is stored as.
QString directionText(TTotalDirection direction)
{
    return direction == TTotalDirection::Incoming ? QStringLiteral("着信") : QStringLiteral("発信");
}

// The joins and conditions shared by the ranking and the list, with their values in order.
// Only calls whose number has a phone-book entry take part; the last day counts up to the
// start of the next one, so no call of its last second is lost.
QString criteriaSql(const TTotalCriteria& criteria, QVariantList& values)
{
    QString sql = "from LOG g join TELS t on g.TEL_NO = t.TEL_NO\r\n"
                  "where g.DT_FROM >= ? and g.DT_FROM < ?\r\n";
    values << QDateTime(criteria.from, QTime(0, 0))
           << QDateTime(criteria.to.addDays(1), QTime(0, 0));
    if (!criteria.telNo.isEmpty()) {
        sql += "and g.TEL_NO = ?\r\n";
        values << criteria.telNo;
    }
    if (!criteria.custTelNon.isEmpty()) {
        sql += "and t.CUST_TEL_NON = ?\r\n";
        values << criteria.custTelNon;
    }
    if (criteria.direction != TTotalDirection::All) {
        sql += "and g.TEL_TYPE = ?\r\n";
        values << directionText(criteria.direction);
    }
    return sql;
}

QString groupColumn(const TTotalCriteria& criteria)
{
    return criteria.grouping == TTotalGrouping::PerNumber ? "t.TEL_NO" : "t.CUST_TEL_NON";
}

void bindAll(FbQuery& q, const QVariantList& values)
{
    for (const QVariant& value : values)
        q.bind(value);
}

// A ranking row whose number is empty (a phone-book entry without representative number)
// is printed as one full-width space.
const QString kEmptyNumber = QStringLiteral("　");
const QString kOthersNumber = QStringLiteral("-");
const QString kOthersName = QStringLiteral("その他");

// Rankings older than this are left-overs of a program that ended before its next ranking.
constexpr int kStaleRankingDays = 1;

} // namespace

int TdmCmn::TotalTops(const TTotalCriteria& criteria, std::optional<int> limit)
{
    LogDetail("TdmCmn.TotalTops limit=" + (limit ? QString::number(*limit) : QString("none")));
    const int runNo = GetGenId("SEQ_PRINT_RUN");
    const QDateTime runAt = Clock::now();

    // This program's previous ranking and stale left-overs go; the rankings other stations
    // are making at this moment stay untouched.
    FbQuery& del = *m_fnc;
    del.setSql("delete from PRINT1 where RUN_NO = ? or RUN_DT < ?");
    del.bind(m_lastPrintRun).bind(runAt.addDays(-kStaleRankingDays));
    execLogged(del);
    m_lastPrintRun = runNo;

    QVariantList values;
    const QString where = criteriaSql(criteria, values);
    const QString key = groupColumn(criteria);
    if (!limit) {
        // Every row: one statement copies the whole ranking.
        FbQuery& q = *m_fnc;
        q.setSql("insert into PRINT1 (RUN_NO, RUN_DT, TEL_NO, CALLER, TOTAL)\r\n"
                 "select cast(? as integer), cast(? as timestamp), coalesce(nullif(" +
                 key + ", ''), cast(? as varchar(30))), max(t.CALLER), count(g.TEL_NO)\r\n" +
                 where + "group by " + key + "\r\n");
        q.bind(runNo).bind(runAt).bind(kEmptyNumber);
        bindAll(q, values);
        execLogged(q);
        return runNo;
    }

    FbQuery& q = *m_sqlWork2;
    q.setSql("select " + key + ", max(t.CALLER) CALLER, count(g.TEL_NO) TOTAL\r\n" + where +
             "group by " + key + "\r\norder by count(g.LOG_NO) desc\r\n");
    bindAll(q, values);
    LogDetail("strSql=" + q.logText());
    QList<TPrint> tops;
    qint64 others = 0;
    try {
        q.open();
        for (; !q.eof(); q.next()) {
            if (tops.size() < *limit) {
                TPrint row;
                row.TEL_NO = q.field(0).asString();
                if (row.TEL_NO.isEmpty())
                    row.TEL_NO = kEmptyNumber;
                row.CALLER = q.field(1).asString();
                row.TOTAL = q.field(2).asInt();
                tops << row;
            } else {
                others += q.field(2).asInt();
            }
        }
        q.close();
    } catch (...) {
        q.close();
        throw;
    }
    if (others > 0) {
        TPrint rest;
        rest.TEL_NO = kOthersNumber;
        rest.CALLER = kOthersName;
        rest.TOTAL = static_cast<int>(others);
        tops << rest;
    }
    FbQuery& ins = *m_fnc;
    for (const TPrint& row : tops) {
        ins.setSql("insert into PRINT1 (RUN_NO, RUN_DT, TEL_NO, CALLER, TOTAL) values "
                   "(?, ?, ?, ?, ?)");
        ins.bind(runNo).bind(runAt).bind(row.TEL_NO).bind(row.CALLER).bind(row.TOTAL);
        execLogged(ins);
    }
    return runNo;
}

QList<TPrint> TdmCmn::PrintRows(int runNo)
{
    FbQuery& q = *m_sqlWork2;
    q.setSql("select TEL_NO, CALLER, TOTAL from PRINT1 where RUN_NO = ? order by TOTAL desc");
    q.bind(runNo);
    LogDetail("strSql=" + q.logText());
    QList<TPrint> rows;
    try {
        q.open();
        for (; !q.eof(); q.next()) {
            TPrint row;
            row.TEL_NO = q.field(0).asString();
            row.CALLER = q.field(1).asString();
            row.TOTAL = q.field(2).asInt();
            rows << row;
        }
        q.close();
    } catch (...) {
        q.close();
        throw;
    }
    return rows;
}

QList<TTotalCallRow> TdmCmn::TotalCalls(const TTotalCriteria& criteria)
{
    QVariantList values;
    const QString where = criteriaSql(criteria, values);
    FbQuery& q = *m_sqlWork2;
    q.setSql("select g.LOG_NO, g.DT_FROM, g.TEL_NO, t.CALLER, g.TEL_TYPE, g.PORT_NO, "
             "g.TEL_MEMO\r\n" +
             where + "order by g.LOG_NO\r\n");
    bindAll(q, values);
    LogDetail("strSql=" + q.logText());
    QList<TTotalCallRow> rows;
    try {
        q.open();
        for (; !q.eof(); q.next()) {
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
        }
        q.close();
    } catch (...) {
        q.close();
        throw;
    }
    return rows;
}
