// Customers, phone book, calls, support records, prints, ports, links, pictures and postal
// codes: the typed operations of the data module.
#include "dm_cmn_u.h"

#include "codec.h"
#include "cust_db_link.h"
#include "diag_log.h"
#include "dm_cmn_sql.h"
#include "fb_client.h"
#include "settings.h"
#include "typed_number.h"

namespace {

// InsertCustData and UpdateCustData bind customerValues by position against these names, so a
// column added here needs its value added to customerValues at the same place.
const char* const kCustColumns[] = {"CUST_NAME",    "CUST_KANA", "BIRTH_DT",   "SEX",    "CUST_TEL",
                                    "CUST_TEL_NON", "FAX_NO",    "FAX_NO_NON", "ZIP_CD", "ADDRESS",
                                    "MAP_URL",      "EMAIL",     "HP_URL",     "USERID", "OTHERS"};

QString optionColumn(int index)
{
    // Turns a zero-based index into a two-digit, one-based name: 0 gives OPTION_01 and 19 gives
    // OPTION_20.
    return QString("OPTION_%1").arg(index + 1, 2, 10, QChar('0'));
}

QString withoutHyphens(QString text)
{
    // The text is taken by value, so the caller's string is not changed. Every '-' is removed, so
    // "03-1234-5678" becomes "0312345678".
    return text.remove('-');
}

// The values of kCustColumns and then OPTION_01 ... OPTION_20, in that order. The numbers
// without hyphens are always derived from the numbers as entered.
QVariantList customerValues(const TCust& c)
{
    // An invalid birth date is bound as a null QVariant rather than as a date. SEX is widened to
    // int for binding.
    QVariantList values{c.CUST_NAME,
                        c.CUST_KANA,
                        c.BIRTH_DT.isValid() ? QVariant(c.BIRTH_DT) : QVariant(),
                        int(c.SEX),
                        c.CUST_TEL,
                        withoutHyphens(c.CUST_TEL),
                        c.FAX_NO,
                        withoutHyphens(c.FAX_NO),
                        c.ZIP_CD,
                        c.ADDRESS,
                        c.MAP_URL,
                        c.EMAIL,
                        c.HP_URL,
                        c.USERID,
                        c.OTHERS};
    // The loop must yield as many values as customerColumns has OPTION names (twenty), or the
    // placeholders and values fall out of step.
    for (const QString& option : c.OPTION)
        values << option;
    return values;
}

QStringList customerColumns()
{
    QStringList columns;
    for (const char* name : kCustColumns)
        columns << QString::fromLatin1(name);
    // The twenty here matches the twenty options that GetCustData reads back.
    for (int i = 0; i < 20; ++i)
        columns << optionColumn(i);
    return columns;
}

QDateTime toSeconds(const QDateTime& at)
{
    // Drops the milliseconds so that stored timestamps are whole seconds: 10:15:30.250 becomes
    // 10:15:30.000. An invalid value is passed through unchanged.
    return at.isValid() ? at.addMSecs(-at.time().msec()) : at;
}

void bindAll(FbQuery& q, const QVariantList& values)
{
    // Values are bound in list order, so the list's order must be the placeholder order.
    for (const QVariant& v : values)
        q.bind(v);
}

} // namespace

// Joins the phone book to the customers. It succeeds only when the TELS row for telNo points at an
// existing CUSTOMER row, and it reads only the first row. On a miss, custTelNon is left empty.
bool TdmCmn::GetCustTelNon(const QString& telNo, QString& custTelNon)
{
    LogDetail("TdmCmn.GetCustTelNon TelNo=" + telNo);
    custTelNon.clear();
    // m_fnc is one shared statement, and setSql replaces whatever it held. A caller must not be
    // iterating it when it calls any method that uses it.
    FbQuery& q = *m_fnc;
    q.setSql("select c.CUST_TEL_NON from CUSTOMER c, TELS t where t.TEL_NO = ? and "
             "t.CUST_TEL_NON = c.CUST_TEL_NON");
    q.bind(telNo);
    q.open();
    if (!q.eof())
        custTelNon = q.field("CUST_TEL_NON").asString();
    q.close();
    return !custTelNon.isEmpty();
}

