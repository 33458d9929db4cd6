/*
 * Lists the active indexes of the database's own tables, decides from their stored selectivities
 * whether they need recomputing, and recomputes them one statement at a time. TIndexStatsKeeper
 * runs that work on a worker thread. Every request goes through queue(), which raises a pending
 * counter and posts a lambda to the worker object, so jobs run one after another in the order they
 * were posted. Only those lambdas touch m_db. The destructor sets the cancel flag before stopping
 * the thread, so a running recompute ends between two indexes.
 */
#include "index_statistics.h"

#include "db_login.h"
#include "diag_log.h"
#include "fb_client.h"

#include <QElapsedTimer>
#include <QMap>
#include <QRegularExpression>

namespace {

std::function<void()>& afterIndexHook()
{
    // A function-local static, shared by every keeper in the process and empty until a test sets
    // it.
    static std::function<void()> hook;
    return hook;
}

// Names go into the statements as they stand (SQL dialect 1 has no quoted names), so only
// plain ones are used; the program's tables and indexes all have such names.
bool isPlainName(const QString& name)
{
    // Accepts only names that begin with an upper-case letter followed by upper-case letters,
    // digits, underscores or dollar signs, so RDB$-style names pass and lower-case or quoted names
    // are skipped.
    static const QRegularExpression plain(QStringLiteral("^[A-Z][A-Z0-9_$]*$"));
    return plain.match(name).hasMatch();
}

qint64 readNumber(FbConnection& db, const QString& sql)
{
    FbQuery q(db);
    q.setReadOnly(true);
    q.setSql(sql);
    q.open();
    // An empty result reads as 0, so hasRows() and rowCount() both treat a table with no rows as
    // zero.
    const qint64 value = q.eof() ? 0 : q.field(0).asInt64();
    q.close();
    return value;
}

bool hasRows(FbConnection& db, const QString& table)
{
    // Stops at the first row, so a large table costs one row instead of a full count.
    return readNumber(db, "select first 1 1 from " + table) > 0;
}

qint64 rowCount(FbConnection& db, const QString& table)
{
    return readNumber(db, "select count(*) from " + table);
}

void closeQuietly(FbConnection& db)
{
    try {
        // Used by the destructor and after a failed job, where a second exception must not escape;
        // a failure here is only logged.
        db.close();
    } catch (const std::exception& e) {
        LogDetail("TIndexStatsKeeper close: " + QString::fromUtf8(e.what()));
    }
}

QString errorText(const std::exception& e)
{
    // An AppError supplies its own message; any other exception falls back to what().
    const auto* app = dynamic_cast<const AppError*>(&e);
    return app ? app->message() : QString::fromUtf8(e.what());
}

} // namespace

namespace IndexStatistics {

bool movedFar(qint64 then, qint64 now)
{
    const qint64 low = qMin(then, now);
    const qint64 high = qMax(then, now);
    // Both conditions must hold, whichever of the two counts is larger. 1000 → 2000 counts as
    // moved far, because the difference is 1000 and the count doubled. 10 → 900 does not, because
    // the counts are only 890 apart. 5000 → 7000 does not either, because the count did not
    // double.
    return high - low >= kMovedRows && high >= 2 * low;
}

QList<Index> indexes(FbConnection& db)
{
    FbQuery q(db);
    q.setReadOnly(true);
    q.setSql("select i.RDB$INDEX_NAME, i.RDB$RELATION_NAME, i.RDB$STATISTICS, i.RDB$UNIQUE_FLAG "
             "from RDB$INDICES i join RDB$RELATIONS r on r.RDB$RELATION_NAME = "
             "i.RDB$RELATION_NAME where coalesce(r.RDB$SYSTEM_FLAG, 0) = 0 and "
             "coalesce(i.RDB$INDEX_INACTIVE, 0) = 0 order by i.RDB$RELATION_NAME, "
             "i.RDB$INDEX_NAME");
    QList<Index> list;
    for (q.open(); !q.eof(); q.next()) {
        Index index;
        // Names from the system tables are trimmed of trailing padding before they are checked and
        // pasted into statements.
        index.name = q.field(0).asString().trimmed();
        index.table = q.field(1).asString().trimmed();
        index.selectivity = q.field(2).asDouble();
        index.unique = q.field(3).asInt() == 1;
        // Indexes whose name or table fails isPlainName() are dropped, because names go into
        // statements unquoted.
        if (isPlainName(index.name) && isPlainName(index.table))
            list << index;
    }
    q.close();
    return list;
}

QString staleReason(FbConnection& db)
{
    // QMap keeps the tables in name order, so the stale table reported is the first one by name.
    QMap<QString, QList<Index>> byTable;
    for (const Index& index : indexes(db))
        byTable[index.table] << index;
    for (auto it = byTable.cbegin(); it != byTable.cend(); ++it) {
        const QString& table = it.key();
        const Index* unique = nullptr;
        bool unset = false;
        for (const Index& index : it.value()) {
            unset = unset || index.selectivity <= 0;
            // The first unique index with a figure is the one used to recover the table's past row
            // count.
            if (index.unique && index.selectivity > 0 && !unique)
                unique = &index;
        }
        // Unset figures matter only once the table has rows; an empty table with unset figures is
        // not stale.
        if (unset && hasRows(db, table))
            return QStringLiteral("%1 の索引の統計が未計算").arg(table);
        if (!unique)
            continue;
        // Example: a selectivity of 0.002 gives then = 500, and a table that now holds 1600 rows
        // has moved far (1100 rows more, and more than double).
        const qint64 then = qRound64(1.0 / unique->selectivity);
        if (then >= kCountedBelow)
            continue;
        const qint64 now = rowCount(db, table);
        if (movedFar(then, now))
            return QStringLiteral("%1 の行数 %2 → %3").arg(table).arg(then).arg(now);
    }
    return QString();
}

QStringList recompute(FbConnection& db, const std::atomic<bool>& cancel)
{
    QStringList done;
    for (const Index& index : indexes(db)) {
        // Checked before each statement, so a cancel takes effect between indexes and never inside
        // one.
        if (cancel.load())
            break;
        // Every index that indexes() returns is recomputed, not only those of the stale table.
        db.executeImmediate("SET STATISTICS INDEX " + index.name);
        done << index.name;
        if (afterIndexHook())
            afterIndexHook()();
    }
    return done;
}

} // namespace IndexStatistics

