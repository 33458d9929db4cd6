// The schema upgrade run at every start: each step probes the system tables for its change
// and makes it only when it is missing, so the whole sequence can run at every start.
#include "dm_cmn_u.h"

#include "diag_log.h"
#include "fb_client.h"
#include "ini_file.h"
#include "msg_box.h"
#include "settings.h"

namespace {

// The CREATE TABLE statements of the upgrade steps; each is run through runDdlUnless with
// relationProbe, so a table that already exists is never created again.
const char kAcceptType[] = "CREATE TABLE ACCEPT_TYPE (TYPE_ID VARCHAR(4) NOT NULL, TYPE_NAME "
                           "VARCHAR(20), LIST_ID VARCHAR(4), DEL_DT TIMESTAMP, UPUSERID "
                           "VARCHAR(8), UPDT TIMESTAMP, CONSTRAINT PK_ACCEPT_TYPE PRIMARY KEY "
                           "(TYPE_ID))";
const char kAcceptResult[] = "CREATE TABLE ACCEPT_RESULT (RESULT_ID VARCHAR(4) NOT NULL, "
                             "RESULT_NAME VARCHAR(20), LIST_ID VARCHAR(4), DEL_DT TIMESTAMP, "
                             "UPUSERID VARCHAR(8), UPDT TIMESTAMP, CONSTRAINT PK_ACCEPT_RESULT "
                             "PRIMARY KEY (RESULT_ID))";
const char kAcceptT[] = "CREATE TABLE ACCEPT_T (ACT_NO INTEGER NOT NULL, ACT_DT TIMESTAMP, "
                        "USERID VARCHAR(8), TYPE_ID VARCHAR(4), RESULT_ID VARCHAR(4), TITLE "
                        "VARCHAR(100), CONTENT VARCHAR(400), LOG_NO INTEGER, CUST_NO INTEGER, "
                        "UPUSERID VARCHAR(8), UPDT TIMESTAMP, CONSTRAINT PK_ACCEPT_T PRIMARY KEY "
                        "(ACT_NO))";
const char kOptionDM[] = "CREATE TABLE OPTION_D_M (OPTION_ID SMALLINT NOT NULL, DID VARCHAR(4) "
                         "NOT NULL, DNAME VARCHAR(20), LIST_ID VARCHAR(4), DEL_DT TIMESTAMP, "
                         "UPUSERID VARCHAR(8), UPDT TIMESTAMP, CONSTRAINT PK_OPTION_D_M PRIMARY "
                         "KEY (OPTION_ID, DID))";
const char kPortT[] = "CREATE TABLE PORT_T (PORT_NO INTEGER NOT NULL, UPUSERID VARCHAR(8), UPDT "
                      "TIMESTAMP, CONSTRAINT PK_PORT_T PRIMARY KEY (PORT_NO))";
const char kAccount[] =
    "CREATE TABLE ACCOUNT (USERID VARCHAR(60) NOT NULL, DISPNM VARCHAR(60), LOGINID "
    "VARCHAR(60), PASSWD VARCHAR(60), SIPPLOXY VARCHAR(100) NOT NULL, REGIST_PROXY CHAR(1) "
    "DEFAULT '1' NOT NULL, DOMAINNM VARCHAR(100), AUDIO_OUT_NAME VARCHAR(60), AUDIO_IN_NAME "
    "VARCHAR(60), AUDIO_OUT_VOL SMALLINT, AUDIO_IN_VOL SMALLINT, CHNUM SMALLINT DEFAULT 1 NOT "
    "NULL, COUNTRY_CD VARCHAR(10), CODECS VARCHAR(60), ECHO_CANCEL_FLG CHAR(1), AGC_FLG "
    "CHAR(1), MICBOOST_FLG CHAR(1), NODISTURB_FLG CHAR(1), FORCE_INDTMF_FLG CHAR(1), UPDT "
    "TIMESTAMP, CONSTRAINT PK_ACCOUNT PRIMARY KEY (USERID))";
const char kCtrlT[] =
    "CREATE TABLE CTRL_T (CH_NUM SMALLINT, SERVER_NAME_FLG CHAR(1), SERVER_NAME VARCHAR(255), "
    "TCP_PORT INTEGER, UDP_PORT INTEGER, BROADCAST_ADDRESS_FLG CHAR(1), BROADCAST_ADDRESS "
    "VARCHAR(20), APPLET_USE_FLG CHAR(1), APPLET_PORT INTEGER, APPLET_URL VARCHAR(255), "
    "UPLOAD_SERVER VARCHAR(100), WARP_USE_FLG CHAR(1), WARP_START_TEL VARCHAR(16), "
    "WARP_STOP_TEL VARCHAR(16), WARP_START_NO VARCHAR(16), WARP_STOP_NO VARCHAR(16), UPDT "
    "TIMESTAMP)";
const char kOutPlanT[] =
    "CREATE TABLE OUT_PLAN_T (PLAN_ID INTEGER NOT NULL, PLAN_TYPE CHAR(1), PLAN_NAME "
    "VARCHAR(40), WEEK_OF_MON SMALLINT, WEEK_1 CHAR(1), WEEK_2 CHAR(1), WEEK_3 CHAR(1), WEEK_4 "
    "CHAR(1), WEEK_5 CHAR(1), WEEK_6 CHAR(1), WEEK_7 CHAR(1), SATRT_TIME TIMESTAMP, END_TYPE "
    "SMALLINT, END_TIME TIMESTAMP, FILE_ID SMALLINT, STOP_PLAN_ID INTEGER, DEL_DT TIMESTAMP, "
    "UPUSERID VARCHAR(8), UPDT TIMESTAMP, CONSTRAINT PK_OUT_PLAN_T PRIMARY KEY (PLAN_ID))";
const char kOutFileM[] = "CREATE TABLE OUT_FILE_M (FILE_ID INTEGER NOT NULL, FILE_NAME "
                         "VARCHAR(40), OUT_FILE BLOB, LIST_ID INTEGER, DEL_DT TIMESTAMP, "
                         "UPUSERID VARCHAR(8), UPDT TIMESTAMP, CONSTRAINT PK_OUT_FILE_M PRIMARY "
                         "KEY (FILE_ID))";

// Checked by index name through indexName and indexProbe: an index of another name on the same
// column does not count here, unlike kLookupIndexes, which is checked by leading column.
const char* const kIndexes[] = {
    "CREATE INDEX IDX_LOG_DT_FROM ON LOG(DT_FROM)",
    "CREATE INDEX IDX_LOG_TEL_NO ON LOG(TEL_NO)",
    "CREATE INDEX IDX_TELS_CUST_TEL_NON ON TELS(CUST_TEL_NON)",
    "CREATE INDEX IDX_ACCEPT_T_ACT_DT ON ACCEPT_T(ACT_DT)",
    "CREATE INDEX IDX_ACCEPT_T_CUST_NO ON ACCEPT_T(CUST_NO)",
    "CREATE INDEX IDX_ACCEPT_T_RESULT_ID ON ACCEPT_T(RESULT_ID)",
    "CREATE INDEX IDX_ACCEPT_T_TYPE_ID ON ACCEPT_T(TYPE_ID)",
    "CREATE INDEX IDX_ACCEPT_T_USERID ON ACCEPT_T(USERID)",
};

// Raise by one with every step added to UpgradeSchema: a database of this computer at a lower
// level is upgraded on a copy at the next start.
constexpr int kSchemaLevel = 1;
// The generator whose current value is the database's schema level; its absence reads as level 0.
const char kSchemaLevelSequence[] = "SEQ_SCHEMA_LEVEL";

// The columns the lookup dialog finds rows by with "begins with", each with the index that
// lets such a search read only the matching rows.
struct LookupIndex
{
    const char* name;
    const char* table;
    const char* column;
};
// Built in this order by CreateLookupIndexes, each only when no ascending index already begins
// with its column.
const LookupIndex kLookupIndexes[] = {
    {"IDX_TELS_CALLER", "TELS", "CALLER"},
    {"IDX_TELS_READ_NAME", "TELS", "READ_NAME"},
    {"IDX_CUSTOMER_CUST_TEL_NON", "CUSTOMER", "CUST_TEL_NON"},
    {"IDX_CUSTOMER_CUST_NAME", "CUSTOMER", "CUST_NAME"},
    {"IDX_CUSTOMER_CUST_KANA", "CUSTOMER", "CUST_KANA"},
    {"IDX_CUSTOMER_FAX_NO_NON", "CUSTOMER", "FAX_NO_NON"},
    {"IDX_CUSTOMER_ZIP_CD", "CUSTOMER", "ZIP_CD"},
    {"IDX_CUSTOMER_ADDRESS", "CUSTOMER", "ADDRESS"},
    {"IDX_CUSTOMER_EMAIL", "CUSTOMER", "EMAIL"},
};

// An ascending index that begins with the column, whatever its name (a primary key counts).
QString leadingIndexProbe(const QString& table, const QString& column)
{
    // Segment position 0 is the index's first column; a null RDB$INDEX_TYPE is treated like 0
    // (ascending), and an expression index is excluded because it has no plain column to search
    // by.
    return "SELECT 1 FROM RDB$INDICES i JOIN RDB$INDEX_SEGMENTS s ON s.RDB$INDEX_NAME = "
           "i.RDB$INDEX_NAME WHERE i.RDB$RELATION_NAME = '" +
           table + "' AND s.RDB$FIELD_NAME = '" + column +
           "' AND s.RDB$FIELD_POSITION = 0 AND coalesce(i.RDB$INDEX_TYPE, 0) = 0 AND "
           "i.RDB$EXPRESSION_BLR IS NULL";
}

// Width the password column needs for an encoded Argon2id hash.
constexpr int kPasswordWidth = 128;

// The system table stores a name as it was given, so both spellings are tried:
// relationProbe("port_t", "PORT_T") finds the table whether it was created as PORT_T or as port_t.
QString relationProbe(const QString& lower, const QString& upper)
{
    return "SELECT RDB$RELATION_NAME AS TABLE_NAME FROM RDB$RELATIONS WHERE RDB$RELATION_NAME "
           "IN ('" +
           lower + "', '" + upper + "')";
}

QString columnProbe(const QString& table, const QString& column)
{
    // Both the table and the column are tried in the given and the lowercase spelling, so any of
    // the four combinations counts as present; callers pass uppercase names.
    return "SELECT RDB$RELATION_NAME AS TABLE_NAME, RDB$FIELD_NAME AS COLUMN_NAME FROM "
           "RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME IN ('" +
           table.toLower() + "', '" + table + "') and RDB$FIELD_NAME IN ('" + column.toLower() +
           "', '" + column + "')";
}

QString generatorProbe(const QString& name)
{
    // Exact match on the name as given; callers pass uppercase names.
    return "SELECT 1 FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = '" + name + "'";
}

QString indexProbe(const QString& name)
{
    return "SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = '" + name + "'";
}

QString rowProbe(const QString& table, const QString& condition)
{
    // Any row meeting the condition is found; the table must exist, or opening the probe raises.
    return "SELECT 1 FROM " + table + " WHERE " + condition;
}

// The name an index statement of kIndexes creates ("CREATE INDEX <name> ON ...").
QString indexName(const char* createIndex)
{
    // Word 2 of the space-separated statement is the name: "CREATE INDEX IDX_LOG_DT_FROM ON
    // LOG(DT_FROM)" gives IDX_LOG_DT_FROM.
    return QString::fromLatin1(createIndex).section(' ', 2, 2);
}

// Closes the notice window however the index step ends.
class IndexAlertGuard
{
public:
    explicit IndexAlertGuard(SchemaUpgradeNotice& notice)
        : m_notice(notice)
    {
        // Shown in the constructor, so the guard must be created only once it is known that at
        // least one index will be built.
        m_notice.showIndexAlert();
    }
    // Runs during stack unwinding too, so a failed CREATE INDEX still frees the notice window, as
    // SchemaUpgradeNotice requires.
    ~IndexAlertGuard() { m_notice.hideIndexAlert(); }
    // Not copyable, so hideIndexAlert is called exactly once for each showIndexAlert.
    IndexAlertGuard(const IndexAlertGuard&) = delete;
    IndexAlertGuard& operator=(const IndexAlertGuard&) = delete;

private:
    SchemaUpgradeNotice& m_notice;
};

} // namespace

