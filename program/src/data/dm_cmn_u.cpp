/*
 * The data module: it owns the main database connection, its shared work queries and a link to the
 * external customer database. The first module created registers itself as the process instance.
 * The generic helpers (generators, delete state, existence, deletes, field length) all run on the
 * one query m_fnc and close it before returning, so they must not be nested. Statements used often
 * are built once per KeptStatement slot and kept prepared. Lost connections are reopened on
 * request. At start-up, a standalone database file is created or upgraded under a temporary name
 * and only renamed into place when complete.
 */
#include "dm_cmn_u.h"

#include "app_error.h"
#include "base_schema.h"
#include "cust_db_link.h"
#include "db_login.h"
#include "default_database.h"
#include "diag_log.h"
#include "dm_cmn_sql.h"
#include "fb_client.h"
#include "folders.h"
#include "msg_box.h"
#include "settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QThread>

#include <cstdio>

#include <unistd.h>

namespace {

// The process's module: the first one created, cleared only by its own destructor.
TdmCmn* gInstance = nullptr;

// Sleeps in steps and handles pending events between them, so the windows stay responsive. For
// example, 5 × 100 ms is about half a second.
void pauseWithEvents(int times, int ms)
{
    for (int i = 0; i < times; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(ulong(ms));
    }
}

} // namespace

TUser& gLoginUser()
{
    // Function-local static: created on first use and shared by the whole process.
    static TUser user;
    return user;
}

// The customer link's connection name carries this object's address in hex, so modules alive at
// the same time never share a named connection.
TdmCmn::TdmCmn()
    : m_db(std::make_unique<FbConnection>())
    , m_sqlWork(std::make_unique<FbQuery>(*m_db))
    , m_sqlWork2(std::make_unique<FbQuery>(*m_db))
    , m_fnc(std::make_unique<FbQuery>(*m_db))
    , m_custLink(
          std::make_unique<CustDbLink>(QString("ADOConnection1-%1").arg(quintptr(this), 0, 16)))
{
    LogDetail("TdmCmn.DataModuleCreate");
    // The call recorder keeps a module of its own on its thread; the process's module stays
    // the window's.
    if (!gInstance)
        gInstance = this;
    // The connection is only configured here; nothing is opened yet.
    const QString path = databasePath();
    m_db->setDatabaseName(path);
    LogDetail("GTelDbPath=" + path);
    m_db->setLogin(DbLogin::user(), DbLogin::password());
    if (gSettings().custDbLink)
        InitCustDbLink();
}

TdmCmn::~TdmCmn()
{
    // Every query was made on m_db, so all of them are released before the connection closes.
    for (auto& query : m_kept)
        query.reset();
    m_sqlWork.reset();
    m_sqlWork2.reset();
    m_fnc.reset();
    // A destructor must not throw, so close errors are only logged.
    try {
        m_db->close();
    } catch (const FbError& e) {
        LogError("TdmCmn close error " + e.message());
    }
    // A module that was never registered, such as the recorder's, leaves the process's
    // registration alone.
    if (gInstance == this)
        gInstance = nullptr;
}

TdmCmn* TdmCmn::instance()
{
    return gInstance;
}

FbConnection& TdmCmn::IBDatabase1()
{
    return *m_db;
}

FbQuery& TdmCmn::sqlWork()
{
    return *m_sqlWork;
}

FbQuery& TdmCmn::sqlWork2()
{
    return *m_sqlWork2;
}

FbQuery& TdmCmn::IBQueryFnc()
{
    return *m_fnc;
}

QSqlDatabase TdmCmn::custDatabase() const
{
    return m_custLink->database();
}

QString TdmCmn::quoteCustIdentifier(const QString& name) const
{
    return m_custLink->quoteIdentifier(name);
}

QString TdmCmn::databasePath() const
{
    // Order of precedence: dbPath, then dbPathSetting, then the default file in the program's
    // folders.
    const AppSettings& s = gSettings();
    if (!s.dbPath.isEmpty())
        return s.dbPath;
    if (!s.dbPathSetting.isEmpty())
        return s.dbPathSetting;
    return Folders::defaultDatabaseFile();
}