TIndexStatsKeeper::TIndexStatsKeeper(const QString& databasePath, QObject* parent)
    : QObject(parent)
    , m_worker(new QObject)
    , m_db(std::make_unique<FbConnection>())
{
    m_db->setDatabaseName(databasePath);
    m_db->setLogin(DbLogin::user(), DbLogin::password());
    m_thread.setObjectName(QStringLiteral("IndexStatistics"));
    m_worker->moveToThread(&m_thread);
    // The worker object lives on this thread, so every lambda that queue() posts runs here.
    m_thread.start(QThread::LowPriority);
}

TIndexStatsKeeper::~TIndexStatsKeeper()
{
    // The order matters. Setting the cancel flag first stops a running recompute at its next
    // index. quit() then ends the event loop, and wait() returns only when no lambda can still use
    // m_db, which is closed last.
    m_cancel.store(true);
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
    closeQuietly(*m_db);
}

void TIndexStatsKeeper::setAfterIndexHookForTest(std::function<void()> hook)
{
    afterIndexHook() = std::move(hook);
}

void TIndexStatsKeeper::checkAtStart()
{
    queue(QString(), true);
}

void TIndexStatsKeeper::recompute(const QString& why)
{
    queue(why, false);
}

bool TIndexStatsKeeper::recomputeDailyWhenQuiet(const QDateTime& lastCall, const QDateTime& now)
{
    // m_lastDay lets this start at most one recompute per calendar date, and a busy keeper waits
    // for a later call instead of queuing behind its own job.
    if (m_lastDay == now.date() || busy())
        return false;
    // An invalid lastCall, meaning there has been no call yet, counts as quiet.
    if (lastCall.isValid() && lastCall.secsTo(now) < kQuietSeconds)
        return false;
    recompute(QStringLiteral("日次"));
    // Recorded when the job is queued rather than when it ends, so a failed run is not repeated on
    // the same day.
    m_lastDay = now.date();
    return true;
}

void TIndexStatsKeeper::queue(const QString& why, bool onlyWhenStale)
{
    // Counted before posting, so busy() is true from here until the lambda decrements the count
    // after its job, even when the job throws.
    m_pending.fetch_add(1);
    QMetaObject::invokeMethod(
        m_worker,
        [this, why, onlyWhenStale] {
            try {
                const QString reason = onlyWhenStale ? IndexStatistics::staleReason(*m_db) : why;
                if (reason.isEmpty()) {
                    LogDetail("TIndexStatsKeeper: 索引の統計は最新です");
                } else {
                    QElapsedTimer timer;
                    timer.start();
                    const QStringList done = IndexStatistics::recompute(*m_db, m_cancel);
                    const qint64 ms = timer.elapsed();
                    LogDetail(QStringLiteral("索引の統計を再計算しました(%1): %2件 %3 ms: %4")
                                  .arg(reason)
                                  .arg(done.size())
                                  .arg(ms)
                                  .arg(done.join(QLatin1Char(' '))));
                    Q_EMIT recomputed(reason, done, ms);
                }
            } catch (const std::exception& e) {
                LogError("索引の統計を再計算できませんでした: " + errorText(e));
                // After any failure the connection is closed; the decrement and jobDone below
                // still run.
                closeQuietly(*m_db);
            }
            m_pending.fetch_sub(1);
            Q_EMIT jobDone();
        },
        Qt::QueuedConnection);
}