// Found means the statement returned at least one row. The probe runs on m_fnc, the query the
// module's own operations share, and closes it again, so it leaves no open cursor behind.
bool TdmCmn::probe(const QString& sql)
{
    FbQuery& q = *m_fnc;
    q.setSql(sql);
    q.open();
    const bool found = !q.eof();
    q.close();
    return found;
}

void TdmCmn::runDdl(const QString& sql)
{
    LogDetail("strSql=" + sql);
    // m_fnc may still be open from an earlier operation; it is closed so that no cursor of this
    // connection stays open while the statement runs.
    m_fnc->close();
    m_db->executeImmediate(sql);
    // Set by every statement run here, including the seed inserts, and never cleared except by
    // InitTables; SchemaChanged reports it.
    m_schemaChanged = true;
}

// Each statement commits on its own, so a step cut short (the program killed, the power lost)
// has made only some of its changes; its statements are therefore each skipped when their
// change is there, and the next start completes the step.
void TdmCmn::runDdlUnless(const QString& existing, const QString& sql)
{
    // A probe that finds nothing (no table, column, generator, index or row) means the change is
    // still missing.
    if (!probe(existing))
        runDdl(sql);
}

void TdmCmn::CreateAcceptTables()
{
    LogDetail("TdmCmn.CreateAcceptTables");
    // The step is complete once PORT_T holds its ports, or once the next step (CTRL_T) has
    // run: an office may have removed every port since.
    if (probe(relationProbe("port_t", "PORT_T")) &&
        (probe(relationProbe("ctrl_t", "CTRL_T")) || probe("SELECT 1 FROM PORT_T")))
        return;
    // Not guarded by a probe of its own: it runs each time the step is found incomplete.
    runDdl("ALTER TABLE CUSTOMER ALTER COLUMN MAP_URL TYPE VARCHAR(600)");
    // The administrator row gets an empty password; CheckUserLogin's handling of a password kept
    // in the clear applies to it on the first login.
    runDdlUnless(rowProbe("USER_M", "USERID = 'admin'"),
                 "insert into USER_M (USERID, USERNM, PASSWD, AUTH) values ('admin', '管理者', '', "
                 "9999)");
    runDdlUnless(relationProbe("accept_type", "ACCEPT_TYPE"), kAcceptType);
    runDdlUnless(rowProbe("ACCEPT_TYPE", "TYPE_ID = '0001'"),
                 "insert into ACCEPT_TYPE (TYPE_ID, TYPE_NAME, LIST_ID) values ('0001', "
                 "'区分１(ﾀﾞﾐｰ)', '0001')");
    runDdlUnless(rowProbe("ACCEPT_TYPE", "TYPE_ID = '0002'"),
                 "insert into ACCEPT_TYPE (TYPE_ID, TYPE_NAME, LIST_ID) values ('0002', "
                 "'区分２(ﾀﾞﾐｰ)', '0002')");
    runDdlUnless(relationProbe("accept_result", "ACCEPT_RESULT"), kAcceptResult);
    runDdlUnless(rowProbe("ACCEPT_RESULT", "RESULT_ID = '0001'"),
                 "insert into ACCEPT_RESULT (RESULT_ID, RESULT_NAME, LIST_ID) values ('0001', "
                 "'結果１(ﾀﾞﾐｰ)', '0001')");
    runDdlUnless(rowProbe("ACCEPT_RESULT", "RESULT_ID = '0002'"),
                 "insert into ACCEPT_RESULT (RESULT_ID, RESULT_NAME, LIST_ID) values ('0002', "
                 "'結果２(ﾀﾞﾐｰ)', '0002')");
    runDdlUnless(generatorProbe("SEQ_ACCEPT_NO"), "create generator SEQ_ACCEPT_NO");
    runDdlUnless(relationProbe("accept_t", "ACCEPT_T"), kAcceptT);
    runDdlUnless(indexProbe("IDX_ACCEPT_T_LOG_NO"),
                 "CREATE INDEX IDX_ACCEPT_T_LOG_NO ON ACCEPT_T (LOG_NO)");
    runDdlUnless(relationProbe("option_d_m", "OPTION_D_M"), kOptionDM);
    runDdlUnless(relationProbe("port_t", "PORT_T"), kPortT);
    // Only PORT_NO_1 has a default ("1"); a missing or non-numeric entry fails toInt and is
    // skipped.
    const QString ports[] = {IniRead("RS232C", "PORT_NO_1", "1"), IniRead("RS232C", "PORT_NO_2"),
                             IniRead("RS232C", "PORT_NO_3")};
    for (const QString& text : ports) {
        bool ok = false;
        const int port = text.trimmed().toInt(&ok);
        // The probe runs again for each entry, so a port listed twice in the settings is inserted
        // once: entries "3" and "3" give one PORT_T row.
        if (ok && !probe(rowProbe("PORT_T", "PORT_NO = " + QString::number(port))))
            InsertPort(port);
    }

    // The question is asked only when the external customer link is off; with the link on,
    // useAccept and the settings file are left as they are.
    if (!gSettings().linkEnabled) {
        const int answer = MsgBox::show(
            MsgBox::Kind::Information,
            "対応内容登録（お客様ごとの対応内容の記録）を利用しますか？利用すると「対応履歴」の"
            "ページと登録画面が加わります。\r\n後で環境設定画面で変更することもできます。",
            MsgBox::Yes | MsgBox::No);
        // Any answer other than Yes, including closing the box, turns the support records off.
        gSettings().useAccept = (answer == MsgBox::Yes);
        // Kept where the settings dialog keeps it, so the next start follows the answer.
        try {
            // A failed write is logged only: the answer still holds for this run, and the question
            // comes back only if this step runs again.
            IniWrite("BASIC", "USE_ACCEPT", FlagToText(gSettings().useAccept));
        } catch (const std::exception& e) {
            LogError("TdmCmn.CreateAcceptTables USE_ACCEPT not stored: " +
                     QString::fromUtf8(e.what()));
        }
    }
}

