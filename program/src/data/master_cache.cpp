/*
 * Fills the main window's master lists through the shared work query of TdmCmn. Each loader sets
 * the statement, binds any parameters, copies the rows into the cache's parallel lists and closes
 * the query before the next loader reuses it. loadAll() runs every loader in a fixed order, and
 * each loader replaces the lists it owns.
 */
#include "master_cache.h"

#include "diag_log.h"
#include "dm_cmn_u.h"
#include "fb_client.h"

#include <QDate>

namespace {

// Runs `sql` on the main window's query and fills a pair of lists from its first two
// columns (key, text) after one empty entry.
void loadPair(FbQuery& q, QStringList& ids, QStringList& names)
{
    // Replaces the lists instead of appending to them, so a reload starts again from the single
    // empty entry at position 0.
    ids = QStringList{QString()};
    names = QStringList{QString()};
    LogDetail("strSql=" + q.logText());
    q.open();
    for (; !q.eof(); q.next()) {
        ids << q.field(0).asString();
        names << q.field(1).asString();
    }
    q.close();
}

int slotIndex(const FbField& field)
{
    const int slot = field.asInt();
    // Maps slots 1-20 to array indexes 0-19; any other value gives -1 and its row is skipped. Slot
    // 7 lands at index 6, and slot 21 is ignored.
    return slot >= 1 && slot <= TMasterCache::kOptionSlots ? slot - 1 : -1;
}

} // namespace

void TMasterCache::loadSupportTypes(TdmCmn& dm)
{
    FbQuery& q = dm.sqlWork();
    q.setSql("select TYPE_ID, TYPE_NAME from ACCEPT_TYPE where DEL_DT is null order by LIST_ID");
    loadPair(q, typeIds, typeNames);
}

void TMasterCache::loadSupportResults(TdmCmn& dm)
{
    FbQuery& q = dm.sqlWork();
    q.setSql("select RESULT_ID, RESULT_NAME from ACCEPT_RESULT where DEL_DT is null order by "
             "LIST_ID");
    loadPair(q, resultIds, resultNames);
}

void TMasterCache::loadUsers(TdmCmn& dm, const QDate& today)
{
    FbQuery& q = dm.sqlWork();
    q.setSql("select USERID, USERNM from USER_M where DEL_DT is null and (FROMDT is null or "
             "FROMDT <= ?) and (TODT is null or TODT > ?) order by LISTID");
    // The same date fills both placeholders, the FROMDT bound and the TODT bound.
    q.bind(today).bind(today);
    loadPair(q, userIds, userNames);
}

void TMasterCache::loadOptionDefinitions(TdmCmn& dm)
{
    LogDetail("TfrmMain.MakeCustOptionTemp begin");
    // Cleared first, so a slot that was removed from OPTION_M since the last load reads as
    // undefined.
    optionLabels.fill(QString());
    optionKinds.fill(QString());
    FbQuery& q = dm.sqlWork();
    q.setSql("select OPTION_ID, DESP_NAME, FIELD_TYPE from OPTION_M where DEL_DT is null and "
             "OPTION_ID between 1 and 20 order by OPTION_ID");
    q.open();
    for (; !q.eof(); q.next()) {
        const int slot = slotIndex(q.field(0));
        if (slot < 0)
            continue;
        optionLabels[size_t(slot)] = q.field(1).asString();
        optionKinds[size_t(slot)] = q.field(2).asString().trimmed();
    }
    q.close();
}

void TMasterCache::loadOptionChoices(TdmCmn& dm)
{
    LogDetail("TfrmMain.MakeCustOptionDataTemp begin");
    for (int i = 0; i < kOptionSlots; ++i) {
        // Every slot gets its leading empty entry, including slots with no choices and slots of
        // another kind.
        choiceIds[size_t(i)] = QStringList{QString()};
        choiceNames[size_t(i)] = QStringList{QString()};
    }
    FbQuery& q = dm.sqlWork();
    q.setSql("select m.OPTION_ID, d.DID, d.DNAME from OPTION_M m, OPTION_D_M d where "
             "m.OPTION_ID = d.OPTION_ID and m.OPTION_ID between 1 and 20 and m.FIELD_TYPE = ? "
             "and m.DEL_DT is null and d.DEL_DT is null order by m.OPTION_ID, d.LIST_ID");
    // Only slots whose FIELD_TYPE is "m" receive choices, sorted by slot and then by LIST_ID.
    q.bind(QStringLiteral("m"));
    q.open();
    for (; !q.eof(); q.next()) {
        const int slot = slotIndex(q.field(0));
        if (slot < 0)
            continue;
        choiceIds[size_t(slot)] << q.field(1).asString();
        choiceNames[size_t(slot)] << q.field(2).asString();
    }
    q.close();
}

void TMasterCache::loadAll(TdmCmn& dm, const QDate& today)
{
    loadSupportTypes(dm);
    loadSupportResults(dm);
    loadOptionDefinitions(dm);
    loadOptionChoices(dm);
    loadUsers(dm, today);
}
