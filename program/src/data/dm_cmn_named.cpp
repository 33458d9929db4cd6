// The named operations the windows use instead of handing table names to the generic ones.
#include "dm_cmn_u.h"

#include "authority.h"
#include "diag_log.h"
#include "fb_client.h"

void TdmCmn::ReplacePorts(const QList<int>& ports)
{
    Authority::require(Authority::Operation::PortSettings);
    DeleteTable(QStringLiteral("PORT_T"));
    for (int port : ports)
        InsertPort(port);
}

bool TdmCmn::CustomerNumberTaken(const QString& custTelNon, int exceptCustNo)
{
    LogDetail("TdmCmn.CustomerNumberTaken " + custTelNon + " except " +
              QString::number(exceptCustNo));
    FbQuery& q = *m_fnc;
    q.setSql("select 1 from CUSTOMER where CUST_TEL_NON = ? and CUST_NO <> ?");
    q.bind(custTelNon);
    q.bind(exceptCustNo);
    q.open();
    const bool taken = !q.eof();
    q.close();
    return taken;
}

void TdmCmn::DeleteCustomer(int custNo)
{
    DeleteRecord(QStringLiteral("CUSTOMER"), QStringLiteral("CUST_NO"), custNo);
    DeleteRecord(QStringLiteral("ACCEPT_T"), QStringLiteral("CUST_NO"), custNo);
}

void TdmCmn::DeleteAccept(int actNo)
{
    DeleteRecord(QStringLiteral("ACCEPT_T"), QStringLiteral("ACT_NO"), actNo);
}

void TdmCmn::DeleteTels(const QString& telNo)
{
    DeleteRecord(QStringLiteral("TELS"), QStringLiteral("TEL_NO"), telNo);
}

bool TdmCmn::TelsExists(const QString& telNo)
{
    return RecordExists(QStringLiteral("TELS"), QStringLiteral("TEL_NO"), telNo);
}

namespace {

// `head` on the query with the condition of a period of calls: on or after `from`, before
// `before` (a null date: no such limit), then `tail`, the values bound.
void setCallPeriod(FbQuery& q, const QString& head, const QDate& from, const QDate& before,
                   const QString& tail = QString())
{
    QString sql = head;
    QVariantList values;
    if (from.isValid()) {
        sql += QStringLiteral("where DT_FROM >= ?\r\n");
        values << from;
    }
    if (before.isValid()) {
        sql += from.isValid() ? QStringLiteral("and ") : QStringLiteral("where ");
        sql += QStringLiteral("DT_FROM < ?\r\n");
        values << before;
    }
    q.setSql(sql + tail);
    for (const QVariant& value : values)
        q.bind(value);
    LogDetail("dmCmn.sqlWork2.SQL.Text=" + q.logText());
}

} // namespace

TCallDeletion TdmCmn::CountCallDeletion(const QDate& from, const QDate& before)
{
    TCallDeletion counts;
    FbQuery& q = *m_sqlWork2;
    setCallPeriod(q,
                  QStringLiteral("select count(*), count(nullif(trim(TEL_MEMO), '')) from log\r\n"),
                  from, before);
    q.open();
    if (!q.eof()) {
        counts.calls = q.field(0).asInt();
        counts.memos = q.field(1).asInt();
    }
    q.close();
    setCallPeriod(q,
                  QStringLiteral("select count(*) from ACCEPT_T where LOG_NO in (select LOG_NO "
                                 "from log\r\n"),
                  from, before, QStringLiteral(")"));
    q.open();
    counts.supportRecords = q.eof() ? 0 : q.field(0).asInt();
    q.close();
    return counts;
}

// The calls go with their memos; a support record about one of them stays and loses only
// its link to the call, in the same transaction, so no record points at a call that is gone.
int TdmCmn::DeleteCalls(const QDate& from, const QDate& before)
{
    Authority::require(Authority::Operation::HistoryDeletion);
    FbTransaction transaction(*m_db);
    FbQuery& q = *m_sqlWork2;
    setCallPeriod(q,
                  QStringLiteral("update ACCEPT_T set LOG_NO = null where LOG_NO in (select "
                                 "LOG_NO from log\r\n"),
                  from, before, QStringLiteral(")"));
    const int unlinked = q.exec();
    setCallPeriod(q, QStringLiteral("delete from log\r\n"), from, before);
    const int deleted = q.exec();
    transaction.commit();
    LogDetail(QString("TdmCmn.DeleteCalls deleted=%1 support records unlinked=%2")
                  .arg(deleted)
                  .arg(unlinked));
    return deleted;
}
