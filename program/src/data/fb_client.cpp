/*
 * Wraps the Firebird client's object interface. FbConnection holds one attachment, FbQuery runs
 * SQL on it, and FbField converts fetched values. A query is used in this order: setSql, one bind
 * per placeholder, then open with eof, field and next, or exec instead. Each run prepares its
 * statement and builds an input message from the bound QVariants. It also starts its own
 * transaction unless it joins an open FbTransaction. Engine failures become FbError, with the
 * user's text taken from FbErrorText. Queries that keep statements or read for a long time
 * register with their connection, which releases them before it closes.
 */
#include "fb_client.h"

#include "codec.h"
#include "diag_log.h"
#include "fb_env.h"
#include "fb_error_text.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <QFile>
#include <QMutex>

#include <cstring>
#include <vector>

using namespace Firebird;

// The y-valve of libfbclient, shared by every connection of the process.
namespace {

// Used for the database parameters, for every prepare and for executeImmediate, so all statements
// are parsed in the same dialect.
constexpr unsigned kDialect = 1;
// A 100 KB blob (102400 bytes) is written as three full segments of 32768 bytes and one last
// segment of 4096 bytes.
constexpr unsigned kBlobSegment = 32 * 1024;
// The longest text a VARCHAR parameter can carry.
constexpr qsizetype kMaxVaryingBytes = 32765;

// The client library reacts to SIGINT and SIGTERM by shutting its engine down at once, from a
// thread of its own, while the program may be recording a call; the program's own orderly end
// (which closes the connection itself) would then meet "connection shutdown" errors and try
// to reconnect. Refusing that shutdown leaves the end of the process to the program.
int refuseSignalShutdown(const int reason, const int, void*)
{
    // Any other reason, such as the fb_shutrsn_app_stopped that detachAllForExit passes, gets 0
    // and lets the shutdown go on.
    return reason == fb_shutrsn_signal ? 1 : 0;
}

IMaster* master()
{
    // Built once, on the first call, through a function-local static. FbEnv::prepare and the
    // shutdown callback are therefore in place before any connection uses the library. The status
    // filled by fb_shutdown_callback is not examined.
    static IMaster* instance = [] {
        FbEnv::prepare();
        ISC_STATUS_ARRAY status{};
        fb_shutdown_callback(status, refuseSignalShutdown, fb_shut_confirmation, nullptr);
        return fb_get_master_interface();
    }();
    return instance;
}

IUtil* util()
{
    return master()->getUtilInterface();
}

// A status wrapper that raises FbException and gives its status object back on exit.
class Status : public ThrowStatusWrapper
{
public:
    // Each wrapper takes its own status object from the master and disposes of it in the
    // destructor. Copying is deleted so that dispose runs only once. A failing call made through
    // it throws FbException.
    Status()
        : ThrowStatusWrapper(master()->getStatus())
    {
    }
    ~Status() { dispose(); }
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;
};

// Calls whose failure is of no interest (clean-up after an error has already been raised).
class QuietStatus : public CheckStatusWrapper
{
public:
    QuietStatus()
        : CheckStatusWrapper(master()->getStatus())
    {
    }
    ~QuietStatus() { dispose(); }
    QuietStatus(const QuietStatus&) = delete;
    QuietStatus& operator=(const QuietStatus&) = delete;
    // Tests only the error bit. Callers use it to decide whether a handle that a failed rollback
    // left behind must still be released.
    bool failed() { return (getState() & IStatus::STATE_ERRORS) != 0; }
};

// Holds a reference-counted Firebird object and releases it however the scope is left.
template<class T>
class Held
{
public:
    // Takes ownership of one reference. Copying is deleted so that release runs only once.
    explicit Held(T* object = nullptr)
        : m_object(object)
    {
    }
    ~Held()
    {
        if (m_object)
            m_object->release();
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    // Releases the object already held before taking the new one. inputMessage uses this to hand
    // built metadata to the caller.
    void reset(T* object)
    {
        if (m_object)
            m_object->release();
        m_object = object;
    }

private:
    T* m_object;
};

// Walks the status vector. Each entry is a tag followed by one value, except isc_arg_cstring,
// which carries a length and a pointer and so takes three slots. Only the values of isc_arg_gds
// entries are collected.
QList<int> statusCodes(IStatus* status)
{
    QList<int> codes;
    const intptr_t* v = status->getErrors();
    while (v && *v != isc_arg_end) {
        if (*v == isc_arg_gds)
            codes << int(v[1]);
        v += (*v == isc_arg_cstring) ? 3 : 2;
    }
    return codes;
}

// The user is told in Japanese; the engine's own text goes to the error log. A repeat of the
// line logged last (a statement retried while the server is away) is not written again.
void logEngineText(const QList<int>& codes, const QString& text)
{
    // The mutex and last line are shared by every thread that reports errors.
    static QMutex mutex;
    static QString last;
    QStringList numbers;
    for (const int code : codes)
        numbers << QString::number(code);
    const QString line = "Firebird error " + numbers.join(QLatin1Char(',')) + ": " + text;
    const QMutexLocker lock(&mutex);
    // Only a repeat of the line just before is dropped: errors A, B, A are all three logged.
    if (line == last)
        return;
    last = line;
    LogError(line);
}

FbError errorFromStatus(IStatus* status)
{
    // The engine's formatted text is decoded from Shift JIS and goes to the log only. The FbError
    // carries the text from FbErrorText together with all the codes.
    char buffer[4096];
    util()->formatStatus(buffer, sizeof(buffer), status);
    const QList<int> codes = statusCodes(status);
    logEngineText(codes, Sjis::decode(QByteArray(buffer)).trimmed());
    return FbError(FbErrorText::forCodes(codes), codes);
}

[[noreturn]] void raise(const FbException& e)
{
    // Turns the engine's exception into the program's FbError.
    throw errorFromStatus(e.getStatus());
}

QByteArray buildDpb(const QString& user, const QString& password, bool forCreate,
                    bool forcedWrites = true)
{
    // The builder is disposed of on both the normal and the throwing path.
    Status st;
    IXpbBuilder* dpb = util()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
    try {
        // The file name is UTF-8 (QFile::encodeName) whatever the process's locale: without
        // this tag the client converts it from the locale's character set, and a folder such
        // as バックアップ cannot be opened under the C locale.
        dpb->insertTag(&st, isc_dpb_utf8_filename);
        if (!user.isEmpty())
            dpb->insertString(&st, isc_dpb_user_name, user.toUtf8().constData());
        if (!password.isEmpty())
            dpb->insertString(&st, isc_dpb_password, password.toUtf8().constData());
        // With the connection's character set NONE, the engine passes text through unchanged. Text
        // is converted to and from Shift JIS in this file by Sjis::encode and Sjis::decode.
        dpb->insertString(&st, isc_dpb_lc_ctype, "NONE");
        dpb->insertInt(&st, isc_dpb_sql_dialect, kDialect);
        // Page size and forced writes take effect only when a database is created, so they are
        // left out of an ordinary attach.
        if (forCreate) {
            dpb->insertInt(&st, isc_dpb_page_size, 8192);
            dpb->insertInt(&st, isc_dpb_force_write, forcedWrites ? 1 : 0);
        }
        const QByteArray bytes(reinterpret_cast<const char*>(dpb->getBuffer(&st)),
                               int(dpb->getBufferLength(&st)));
        dpb->dispose();
        return bytes;
    } catch (...) {
        dpb->dispose();
        throw;
    }
}

// Read committed, waiting on locks: each statement sees what other stations committed.
// A read-only one is committed by the engine when it starts, so its end writes nothing.
QByteArray transactionParameters(bool readOnly = false)
{
    // Used for each query's own transaction, for executeImmediate and for an FbTransaction. A
    // read-only transaction is used only for a query marked read-only.
    const unsigned char access = readOnly ? isc_tpb_read : isc_tpb_write;
    const unsigned char tpb[] = {isc_tpb_version3, access, isc_tpb_read_committed,
                                 isc_tpb_rec_version, isc_tpb_wait};
    return QByteArray(reinterpret_cast<const char*>(tpb), sizeof(tpb));
}

// The time fraction is counted in ten-thousandths of a second. For example, 250 ms is sent as
// 2500.
ISC_TIMESTAMP encodeTimestamp(const QDateTime& at)
{
    const QDate d = at.date();
    const QTime t = at.time();
    ISC_TIMESTAMP ts;
    ts.timestamp_date =
        util()->encodeDate(unsigned(d.year()), unsigned(d.month()), unsigned(d.day()));
    ts.timestamp_time = util()->encodeTime(unsigned(t.hour()), unsigned(t.minute()),
                                           unsigned(t.second()), unsigned(t.msec()) * 10);
    return ts;
}

QDate decodeDate(ISC_DATE date)
{
    unsigned y = 0, m = 0, d = 0;
    util()->decodeDate(date, &y, &m, &d);
    return QDate(int(y), int(m), int(d));
}

QTime decodeTime(ISC_TIME time)
{
    unsigned h = 0, m = 0, s = 0, f = 0;
    util()->decodeTime(time, &h, &m, &s, &f);
    // Reverses the factor used in encodeTimestamp: 2500 comes back as 250 ms, and anything below a
    // millisecond is dropped.
    return QTime(int(h), int(m), int(s), int(f / 10));
}

// Both QString and QByteArray go to the engine as text. A QString is encoded to Shift JIS by
// valueBytes, and a QByteArray is sent as it is.
bool isTextValue(const QVariant& v)
{
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray;
}

QByteArray valueBytes(const QVariant& v)
{
    return v.typeId() == QMetaType::QString ? Sjis::encode(v.toString()) : v.toByteArray();
}

bool isDateValue(const QVariant& v)
{
    return v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QDate;
}

QDateTime valueDateTime(const QVariant& v)
{
    // A QDate is sent as midnight at the start of that day.
    return v.typeId() == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime();
}

bool isFloatValue(const QVariant& v)
{
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Errors

FbError::FbError(const QString& message, QList<int> codes)
    : AppError(message, codes.value(0))
    , m_codes(std::move(codes))
{
}

// True when any of the error's codes, not only the first, is one of the connection-lost codes.
bool FbError::isConnectionLost() const
{
    for (int code : m_codes) {
        if (FbCode::isConnectionLost(code))
            return true;
    }
    return false;
}

bool FbCode::isConnectionLost(int code)
{
    switch (code) {
    case kNetworkError:
    case kNetReadError:
    case kNetWriteError:
    case kLostDbConnection:
    case kConnLost:
    case kShutdown:
    case kShutdownInProgress:
    case kAttachmentShutdown:
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------
// Connection

struct FbConnectionData
{
    QString name;
    QString user;
    QString password;
    // Null means not connected. open sets it only after an attach succeeds, and close, forget and
    // the destructor clear it.
    IAttachment* attachment = nullptr;
    // Queries that keep their statement prepared between runs on this attachment.
    QList<FbQueryData*> keepers;
    // Queries whose result is read over a long time (setLongRead): they end when the
    // attachment goes.
    QList<FbQueryData*> longReads;
    // The open FbTransaction, which the other queries join; null when none is open.
    ITransaction* shared = nullptr;

    // Frees every kept statement: before the attachment goes and before DDL, which the
    // engine refuses on tables that prepared statements still use.
    void dropPrepared();
    // Ends every long read (its transaction rolled back): before the attachment goes.
    void endLongReads();
    // The connection goes away: a long read that outlives it must no longer reach it.
    void orphanLongReads();

    // The open FbTransaction ends without effect (the connection goes).
    void rollBackShared()
    {
        if (!shared)
            return;
        QuietStatus qs;
        shared->rollback(&qs);
        // A successful rollback already releases the handle. release is called only when the
        // rollback failed.
        if (qs.failed())
            shared->release();
        shared = nullptr;
    }

    // Drops the handle without asking the server (after a failed detach).
    void forget()
    {
        // Queries are dropped before the transaction they may be running in, and everything is
        // dropped before the attachment.
        dropPrepared();
        endLongReads();
        rollBackShared();
        if (attachment)
            attachment->release();
        attachment = nullptr;
    }
};

FbConnection::FbConnection()
    : d(std::make_unique<FbConnectionData>())
{
}

FbConnection::~FbConnection()
{
    // The order matters. Kept statements and long reads are dropped first, then the shared
    // transaction. Then each long read is marked as orphaned, so that its FbQuery destructor later
    // returns at once instead of reaching this freed data.
    d->dropPrepared();
    d->endLongReads();
    d->rollBackShared();
    d->orphanLongReads();
    if (d->attachment) {
        QuietStatus st;
        d->attachment->detach(&st);
        // If the detach fails, the handle is simply released, because a destructor must not throw.
        if (st.failed())
            d->forget();
    }
}

void FbConnection::setDatabaseName(const QString& name)
{
    d->name = name;
}

const QString& FbConnection::databaseName() const
{
    return d->name;
}

void FbConnection::setLogin(const QString& user, const QString& password)
{
    d->user = user;
    d->password = password;
}

bool FbConnection::connected() const
{
    return d->attachment != nullptr;
}

void FbConnection::open()
{
    // Calling open while already attached does nothing. Every query run calls it through prepare,
    // so the first query attaches.
    if (d->attachment)
        return;
    try {
        Status st;
        const QByteArray dpb = buildDpb(d->user, d->password, false);
        IProvider* provider = master()->getDispatcher();
        IAttachment* attachment = nullptr;
        try {
            attachment = provider->attachDatabase(
                &st, QFile::encodeName(d->name).constData(), unsigned(dpb.size()),
                reinterpret_cast<const unsigned char*>(dpb.constData()));
        } catch (...) {
            provider->release();
            throw;
        }
        provider->release();
        // The handle is stored only after the attach succeeded. The provider reference is released
        // on both paths.
        d->attachment = attachment;
    } catch (const FbException& e) {
        raise(e);
    }
}

bool FbConnection::detachAllForExit(int timeoutMs)
{
    // master() is called first, so that the library is loaded and the signal callback installed.
    // The reason passed here is not a signal, so refuseSignalShutdown lets the shutdown proceed.
    // Returns true when fb_shutdown reports 0.
    master();
    return fb_shutdown(unsigned(timeoutMs), fb_shutrsn_app_stopped) == 0;
}

void FbConnection::close()
{
    if (!d->attachment)
        return;
    // Same order as the destructor, but long reads are only ended, not orphaned. Their FbQuery
    // objects stay usable and report ended() when they are next opened.
    d->dropPrepared();
    d->endLongReads();
    d->rollBackShared();
    try {
        Status st;
        d->attachment->detach(&st);
        d->attachment = nullptr;
    } catch (const FbException& e) {
        // After a failed detach, the handle is dropped without asking the server, and the error is
        // still raised.
        d->forget();
        raise(e);
    }
}

void FbConnection::executeImmediate(const QString& sql)
{
    open();
    // Kept statements are freed first, because the engine refuses DDL on tables that prepared
    // statements still use. Their next run prepares them again.
    d->dropPrepared();
    ITransaction* tra = nullptr;
    try {
        Status st;
        const QByteArray tpb = transactionParameters();
        tra = d->attachment->startTransaction(
            &st, unsigned(tpb.size()), reinterpret_cast<const unsigned char*>(tpb.constData()));
        // Runs in a transaction of its own, never in the connection's open FbTransaction, and
        // commits it at once.
        d->attachment->execute(&st, tra, 0, Sjis::encode(sql).constData(), kDialect, nullptr,
                               nullptr, nullptr, nullptr);
        tra->commit(&st);
    } catch (const FbException& e) {
        // The error is built before the rollback is attempted. A failed rollback leaves a handle
        // that is released.
        const FbError error = errorFromStatus(e.getStatus());
        if (tra) {
            QuietStatus qs;
            tra->rollback(&qs);
            if (qs.failed())
                tra->release();
        }
        throw error;
    }
}

void FbConnection::createDatabase(const QString& name, const QString& user, const QString& password,
                                  bool forcedWrites)
{
    try {
        Status st;
        const QByteArray dpb = buildDpb(user, password, true, forcedWrites);
        IProvider* provider = master()->getDispatcher();
        try {
            IAttachment* attachment = provider->createDatabase(
                &st, QFile::encodeName(name).constData(), unsigned(dpb.size()),
                reinterpret_cast<const unsigned char*>(dpb.constData()));
            // The new database is detached at once. No connection is kept, and d is not touched.
            attachment->detach(&st);
        } catch (...) {
            provider->release();
            throw;
        }
        provider->release();
    } catch (const FbException& e) {
        raise(e);
    }
}

FbConnectionData& FbConnection::data()
{
    return *d;
}

// ---------------------------------------------------------------------------------------
// Transactions of several statements

FbTransaction::FbTransaction(FbConnection& connection)
    : m_connection(connection)
{
    FbConnectionData& data = connection.data();
    // Only one FbTransaction can be open per connection at a time. Starting a second one throws
    // before anything is attached.
    if (data.shared)
        throw FbError(QStringLiteral("A transaction is already open on this connection."), {});
    connection.open();
    try {
        Status st;
        const QByteArray tpb = transactionParameters();
        // Stored in the connection data, so every query prepared on this connection joins it,
        // except long reads.
        data.shared = data.attachment->startTransaction(
            &st, unsigned(tpb.size()), reinterpret_cast<const unsigned char*>(tpb.constData()));
        m_handle = data.shared;
    } catch (const FbException& e) {
        raise(e);
    }
}

FbTransaction::~FbTransaction()
{
    // m_handle is compared with the connection's shared transaction. After the connection closed,
    // shared is null, so nothing is rolled back twice. An FbTransaction that is never committed is
    // rolled back here.
    FbConnectionData& data = m_connection.data();
    // Gone already when the connection closed meanwhile.
    if (m_handle && data.shared == m_handle)
        data.rollBackShared();
}

void FbTransaction::commit()
{
    FbConnectionData& data = m_connection.data();
    // The error carries kLostDbConnection, so that isConnectionLost is true for it.
    if (!m_handle || data.shared != m_handle)
        throw FbError(QStringLiteral("The transaction ended with its connection."),
                      {FbCode::kLostDbConnection});
    try {
        Status st;
        data.shared->commit(&st);
        // The handle is cleared only after a commit that succeeded.
        data.shared = nullptr;
        m_handle = nullptr;
    } catch (const FbException& e) {
        const FbError error = errorFromStatus(e.getStatus());
        // A failed commit rolls the transaction back and clears it, and the transaction cannot be
        // used again.
        data.rollBackShared();
        m_handle = nullptr;
        throw error;
    }
}

// ---------------------------------------------------------------------------------------
// Fields

QString FbField::asString() const
{
    // A null value gives an empty QString. Text and blob columns arrive as QByteArray and are
    // decoded from Shift JIS. Timestamps use a fixed format, and other types use QVariant's own
    // conversion.
    if (m_value.isNull())
        return QString();
    switch (m_value.typeId()) {
    case QMetaType::QByteArray:
        return Sjis::decode(m_value.toByteArray());
    case QMetaType::QDateTime:
        return m_value.toDateTime().toString("yyyy/MM/dd HH:mm:ss");
    default:
        return m_value.toString();
    }
}

QByteArray FbField::asBytes() const
{
    // A QByteArray value is returned unchanged. Anything else is first made into text by asString
    // and then encoded to Shift JIS.
    return m_value.typeId() == QMetaType::QByteArray ? m_value.toByteArray()
                                                     : Sjis::encode(asString());
}

int FbField::asInt() const
{
    // Takes the 64-bit value and keeps only what fits in an int.
    return int(asInt64());
}

qint64 FbField::asInt64() const
{
    // A null value gives 0. Text is trimmed and parsed, and QByteArray::toLongLong gives 0 when
    // the text is not a number. A double is rounded, so 12.6 becomes 13.
    if (m_value.isNull())
        return 0;
    if (m_value.typeId() == QMetaType::QByteArray)
        return m_value.toByteArray().trimmed().toLongLong();
    if (m_value.typeId() == QMetaType::Double)
        return qRound64(m_value.toDouble());
    return m_value.toLongLong();
}

double FbField::asDouble() const
{
    if (m_value.isNull())
        return 0;
    if (m_value.typeId() == QMetaType::QByteArray)
        return m_value.toByteArray().trimmed().toDouble();
    return m_value.toDouble();
}

QDateTime FbField::asDateTime() const
{
    // A DATE column becomes the start of its day. A null value, or any other type, gives an
    // invalid QDateTime. GetUsers relies on this to read a null date as no bound.
    if (m_value.typeId() == QMetaType::QDateTime)
        return m_value.toDateTime();
    if (m_value.typeId() == QMetaType::QDate)
        return m_value.toDate().startOfDay();
    return QDateTime();
}

QString FbLogValue(const QVariant& value)
{
    // Used only for logText. A string is quoted with its quotes doubled, and bytes are shown only
    // by their count.
    if (value.isNull())
        return "null";
    switch (value.typeId()) {
    case QMetaType::QString:
        return "'" + value.toString().replace("'", "''") + "'";
    case QMetaType::QByteArray:
        return QString("<%1 bytes>").arg(value.toByteArray().size());
    case QMetaType::QDateTime:
        return "'" + value.toDateTime().toString("yyyy/MM/dd HH:mm:ss") + "'";
    case QMetaType::QDate:
        return "'" + value.toDate().toString("yyyy/MM/dd") + "'";
    default:
        return value.toString();
    }
}

// ---------------------------------------------------------------------------------------
// Queries

struct FbQueryData
{
    explicit FbQueryData(FbConnection& c)
        : connection(c)
    {
    }

    FbConnection& connection;
    QString sql;
    // Each entry of secret belongs to the value at the same index. bind, bindSecret and
    // clearValues keep the two lists the same length.
    QVariantList values;
    QList<bool> secret;

    // The transaction of the current run. It is null between runs.
    ITransaction* transaction = nullptr;
    // The transaction is the connection's open FbTransaction: it is neither committed nor
    // rolled back here.
    bool joined = false;
    // The prepared statement. It outlives a run only when keep is set, and preparedSql then names
    // the SQL it belongs to.
    IStatement* statement = nullptr;
    IResultSet* cursor = nullptr;
    IMessageMetadata* outMeta = nullptr;
    QByteArray outBuffer;
    // The column aliases of the current statement, in output order. field(name) searches them.
    QStringList names;
    // Where each column lies in the output message, asked of the engine once per statement
    // instead of once per column of every row.
    struct OutColumn
    {
        unsigned nullOffset = 0;
        unsigned offset = 0;
        unsigned type = 0;
        unsigned length = 0;
        int scale = 0;
    };
    QList<OutColumn> columns;
    // The values of the current row in column order, filled by readRow. close and abandon clear
    // it.
    QList<QVariant> row;
    // open is set after open() succeeds. atEnd is set when there is no current row, including when
    // the query is not open.
    bool open = false;
    bool atEnd = true;
    // The statement stays prepared after a run and serves the next run of the same SQL.
    bool keep = false;
    bool readOnly = false;
    bool longRead = false;
    // The connection was destroyed while this query still existed (a long read).
    bool connectionGone = false;
    // The connection closed while this query was a long read: it opens nothing again, since
    // the connection may come back on another database (its keys would name other rows).
    bool endedWithConnection = false;
    // Empty when no kept statement exists. It is cleared on abandon, which forces the next run to
    // prepare again.
    QString preparedSql;
    // A text value is longer than the parameter the engine declared for it.
    bool overlong = false;
    // Text values longer than their column are cut to its width (setCutOverlongText).
    bool cutOverlong = false;

    // Read through the connection each time, so that a reconnect after close is seen.
    IAttachment* attachment() { return connection.data().attachment; }

    void prepare(Status& st);
    QByteArray inputMessage(Status& st, Held<IMessageMetadata>& meta);
    bool findsNothing(Status& st);
    void writeBlob(Status& st, const QByteArray& bytes, ISC_QUAD* id);
    QByteArray readBlob(Status& st, const ISC_QUAD& id);
    void describeOutput(Status& st);
    void readRow(Status& st);
    void finish(Status& st);
    void abandon();
};

void FbQueryData::prepare(Status& st)
{
    // A transaction is started on every run, even when the kept statement is reused below. A long
    // read never joins the shared transaction, because it must outlive it.
    connection.open();
    ITransaction* shared = connection.data().shared;
    joined = shared && !longRead;
    if (joined) {
        transaction = shared;
    } else {
        const QByteArray tpb = transactionParameters(readOnly);
        transaction = attachment()->startTransaction(
            &st, unsigned(tpb.size()), reinterpret_cast<const unsigned char*>(tpb.constData()));
    }
    // A kept statement is reused only when the SQL text is exactly the same. Any other SQL
    // prepares the statement again.
    if (statement && keep && preparedSql == sql)
        return;
    if (statement) {
        statement->release();
        statement = nullptr;
    }
    preparedSql.clear();
    statement = attachment()->prepare(&st, transaction, 0, Sjis::encode(sql).constData(), kDialect,
                                      IStatement::PREPARE_PREFETCH_METADATA);
    if (keep)
        preparedSql = sql;
}

// Builds the input message from the bound values: the parameters' own types are replaced by
// the types of the values, and the engine converts them to the columns' types.
QByteArray FbQueryData::inputMessage(Status& st, Held<IMessageMetadata>& meta)
{
    // Every placeholder must have exactly one bound value. A mismatch throws before anything runs.
    Held<IMessageMetadata> declared(statement->getInputMetadata(&st));
    const unsigned count = declared->getCount(&st);
    if (int(count) != values.size()) {
        throw FbError(QString("SQL parameter count mismatch: %1 expected, %2 bound")
                          .arg(count)
                          .arg(values.size()),
                      {});
    }
    Held<IMetadataBuilder> builder(declared->getBuilder(&st));
    overlong = false;
    bool beyondVarying = false;
    for (unsigned i = 0; i < count; ++i) {
        // The nullable bit is masked off, so that the types compare equal whether or not the
        // column allows null.
        const unsigned type = declared->getType(&st, i) & ~1u;
        const bool textColumn = type == SQL_TEXT || type == SQL_VARYING;
        if (isTextValue(values.at(int(i))) && textColumn) {
            const QByteArray bytes = valueBytes(values.at(int(i)));
            const unsigned width = declared->getLength(&st, i);
            // Example: with a column 10 bytes wide and a value of 14 bytes, cutOverlong cuts the
            // value to at most 10 bytes with Sjis::cutToBytes, logs the cut and stores it back in
            // values. Without cutOverlong, the value only sets overlong.
            if (cutOverlong && unsigned(bytes.size()) > width) {
                const QByteArray cut = Sjis::cutToBytes(bytes, int(width));
                LogError(QString("Text cut to its column's width: parameter %1, %2 bytes to %3, "
                                 "\"%4\"")
                             .arg(i + 1)
                             .arg(bytes.size())
                             .arg(cut.size())
                             .arg(Sjis::decode(cut)));
                values[int(i)] = cut;
            } else if (unsigned(bytes.size()) > width) {
                overlong = true;
            }
        }
        // The value is read again here, because it may have just been replaced by its cut version.
        const QVariant& v = values.at(int(i));
        // The length of a text parameter travels in 16 bits; a longer value would wrap and
        // be stored cut short without a word.
        if (isTextValue(v) && !v.isNull() && type != SQL_BLOB &&
            valueBytes(v).size() > kMaxVaryingBytes)
            beyondVarying = true;
        // Null values and blob parameters keep the declared type, with the nullable bit set. A
        // blob parameter gets a blob id written into the message below.
        if (v.isNull() || type == SQL_BLOB) {
            builder->setType(&st, i, type | 1);
            continue;
        }
        builder->setScale(&st, i, 0);
        // A text value is sent as VARYING with character set 0, that is NONE, and is declared
        // exactly as long as its bytes. An empty value is declared with length 1 but written with
        // length 0.
        if (isTextValue(v)) {
            builder->setType(&st, i, SQL_VARYING | 1);
            builder->setLength(&st, i, unsigned(qMax(1, int(valueBytes(v).size()))));
            builder->setCharSet(&st, i, 0);
        } else if (isDateValue(v)) {
            builder->setType(&st, i, SQL_TIMESTAMP | 1);
            builder->setLength(&st, i, sizeof(ISC_TIMESTAMP));
        } else if (isFloatValue(v)) {
            builder->setType(&st, i, SQL_DOUBLE | 1);
            builder->setLength(&st, i, sizeof(double));
        } else {
            // Every other type, such as integers and bools, is sent as a 64-bit integer.
            builder->setType(&st, i, SQL_INT64 | 1);
            builder->setLength(&st, i, sizeof(ISC_INT64));
        }
    }
    if (beyondVarying) {
        // Longer than any text column: a select or delete finds nothing, anything else is
        // refused like any other text that does not fit its column.
        const unsigned kind = statement->getType(&st);
        // An empty message is returned here, and findsNothing then sees overlong and skips the
        // run.
        if (kind == isc_info_sql_stmt_select || kind == isc_info_sql_stmt_delete) {
            overlong = true;
            return QByteArray();
        }
        throw FbError(QString("入力された文字が項目の長さを超えているため保存できません。\r\n"
                              "A text value is longer than %1 bytes.")
                          .arg(kMaxVaryingBytes),
                      {FbCode::kStringTruncation});
    }
    // The caller's Held takes the built metadata. It must stay alive until the execute or
    // openCursor that uses this buffer has returned.
    meta.reset(builder->getMetadata(&st));
    IMessageMetadata* built = meta.get();

    QByteArray buffer(int(built->getMessageLength(&st)), '\0');
    char* base = buffer.data();
    for (unsigned i = 0; i < count; ++i) {
        const QVariant& v = values.at(int(i));
        char* at = base + built->getOffset(&st, i);
        // A null indicator of -1 marks null, and 0 marks a value.
        auto* nullFlag = reinterpret_cast<short*>(base + built->getNullOffset(&st, i));
        *nullFlag = v.isNull() ? -1 : 0;
        if (v.isNull())
            continue;
        const unsigned type = built->getType(&st, i) & ~1u;
        if (type == SQL_BLOB) {
            // A blob is written before the statement runs, and its id is stored in the message.
            // Text is sent as its bytes, and any other value is sent as its Shift JIS text.
            writeBlob(st, isTextValue(v) ? valueBytes(v) : Sjis::encode(v.toString()),
                      reinterpret_cast<ISC_QUAD*>(at));
        } else if (type == SQL_VARYING) {
            const QByteArray bytes = valueBytes(v);
            // The 16-bit length prefix cannot overflow here, because longer text was stopped above
            // at kMaxVaryingBytes.
            const auto length = static_cast<unsigned short>(bytes.size());
            std::memcpy(at, &length, sizeof(length));
            std::memcpy(at + sizeof(length), bytes.constData(), size_t(bytes.size()));
        } else if (type == SQL_TIMESTAMP) {
            const ISC_TIMESTAMP ts = encodeTimestamp(valueDateTime(v));
            std::memcpy(at, &ts, sizeof(ts));
        } else if (type == SQL_DOUBLE) {
            const double d = v.toDouble();
            std::memcpy(at, &d, sizeof(d));
        } else {
            const ISC_INT64 n = v.toLongLong();
            std::memcpy(at, &n, sizeof(n));
        }
    }
    return buffer;
}

// A select or a delete only compares its values with stored ones: a text value longer than
// the column it is compared with matches no row. The engine would refuse to convert it
// ("string right truncation"), so such a statement is not run and finds nothing.
bool FbQueryData::findsNothing(Status& st)
{
    // Only a statement that has an over-long text value and is a select or a delete counts as
    // finding nothing.
    if (!overlong)
        return false;
    const unsigned type = statement->getType(&st);
    return type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_delete;
}

void FbQueryData::writeBlob(Status& st, const QByteArray& bytes, ISC_QUAD* id)
{
    // The blob is created in the run's transaction. If a segment fails, the handle is released and
    // the error goes on.
    IBlob* blob = attachment()->createBlob(&st, transaction, id, 0, nullptr);
    try {
        for (int pos = 0; pos < bytes.size(); pos += int(kBlobSegment)) {
            const int chunk = qMin(int(kBlobSegment), int(bytes.size()) - pos);
            blob->putSegment(&st, unsigned(chunk), bytes.constData() + pos);
        }
        blob->close(&st);
    } catch (...) {
        blob->release();
        throw;
    }
}

QByteArray FbQueryData::readBlob(Status& st, const ISC_QUAD& id)
{
    // openBlob takes a non-const id, so it is given a copy.
    ISC_QUAD copy = id;
    IBlob* blob = attachment()->openBlob(&st, transaction, &copy, 0, nullptr);
    QByteArray bytes;
    try {
        std::vector<char> segment(kBlobSegment);
        for (;;) {
            unsigned length = 0;
            // RESULT_SEGMENT means a partial segment, so the loop keeps appending. Any other
            // result, including the end of data, stops it.
            const int result = blob->getSegment(&st, kBlobSegment, segment.data(), &length);
            if (result != IStatus::RESULT_OK && result != IStatus::RESULT_SEGMENT)
                break;
            bytes.append(segment.data(), int(length));
        }
        blob->close(&st);
    } catch (...) {
        blob->release();
        throw;
    }
    return bytes;
}

// Called once per run. The column layout is cached so that readRow does not ask the engine for
// each column of each row. outMeta is released in finish or abandon.
void FbQueryData::describeOutput(Status& st)
{
    outMeta = statement->getOutputMetadata(&st);
    names.clear();
    columns.clear();
    const unsigned count = outMeta->getCount(&st);
    for (unsigned i = 0; i < count; ++i) {
        names << QString::fromUtf8(outMeta->getAlias(&st, i));
        columns << OutColumn{outMeta->getNullOffset(&st, i), outMeta->getOffset(&st, i),
                             outMeta->getType(&st, i) & ~1u, outMeta->getLength(&st, i),
                             outMeta->getScale(&st, i)};
    }
    outBuffer = QByteArray(int(outMeta->getMessageLength(&st)), '\0');
}

void FbQueryData::readRow(Status& st)
{
    row.clear();
    row.reserve(columns.size());
    const char* base = outBuffer.constData();
    for (const OutColumn& column : std::as_const(columns)) {
        short nullFlag = 0;
        std::memcpy(&nullFlag, base + column.nullOffset, sizeof(nullFlag));
        // A nonzero null indicator gives a null QVariant, which every FbField conversion treats as
        // empty or zero.
        if (nullFlag) {
            row << QVariant();
            continue;
        }
        const char* at = base + column.offset;
        const unsigned type = column.type;
        const int scale = column.scale;
        // A negative scale turns the stored integer into a double. For example, 12345 with scale
        // -2 gives 123.45. A scale of zero or more returns the integer as stored.
        auto scaled = [scale](qint64 n) -> QVariant {
            if (scale >= 0)
                return QVariant(n);
            double d = double(n);
            for (int s = scale; s < 0; ++s)
                d /= 10.0;
            return QVariant(d);
        };
        switch (type) {
        case SQL_TEXT:
            // CHAR returns the full declared width, trailing padding included. asInt64 and
            // asDouble trim it before parsing.
            row << QVariant(QByteArray(at, int(column.length)));
            break;
        case SQL_VARYING: {
            unsigned short length = 0;
            std::memcpy(&length, at, sizeof(length));
            row << QVariant(QByteArray(at + sizeof(length), length));
            break;
        }
        case SQL_SHORT: {
            short n = 0;
            std::memcpy(&n, at, sizeof(n));
            row << scaled(n);
            break;
        }
        case SQL_LONG: {
            ISC_LONG n = 0;
            std::memcpy(&n, at, sizeof(n));
            row << scaled(n);
            break;
        }
        case SQL_INT64: {
            ISC_INT64 n = 0;
            std::memcpy(&n, at, sizeof(n));
            row << scaled(n);
            break;
        }
        case SQL_FLOAT: {
            float f = 0;
            std::memcpy(&f, at, sizeof(f));
            row << QVariant(double(f));
            break;
        }
        case SQL_DOUBLE:
        case SQL_D_FLOAT: {
            double f = 0;
            std::memcpy(&f, at, sizeof(f));
            row << QVariant(f);
            break;
        }
        case SQL_TIMESTAMP: {
            ISC_TIMESTAMP ts;
            std::memcpy(&ts, at, sizeof(ts));
            row << QVariant(
                QDateTime(decodeDate(ts.timestamp_date), decodeTime(ts.timestamp_time)));
            break;
        }
        case SQL_TYPE_DATE: {
            ISC_DATE date = 0;
            std::memcpy(&date, at, sizeof(date));
            row << QVariant(decodeDate(date));
            break;
        }
        case SQL_TYPE_TIME: {
            ISC_TIME time = 0;
            std::memcpy(&time, at, sizeof(time));
            row << QVariant(decodeTime(time));
            break;
        }
        case SQL_BLOB: {
            ISC_QUAD id;
            std::memcpy(&id, at, sizeof(id));
            row << QVariant(readBlob(st, id));
            break;
        }
        case SQL_BOOLEAN:
            // A boolean comes back as the integer 0 or 1.
            row << QVariant(qint64(*reinterpret_cast<const unsigned char*>(at) != 0));
            break;
        // A column type not handled above is read as null.
        default:
            row << QVariant();
            break;
        }
    }
}

// Normal end of a run: result set closed, statement freed, transaction committed.
void FbQueryData::finish(Status& st)
{
    // The steps run in order, and a throw leaves the remaining handles for abandon to drop. A kept
    // statement stays prepared. A joined transaction belongs to the FbTransaction and is neither
    // committed nor rolled back here.
    if (cursor) {
        cursor->close(&st);
        cursor = nullptr;
    }
    if (outMeta) {
        outMeta->release();
        outMeta = nullptr;
    }
    if (statement && !keep) {
        statement->free(&st);
        statement = nullptr;
    }
    if (transaction && !joined)
        transaction->commit(&st);
    transaction = nullptr;
    joined = false;
    open = false;
    atEnd = true;
}

// End of a run after an error: every handle dropped, the transaction rolled back.
void FbQueryData::abandon()
{
    // Handles are released without asking the server to close or free them, since the server may
    // no longer answer. The only server call is a rollback of the run's own transaction.
    if (cursor)
        cursor->release();
    cursor = nullptr;
    if (outMeta)
        outMeta->release();
    outMeta = nullptr;
    if (statement)
        statement->release();
    statement = nullptr;
    // Clearing this makes the next run prepare again, even for a keeper.
    preparedSql.clear();
    if (transaction && !joined) {
        QuietStatus qs;
        transaction->rollback(&qs);
        if (qs.failed())
            transaction->release();
    }
    transaction = nullptr;
    joined = false;
    open = false;
    atEnd = true;
    row.clear();
}

FbQuery::FbQuery(FbConnection& connection)
    : d(std::make_unique<FbQueryData>(connection))
{
}

void FbConnectionData::dropPrepared()
{
    // Abandoning each kept query also rolls back any run it has open.
    for (FbQueryData* query : keepers)
        query->abandon();
}

FbQuery::~FbQuery()
{
    // When the connection was destroyed first, its data is gone, and nothing here may reach it.
    if (d->connectionGone)
        return;
    // The query is removed from the long reads before it is closed, and removed from the keepers
    // last, which also frees its statement.
    setLongRead(false);
    try {
        close();
    } catch (const FbError&) {
        // A failing commit of a read-only result set loses nothing.
    }
    setKeepPrepared(false);
}

void FbQuery::setReadOnly(bool readOnly)
{
    d->readOnly = readOnly;
}

void FbConnectionData::endLongReads()
{
    for (FbQueryData* query : std::as_const(longReads)) {
        query->abandon();
        query->endedWithConnection = true;
    }
}

void FbConnectionData::orphanLongReads()
{
    for (FbQueryData* query : std::as_const(longReads))
        query->connectionGone = true;
    longReads.clear();
}

void FbQuery::setLongRead(bool on)
{
    // After the connection is gone, the long-read lists no longer exist, so the state is left
    // unchanged.
    if (on == d->longRead || d->connectionGone)
        return;
    QList<FbQueryData*>& longReads = d->connection.data().longReads;
    if (on)
        longReads.append(d.get());
    else
        longReads.removeAll(d.get());
    d->longRead = on;
    // A long read is always read-only. Turning it off leaves readOnly set.
    d->readOnly = d->readOnly || on;
}

bool FbQuery::ended() const
{
    return d->connectionGone || d->endedWithConnection;
}

void FbQuery::setKeepPrepared(bool keep)
{
    // Joins or leaves the connection's keepers. When the query is not open, leaving drops its
    // statement at once. When it is open, the finish at its close frees the statement, because
    // keep is false by then.
    if (keep == d->keep)
        return;
    QList<FbQueryData*>& keepers = d->connection.data().keepers;
    if (keep) {
        keepers.append(d.get());
    } else {
        keepers.removeAll(d.get());
        if (!d->open)
            d->abandon();
    }
    d->keep = keep;
}

void FbQuery::setSql(const QString& sql)
{
    // Closes any earlier run and resets cutOverlong and the bound values. setCutOverlongText must
    // therefore be called after setSql, and the values bound after it.
    close();
    d->sql = sql;
    d->cutOverlong = false;
    clearValues();
}

void FbQuery::setCutOverlongText(bool on)
{
    d->cutOverlong = on;
}

const QString& FbQuery::sql() const
{
    return d->sql;
}

FbQuery& FbQuery::bind(const QVariant& value)
{
    // Values are matched to the placeholders strictly in the order bind and bindSecret are called.
    d->values << value;
    d->secret << false;
    return *this;
}

FbQuery& FbQuery::bindSecret(const QVariant& value)
{
    d->values << value;
    d->secret << true;
    return *this;
}

void FbQuery::clearValues()
{
    d->values.clear();
    d->secret.clear();
}

QString FbQuery::logText() const
{
    if (d->values.isEmpty())
        return d->sql;
    QStringList shown;
    // Values bound with bindSecret are shown as ***.
    for (int i = 0; i < d->values.size(); ++i)
        shown << (d->secret.at(i) ? QStringLiteral("***") : FbLogValue(d->values.at(i)));
    return d->sql + " [" + shown.join(", ") + "]";
}

// Prepares the statement only to read its plan. The transaction that prepare started is then
// committed.
QString FbQuery::plan()
{
    close();
    try {
        Status st;
        d->prepare(st);
        const QString text = QString::fromUtf8(d->statement->getPlan(&st, false)).trimmed();
        d->finish(st);
        return text;
    } catch (const FbException& e) {
        const FbError error = errorFromStatus(e.getStatus());
        d->abandon();
        throw error;
    }
}

void FbQuery::open()
{
    // A long read whose connection closed or went away is not opened again.
    if (ended())
        throw FbError(QStringLiteral("The database connection of a long read has ended."), {});
    close();
    try {
        Status st;
        d->prepare(st);
        Held<IMessageMetadata> inMeta;
        QByteArray input = d->inputMessage(st, inMeta);
        d->describeOutput(st);
        // The run is skipped but counts as open, with no rows, so eof is true at once.
        if (d->findsNothing(st)) {
            d->finish(st);
            d->open = true;
            d->atEnd = true;
        } else if (d->statement->getFlags(&st) & IStatement::FLAG_HAS_CURSOR) {
            d->cursor = d->statement->openCursor(&st, d->transaction, inMeta.get(), input.data(),
                                                 d->outMeta, 0);
            d->open = true;
            // The first row is fetched at once, so eof and field are valid as soon as open
            // returns.
            next();
        } else {
            d->statement->execute(&st, d->transaction, inMeta.get(), input.data(), d->outMeta,
                                  d->outBuffer.data());
            if (!d->names.isEmpty())
                d->readRow(st);
            // A statement without a cursor gives at most one row. The row is kept while finish
            // resets the run, and eof is false only when that row exists.
            const QList<QVariant> single = d->row;
            d->finish(st);
            d->row = single;
            d->open = true;
            d->atEnd = single.isEmpty();
        }
    } catch (const FbException& e) {
        const FbError error = errorFromStatus(e.getStatus());
        d->abandon();
        throw error;
    } catch (...) {
        d->abandon();
        throw;
    }
}

bool FbQuery::isOpen() const
{
    return d->open;
}

bool FbQuery::eof() const
{
    return d->atEnd;
}

void FbQuery::next()
{
    // Without a cursor there is at most one row, so next only moves past it.
    if (!d->cursor) {
        d->atEnd = true;
        d->row.clear();
        return;
    }
    try {
        Status st;
        // Anything other than RESULT_OK means the end. The cursor stays open until close.
        if (d->cursor->fetchNext(&st, d->outBuffer.data()) == IStatus::RESULT_OK) {
            d->readRow(st);
            d->atEnd = false;
        } else {
            d->atEnd = true;
            d->row.clear();
        }
    } catch (const FbException& e) {
        const FbError error = errorFromStatus(e.getStatus());
        d->abandon();
        throw error;
    }
}

void FbQuery::close()
{
    // When no run is open, there is nothing to end. Otherwise finish commits the query's own
    // transaction.
    if (!d->transaction && !d->open)
        return;
    try {
        Status st;
        d->finish(st);
    } catch (const FbException& e) {
        const FbError error = errorFromStatus(e.getStatus());
        d->abandon();
        throw error;
    }
    // After close, field returns null values, so callers read what they need before closing.
    d->row.clear();
}

// Returns the number of rows the statement changed. A select or delete skipped by findsNothing
// returns 0 without running.
int FbQuery::exec()
{
    close();
    try {
        Status st;
        d->prepare(st);
        Held<IMessageMetadata> inMeta;
        QByteArray input = d->inputMessage(st, inMeta);
        d->describeOutput(st);
        if (d->findsNothing(st)) {
            d->finish(st);
            return 0;
        }
        d->statement->execute(&st, d->transaction, inMeta.get(), input.data(), d->outMeta,
                              d->outBuffer.data());
        const auto affected = d->statement->getAffectedRecords(&st);
        d->finish(st);
        d->row.clear();
        return int(affected);
    } catch (const FbException& e) {
        const FbError error = errorFromStatus(e.getStatus());
        d->abandon();
        throw error;
    } catch (...) {
        d->abandon();
        throw;
    }
}

int FbQuery::fieldCount() const
{
    return d->names.size();
}

QString FbQuery::fieldName(int index) const
{
    return d->names.value(index);
}

// An index out of range gives a null value rather than throwing.
FbField FbQuery::field(int index) const
{
    return FbField(d->row.value(index));
}

bool FbQuery::hasField(const QString& name) const
{
    for (const QString& n : d->names) {
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Names are matched without regard to case, and the first matching column wins. A missing name
// throws.
FbField FbQuery::field(const QString& name) const
{
    for (int i = 0; i < d->names.size(); ++i) {
        if (d->names.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return FbField(d->row.value(i));
    }
    throw FbError("Field not found: " + name, {});
}
