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

class TLanNotify;

// The recording half of the call pipeline (TelReceiveProc): it lives on the pipeline's own
// thread with a database connection of its own, so a call is recorded whatever the window
// is doing. It writes the phone book and the call history, marks the call in the journal,
// announces it to the LAN clients and then reports it by signal.
//
// A call whose recording fails because the database cannot be reached waits: it is reported
// at once (callWaiting, with a cached name when one is at hand), retried on a timer and at
// once when retryNow() is called, and recorded later in arrival order with its own time and
// port. A call is never recorded twice: its LOG_NO is noted in the journal before the insert,
// and a noted number that is already in LOG counts as done.
//
// Every method runs on the recorder's thread; the pipeline reaches it by queued calls.
class TCallRecorder : public QObject
{
    Q_OBJECT

public:
    static constexpr int kRetryIntervalMs = 2000;

    explicit TCallRecorder(TCallJournal& journal);
    ~TCallRecorder() override;

    // Opens the recorder's own connection and schedules the calls an earlier run left.
    void begin(const QList<TJournalEntry>& left);
    // Sends the announcement of every recorded call (a LAN server only).
    void setAnnouncer(TLanNotify* notify) { m_announcer = notify; }

    // One call; an error that is not an outage passes to the caller.
    void TelReceiveProc(const TCallRequest& call);
    // The queued form: errors are logged and reported by stepFailed; stepDone follows always.
    void step(const TCallRequest& call);
    void retryNow();
    // The program ends: the waiting calls get a last try; what the database cannot take
    // stays in the journal for the next start. The connection is closed.
    void finish();

    // Test seam: runs between the commit of a call's LOG insert and the journal's mark.
    static void setAfterLogInsertHookForTest(std::function<void()> hook);
    // Test seam: runs after a call's LOG insert, before its transaction is committed.
    static void setBeforeLogCommitHookForTest(std::function<void()> hook);

Q_SIGNALS:
    void callRecorded(const TRecordedCall& call);
    void callWaiting(const TRecordedCall& call);
    void waitingCountChanged(int count);
    void stepFailed(const QString& message);
    void stepDone();

private:
    enum class Outcome
    {
        Recorded,
        Waits
    };

    Outcome record(TJournalEntry& entry, TRecordedCall& out);
    void recordOnce(TJournalEntry& entry, TRecordedCall& out);
    void report(const TRecordedCall& call);
    bool flushWaiting();
    void addWaiting(const TJournalEntry& entry, const QString& reason);
    void outageOver();
    void readForClient(const TCallRequest& call);
    void dropConnection();
    TRecordedCall cachedCall(const TJournalEntry& entry) const;
    int waitingCount() const { return int(m_waiting.size()); }

    TCallJournal& m_journal;
    std::unique_ptr<TdmCmn> m_dm;
    TLanNotify* m_announcer = nullptr;
    QQueue<TJournalEntry> m_waiting;
    QHash<QString, TTels> m_names;
    QTimer* m_retryTimer = nullptr;
    QQueue<TCallRequest> m_deferred;
    bool m_busy = false;
    bool m_outage = false;
    bool m_ended = false;
};