// Fills cust from the first matching row, including CUST_NO. When nothing matches, cust is left
// exactly as passed in.
bool TdmCmn::GetCustData(const QString& custTelNon, TCust& cust)
{
    LogDetail("TdmCmn.GetCustData TelNo=" + custTelNon);
    FbQuery& q = *m_fnc;
    q.setSql("select * from CUSTOMER where CUST_TEL_NON = ?");
    q.bind(custTelNon);
    q.open();
    const bool found = !q.eof();
    if (found) {
        cust.CUST_TEL = q.field("CUST_TEL").asString();
        cust.CUST_TEL_NON = q.field("CUST_TEL_NON").asString();
        cust.CUST_NAME = q.field("CUST_NAME").asString();
        cust.CUST_KANA = q.field("CUST_KANA").asString();
        cust.FAX_NO = q.field("FAX_NO").asString();
        cust.FAX_NO_NON = q.field("FAX_NO_NON").asString();
        cust.ZIP_CD = q.field("ZIP_CD").asString();
        cust.ADDRESS = q.field("ADDRESS").asString();
        cust.MAP_URL = q.field("MAP_URL").asString();
        cust.EMAIL = q.field("EMAIL").asString();
        cust.HP_URL = q.field("HP_URL").asString();
        cust.BIRTH_DT = q.field("BIRTH_DT").asDateTime().date();
        cust.SEX = qint16(q.field("SEX").asInt());
        cust.OTHERS = q.field("OTHERS").asString();
        cust.CUST_NO = q.field("CUST_NO").asInt();
        cust.USERID = q.field("USERID").asString();
        for (int i = 0; i < 20; ++i)
            cust.OPTION[size_t(i)] = q.field(optionColumn(i)).asString();
    }
    q.close();
    return found;
}

// With the customer-database link enabled, the lookup goes entirely to m_custLink and this
// database is not read. Otherwise telNo is matched against CUST_TEL_NON, which holds numbers
// without hyphens.
bool TdmCmn::GetCustInfoBase(const QString& telNo, QString& name, QString& kana)
{
    LogDetail("TdmCmn.GetCustInfoBase telno=" + telNo);
    name.clear();
    kana.clear();
    if (gSettings().custDbLink)
        return m_custLink->lookup(telNo, name, kana);

    FbQuery& q =
        kept(kCustRead,
             "select CUST_TEL_NON, CUST_NAME, CUST_KANA from CUSTOMER where CUST_TEL_NON = ?");
    q.bind(telNo);
    LogDetail("strSql=" + q.logText());
    q.open();
    // A row counts as found only when its CUST_TEL_NON is also non-null.
    const bool found = !q.eof() && !q.field(0).isNull();
    if (found) {
        name = q.field(1).asString();
        kana = q.field(2).asString();
    }
    q.close();
    return found;
}

// Turns any std::exception from the lookup into a logged false with empty name and kana.
// Exceptions of other types still propagate.
bool TdmCmn::GetCustInfo(const QString& telNo, QString& name, QString& kana)
{
    try {
        return GetCustInfoBase(telNo, name, kana);
    } catch (const std::exception& e) {
        LogDetail("TdmCmn.GetCustInfo error " + QString::fromUtf8(e.what()));
        name.clear();
        kana.clear();
        return false;
    }
}

// The customer number is drawn from SEQ_CUST_NO before the insert and returned. UPDT is set by the
// server's CURRENT_TIMESTAMP.
int TdmCmn::InsertCustData(const TCust& cust)
{
    LogDetail("TdmCmn.InsertCustData");
    const int custNo = GetGenId("SEQ_CUST_NO");
    const QStringList columns = customerColumns();
    QStringList marks;
    // The <= gives one mark more than there are listed columns, and that extra mark is for
    // CUST_NO. The 15 fixed and 20 option columns give 35 columns and 36 marks.
    for (int i = 0; i <= columns.size(); ++i)
        marks << "?";
    FbQuery& q = *m_fnc;
    q.setSql("insert into CUSTOMER ( CUST_NO, " + columns.join(", ") + ", UPDT) values (" +
             marks.join(", ") + ", CURRENT_TIMESTAMP )");
    // CUST_NO is bound first because it is listed first in the column list.
    q.bind(custNo);
    bindAll(q, customerValues(cust));
    execLogged(q);
    return custNo;
}

