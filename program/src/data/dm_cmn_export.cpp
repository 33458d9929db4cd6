// The reads of the data export: call history, support records, customers.
#include "dm_cmn_export.h"

#include "app_error.h"
#include "db_login.h"
#include "diag_log.h"
#include "fb_client.h"

#include <QTime>

namespace {

// Text column bytes without a round trip through QString; null is empty.
QByteArray textBytes(const FbQuery& q, int index)
{
    // A column the driver already hands over as a QByteArray is returned without conversion. Any
    // other type falls back to asBytes, so a non-text column still gives bytes.
    const FbField f = q.field(index);
    if (f.isNull())
        return QByteArray();
    if (f.value().typeId() == QMetaType::QByteArray)
        return f.value().toByteArray();
    return f.asBytes();
}

QDateTime dateTimeOrNull(const FbQuery& q, int index)
{
    const FbField f = q.field(index);
    // A null column gives a default-constructed QDateTime, which is invalid; the export rows read
    // an invalid value as null.
    return f.isNull() ? QDateTime() : f.asDateTime();
}

std::optional<int> intOrNull(const FbQuery& q, int index)
{
    const FbField f = q.field(index);
    // A null column gives no value rather than 0, so a missing port or sex can be told apart from
    // a stored 0.
    if (f.isNull())
        return std::nullopt;
    return f.asInt();
}

QDateTime dayStart(const QDate& day)
{
    // Midnight at the start of the day. The reads use it for half-open bounds: `from` = `to`
    // selects midnight of that day up to midnight of the next, and `to` before `from` gives an
    // empty range.
    return QDateTime(day, QTime(0, 0));
}

QString optionNumber(int id)
{
    // Pads the ID to two digits: 7 gives "07" and 12 gives "12". The result is used both in column
    // titles and in the OPTION_nn column and alias names.
    return QString("%1").arg(id, 2, 10, QChar('0'));
}

} // namespace

QString TExportOptionField::columnName() const
{
    if (!DESP_NAME.isEmpty())
        return DESP_NAME;
    // A field with no name and ID 3 is titled 項目03.
    return QStringLiteral("項目") + optionNumber(OPTION_ID);
}

TExportReader::TExportReader(const QString& databasePath)
    : m_db(std::make_unique<FbConnection>())
{
    // A connection of its own; the query is made only after the login is set, and it holds the
    // connection by reference.
    m_db->setDatabaseName(databasePath);
    m_db->setLogin(DbLogin::user(), DbLogin::password());
    m_query = std::make_unique<FbQuery>(*m_db);
}

TExportReader::~TExportReader()
{
    // The query is dropped before the connection it uses is closed. A close error is only logged,
    // because an exception leaving a destructor would end the program.
    m_query.reset();
    try {
        m_db->close();
    } catch (const FbError& e) {
        LogError("TExportReader close error " + e.message());
    }
}

int TExportReader::CountCalls(const QDate& from, const QDate& to)
{
    FbQuery& q = *m_query;
    q.setSql("select count(LOG_NO) CNT from LOG g where g.DT_FROM >= ? and g.DT_FROM < ?");
    q.bind(dayStart(from)).bind(dayStart(to.addDays(1)));
    LogDetail("dmCmn.sqlWork2.SQL.Text=" + q.logText());
    q.open();
    // A count with no rows reads as 0.
    const int count = q.eof() ? 0 : q.field(0).asInt();
    q.close();
    return count;
}

bool TExportReader::ReadCalls(const QDate& from, const QDate& to,
                              const std::function<bool(const TExportCallRow&)>& onRow)
{
    FbQuery& q = *m_query;
    q.setSql("select g.DT_FROM, g.TEL_NO, g.TEL_TYPE, g.PORT_NO, t.CALLER, g.DT_TO, g.TEL_MEMO "
             "from LOG g left join TELS t on g.TEL_NO = t.TEL_NO "
             "where g.DT_FROM >= ? and g.DT_FROM < ? order by g.LOG_NO");
    q.bind(dayStart(from)).bind(dayStart(to.addDays(1)));
    LogDetail("strSql=" + q.logText());
    q.open();
    // One row object is reused for every result row, and each member is overwritten each time. A
    // callback must copy whatever it keeps beyond its own call.
    TExportCallRow row;
    for (; !q.eof(); q.next()) {
        row.DT_FROM = dateTimeOrNull(q, 0);
        row.TEL_NO = textBytes(q, 1);
        row.TEL_TYPE = textBytes(q, 2);
        row.PORT_NO = intOrNull(q, 3);
        row.CALLER = textBytes(q, 4);
        row.DT_TO = dateTimeOrNull(q, 5);
        row.TEL_MEMO = textBytes(q, 6);
        // The query is closed before returning early, so the shared m_query can take the next
        // statement.
        if (!onRow(row)) {
            q.close();
            return false;
        }
    }
    q.close();
    return true;
}

