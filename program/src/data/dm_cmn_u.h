#pragma once

#include "dm_cmn_rows.h"
#include "dm_cmn_totals.h"
#include "postal_codes.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class CustDbLink;
class FbConnection;
class FbQuery;
class QSqlDatabase;
template<typename Row>
class TRowReader;

// Records exchanged with the data module. Text fields are QString here; they are stored as
// Shift-JIS bytes. A date-time that is not valid means "none" (stored as null).

struct TCust
{
    QString CUST_TEL;
    QString CUST_TEL_NON;
    QString CUST_NAME;
    QString CUST_KANA;
    QString FAX_NO;
    QString FAX_NO_NON;
    QString ZIP_CD;
    QString ADDRESS;
    QString MAP_URL;
    QString EMAIL;
    QString HP_URL;
    QDate BIRTH_DT; // null date: none
    qint16 SEX = 0;
    QString OTHERS;
    int CUST_NO = -1; // -1: not stored yet
    QString USERID;
    std::array<QString, 20> OPTION; // OPTION[0] is OPTION_01 ... OPTION[19] is OPTION_20
};

struct TTels
{
    QString TEL_NO;
    QString CUST_TEL_NON;
    QString CALLER;
    QString READ_NAME;
};

struct TLog
{
    int LOG_NO = 0;
    QDateTime DT_FROM;
    QString TEL_NO;
    QString TEL_TYPE;
    QDateTime DT_TO; // invalid: null
    QString TEL_TERM;
    QString TEL_MEMO;
    double TEL_TIME = 0;
    int PORT_NO = 0;
};

struct TAccept
{
    int ACT_NO = -1;
    QDateTime ACT_DT;
    QString USERID;
    QString TYPE_ID;
    QString RESULT_ID;
    QString TITLE;
    QString CONTENT;
    QString LOG_NO;  // decimal text, empty for none
    QString CUST_NO; // decimal text, empty for none
};

// The logged-in user. PASSWD is the password the user typed at login, kept in memory only
// (the program's relaunch logs the same user in again); the database holds only its hash.
struct TUser
{
    QString USERID;
    QString USERNM;
    QString PASSWD;
    int AUTH = 0;
};

// One row of the user master as the user editor lists it. The password never leaves the
// data module. Invalid date-times are nulls.
struct TUserRow
{
    QString USERID;
    QString USERNM;
    int AUTH = 0;
    QString LISTID;
    QDateTime FROMDT;
    QDateTime TODT;
    QDateTime DEL_DT;
};

// A user that may log in now, as the user search lists it.
struct TUserName
{
    QString USERID;
    QString USERNM;
};

struct TPrint
{
    QString TEL_NO;
    QString CALLER;
    int TOTAL = 0;
};

// The outputs of GetInterfaceInfo (one INTERFACE row).
struct TInterfaceInfo
{
    int IF_NO = 0;
    QString IF_NAME;
    QString IF_TYPE;
    QString EXEC_PATH;
    QString TEXT_PATH;
    QString COMMAND;
    QString CAPTION;
    int START_REQ = 0;
    int END_REQ = 0;
    QString EVERY_CLOSE;
    QString TEXT_PORT;
    QString TEXT_DT;
};

// A registered external program as the settings dialog lists it.
struct TInterfaceName
{
    int IF_NO = 0;
    QString IF_NAME;
};

struct TCallDeletion
{
    int calls = 0;
    int memos = 0;
    int supportRecords = 0;
};

// The process-wide logged-in user (set by a successful login; empty until then).
TUser& gLoginUser();

// What the schema upgrade needs from the user interface. The data module has no widgets: the
// main window implements this to show the notice window TfrmIndexAlert while the indexes are
// built (that can take minutes on a large call history) and to keep its windows painted.
// The USE_ACCEPT question goes through MsgBox::show. The default implementation does nothing
// (the network setup tool, tests).
class SchemaUpgradeNotice
{
public:
    virtual ~SchemaUpgradeNotice() = default;
    // Create TfrmIndexAlert with the hourglass cursor, show it without waiting, paint it now.
    virtual void showIndexAlert() {}
    // Let the user interface process its pending messages (after each index).
    virtual void processEvents() {}
    // Free the notice window; called in every case once showIndexAlert was called.
    virtual void hideIndexAlert() {}
};