void TdmCmn::CreateAccountTable()
{
    LogDetail("TdmCmn.CreateAccountTable");
    // A single statement, so no partial state is possible: the table is either there or not.
    if (!probe(relationProbe("account", "ACCOUNT")))
        runDdl(kAccount);
}

void TdmCmn::AddAccountOutProxy()
{
    LogDetail("TdmCmn.AddAccountOutProxy");
    if (!probe(columnProbe("ACCOUNT", "OUTPLOXY")))
        runDdl("ALTER TABLE ACCOUNT ADD OUTPLOXY VARCHAR(100)");
}

void TdmCmn::CreateCtrlTable()
{
    LogDetail("TdmCmn.CreateCtrlTable");
    // ABSENCE_FILE is the step's last change.
    if (probe(columnProbe("PORT_T", "ABSENCE_FILE")))
        return;
    runDdlUnless(relationProbe("ctrl_t", "CTRL_T"), kCtrlT);
    // Seeds exactly one control row, and only while CTRL_T is empty.
    runDdlUnless("SELECT 1 FROM CTRL_T",
                 "insert into CTRL_T (CH_NUM, UPDT) values (0, CURRENT_TIMESTAMP)");
    // Each flag column is probed on its own, so a step cut short after some of them were added
    // resumes with the rest.
    for (const char* column : {"REC_FLG", "ABSENCE_FLG", "TRANS_FLG", "SPEEK_FLG"})
        runDdlUnless(columnProbe("PORT_T", column),
                     QString("ALTER TABLE PORT_T ADD %1 CHAR(1)").arg(column));
    runDdl("ALTER TABLE PORT_T ADD ABSENCE_FILE BLOB");
}