int TExportReader::CountAccepts(const QDate& from, const QDate& to)
{
    FbQuery& q = *m_query;
    q.setSql("select count(ACT_NO) CNT from ACCEPT_T a where a.ACT_DT >= ? and a.ACT_DT < ?");
    q.bind(dayStart(from)).bind(dayStart(to.addDays(1)));
    LogDetail("dmCmn.sqlWork2.SQL.Text=" + q.logText());
    q.open();
    const int count = q.eof() ? 0 : q.field(0).asInt();
    q.close();
    return count;
}

bool TExportReader::ReadAccepts(const QDate& from, const QDate& to,
                                const std::function<bool(const TExportAcceptRow&)>& onRow)
{
    FbQuery& q = *m_query;
    // Every join is a left join, so a support record without a customer, call, user, type or
    // result is still exported, with those columns empty.
    q.setSql("select c.CUST_NAME, c.CUST_TEL, g.TEL_NO, a.ACT_DT, t.TYPE_NAME, r.RESULT_NAME, "
             "u.USERNM, a.TITLE, a.CONTENT from ACCEPT_T a "
             "left join CUSTOMER c on c.CUST_NO = a.CUST_NO "
             "left join LOG g on g.LOG_NO = a.LOG_NO "
             "left join USER_M u on u.USERID = a.USERID "
             "left join ACCEPT_TYPE t on t.TYPE_ID = a.TYPE_ID "
             "left join ACCEPT_RESULT r on r.RESULT_ID = a.RESULT_ID "
             "where a.ACT_DT >= ? and a.ACT_DT < ? order by a.ACT_NO");
    q.bind(dayStart(from)).bind(dayStart(to.addDays(1)));
    LogDetail("strSql=" + q.logText());
    q.open();
    TExportAcceptRow row;
    for (; !q.eof(); q.next()) {
        row.CUST_NAME = textBytes(q, 0);
        row.CUST_TEL = textBytes(q, 1);
        row.TEL_NO = textBytes(q, 2);
        row.ACT_DT = dateTimeOrNull(q, 3);
        row.TYPE_NAME = textBytes(q, 4);
        row.RESULT_NAME = textBytes(q, 5);
        row.USERNM = textBytes(q, 6);
        row.TITLE = textBytes(q, 7);
        row.CONTENT = textBytes(q, 8);
        if (!onRow(row)) {
            q.close();
            return false;
        }
    }
    q.close();
    return true;
}

QList<TExportOptionField> TExportReader::OptionFields()
{
    FbQuery& q = *m_query;
    // Only IDs 1 to 20 are read; this is the same range that ReadCustomers accepts.
    q.setSql("select OPTION_ID, DESP_NAME, FIELD_TYPE from OPTION_M where DEL_DT is null and "
             "OPTION_ID between 1 and 20 order by OPTION_ID");
    LogDetail("strSql=" + q.logText());
    q.open();
    QList<TExportOptionField> fields;
    for (; !q.eof(); q.next()) {
        TExportOptionField field;
        field.OPTION_ID = q.field(0).asInt();
        // Both texts are trimmed, so isChoice's comparison with "m" also holds for a space-padded
        // value.
        field.DESP_NAME = q.field(1).asString().trimmed();
        field.FIELD_TYPE = q.field(2).asString().trimmed();
        fields << field;
    }
    q.close();
    return fields;
}

void TExportReader::CountCustomers(int& count, int& maxCustNo)
{
    FbQuery& q = *m_query;
    q.setSql("select count(CUST_NO) CNT, max(CUST_NO) MAX_CUST_NO from CUSTOMER where DEL_DT is "
             "null");
    LogDetail("dmCmn.sqlWork2.SQL.Text=" + q.logText());
    q.open();
    count = q.eof() ? 0 : q.field(0).asInt();
    maxCustNo = q.eof() ? 0 : q.field(1).asInt();
    q.close();
}