// Overwrites every listed column, options included, from cust. CUST_NO is bound last because it
// fills the where clause.
void TdmCmn::UpdateCustData(const TCust& cust)
{
    LogDetail("TdmCmn.UpdateCustData CustNo=" + QString::number(cust.CUST_NO));
    QStringList assignments;
    for (const QString& column : customerColumns())
        assignments << " " + column + " = ?";
    FbQuery& q = *m_fnc;
    // Each assignment begins with a space, so "set" followed by " CUST_NAME = ?" forms valid SQL.
    q.setSql("update CUSTOMER set" + assignments.join(",") +
             ", UPDT = CURRENT_TIMESTAMP where CUST_NO = ?");
    bindAll(q, customerValues(cust));
    q.bind(cust.CUST_NO);
    execLogged(q);
}

// Looks up one phone-book entry by its number. On a miss, tels is reset to defaults so no earlier
// values remain in it.
bool TdmCmn::GetTels(const QString& telNo, TTels& tels)
{
    LogDetail("TdmCmn.GetTels TelNo=" + telNo);
    FbQuery& q = kept(kTelsRead, "select TEL_NO, CUST_TEL_NON, CALLER, READ_NAME from TELS "
                                 "where TEL_NO = ?");
    // A number longer than its column is looked up as it was stored: cut to the column.
    q.setCutOverlongText(true);
    q.bind(telNo);
    q.open();
    const bool found = !q.eof();
    if (found) {
        tels.TEL_NO = q.field("TEL_NO").asString();
        tels.CUST_TEL_NON = q.field("CUST_TEL_NON").asString();
        tels.CALLER = q.field("CALLER").asString();
        tels.READ_NAME = q.field("READ_NAME").asString();
    } else {
        tels = TTels();
    }
    q.close();
    return found;
}

void TdmCmn::InsertTels(const TTels& tels)
{
    LogDetail("TdmCmn.InsertTels TelNo=" + tels.TEL_NO);
    FbQuery& q = kept(kTelsInsert, "insert into TELS ( TEL_NO, CUST_TEL_NON, CALLER, READ_NAME, "
                                   "UPDT) values (?, ?, ?, ?, CURRENT_TIMESTAMP )");
    // A call is stored even when a number or name is longer than its column.
    q.setCutOverlongText(true);
    // The bind order follows the column order of the insert.
    q.bind(tels.TEL_NO).bind(tels.CUST_TEL_NON).bind(tels.CALLER).bind(tels.READ_NAME);
    execLogged(q);
}

void TdmCmn::UpdateTels(const TTels& tels)
{
    LogDetail("TdmCmn.UpdateTels TelNo=" + tels.TEL_NO);
    FbQuery& q =
        kept(kTelsUpdate, "update TELS set CUST_TEL_NON = ?,  CALLER = ?,  READ_NAME = ?,  "
                          "UPDT = CURRENT_TIMESTAMP  where TEL_NO = ?");
    // A call is stored even when a number or name is longer than its column.
    q.setCutOverlongText(true);
    // TEL_NO is bound last because it is the key in the where clause.
    q.bind(tels.CUST_TEL_NON).bind(tels.CALLER).bind(tels.READ_NAME).bind(tels.TEL_NO);
    execLogged(q);
}

// Works on a copy, so the caller's LOG_NO is not changed. The number actually stored is returned.
int TdmCmn::InsertLog(const TLog& log)
{
    LogDetail("TdmCmn.InsertLog TelNo=" + log.TEL_NO);
    TLog numbered = log;
    numbered.LOG_NO = NextLogNo();
    InsertLogRow(numbered);
    return numbered.LOG_NO;
}

