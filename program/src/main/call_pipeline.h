#pragma once

#include "call_journal.h"
#include "dm_cmn_u.h"
#include "incoming_call.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

// One call as the pipeline hands it on, once recorded (callRecorded) or while it waits for
// the database (callWaiting).
struct TRecordedCall
{
    QString telNo;      // as received; empty stays empty
    QString caller;     // CALLER of the phone book (empty while waiting and not cached)
    QString readName;   // READ_NAME, the reading spoken for the caller
    QString custTelNon; // the customer's representative number; empty when none
    int logNo = 0;      // LOG_NO; 0 while the call waits
    int portNo = 0;
    QDateTime at;       // when the call came in (its DT_FROM)
    bool shown = false; // the port is one this PC displays
    bool late = false;  // recorded after waiting for the database (shown when it rang)
};
Q_DECLARE_METATYPE(TRecordedCall)

// The path of every incoming call, without widgets: the hand-over to the main thread, the
// recording of the call in the phone book and the call history (TelReceiveProc), and one
// signal per recorded call that the main window, the LAN notification, speech and linked
// programs attach to.
//
// Calls from a line or a demo call (take) are written to the call journal and flushed to the
// disk before take() returns, so a line adapter that answers the device after its signal has
// been handled answers only calls that are safe. A call whose recording fails because the
// database cannot be reached waits: it is shown at once (callWaiting, with a cached name when
// one is at hand), retried on a timer and at once when retryNow() is called, and recorded
// later in arrival order with its own time and port; calls left in the journal by an earlier
// run are recorded at start(). A call is never recorded twice: the LOG_NO is noted in the
// journal before the insert, and a noted number that is already in LOG counts as done.
//
// A LAN client records nothing: its calls come from the server's notification with their
// LOG_NO and are only read.
class TCallPipeline : public QObject
{
    Q_OBJECT

public:
    static constexpr int kRetryIntervalMs = 2000;

    explicit TCallPipeline(TdmCmn& dm, QObject* parent = nullptr);
    ~TCallPipeline() override;

    // Opens the journal in the data folder (or `journalPath`) and schedules the calls an
    // earlier run left in it. Call once the database has been set up.
    void start(const QString& journalPath = QString());

    // A call from a line (its port) or a demo call (port 1): journaled, then queued.
    void take(int portNo, const QString& telNo);
    // Queues a request as it stands (a LAN notification with the server's LOG_NO).
    void queue(const TCallRequest& call);

    // The pipeline step, run by the hand-over one call at a time.
    void TelReceiveProc(const TCallRequest& call);

    // Tries the waiting calls now (the connection is known to be back).
    void retryNow();
    // The program ends, its lines closed: every queued or waiting call is recorded without
    // being shown; one the database cannot take stays in the journal for the next start.
    void shutDown();

    int waitingCount() const { return int(m_waiting.size()); }
    TCallHandOver& handOver() { return *m_handOver; }
    QDateTime lastCallTime() const { return m_lastCallAt; }
    QString journalPath() const;

    // Test seam: runs between the LOG insert and the journal's mark of a call.
    static void setAfterLogInsertHookForTest(std::function<void()> hook);

Q_SIGNALS:
    // One per recorded call (standalone and server), or per call read by a LAN client.
    void callRecorded(const TRecordedCall& call);
    // A call came in but the database cannot take it yet; it is recorded later.
    void callWaiting(const TRecordedCall& call);
    void waitingCountChanged(int count);

private:
    enum class Outcome
    {
        Recorded,
        Waits
    };

    Outcome record(TJournalEntry& entry, TRecordedCall& out);
    void recordOnce(TJournalEntry& entry, TRecordedCall& out);
    bool flushWaiting();
    void addWaiting(const TJournalEntry& entry, const QString& reason);
    void outageOver();
    void readForClient(const TCallRequest& call);
    void retryTick();
    void dropConnection();
    TRecordedCall cachedCall(const TJournalEntry& entry) const;

    TdmCmn& m_dm;
    TCallHandOver* m_handOver = nullptr;
    std::unique_ptr<TCallJournal> m_journal;
    QQueue<TJournalEntry> m_waiting;
    QHash<QString, TTels> m_names;
    QTimer m_retryTimer;
    QDateTime m_lastCallAt;
    bool m_outage = false;
    bool m_ended = false;
};
