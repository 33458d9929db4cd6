#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

class FbConnection;

// The engine chooses its plans by each index's selectivity (RDB$STATISTICS), which it computes
// when the index is made and otherwise only when told to ("SET STATISTICS INDEX"). Indexes
// made on the empty tables of a new database keep the selectivity of nothing while the tables
// grow, and the engine then reads whole tables where an index would find a few rows.
namespace IndexStatistics {

struct Index
{
    QString name;
    QString table;
    double selectivity = 0;
    bool unique = false;
};

// Every active index of the database's own tables.
QList<Index> indexes(FbConnection& db);

// Why the selectivities no longer describe the tables, or empty when they do:
// - an index with no selectivity on a table that has rows (never computed since the table was
//   empty);
// - a table whose row count has moved far from the count when its selectivities were last
//   computed. That count needs no record of its own: the selectivity of a unique index is
//   one over the rows it had then. Tables that had kCountedBelow rows or more then are not
//   counted (seconds on a million calls, at every start): their selectivities already lead
//   the engine to the indexes, and the daily recompute follows their growth.
QString staleReason(FbConnection& db);
constexpr qint64 kCountedBelow = 100000;

// Recomputes the selectivity of every index, one statement each; returns their names.
// `cancel` stops it between two indexes.
QStringList recompute(FbConnection& db, const std::atomic<bool>& cancel);

// A row count counts as moved far when it has doubled or halved, by at least this many rows.
constexpr qint64 kMovedRows = 1000;
bool movedFar(qint64 then, qint64 now);

} // namespace IndexStatistics

// Keeps the index selectivities true for the program: each recompute runs on a worker thread
// with a database connection of its own, so that neither the window nor a call ever waits for
// it (the engine reads whole indexes for it, seconds on a large call history). One job at a
// time; a job asked for while one runs follows it. Every recompute is logged (detailed log)
// with its reason, its indexes and how long it took; a failure goes to the error log.
class TIndexStatsKeeper : public QObject
{
    Q_OBJECT

public:
    // A call in the last this many seconds means the moment is not quiet.
    static constexpr int kQuietSeconds = 120;

    explicit TIndexStatsKeeper(const QString& databasePath, QObject* parent = nullptr);
    // Stops between two indexes and waits for the worker.
    ~TIndexStatsKeeper() override;

    // At start: recomputes when the selectivities are stale (IndexStatistics::staleReason).
    void checkAtStart();
    // Recomputes now (after work that changed many rows); `why` goes into the log line.
    void recompute(const QString& why);
    // Once a day, when no call came in for kQuietSeconds: true when it started a recompute.
    bool recomputeDailyWhenQuiet(const QDateTime& lastCall, const QDateTime& now);

    // A job is queued or running.
    bool busy() const { return m_pending.load() > 0; }

    // Test seam: runs on the worker after each index's recompute.
    static void setAfterIndexHookForTest(std::function<void()> hook);

Q_SIGNALS:
    // A recompute ended: why it ran, the indexes done and the milliseconds it took.
    void recomputed(const QString& reason, const QStringList& indexes, qint64 ms);
    // A job ended, whatever it did.
    void jobDone();

private:
    void queue(const QString& why, bool onlyWhenStale);

    QThread m_thread;
    QObject* m_worker = nullptr;
    std::unique_ptr<FbConnection> m_db; // used on the worker thread only
    std::atomic<bool> m_cancel{false};
    std::atomic<int> m_pending{0};
    QDate m_lastDay; // the day of the last recompute asked for
};