// The data module: the connection to the system database (opened by the first statement),
// the optional external customer database, the named queries the windows run their own SQL
// on, the typed operations, and the steps of the start-up schema upgrade.
//
// Values always travel as bound parameters ("?" in the SQL text, FbQuery::bind); table and
// column names handed to the generic operations must be plain names (letters, digits, "_",
// "$"), anything else is refused. Every statement commits on its own. Database errors are
// raised as FbError (an AppError with Firebird's message and error codes).
class TdmCmn
{
public:
    // DataModuleCreate: reads the database location and login from the settings, prepares the
    // connection without opening it, and opens the external customer link when it is on.
    TdmCmn();
    ~TdmCmn();
    TdmCmn(const TdmCmn&) = delete;
    TdmCmn& operator=(const TdmCmn&) = delete;

    // The process's data module (the first one created and still alive), or null.
    static TdmCmn* instance();

    // Components other windows use.
    FbConnection& IBDatabase1();
    FbQuery& sqlWork();    // main window: call list, cached lists, port list, user search
    FbQuery& sqlWork2();   // customer windows, editors, searches, export, deletion, totals
    FbQuery& IBQueryFnc(); // the module's own operations
    // The external customer database (lookup dialog); not open unless the link is on.
    QSqlDatabase custDatabase() const;
    // A table or column name of the external database as it goes into SQL: enclosed in the
    // first character of QUOTE_STR (that character doubled inside) when QUOTE_STR is set;
    // otherwise bare when it is a plain name, else quoted the external driver's way.
    QString quoteCustIdentifier(const QString& name) const;

    // The location handed to the database client (GTelDbPath).
    QString databasePath() const;
    // True when the postal-code tables exist (set by the schema upgrade).
    bool HasPostTables() const { return m_hasPostTables; }

