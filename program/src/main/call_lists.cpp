#include "call_lists.h"

#include "diag_log.h"
#include "dm_cmn_u.h"
#include "fb_client.h"

#include <QDateTime>

namespace CallLists {

QList<QStringList> logRows(TdmCmn& dm, const QDate& day, Direction direction, bool useAccept)
{
    QString filter;
    if (direction == Direction::Incoming || direction == Direction::Outgoing)
        filter = QStringLiteral(" and g.TEL_TYPE = ?");
    FbQuery& q = dm.sqlWork();
    q.setSql("select g.*, t.CUST_TEL_NON, t.CALLER, t.READ_NAME, a.ACT_NO from LOG g left join "
             "TELS t on t.TEL_NO = g.TEL_NO left join ACCEPT_T a on a.LOG_NO = g.LOG_NO where "
             "g.DT_FROM >= ? and g.DT_FROM < ?" +
             filter + " order by g.DT_FROM desc");
    q.bind(QDateTime(day, QTime(0, 0))).bind(QDateTime(day.addDays(1), QTime(0, 0)));
    if (direction == Direction::Incoming)
        q.bind(QStringLiteral("着信"));
    else if (direction == Direction::Outgoing)
        q.bind(QStringLiteral("発信"));
    LogDetail("strSql=" + q.logText());
    q.open();
    QList<QStringList> rows;
    for (; !q.eof(); q.next())
        rows << CustLists::logRow(q, useAccept);
    q.close();
    return rows;
}

QList<QStringList> acceptRows(TdmCmn& dm, const QDate& day)
{
    FbQuery& q = dm.sqlWork();
    q.setSql("select a.*, c.CUST_NAME, c.CUST_TEL_NON, u.USERNM, t.TYPE_NAME, r.RESULT_NAME "
             "from ACCEPT_T a join CUSTOMER c on a.CUST_NO = c.CUST_NO left join USER_M u on "
             "u.USERID = a.USERID left join ACCEPT_TYPE t on t.TYPE_ID = a.TYPE_ID left join "
             "ACCEPT_RESULT r on r.RESULT_ID = a.RESULT_ID where c.DEL_DT is null and a.ACT_DT "
             ">= ? and a.ACT_DT < ? order by a.ACT_DT desc");
    q.bind(QDateTime(day, QTime(0, 0))).bind(QDateTime(day.addDays(1), QTime(0, 0)));
    LogDetail("strSql=" + q.logText());
    q.open();
    QList<QStringList> rows;
    for (; !q.eof(); q.next()) {
        QStringList row;
        row.reserve(AcceptColumnCount);
        row << q.field("ACT_DT").asDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm"))
            << q.field("CUST_NAME").asString() << q.field("TITLE").asString()
            << q.field("TYPE_NAME").asString() << q.field("RESULT_NAME").asString()
            << q.field("USERNM").asString() << q.field("ACT_NO").asString()
            << q.field("CUST_NO").asString() << q.field("CUST_TEL_NON").asString()
            << q.field("CONTENT").asString();
        rows << row;
    }
    q.close();
    return rows;
}

} // namespace CallLists