// gen_id with step 1 advances SEQ_LOG_NO on every call, so a number is used up even if the later
// insert fails. RDB$DATABASE is Firebird's one-row system table. If no row comes back, the result
// is -1.
int TdmCmn::NextLogNo()
{
    FbQuery& q = kept(kLogNo, "select gen_id(SEQ_LOG_NO,1) as GENID FROM RDB$DATABASE");
    q.open();
    const int id = q.eof() ? -1 : q.field(0).asInt();
    q.close();
    return id;
}

// Selects a constant and only checks whether any row with this LOG_NO exists.
bool TdmCmn::LogExists(int logNo)
{
    FbQuery& q = kept(kLogExists, "select 1 from LOG where LOG_NO = ?");
    q.bind(logNo);
    q.open();
    const bool found = !q.eof();
    q.close();
    return found;
}

// Inserts with the LOG_NO exactly as given, without drawing a new number. Both timestamps are cut
// to whole seconds, and DT_TO is passed through DmSql::dateTimeOrNull.
void TdmCmn::InsertLogRow(const TLog& log)
{
    LogDetail("TdmCmn.InsertLogRow LogNo=" + QString::number(log.LOG_NO));
    FbQuery& q = kept(kLogInsert, "insert into LOG (LOG_NO, DT_FROM, TEL_NO, TEL_TYPE, DT_TO, "
                                  "TEL_TERM, TEL_MEMO, TEL_TIME, PORT_NO) values (?, ?, ?, ?, ?, "
                                  "?, ?, ?, ?)");
    // A call is stored even when its number is longer than its column.
    q.setCutOverlongText(true);
    q.bind(log.LOG_NO)
        .bind(toSeconds(log.DT_FROM))
        .bind(log.TEL_NO)
        .bind(log.TEL_TYPE)
        .bind(DmSql::dateTimeOrNull(toSeconds(log.DT_TO)))
        .bind(log.TEL_TERM)
        .bind(log.TEL_MEMO)
        .bind(log.TEL_TIME)
        .bind(log.PORT_NO);
    execLogged(q);
}

// Changes only TEL_MEMO of the one call.
void TdmCmn::UpdateTelMemo(int logNo, const QString& memo)
{
    LogDetail("TdmCmn.UpdateTelMemo LogNo=" + QString::number(logNo));
    FbQuery& q = *m_fnc;
    q.setSql("update LOG set  TEL_MEMO = ? where LOG_NO = ?");
    q.bind(memo).bind(logNo);
    execLogged(q);
}

// Adds one row to PRINT1 from the print's number, caller and total.
void TdmCmn::InsertPrint(const TPrint& print)
{
    FbQuery& q = *m_fnc;
    q.setSql("insert into PRINT1 (TEL_NO, CALLER, TOTAL) values (?, ?, ?)");
    q.bind(print.TEL_NO).bind(print.CALLER).bind(print.TOTAL);
    execLogged(q);
}

// ACT_NO is drawn from SEQ_ACCEPT_NO and returned. USERID comes from the record, while UPUSERID is
// always the logged-in user, so the two can differ. LOG_NO and CUST_NO go through
// DmSql::numberOrNull.
int TdmCmn::InsertAccept(const TAccept& accept)
{
    LogDetail("TdmCmn.InsertAccept");
    const int actNo = GetGenId("SEQ_ACCEPT_NO");
    FbQuery& q = *m_fnc;
    q.setSql("insert into ACCEPT_T (ACT_NO, ACT_DT, USERID, TYPE_ID, RESULT_ID, TITLE, CONTENT, "
             "LOG_NO, CUST_NO, UPUSERID, UPDT) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
             "CURRENT_TIMESTAMP)");
    q.bind(actNo)
        .bind(toSeconds(accept.ACT_DT))
        .bind(accept.USERID)
        .bind(accept.TYPE_ID)
        .bind(accept.RESULT_ID)
        .bind(accept.TITLE)
        .bind(accept.CONTENT)
        .bind(DmSql::numberOrNull(accept.LOG_NO))
        .bind(DmSql::numberOrNull(accept.CUST_NO))
        .bind(gLoginUser().USERID);
    execLogged(q);
    return actNo;
}