int TdmCmn::execLogged(FbQuery& query)
{
    LogDetail("strSql=" + query.logText());
    return query.exec();
}

FbQuery& TdmCmn::kept(KeptStatement which, const char* sql)
{
    // A slot's query is made on first use and kept prepared. Only the three reading slots are
    // read-only. The SQL text is set again on every call.
    std::unique_ptr<FbQuery>& query = m_kept[which];
    if (!query) {
        query = std::make_unique<FbQuery>(*m_db);
        query->setKeepPrepared(true);
        query->setReadOnly(which == kTelsRead || which == kCustRead || which == kLogExists);
    }
    query->setSql(QString::fromUtf8(sql));
    return *query;
}

int TdmCmn::GetGenId(const QString& generator)
{
    // The generator name is pasted into the text, so it is checked first. The result is -1 when
    // the query returns no row.
    DmSql::checkName(generator);
    FbQuery& q = *m_fnc;
    q.setSql("select gen_id(" + generator + ",1) as GENID FROM RDB$DATABASE");
    q.open();
    const int id = q.eof() ? -1 : q.field("GENID").asInt();
    q.close();
    return id;
}

int TdmCmn::GetDeleteState(const QString& table, const QString& keyColumn, const QVariant& key)
{
    LogDetail("TdmCmn.GetDeleteState " + table + " " + keyColumn + "=" + FbLogValue(key));
    // Result: -1 for an empty key or no row, 0 when DEL_DT is null (live), and 1 when it is set
    // (deleted). For example, a row with DEL_DT filled gives 1.
    if (DmSql::isEmptyKey(key))
        return -1;
    FbQuery& q = *m_fnc;
    q.setSql("select DEL_DT from " + DmSql::checkName(table) + " where " +
             DmSql::checkName(keyColumn) + " = ?");
    q.bind(key);
    q.open();
    const int state = q.eof() ? -1 : (q.field("DEL_DT").isNull() ? 0 : 1);
    q.close();
    return state;
}

bool TdmCmn::RecordExists(const QString& table, const QString& keyColumn, const QVariant& key)
{
    LogDetail("TdmCmn.RecordExists " + table + " " + keyColumn + "=" + FbLogValue(key));
    FbQuery& q = *m_fnc;
    // Unlike GetDeleteState, the key is not tested for emptiness, so a null key simply matches
    // nothing.
    q.setSql("select 1 from " + DmSql::checkName(table) + " where " + DmSql::checkName(keyColumn) +
             " = ?");
    q.bind(key);
    q.open();
    const bool found = !q.eof();
    q.close();
    return found;
}

void TdmCmn::DeleteRecord(const QString& table, const QString& keyColumn, const QVariant& key)
{
    LogDetail("TdmCmn.DeleteRecord " + table + " " + keyColumn + "=" + FbLogValue(key));
    FbQuery& q = *m_fnc;
    q.setSql("delete from " + DmSql::checkName(table) + " where " + DmSql::checkName(keyColumn) +
             " = ?");
    q.bind(key);
    execLogged(q);
}

void TdmCmn::DeleteTable(const QString& table)
{
    LogDetail("TdmCmn.DeleteTable " + table);
    FbQuery& q = *m_fnc;
    // Removes every row of the table; the table itself stays.
    q.setSql("delete from " + DmSql::checkName(table));
    execLogged(q);
}

int TdmCmn::ExecSql(const QString& sql, const QVariantList& values)
{
    LogDetail("TdmCmn.ExecSql");
    FbQuery& q = *m_fnc;
    // Values fill the placeholders of `sql` in their order. The text itself is not checked.
    q.setSql(sql);
    for (const QVariant& v : values)
        q.bind(v);
    LogDetail("strSql=" + q.logText());
    return q.exec();
}