void TdmCmn::CreateOutTables()
{
    LogDetail("TdmCmn.CreateOutTables");
    // The four changes are independent and each is probed, so the step needs no completion check
    // of its own.
    runDdlUnless(relationProbe("out_plan_t", "OUT_PLAN_T"), kOutPlanT);
    runDdlUnless(generatorProbe("SEQ_PLAN_ID"), "create generator SEQ_PLAN_ID");
    runDdlUnless(relationProbe("out_file_m", "OUT_FILE_M"), kOutFileM);
    runDdlUnless(generatorProbe("SEQ_FILE_ID"), "create generator SEQ_FILE_ID");
}

void TdmCmn::CheckPrefTable()
{
    LogDetail("TdmCmn.CheckPrefTable");
    // Only ever sets the flag; the postal-code tables are not created here, and a database without
    // PREF_M leaves HasPostTables false.
    if (probe(relationProbe("pref_m", "PREF_M")))
        m_hasPostTables = true;
}

void TdmCmn::AlterLogPortNo()
{
    LogDetail("TdmCmn.AlterLogPortNo");
    // The column is changed only while the system tables still give it RDB$FIELD_TYPE 7; once the
    // change is made the probe finds no row and the step does nothing.
    if (probe("SELECT 1 FROM RDB$RELATION_FIELDS r, RDB$FIELDS f where r.RDB$FIELD_SOURCE = "
              "f.RDB$FIELD_NAME and r.RDB$RELATION_NAME IN ('log', 'LOG') and r.RDB$FIELD_NAME "
              "IN ('port_no', 'PORT_NO') and f.RDB$FIELD_TYPE = 7"))
        runDdl("ALTER TABLE LOG ALTER COLUMN PORT_NO TYPE integer");
}

