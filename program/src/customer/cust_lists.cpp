#include "cust_lists.h"

#include "diag_log.h"
#include "dm_cmn_u.h"
#include "fb_client.h"

#include <QDateTime>

namespace {

// Runs the prepared select and turns every row into the texts `rowOf` makes of it.
template<typename RowOf>
QList<QStringList> readRows(FbQuery& q, RowOf rowOf)
{
    LogDetail("strSql=" + q.logText());
    q.open();
    QList<QStringList> rows;
    for (; !q.eof(); q.next())
        rows << rowOf(q);
    q.close();
    return rows;
}

} // namespace

namespace CustLists {

QStringList logRow(const FbQuery& r, bool useAccept)
{
    return QStringList{r.field("DT_FROM").asDateTime().toString(QStringLiteral("yy/MM/dd H:mm:ss")),
                       r.field("TEL_NO").asString(),
                       r.field("TEL_TYPE").asString(),
                       r.field("PORT_NO").asString(),
                       r.field("CALLER").asString(),
                       r.field("TEL_MEMO").asString(),
                       useAccept ? r.field("ACT_NO").asString() : QString(),
                       r.field("CUST_TEL_NON").asString(),
                       r.field("READ_NAME").asString(),
                       r.field("LOG_NO").asString()};
}

QList<QStringList> telsRows(TdmCmn& dm, const QString& custKey)
{
    if (custKey.isEmpty())
        return {};
    FbQuery& q = dm.sqlWork2();
    q.setSql("select TEL_NO, CALLER, READ_NAME from TELS where CUST_TEL_NON = ? order by TEL_NO");
    q.bind(custKey);
    return readRows(q, [](const FbQuery& r) {
        return QStringList{r.field("TEL_NO").asString(), r.field("CALLER").asString(),
                           r.field("READ_NAME").asString()};
    });
}

QList<QStringList> logRows(TdmCmn& dm, const QString& custKey, bool useAccept)
{
    if (custKey.isEmpty())
        return {};
    FbQuery& q = dm.sqlWork2();
    q.setSql("select g2.*, a.ACT_NO from ( select g.*, t.CUST_TEL_NON, t.CALLER, t.READ_NAME "
             "from TELS t, LOG g where g.TEL_NO = t.TEL_NO and t.CUST_TEL_NON = ? ) g2 left join "
             "ACCEPT_T a on a.LOG_NO = g2.LOG_NO order by g2.DT_FROM desc");
    q.bind(custKey);
    return readRows(q, [useAccept](const FbQuery& r) { return logRow(r, useAccept); });
}

QList<QStringList> acceptRows(TdmCmn& dm, int custNo)
{
    if (custNo == -1)
        return {};
    FbQuery& q = dm.sqlWork2();
    q.setSql("select a.*, u.USERNM, t.TYPE_NAME, r.RESULT_NAME from ACCEPT_T a left join USER_M u "
             "on u.USERID = a.USERID left join ACCEPT_TYPE t on t.TYPE_ID = a.TYPE_ID left join "
             "ACCEPT_RESULT r on r.RESULT_ID = a.RESULT_ID where a.CUST_NO = ? order by a.ACT_DT "
             "desc");
    q.bind(custNo);
    return readRows(q, [](const FbQuery& r) {
        return QStringList{
            r.field("ACT_DT").asDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm")),
            r.field("TITLE").asString(),
            r.field("TYPE_NAME").asString(),
            r.field("RESULT_NAME").asString(),
            r.field("USERNM").asString(),
            r.field("ACT_NO").asString(),
            QString(),
            r.field("CONTENT").asString()};
    });
}

} // namespace CustLists