// LOG_NO is not in the set list, so the record's tie to a call stays as it was inserted. UPUSERID
// is set to the user logged in now.
void TdmCmn::UpdateAccept(const TAccept& accept)
{
    LogDetail("TdmCmn.UpdateAccept Accept=" + QString::number(accept.ACT_NO));
    FbQuery& q = *m_fnc;
    q.setSql("update ACCEPT_T set ACT_DT = ?,  USERID = ?,  TYPE_ID = ?,  RESULT_ID = ?,  TITLE = "
             "?,  CONTENT = ?,  CUST_NO = ?,  UPUSERID = ?,  UPDT = CURRENT_TIMESTAMP where "
             "ACT_NO = ?");
    q.bind(toSeconds(accept.ACT_DT))
        .bind(accept.USERID)
        .bind(accept.TYPE_ID)
        .bind(accept.RESULT_ID)
        .bind(accept.TITLE)
        .bind(accept.CONTENT)
        .bind(DmSql::numberOrNull(accept.CUST_NO))
        .bind(gLoginUser().USERID)
        .bind(accept.ACT_NO);
    execLogged(q);
}

// Reads one support record by number; LOG_NO is read as text. When no row matches, accept is left
// as passed in.
bool TdmCmn::GetAcceptData(int actNo, TAccept& accept)
{
    LogDetail("TdmCmn.GetAcceptData Accept=" + QString::number(actNo));
    FbQuery& q = *m_fnc;
    q.setSql("select * from ACCEPT_T where ACT_NO = ?");
    q.bind(actNo);
    q.open();
    const bool found = !q.eof();
    if (found) {
        accept.ACT_NO = q.field("ACT_NO").asInt();
        accept.ACT_DT = q.field("ACT_DT").asDateTime();
        accept.USERID = q.field("USERID").asString();
        accept.TYPE_ID = q.field("TYPE_ID").asString();
        accept.RESULT_ID = q.field("RESULT_ID").asString();
        accept.TITLE = q.field("TITLE").asString();
        accept.CONTENT = q.field("CONTENT").asString();
        accept.LOG_NO = q.field("LOG_NO").asString();
        accept.CUST_NO.clear();
    }
    q.close();
    return found;
}

// Inserts a PORT_T row holding only the port number.
void TdmCmn::InsertPort(int portNo)
{
    LogDetail("TdmCmn.InsertPort PortNo=" + QString::number(portNo));
    FbQuery& q = *m_fnc;
    q.setSql("insert into PORT_T (PORT_NO) values (?)");
    q.bind(portNo);
    execLogged(q);
}

// info is reset first, so a false return leaves it at its defaults. ifNo is trimmed and parsed, so
// " 12 " looks up 12, while "A1" returns false without any query.
bool TdmCmn::GetInterfaceInfo(const QString& ifNo, TInterfaceInfo& info)
{
    LogDetail("TdmCmn.GetInterfaceInfo InterfaceNo=" + ifNo);
    info = TInterfaceInfo();
    bool isNumber = false;
    const int number = ifNo.trimmed().toInt(&isNumber);
    if (!isNumber)
        return false;
    FbQuery& q = *m_fnc;
    q.setSql("select * from INTERFACE where IF_NO = ?");
    q.bind(number);
    q.open();
    const bool found = !q.eof();
    if (found) {
        info.IF_NO = number;
        info.IF_NAME = q.field("IF_NAME").asString();
        info.IF_TYPE = q.field("IF_TYPE").asString();
        info.EXEC_PATH = q.field("EXEC_PATH").asString();
        info.TEXT_PATH = q.field("TEXT_PATH").asString();
        info.COMMAND = q.field("COMMAND").asString();
        info.CAPTION = q.field("CAPTION").asString();
        info.START_REQ = q.field("START_REQ").asInt();
        info.END_REQ = q.field("END_REQ").asInt();
        info.EVERY_CLOSE = q.field("EVERY_CLOSE").asString();
        // TEXT_PORT and TEXT_DT are read only when the result has those columns, so a table
        // without them still loads.
        if (q.hasField("TEXT_PORT"))
            info.TEXT_PORT = q.field("TEXT_PORT").asString();
        if (q.hasField("TEXT_DT"))
            info.TEXT_DT = q.field("TEXT_DT").asString();
    }
    q.close();
    return found;
}