void TdmCmn::CreateIndexes(SchemaUpgradeNotice* notice)
{
    LogDetail("TdmCmn.CreateIndexes");
    // The missing indexes are collected before any is built, so the notice window appears only
    // when there is something to build.
    QList<const char*> missing;
    for (const char* sql : kIndexes) {
        if (!probe(indexProbe(indexName(sql))))
            missing << sql;
    }
    if (missing.isEmpty())
        return;
    SchemaUpgradeNotice silent;
    // With no notice given, the do-nothing base implementation stands in, so the loop below needs
    // no null checks.
    SchemaUpgradeNotice& ui = notice ? *notice : silent;
    IndexAlertGuard alert(ui);
    for (const char* sql : missing) {
        runDdl(QString::fromLatin1(sql));
        // Called after each index so the user interface stays painted during a long build.
        ui.processEvents();
    }
}

void TdmCmn::AddInterfaceTextPort()
{
    LogDetail("TdmCmn.AddInterfaceTextPort");
    if (!probe(columnProbe("INTERFACE", "TEXT_PORT")))
        runDdl("ALTER TABLE INTERFACE ADD TEXT_PORT CHAR(1)");
}

void TdmCmn::AddInterfaceTextDt()
{
    LogDetail("TdmCmn.AddInterfaceTextDt");
    if (!probe(columnProbe("INTERFACE", "TEXT_DT")))
        runDdl("ALTER TABLE INTERFACE ADD TEXT_DT CHAR(1)");
}