QList<TCustomerBatch> TExportReader::CustomerBatches(int maxCustNo)
{
    QList<TCustomerBatch> batches;
    // With no customer numbers there are no batches, so ReadCustomers reads nothing and returns
    // true.
    if (maxCustNo <= 0)
        return batches;
    // Rounds up the number of batches. For example, 25000 gives 3, 10000 gives 1 and 10001 gives
    // 2.
    const int n = (maxCustNo + kCustomerBatchSize - 1) / kCustomerBatchSize;
    if (n == 1) {
        // A single batch needs no number condition at all.
        TCustomerBatch all;
        all.whole = true;
        batches << all;
        return batches;
    }
    for (int k = 0; k < n; ++k) {
        TCustomerBatch batch;
        // For 25000 the batches are 0-9999, 10000-19999 and 20000 upward.
        batch.low = k * kCustomerBatchSize;
        // The last batch has no upper bound, so it also takes customers numbered above maxCustNo,
        // for example ones added after CountCustomers.
        if (k < n - 1)
            batch.high = batch.low + kCustomerBatchSize - 1;
        batches << batch;
    }
    return batches;
}

bool TExportReader::ReadCustomers(const QList<TExportOptionField>& fields, int maxCustNo,
                                  const std::function<bool(const TExportCustomerRow&)>& onRow)
{
    // Column and alias names are built from the field IDs, which are whole numbers 1 to 20;
    // the IDs in the join conditions are bound like every other value.
    QString select = "select c.CUST_NO, c.CUST_NAME, c.CUST_KANA, c.BIRTH_DT, c.SEX, c.CUST_TEL, "
                     "c.FAX_NO, c.ZIP_CD, c.ADDRESS, c.MAP_URL, c.EMAIL, c.HP_URL, u.USERNM, "
                     "c.OTHERS";
    QString joins = " from CUSTOMER c left join USER_M u on u.USERID = c.USERID";
    QList<int> joinIds;
    for (const TExportOptionField& field : fields) {
        // The check runs before any SQL is built, because the ID is written into column and alias
        // names. A bad ID stops the whole read with an AppError.
        if (field.OPTION_ID < 1 || field.OPTION_ID > 20)
            throw AppError(QString("OPTION_ID out of range: %1").arg(field.OPTION_ID));
        const QString nn = optionNumber(field.OPTION_ID);
        if (field.isChoice()) {
            // A choice field exports the name of the entry its stored DID points at. The join is
            // left, so an unset or unknown choice gives an empty value.
            select += ", d" + nn + ".DNAME as OPTION_" + nn;
            joins += " left join OPTION_D_M d" + nn + " on d" + nn + ".OPTION_ID = ? and d" + nn +
                     ".DID = c.OPTION_" + nn;
            // The IDs are kept in the order their placeholders appear in the joins. The joins come
            // before the where clause, so these IDs are bound before the batch bounds.
            joinIds << field.OPTION_ID;
        } else {
            select += ", c.OPTION_" + nn;
        }
    }
    // Columns 0 to 13 are the fixed columns of `select`, and the option values start at 14. This
    // number must change whenever the fixed columns do.
    constexpr int kFixedColumns = 14;

    FbQuery& q = *m_query;
    TExportCustomerRow row;
    for (const TCustomerBatch& batch : CustomerBatches(maxCustNo)) {
        QString where = " where c.DEL_DT is null";
        if (!batch.whole)
            where += batch.high ? " and c.CUST_NO between ? and ?" : " and c.CUST_NO >= ?";
        // Each batch prepares the same select and joins and differs only in the where clause.
        q.setSql(select + joins + where + " order by c.CUST_NO");
        for (int id : joinIds)
            q.bind(id);
        // The bind order follows the placeholders: first the join IDs, then low, then high when it
        // is set.
        if (!batch.whole) {
            q.bind(batch.low);
            if (batch.high)
                q.bind(*batch.high);
        }
        LogDetail("dmCmn.sqlWork2.SQL.Text2=" + q.logText());
        q.open();
        for (; !q.eof(); q.next()) {
            row.CUST_NO = q.field(0).asInt();
            row.CUST_NAME = textBytes(q, 1);
            row.CUST_KANA = textBytes(q, 2);
            row.BIRTH_DT = dateTimeOrNull(q, 3);
            row.SEX = intOrNull(q, 4);
            row.CUST_TEL = textBytes(q, 5);
            row.FAX_NO = textBytes(q, 6);
            row.ZIP_CD = textBytes(q, 7);
            row.ADDRESS = textBytes(q, 8);
            row.MAP_URL = textBytes(q, 9);
            row.EMAIL = textBytes(q, 10);
            row.HP_URL = textBytes(q, 11);
            row.USERNM = textBytes(q, 12);
            row.OTHERS = textBytes(q, 13);
            // After the first row this resize changes nothing; it keeps OPTIONS at one entry per
            // field.
            row.OPTIONS.resize(fields.size());
            for (int i = 0; i < fields.size(); ++i)
                row.OPTIONS[i] = textBytes(q, kFixedColumns + i);
            if (!onRow(row)) {
                q.close();
                return false;
            }
        }
        q.close();
    }
    return true;
}