    // --- Operations -------------------------------------------------------------------
    int GetGenId(const QString& generator);
    bool GetCustTelNon(const QString& telNo, QString& custTelNon);
    bool GetCustData(const QString& custTelNon, TCust& cust);
    bool GetCustInfoBase(const QString& telNo, QString& name, QString& kana);
    bool GetCustInfo(const QString& telNo, QString& name, QString& kana);
    int InsertCustData(const TCust& cust);
    void UpdateCustData(const TCust& cust);
    bool GetTels(const QString& telNo, TTels& tels);
    void InsertTels(const TTels& tels);
    void UpdateTels(const TTels& tels);
    // Takes LOG_NO from SEQ_LOG_NO and inserts the row under it; returns the LOG_NO.
    int InsertLog(const TLog& log);
    // The two halves of InsertLog, for a caller that must note the number before the insert.
    int NextLogNo();
    void InsertLogRow(const TLog& log); // under log.LOG_NO
    bool LogExists(int logNo);
    void UpdateTelMemo(int logNo, const QString& memo);
    void InsertPrint(const TPrint& print);
    int InsertAccept(const TAccept& accept);
    void UpdateAccept(const TAccept& accept);
    bool GetAcceptData(int actNo, TAccept& accept);
    void InsertPort(int portNo);
    bool GetInterfaceInfo(const QString& ifNo, TInterfaceInfo& info);
    // Every registered external program, by IF_NO.
    QList<TInterfaceName> GetInterfaceNames();
    // Every registered external program, in IF_NO order.
    QList<TInterfaceInfo> GetInterfaces();
    void InsertInterface(const TInterfaceInfo& info);
    void UpdateInterface(const TInterfaceInfo& info); // the row of info.IF_NO
    void DeleteInterface(int ifNo);
    // Valid user today with that password: fills `user` (emptied otherwise). A row that still
    // holds a password in the clear is accepted once and rewritten as a hash.
    bool CheckUserLogin(const QString& userId, const QString& password, TUser& user);
    QString GetUserName(const QString& userId);
    // The user master in display order, soft-deleted rows only when `withDeleted`.
    QList<TUserRow> GetUsers(bool withDeleted);
    // Stores a user: a new row when `insert`, otherwise the row of that ID is updated and
    // revived (DEL_DT cleared). The password is stored as a hash; an empty password keeps the
    // stored one of an existing user (a new user gets the empty password, hashed).
    // Refused (Authority::Refused) without the authority, for a validity that ends before it
    // starts, and for a change that would demote or invalidate the logged-in user or the last
    // valid administrator.
    void SaveUser(const TUserRow& user, const QString& password, bool insert);
    // Soft-deletes the user (DEL_DT := now); the row stays. Refused without the authority,
    // for the logged-in user and for the last valid administrator.
    void DeleteUser(const QString& userId);
    // How many administrators may log in today.
    int ValidAdministrators();
    // Valid administrators today whose password is empty.
    QStringList AdministratorsWithoutPassword();
    // The way back from a lock-out, without a login (ringmate-admin-password): the user
    // becomes a valid administrator (not deleted, no validity dates) with this password; an
    // unknown ID is added as such.
    void RecoverAdministrator(const QString& userId, const QString& password);
    // Live users valid at this moment whose name contains `nameFragment` (all when empty),
    // in display order.
    QList<TUserName> SearchUsers(const QString& nameFragment);
    // -1 no row (or an empty key), 0 live row, 1 soft-deleted row.
    int GetDeleteState(const QString& table, const QString& keyColumn, const QVariant& key);
    bool RecordExists(const QString& table, const QString& keyColumn, const QVariant& key);
    void DeleteRecord(const QString& table, const QString& keyColumn, const QVariant& key);
    void DeleteTable(const QString& table);
    // --- Lists (rows in display order) ---------------------------------------------------
    // The calls of `day`, newest first; a call with several support records gives one row
    // per record. Runs on sqlWork.
    QList<TCallRow> DayCalls(const QDate& day, TCallDirection direction);
    // One call as the day list shows it; none when LOG has no such row.
    std::optional<TCallRow> CallRow(int logNo);
    // The support records of `day` of customers that are not deleted, newest first (sqlWork).
    QList<TAcceptRow> DayAccepts(const QDate& day);
    // A customer's phone-book numbers, by number; none for an empty key (sqlWork2).
    QList<TTelsRow> CustomerTels(const QString& custTelNon);
    // Every call from or to a customer's numbers, newest first (calls of the same moment by
    // LOG_NO, highest first; the support records of one call by ACT_NO); none for an empty key.
    QList<TCallRow> CustomerCalls(const QString& custTelNon);
    // The same rows taken as the list shows them: the time, number and support record of
    // every call are read at once (sqlWork2) and put in order, the calls themselves a page at
    // a time by number (row_reader.h). A call deleted by then, or whose number no longer
    // belongs to the customer, is left out.
    std::unique_ptr<TRowReader<TCallRow>> FindCustomerCalls(const QString& custTelNon);
    // A customer's support records, newest first; none for -1 (sqlWork2).
    QList<TAcceptRow> CustomerAccepts(int custNo);

    // Look-ups of the lookup dialog (sqlWork2; the external customers on the external link).
    // `item` is the position of the searched column in the kind's list of items; the rows are
    // those whose column begins with `value`, or contains it when `partial` is set, ordered
    // by that column. The value is taken literally: quotes, "%" and "_" match only
    // themselves; blanks count. A value of only blanks (or an item out of range) gives the
    // kind's opening rows: no phone-book or customer rows, every link, every external
    // customer. The customer look-up finds deleted customers too.
    QList<TTels> SearchTels(int item, const QString& value, bool partial);
    QList<TInterfaceRow> SearchInterfaces(int item, const QString& value, bool partial);
    QList<TCustFoundRow> SearchCustomers(int item, const QString& value, bool partial);
    // Raises AppError with the driver's message when the external database fails.
    QList<TExtCustRow> SearchExternalCustomers(int item, const QString& value, bool partial);
    // The same rows as SearchTels and SearchCustomers, taken from the database as the list
    // shows them, with the count of every row found (row_reader.h).
    std::unique_ptr<TRowReader<TTels>> FindTels(int item, const QString& value, bool partial);
    std::unique_ptr<TRowReader<TCustFoundRow>> FindCustomers(int item, const QString& value,
                                                             bool partial);