void TdmCmn::AlterLogTelMemo()
{
    LogDetail("TdmCmn.AlterLogTelMemo");
    // GetFieldLength gives declared bytes; a column declared at 4000 or more is left alone, a
    // shorter one (say 1000) is widened.
    if (GetFieldLength("LOG", "TEL_MEMO") < 4000)
        runDdl("ALTER TABLE LOG ALTER COLUMN TEL_MEMO TYPE VARCHAR(4000)");
}

// Passwords are kept as hashes; a database made by an older version may have a column too
// narrow for one.
void TdmCmn::WidenUserPassword()
{
    LogDetail("TdmCmn.WidenUserPassword");
    const int width = GetFieldLength("USER_M", "PASSWD");
    // -1 (no such column) is skipped; a width of 60 is widened to 128, and 128 or more is left as
    // it is.
    if (width >= 0 && width < kPasswordWidth)
        runDdl(
            QString("ALTER TABLE USER_M ALTER COLUMN PASSWD TYPE VARCHAR(%1)").arg(kPasswordWidth));
}

// Rankings of the call totals are kept under a key of their own, so that stations ranking at
// the same time never read or remove each other's rows.
void TdmCmn::AddPrintRunKey()
{
    LogDetail("TdmCmn.AddPrintRunKey");
    // Each of the three changes is probed on its own, so an interrupted step is completed at the
    // next start.
    runDdlUnless(columnProbe("PRINT1", "RUN_NO"), "ALTER TABLE PRINT1 ADD RUN_NO INTEGER");
    runDdlUnless(columnProbe("PRINT1", "RUN_DT"), "ALTER TABLE PRINT1 ADD RUN_DT TIMESTAMP");
    runDdlUnless(generatorProbe("SEQ_PRINT_RUN"), "CREATE SEQUENCE SEQ_PRINT_RUN");
}

