/*
 * Reads and writes the supplementary field definitions in OPTION_M through the data module's
 * sqlWork2 query, logging each statement before it runs. Reads see only live slots 1-20. Both
 * writers require the masters authority before they touch anything. Deletion only stamps DEL_DT,
 * so saving the same slot later takes the update branch, which clears the stamp.
 */
#include "cust_options.h"

#include "authority.h"
#include "clock.h"
#include "diag_log.h"
#include "dm_cmn_u.h"
#include "fb_client.h"

namespace {

void execLogged(FbQuery& q)
{
    LogDetail("strSql=" + q.logText());
    q.exec();
}

} // namespace

namespace CustOptions {

QString kindName(const QString& code)
{
    // A linear scan of kKinds with exact matching, so "S" or " s" gives an empty name.
    for (const TKind& kind : kKinds) {
        if (code == QLatin1String(kind.code))
            return QString::fromUtf8(kind.name);
    }
    return {};
}

QList<TOptionSlot> definedSlots(TdmCmn& dm)
{
    FbQuery& q = dm.sqlWork2();
    q.setSql("select OPTION_ID, DESP_NAME, FIELD_TYPE from OPTION_M where DEL_DT is null and "
             "OPTION_ID between 1 and 20 order by OPTION_ID");
    LogDetail("strSql=" + q.logText());
    q.open();
    QList<TOptionSlot> defined;
    // FIELD_TYPE is trimmed so that a padded column value still matches a kind code.
    for (; !q.eof(); q.next())
        defined << TOptionSlot{q.field(0).asInt(), q.field(1).asString(),
                               q.field(2).asString().trimmed()};
    q.close();
    return defined;
}

void saveSlot(TdmCmn& dm, const TOptionSlot& slot)
{
    Authority::require(Authority::Operation::Masters);
    const bool exists =
        dm.RecordExists(QStringLiteral("OPTION_M"), QStringLiteral("OPTION_ID"), slot.OPTION_ID);
    FbQuery& q = dm.sqlWork2();
    if (exists) {
        q.setSql("update OPTION_M set DESP_NAME = ?, FIELD_TYPE = ?, LIST_NO = ?, DEL_DT = null "
                 "where OPTION_ID = ?");
        // The slot number is bound twice: once as LIST_NO and once for the where clause.
        q.bind(slot.DESP_NAME).bind(slot.FIELD_TYPE).bind(slot.OPTION_ID).bind(slot.OPTION_ID);
    } else {
        q.setSql("insert into OPTION_M (OPTION_ID, DESP_NAME, FIELD_TYPE, LIST_NO) values (?, ?, "
                 "?, ?)");
        q.bind(slot.OPTION_ID).bind(slot.DESP_NAME).bind(slot.FIELD_TYPE).bind(slot.OPTION_ID);
    }
    execLogged(q);
}

void deleteSlot(TdmCmn& dm, int optionId)
{
    Authority::require(Authority::Operation::Masters);
    FbQuery& q = dm.sqlWork2();
    q.setSql("update OPTION_M set DEL_DT = ? where OPTION_ID = ?");
    const QDateTime now = Clock::now();
    // Drops the milliseconds, so 10:15:42.730 is stored as 10:15:42.000.
    q.bind(now.addMSecs(-now.time().msec())).bind(optionId);
    execLogged(q);
}

} // namespace CustOptions
