#include "support_masters.h"

#include "clock.h"
#include "diag_log.h"
#include "dm_cmn_u.h"
#include "fb_client.h"

namespace {

struct Names
{
    const char* table;
    const char* key;
    const char* name;
};

// Table and column names are fixed here; every value the user typed is bound.
Names namesOf(TSupportMaster master)
{
    return master == TSupportMaster::Type ? Names{"ACCEPT_TYPE", "TYPE_ID", "TYPE_NAME"}
                                          : Names{"ACCEPT_RESULT", "RESULT_ID", "RESULT_NAME"};
}

void execLogged(FbQuery& q)
{
    LogDetail("strSql=" + q.logText());
    q.exec();
}

} // namespace

namespace SupportMasters {

QList<TSupportMasterRow> rows(TdmCmn& dm, TSupportMaster master, bool withDeleted)
{
    const Names n = namesOf(master);
    FbQuery& q = dm.sqlWork2();
    q.setSql(QStringLiteral("select %1, %2, LIST_ID, DEL_DT from %3 ")
                 .arg(QLatin1String(n.key), QLatin1String(n.name), QLatin1String(n.table)) +
             (withDeleted ? QString() : QStringLiteral("where DEL_DT is null ")) +
             QStringLiteral("order by LIST_ID"));
    q.open();
    QList<TSupportMasterRow> found;
    for (; !q.eof(); q.next()) {
        found << TSupportMasterRow{q.field(QLatin1String(n.key)).asString(),
                                   q.field(QLatin1String(n.name)).asString(),
                                   q.field("LIST_ID").asString(), q.field("DEL_DT").asDateTime()};
    }
    q.close();
    return found;
}

int deleteState(TdmCmn& dm, TSupportMaster master, const QString& id)
{
    const Names n = namesOf(master);
    return dm.GetDeleteState(QLatin1String(n.table), QLatin1String(n.key), id);
}

void save(TdmCmn& dm, TSupportMaster master, const TSupportMasterRow& row)
{
    const Names n = namesOf(master);
    FbQuery& q = dm.sqlWork2();
    if (deleteState(dm, master, row.id) < 0) {
        q.setSql(QStringLiteral("insert into %1 (%2, %3, LIST_ID, UPDT) values (?, ?, ?, ?)")
                     .arg(QLatin1String(n.table), QLatin1String(n.key), QLatin1String(n.name)));
        q.bind(row.id).bind(row.name).bind(row.listId).bind(Clock::now());
    } else {
        q.setSql(QStringLiteral("update %1 set %3 = ?, LIST_ID = ?, DEL_DT = null, UPDT = ? "
                                "where %2 = ?")
                     .arg(QLatin1String(n.table), QLatin1String(n.key), QLatin1String(n.name)));
        q.bind(row.name).bind(row.listId).bind(Clock::now()).bind(row.id);
    }
    execLogged(q);
}

void softDelete(TdmCmn& dm, TSupportMaster master, const QString& id)
{
    const Names n = namesOf(master);
    FbQuery& q = dm.sqlWork2();
    q.setSql(QStringLiteral("update %1 set DEL_DT = ? where %2 = ?")
                 .arg(QLatin1String(n.table), QLatin1String(n.key)));
    const QDateTime now = Clock::now();
    q.bind(now.addMSecs(-now.time().msec())).bind(id);
    execLogged(q);
}

} // namespace SupportMasters