// Each missing index is made; a database that has them all is left as it is.
void TdmCmn::CreateLookupIndexes(SchemaUpgradeNotice* notice)
{
    LogDetail("TdmCmn.CreateLookupIndexes");
    QList<const LookupIndex*> missing;
    for (const LookupIndex& index : kLookupIndexes) {
        // Checked by leading column rather than by name, so any existing ascending index (or
        // primary key) that begins with the column makes this entry count as present.
        if (!probe(leadingIndexProbe(index.table, index.column)))
            missing << &index;
    }
    if (missing.isEmpty())
        return;
    SchemaUpgradeNotice silent;
    SchemaUpgradeNotice& ui = notice ? *notice : silent;
    IndexAlertGuard alert(ui);
    for (const LookupIndex* index : missing) {
        // Names, tables and columns come from kLookupIndexes alone; e.g. "CREATE INDEX
        // IDX_TELS_CALLER ON TELS(CALLER)".
        runDdl(QString("CREATE INDEX %1 ON %2(%3)").arg(index->name, index->table, index->column));
        ui.processEvents();
    }
}

void TdmCmn::UpgradeSchema(SchemaUpgradeNotice* notice)
{
    // The order matters: CreateAcceptTables creates PORT_T, which CreateCtrlTable alters, and its
    // completion check relies on CTRL_T, which only CreateCtrlTable creates.
    CreateAcceptTables();
    CreateAccountTable();
    AddAccountOutProxy();
    CreateCtrlTable();
    CreateOutTables();
    CheckPrefTable();
    AlterLogPortNo();
    CreateIndexes(notice);
    AddInterfaceTextPort();
    AddInterfaceTextDt();
    AlterLogTelMemo();
    WidenUserPassword();
    AddPrintRunKey();
    CreateLookupIndexes(notice);
    // Reached only when every step above returned without raising, so a run cut short leaves the
    // level low and the steps run again.
    MarkSchemaLevel();
}

int TdmCmn::SchemaLevel()
{
    // A database that never had the generator reads as level 0.
    if (!probe(generatorProbe(kSchemaLevelSequence)))
        return 0;
    FbQuery& q = *m_fnc;
    // gen_id with a step of 0 reads the current value without advancing it.
    q.setSql(QString("select gen_id(%1, 0) from RDB$DATABASE").arg(kSchemaLevelSequence));
    q.open();
    const int level = q.eof() ? 0 : int(q.field(0).asInt64());
    q.close();
    return level;
}

bool TdmCmn::SchemaIsCurrent()
{
    // A level above kSchemaLevel also counts as current.
    return SchemaLevel() >= kSchemaLevel;
}

void TdmCmn::MarkSchemaLevel()
{
    // Both parts are probed, so marking an already marked database does nothing.
    runDdlUnless(generatorProbe(kSchemaLevelSequence),
                 QString("CREATE SEQUENCE %1").arg(kSchemaLevelSequence));
    // Only ever raises the level: a database already at or above kSchemaLevel keeps its value.
    if (SchemaLevel() < kSchemaLevel)
        runDdl(QString("ALTER SEQUENCE %1 RESTART WITH %2")
                   .arg(kSchemaLevelSequence)
                   .arg(kSchemaLevel));
}

QStringList TdmCmn::InitTables(SchemaUpgradeNotice* notice)
{
    LogDetail("TfrmMain.InitTables");
    // Cleared first so that SchemaChanged reflects only this run's steps.
    m_schemaChanged = false;
    UpgradeSchema(notice);

    // Five empty slots up front, so fewer ports leave the trailing slots empty: PORT_T holding 0,
    // 2 and 7 gives "2", "7", "", "", "" (0 fails PORT_NO > 0).
    QStringList portSlots(5);
    FbQuery& q = *m_sqlWork;
    q.setSql("select PORT_NO from PORT_T where PORT_NO > 0 order by PORT_NO");
    q.open();
    // Stops after five rows or at the end of the rows, whichever comes first; further ports are
    // not returned.
    for (int i = 0; i < 5 && !q.eof(); ++i, q.next())
        portSlots[i] = q.field(0).asString();
    q.close();
    for (int i = 0; i < 5; ++i)
        LogDetail(QString("GstrCommXPortNos[%1]=").arg(i) + portSlots.at(i));
    return portSlots;
}
