// The registered external programs (INTERFACE rows) for the registration dialog and the
// link menu.
#include "dm_cmn_u.h"

#include "authority.h"
#include "diag_log.h"
#include "fb_client.h"

namespace {

// Columns are read by name, so the column order of "select *" does not matter. IF_TYPE is trimmed,
// while the other texts are kept as stored.
TInterfaceInfo readInterface(const FbQuery& q)
{
    TInterfaceInfo info;
    info.IF_NO = q.field("IF_NO").asInt();
    info.IF_NAME = q.field("IF_NAME").asString();
    info.IF_TYPE = q.field("IF_TYPE").asString().trimmed();
    info.EXEC_PATH = q.field("EXEC_PATH").asString();
    info.TEXT_PATH = q.field("TEXT_PATH").asString();
    info.COMMAND = q.field("COMMAND").asString();
    info.CAPTION = q.field("CAPTION").asString();
    info.START_REQ = q.field("START_REQ").asInt();
    info.END_REQ = q.field("END_REQ").asInt();
    info.EVERY_CLOSE = q.field("EVERY_CLOSE").asString();
    info.TEXT_PORT = q.field("TEXT_PORT").asString();
    info.TEXT_DT = q.field("TEXT_DT").asString();
    return info;
}

} // namespace

QList<TInterfaceInfo> TdmCmn::GetInterfaces()
{
    // Reading the list checks no operation right; only insert, update and delete require
    // ExternalLinks.
    LogDetail("TdmCmn.GetInterfaces");
    QList<TInterfaceInfo> rows;
    FbQuery& q = *m_fnc;
    q.setSql("select * from INTERFACE order by IF_NO");
    q.open();
    for (; !q.eof(); q.next())
        rows.append(readInterface(q));
    q.close();
    return rows;
}

void TdmCmn::InsertInterface(const TInterfaceInfo& info)
{
    // The right is checked before anything is logged or run.
    Authority::require(Authority::Operation::ExternalLinks);
    LogDetail("TdmCmn.InsertInterface IfNo=" + QString::number(info.IF_NO));
    FbQuery& q = *m_fnc;
    q.setSql("insert into INTERFACE (IF_NO, IF_NAME, IF_TYPE, EXEC_PATH, TEXT_PATH, COMMAND, "
             "CAPTION, START_REQ, END_REQ, EVERY_CLOSE, TEXT_PORT, TEXT_DT, UPDT) "
             "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, CURRENT_TIMESTAMP)");
    // The values are bound in placeholder order. IF_NO comes from the caller and is not generated
    // here, and UPDT is set by the server.
    q.bind(info.IF_NO).bind(info.IF_NAME).bind(info.IF_TYPE).bind(info.EXEC_PATH);
    q.bind(info.TEXT_PATH).bind(info.COMMAND).bind(info.CAPTION).bind(info.START_REQ);
    q.bind(info.END_REQ).bind(info.EVERY_CLOSE).bind(info.TEXT_PORT).bind(info.TEXT_DT);
    execLogged(q);
}

void TdmCmn::UpdateInterface(const TInterfaceInfo& info)
{
    Authority::require(Authority::Operation::ExternalLinks);
    LogDetail("TdmCmn.UpdateInterface IfNo=" + QString::number(info.IF_NO));
    FbQuery& q = *m_fnc;
    q.setSql("update INTERFACE set IF_NAME = ?, IF_TYPE = ?, EXEC_PATH = ?, TEXT_PATH = ?, "
             "COMMAND = ?, CAPTION = ?, START_REQ = ?, END_REQ = ?, EVERY_CLOSE = ?, "
             "TEXT_PORT = ?, TEXT_DT = ?, UPDT = CURRENT_TIMESTAMP where IF_NO = ?");
    q.bind(info.IF_NAME).bind(info.IF_TYPE).bind(info.EXEC_PATH).bind(info.TEXT_PATH);
    q.bind(info.COMMAND).bind(info.CAPTION).bind(info.START_REQ).bind(info.END_REQ);
    // IF_NO is bound last because it fills the placeholder of the where clause, which follows the
    // eleven set values.
    q.bind(info.EVERY_CLOSE).bind(info.TEXT_PORT).bind(info.TEXT_DT).bind(info.IF_NO);
    execLogged(q);
}

void TdmCmn::DeleteInterface(int ifNo)
{
    Authority::require(Authority::Operation::ExternalLinks);
    LogDetail("TdmCmn.DeleteInterface IfNo=" + QString::number(ifNo));
    FbQuery& q = *m_fnc;
    q.setSql("delete from INTERFACE where IF_NO = ?");
    q.bind(ifNo);
    execLogged(q);
}