    // Named operations of the windows, so that no window hands over a table name.
    // The listened ports become exactly `ports` (PORT_T), in that order.
    void ReplacePorts(const QList<int>& ports);
    // True when a customer, live or soft-deleted, has that representative number; the
    // customer `exceptCustNo` (the one being changed) does not count.
    bool CustomerNumberTaken(const QString& custTelNon, int exceptCustNo = -1);
    // Deletes the customer and its support records; its calls and phone-book rows stay.
    void DeleteCustomer(int custNo);
    void DeleteAccept(int actNo);
    // The phone-book row of a number.
    void DeleteTels(const QString& telNo);
    bool TelsExists(const QString& telNo);
    // Deletes the calls that began on or after `from` and before `before` (a null date: no
    // such limit; both null: the whole call history) on sqlWork2; returns how many went.
    // Phone-book rows, customers and support records stay; a support record about a deleted
    // call loses its link to it in the same transaction. Refused without the authority.
    int DeleteCalls(const QDate& from, const QDate& before);
    // What DeleteCalls(from, before) would take: the calls, how many of them hold a memo, and
    // the support records about them (which stay, their link to the call cleared).
    TCallDeletion CountCallDeletion(const QDate& from, const QDate& before);
    // Runs one statement with its values bound in order; returns the rows it changed.
    int ExecSql(const QString& sql, const QVariantList& values = {});
    void SaveImage(const QString& table, const QString& column, const QVariant& key,
                   const QString& keyColumn, const QByteArray& picture);
    // Reads the picture: false with empty outputs when there is none; otherwise the bytes and
    // their format, "BMP" when they begin with "BM", else "JPEG" (for QImage::loadFromData).
    bool LoadImage(const QString& table, const QString& column, const QVariant& key,
                   const QString& keyColumn, QByteArray& picture, QByteArray& format);
    QString GetZipAddress(const QString& zipCode);
    // Creates whichever of PREF_M, CITY_M and POST_M is missing; the postal-code search is
    // offered from then on.
    void CreatePostTables();
    // The postal-code tables become exactly `rows`, all at once (TPostalWriter on a connection
    // of its own, on this thread); an error or a cancel leaves the previous codes untouched.
    bool ReplacePostalCodes(const QList<TPostalRow>& rows,
                            const std::function<bool(int done, int total)>& progress = {});
    // Declared length in bytes of a column, -1 when there is no such column.
    int GetFieldLength(const QString& table, const QString& column);

    // --- Call totals ---------------------------------------------------------------------
    // Ranks the calls of `criteria` per number (or representative number; an empty one is
    // kept as one full-width space) into the work table PRINT1 under a new run key, which it
    // returns: every row, or the `limit` highest counts followed, when the counts left out
    // add up to more than 0, by one row "-" "その他" holding their sum. Rows with equal counts
    // keep the database's order; the cut does not look at ties. This module's previous
    // ranking (and any ranking older than a day) is removed first; rankings that other
    // stations are making at the same time are never touched.
    int TotalTops(const TTotalCriteria& criteria, std::optional<int> limit);
    // The rows of one ranking, highest count first.
    QList<TPrint> PrintRows(int runNo);
    // The run key of this station's last ranking (0: none), for a ranking made on another
    // connection (TTotalsReader on a worker thread), which then reports its own key here.
    int LastPrintRun() const { return m_lastPrintRun; }
    void SetLastPrintRun(int runNo) { m_lastPrintRun = runNo; }

    // --- External customer database ------------------------------------------------------
    void InitCustDbLink();
    void CloseCustDbLink();