int TdmCmn::GetFieldLength(const QString& table, const QString& column)
{
    FbQuery& q = *m_fnc;
    // Table and column are bound as values, not pasted, so they need no name check. The result is
    // -1 when the catalog has no such column.
    q.setSql("SELECT f.RDB$FIELD_LENGTH AS field_length FROM RDB$RELATION_FIELDS r LEFT JOIN "
             "RDB$FIELDS f ON r.RDB$FIELD_SOURCE = f.RDB$FIELD_NAME WHERE "
             "r.RDB$RELATION_NAME = ? and r.RDB$FIELD_NAME = ?");
    q.bind(table).bind(column);
    q.open();
    const int length = q.eof() ? -1 : q.field("FIELD_LENGTH").asInt();
    q.close();
    return length;
}

// --- External customer database -------------------------------------------------------

void TdmCmn::InitCustDbLink()
{
    LogDetail("TdmCmn.InitCustDbLink");
    // Closed first, so a re-initialisation takes the current path.
    m_custLink->close();
    m_custLink->setConnectionString(gSettings().custDbPath);
    try {
        QString name;
        QString kana;
        // A test lookup whose result is dropped; it only proves the link works. A failure is shown
        // to the user, not raised.
        GetCustInfoBase("117", name, kana);
    } catch (const std::exception& e) {
        const auto* app = dynamic_cast<const AppError*>(&e);
        const QString detail = app ? app->message() : QString::fromUtf8(e.what());
        MsgBox::show(MsgBox::Kind::Error,
                     "外部顧客データベースへの接続に失敗しました。外部顧客DBの設定内容を確認"
                     "してください。\r\n" +
                         detail,
                     MsgBox::Ok);
    }
}

void TdmCmn::CloseCustDbLink()
{
    LogDetail("TdmCmn.CloseCustDbLink");
    m_custLink->close();
}

// --- Reconnection ------------------------------------------------------------------------

void TdmCmn::ReDBConnect(const QString& errorMsg, const QList<int>& errorCodes)
{
    LogDetail("TfrmMain.ReDBConnect ErrorMsg=" + errorMsg);
    // Reconnection happens only when at least one code means a lost connection. Other errors are
    // only logged.
    bool lost = false;
    for (int code : errorCodes)
        lost = lost || FbCode::isConnectionLost(code);
    if (lost) {
        // Two rounds of close, wait, open and an event pause. Failures are logged, and nothing
        // reports whether the connection came back.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                m_db->close();
            } catch (const std::exception&) {
                LogError("dmCmn.IBDatabase1.Close error");
            }
            QThread::msleep(200);
            try {
                m_db->open();
            } catch (const std::exception&) {
                LogError("dmCmn.IBDatabase1.Connected error");
            }
            pauseWithEvents(5, 100);
        }
    }
    LogDetail("TfrmMain.ReDBConnect end");
}

void TdmCmn::ReDBConnect(const std::exception& error)
{
    // Only FbError carries codes. Other errors pass an empty list, so they never trigger a
    // reconnection.
    if (const auto* fb = dynamic_cast<const FbError*>(&error)) {
        ReDBConnect(fb->message(), fb->codes());
        return;
    }
    const auto* app = dynamic_cast<const AppError*>(&error);
    ReDBConnect(app ? app->message() : QString::fromUtf8(error.what()), {});
}

// --- Start-up ----------------------------------------------------------------------------

namespace {

// A file left under the temporary name by an interrupted creation or upgrade goes.
void removeUnfinished(const QString& working)
{
    if (!QFileInfo::exists(working))
        return;
    LogError("TdmCmn.EnsureDatabaseFile removes an unfinished database " + working);
    if (!QFile::remove(working))
        throw AppError("作成途中のデータベースを削除できません。\r\n" + working);
}

} // namespace

