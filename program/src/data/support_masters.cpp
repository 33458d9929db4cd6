/*
 * Reads and writes the support types, support results and per-slot option choices through one set
 * of functions. namesOf turns the master into its table, key and name columns, and perSlot,
 * slotCondition and bindSlot add the OPTION_ID condition and its bound value only for the choices.
 * Every statement runs on the data module's shared sqlWork2 query, so each function sets its SQL,
 * binds in the order of the marks, and closes any result it opens. save calls deleteState first to
 * choose between insert and update.
 */
#include "support_masters.h"

#include "authority.h"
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
    switch (master) {
    case TSupportMaster::Type:
        return {"ACCEPT_TYPE", "TYPE_ID", "TYPE_NAME"};
    case TSupportMaster::Result:
        return {"ACCEPT_RESULT", "RESULT_ID", "RESULT_NAME"};
    case TSupportMaster::OptionChoice:
        break;
    }
    // OptionChoice, and any value the switch does not list, falls through to the option-choice
    // table.
    return {"OPTION_D_M", "DID", "DNAME"};
}

bool perSlot(TSupportMaster master)
{
    return master == TSupportMaster::OptionChoice;
}

// The condition that picks the rows of one master: the choices belong to one field slot.
QString slotCondition(TSupportMaster master, const char* joiner)
{
    // The joiner lets one condition open a where clause or extend one. For example, rows without
    // deleted choices builds "where OPTION_ID = ? and DEL_DT is null ".
    return perSlot(master) ? QLatin1String(joiner) + QStringLiteral("OPTION_ID = ? ") : QString();
}

} // namespace

TSupportMasterWidths SupportMasters::widths(TdmCmn& dm, TSupportMaster master)
{
    const Names names = namesOf(master);
    const QString table = QLatin1String(names.table);
    // LIST_ID is read under the same name in every master's table; only the key and name columns
    // differ.
    return {dm.GetFieldLength(table, QLatin1String(names.key)),
            dm.GetFieldLength(table, QLatin1String(names.name)),
            dm.GetFieldLength(table, QStringLiteral("LIST_ID"))};
}

namespace {

void bindSlot(FbQuery& q, TSupportMaster master, int slot)
{
    if (perSlot(master))
        q.bind(slot);
}

void execLogged(FbQuery& q)
{
    LogDetail("strSql=" + q.logText());
    q.exec();
}

} // namespace

namespace SupportMasters {

QList<TSupportMasterRow> rows(TdmCmn& dm, TSupportMaster master, bool withDeleted, int slot)
{
    const Names n = namesOf(master);
    FbQuery& q = dm.sqlWork2();
    QString where = slotCondition(master, "where ");
    if (!withDeleted)
        where += (where.isEmpty() ? QStringLiteral("where ") : QStringLiteral("and ")) +
                 QStringLiteral("DEL_DT is null ");
    q.setSql(QStringLiteral("select %1, %2, LIST_ID, DEL_DT from %3 ")
                 .arg(QLatin1String(n.key), QLatin1String(n.name), QLatin1String(n.table)) +
             where + QStringLiteral("order by LIST_ID"));
    // Bound after setSql because the slot is the statement's only mark, and only the choices have
    // it.
    bindSlot(q, master, slot);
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

int deleteState(TdmCmn& dm, TSupportMaster master, const QString& id, int slot)
{
    const Names n = namesOf(master);
    if (!perSlot(master))
        return dm.GetDeleteState(QLatin1String(n.table), QLatin1String(n.key), id);
    // An empty ID or a slot below 1 counts as unknown without a query, so save then inserts.
    if (id.isEmpty() || slot <= 0)
        return -1;
    FbQuery& q = dm.sqlWork2();
    q.setSql("select DEL_DT from OPTION_D_M where OPTION_ID = ? and DID = ?");
    q.bind(slot).bind(id);
    q.open();
    // No row gives -1, a null DEL_DT gives 0, and a stamped deletion time gives 1.
    const int state = q.eof() ? -1 : (q.field("DEL_DT").isNull() ? 0 : 1);
    q.close();
    return state;
}

void save(TdmCmn& dm, TSupportMaster master, const TSupportMasterRow& row, int slot)
{
    Authority::require(Authority::Operation::Masters);
    const Names n = namesOf(master);
    // Both live and soft-deleted rows count as known; the update below clears DEL_DT, so saving a
    // deleted ID revives it.
    const bool known = deleteState(dm, master, row.id, slot) >= 0;
    FbQuery& q = dm.sqlWork2();
    if (!known) {
        // For a choice this becomes "insert into OPTION_D_M (OPTION_ID, DID, DNAME, LIST_ID, UPDT)
        // values (?, ?, ?, ?, ?)", so the slot is bound first.
        q.setSql(QStringLiteral("insert into %1 (%2%3, %4, LIST_ID, UPDT) values (%5?, ?, ?, ?)")
                     .arg(QLatin1String(n.table),
                          perSlot(master) ? QStringLiteral("OPTION_ID, ") : QString(),
                          QLatin1String(n.key), QLatin1String(n.name),
                          perSlot(master) ? QStringLiteral("?, ") : QString()));
        bindSlot(q, master, slot);
        q.bind(row.id).bind(row.name).bind(row.listId).bind(Clock::now());
    } else {
        q.setSql(QStringLiteral("update %1 set %3 = ?, LIST_ID = ?, DEL_DT = null, UPDT = ? "
                                "where %2 = ? ")
                     .arg(QLatin1String(n.table), QLatin1String(n.key), QLatin1String(n.name)) +
                 slotCondition(master, "and "));
        // The slot condition is appended after "where key = ?", so the slot is bound last.
        q.bind(row.name).bind(row.listId).bind(Clock::now()).bind(row.id);
        bindSlot(q, master, slot);
    }
    execLogged(q);
}

void softDelete(TdmCmn& dm, TSupportMaster master, const QString& id, int slot)
{
    Authority::require(Authority::Operation::Masters);
    const Names n = namesOf(master);
    FbQuery& q = dm.sqlWork2();
    q.setSql(QStringLiteral("update %1 set DEL_DT = ? where %2 = ? ")
                 .arg(QLatin1String(n.table), QLatin1String(n.key)) +
             slotCondition(master, "and "));
    const QDateTime now = Clock::now();
    // The deletion time is stored without its milliseconds: 12:00:05.734 is stored as
    // 12:00:05.000.
    q.bind(now.addMSecs(-now.time().msec())).bind(id);
    bindSlot(q, master, slot);
    execLogged(q);
}

} // namespace SupportMasters