// Table and column names cannot be bound, so they are spliced into the SQL after DmSql::checkName.
// An empty picture is stored as null.
void TdmCmn::SaveImage(const QString& table, const QString& column, const QVariant& key,
                       const QString& keyColumn, const QByteArray& picture)
{
    LogDetail("TdmCmn.SaveImage " + table + "." + column);
    FbQuery& q = *m_fnc;
    q.setSql("update " + DmSql::checkName(table) + " set " + DmSql::checkName(column) +
             " = ? where " + DmSql::checkName(keyColumn) + " = ?");
    q.bind(picture.isEmpty() ? QVariant() : QVariant(picture)).bind(key);
    execLogged(q);
}

// Returns false when no row matches or the stored value is empty or null; picture and format are
// then empty.
bool TdmCmn::LoadImage(const QString& table, const QString& column, const QVariant& key,
                       const QString& keyColumn, QByteArray& picture, QByteArray& format)
{
    LogDetail("TdmCmn.LoadImage " + table + "." + column);
    picture.clear();
    format.clear();
    FbQuery& q = *m_fnc;
    q.setSql("select " + DmSql::checkName(column) + " from " + DmSql::checkName(table) + " where " +
             DmSql::checkName(keyColumn) + " = ?");
    q.bind(key);
    LogDetail("strSql=" + q.logText());
    q.open();
    if (!q.eof())
        picture = q.field(0).asBytes();
    q.close();
    if (picture.isEmpty())
        return false;
    // The format is chosen from the first bytes: data starting with "BM" is "BMP", and anything
    // else is taken as "JPEG".
    format = picture.startsWith("BM") ? QByteArray("BMP") : QByteArray("JPEG");
    return true;
}

// The typed code is reduced to TypedNumber::postal's digits before the lookup. The address is
// prefecture, then city, then town with its remark removed. It stays empty when the code is
// unknown.
QString TdmCmn::GetZipAddress(const QString& zipCode)
{
    LogDetail("TdmCmn.GetZipAddress ZipCd=" + zipCode);
    const QString code = TypedNumber::postal(zipCode).digits;
    FbQuery& q = *m_fnc;
    q.setSql("select z.AREA_NAME, c.CITY_NAME, p.PREF_NAME from POST_M z, CITY_M c, PREF_M p "
             "where z.POST_NO = ? and z.CITY_CD = c.CITY_CD and z.PREF_CD = p.PREF_CD");
    q.bind(code);
    q.open();
    QString address;
    if (!q.eof())
        address = q.field("PREF_NAME").asString() + q.field("CITY_NAME").asString() +
                  PostalCodes::townWithoutRemark(q.field("AREA_NAME").asString());
    q.close();
    // What is filled in must fit the card's address column, cut between characters.
    const int width = GetFieldLength(QStringLiteral("CUSTOMER"), QStringLiteral("ADDRESS"));
    // A width of zero or less returns the address uncut.
    return width > 0 ? Sjis::leftBytes(address, width) : address;
}

// Lists every link in IF_NO order; the list is empty when INTERFACE has no rows.
QList<TInterfaceName> TdmCmn::GetInterfaceNames()
{
    FbQuery& q = *m_fnc;
    q.setSql("select IF_NO, IF_NAME from INTERFACE order by IF_NO");
    q.open();
    QList<TInterfaceName> names;
    for (; !q.eof(); q.next())
        names << TInterfaceName{q.field("IF_NO").asInt(), q.field("IF_NAME").asString()};
    q.close();
    return names;
}