bool TdmCmn::EnsureDatabaseFile(SchemaUpgradeNotice* notice)
{
    const AppSettings& s = gSettings();
    // Only a standalone install without an explicit path manages its own file. The result is true
    // only when a new file was created.
    if (!s.isStandalone() || !s.dbPathSetting.isEmpty())
        return false;
    const QString path = databasePath();
    // The file is made (or upgraded) under a temporary name and renamed once its tables and
    // every upgrade step are in, so a start that is cut short (killed, power lost) never
    // leaves a half-made database behind under the real name; its leftover is removed here at
    // the next start.
    const QString working = path + kCreatingSuffix;
    removeUnfinished(working);
    // An existing file is never recreated; at most it is upgraded, on a copy.
    if (QFileInfo::exists(path)) {
        UpgradeOnCopy(path, working, notice);
        return false;
    }
    LogDetail("TdmCmn.EnsureDatabaseFile create " + path);
    // Made under the working name and upgraded there, so the real name appears only once complete.
    BaseSchema::createDatabase(working, DbLogin::user(), DbLogin::password());
    // It holds callers' numbers and names: readable by its owner only.
    Folders::makePrivateFile(working);
    UpgradeAndPutInPlace(working, path, notice);
    LogDetail("TdmCmn.EnsureDatabaseFile created " + path);
    return true;
}

// The setup tool makes the base tables only: the main program upgrades the file (on a copy)
// and asks its first-start question at its next start.
bool DefaultDatabase::createIfMissing()
{
    const QString path = Folders::defaultDatabaseFile();
    const QString creating = path + TdmCmn::kCreatingSuffix;
    removeUnfinished(creating);
    if (QFileInfo::exists(path))
        return false;
    LogDetail("DefaultDatabase.createIfMissing create " + path);
    BaseSchema::createDatabase(creating, DbLogin::user(), DbLogin::password());
    Folders::makePrivateFile(creating);
    // Renamed directly without an upgrade. Within one file system the rename replaces the name in
    // a single step.
    if (::rename(QFile::encodeName(creating).constData(), QFile::encodeName(path).constData()) != 0)
        throw AppError("データベースを作成できません。\r\n" + path);
    return true;
}

// A statement of an upgrade step cut short inside its commit can leave the engine's half-made
// objects in the file, which then block that step at every later start. An older database
// of this computer is therefore upgraded on a copy that replaces it only once complete.
void TdmCmn::UpgradeOnCopy(const QString& path, const QString& working, SchemaUpgradeNotice* notice)
{
    // When the schema already needs nothing, no copy is made and the connection stays as it is.
    if (SchemaIsCurrent())
        return;
    LogDetail("TdmCmn.EnsureDatabaseFile upgrades a copy of " + path);
    // Closed before copying, so the copy is taken from a file this module no longer holds open.
    m_fnc->close();
    m_db->close();
    if (!QFile::copy(path, working))
        throw AppError("データベースをアップグレードできません。\r\n" + working);
    Folders::makePrivateFile(working);
    UpgradeAndPutInPlace(working, path, notice);
    LogDetail("TdmCmn.EnsureDatabaseFile upgraded " + path);
}

void TdmCmn::UpgradeAndPutInPlace(const QString& working, const QString& path,
                                  SchemaUpgradeNotice* notice)
{
    {
        m_db->close();
        m_db->setDatabaseName(working);
        // Runs on a normal end and on an exception alike: the connection is closed and pointed
        // back at the real path before any rename.
        const auto backToPath = qScopeGuard([this, &path] {
            m_fnc->close();
            m_db->close();
            m_db->setDatabaseName(path);
        });
        UpgradeSchema(notice);
    }
    QFile done(working);
    // The upgraded data is forced to disk before the rename. A failed open or fsync raises the
    // same error as a failed rename, and the leftover working file is then removed at the next
    // start.
    const bool synced = done.open(QIODevice::ReadWrite) && ::fsync(done.handle()) == 0;
    done.close();
    if (!synced ||
        ::rename(QFile::encodeName(working).constData(), QFile::encodeName(path).constData()) != 0)
        throw AppError("データベースを作成できません。\r\n" + path);
}