    // --- Reconnection ----------------------------------------------------------------------
    // After a failed statement: when the error says the connection is lost (Firebird's error
    // codes), close and reopen the connection twice, with short waits. Never raises.
    void ReDBConnect(const QString& errorMsg, const QList<int>& errorCodes);
    void ReDBConnect(const std::exception& error);

    // --- Start-up ----------------------------------------------------------------------
    // Standalone with the default database location: creates the database file when it is
    // missing, with the base tables and every upgrade step, under the name + kCreatingSuffix
    // and renamed only when complete; a leftover of an interrupted creation is removed.
    // Returns true when it created one.
    bool EnsureDatabaseFile(SchemaUpgradeNotice* notice = nullptr);
    static constexpr const char* kCreatingSuffix = ".creating";
    // InitTables: the upgrade steps in order, then the listened ports: returns five slots
    // (PORT_T's lowest five ports above 0 as text, the rest empty). Raises on failure.
    QStringList InitTables(SchemaUpgradeNotice* notice = nullptr);
    // The upgrade steps alone, each made only when missing; the last one marks the
    // database with the schema level.
    void UpgradeSchema(SchemaUpgradeNotice* notice = nullptr);
    // True when the database has had every upgrade step of this version.
    bool SchemaIsCurrent();
    // True when the last InitTables changed the schema (an upgrade step made).
    bool SchemaChanged() const { return m_schemaChanged; }

    void CreateAcceptTables();
    void CreateAccountTable();
    void AddAccountOutProxy();
    void CreateCtrlTable();
    void CreateOutTables();
    void CheckPrefTable();
    void AlterLogPortNo();
    void CreateIndexes(SchemaUpgradeNotice* notice = nullptr);
    void AddInterfaceTextPort();
    void AddInterfaceTextDt();
    void AlterLogTelMemo();
    // Widens USER_M.PASSWD of an older database so that it holds a password hash.
    void WidenUserPassword();
    // Gives PRINT1 its run key (RUN_NO, RUN_DT, generator SEQ_PRINT_RUN).
    void AddPrintRunKey();
    // Indexes the columns the lookup dialog searches by "begins with" (phone book and
    // customers) where no index begins with that column yet; shows the index notice while
    // it builds them.
    void CreateLookupIndexes(SchemaUpgradeNotice* notice = nullptr);

private:
    bool probe(const QString& sql);
    void storeHash(const QString& userId, const QString& password);
    bool isValidAdministrator(const QString& userId);
    // Valid administrators today other than `userId` (every one for an empty ID).
    int otherValidAdministrators(const QString& userId);
    void refuseLockOut(const TUserRow& user);
    void runDdl(const QString& sql);
    void UpgradeOnCopy(const QString& path, const QString& working, SchemaUpgradeNotice* notice);
    void UpgradeAndPutInPlace(const QString& working, const QString& path,
                              SchemaUpgradeNotice* notice);
    int SchemaLevel();
    void MarkSchemaLevel();
    // Runs `sql` unless the probe `existing` finds its change already made.
    void runDdlUnless(const QString& existing, const QString& sql);
    int execLogged(FbQuery& query);
    // The statements every incoming call runs, each prepared once and reused.
    enum KeptStatement
    {
        kTelsRead,
        kTelsInsert,
        kTelsUpdate,
        kLogNo,
        kLogInsert,
        kLogExists,
        kCustRead,
        kKeptCount
    };
    FbQuery& kept(KeptStatement which, const char* sql);

    std::unique_ptr<FbConnection> m_db;
    std::array<std::unique_ptr<FbQuery>, kKeptCount> m_kept;
    std::unique_ptr<FbQuery> m_sqlWork;
    std::unique_ptr<FbQuery> m_sqlWork2;
    std::unique_ptr<FbQuery> m_fnc;
    std::unique_ptr<CustDbLink> m_custLink;
    bool m_hasPostTables = false;
    bool m_schemaChanged = false;
    int m_lastPrintRun = 0; // run key of this module's last ranking, 0 for none
};

// The data module of this process (TdmCmn::instance()).
inline TdmCmn* dmCmn()
{
    return TdmCmn::instance();
}
