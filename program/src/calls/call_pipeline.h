#pragma once

#include "call_recorder.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QThread;
class TCallJournal;
class TLanNotify;

// The path of every incoming call, without widgets: the journal, the recording on a thread of
// its own (TCallRecorder, with its own database connection) and one signal per recorded call
// that the main window, speech and linked programs attach to. Nothing the window does (a box
// open, a modal dialog, a long list being filled) holds a call back: the window only receives
// what was recorded, queued.
//
// Calls from a line or a demo call (take) are written to the call journal and flushed to the
// disk before take() returns, so a line adapter that answers the device after its signal has
// been handled answers only calls that are safe. Calls are recorded one at a time in the order
// they were taken; calls left in the journal by an earlier run are recorded at start().
//
// A LAN client records nothing: its calls come from the server's notification with their
// LOG_NO and are only read.
class TCallPipeline : public QObject
{
    Q_OBJECT

public:
    static constexpr int kRetryIntervalMs = TCallRecorder::kRetryIntervalMs;

    explicit TCallPipeline(QObject* parent = nullptr);
    ~TCallPipeline() override;

    // Opens the journal in the data folder (or `journalPath`), starts the recording thread
    // with its connection and schedules the calls an earlier run left in the journal. Call
    // once the database has been set up.
    void start(const QString& journalPath = QString());

    // A LAN server's notifications are sent from the recording thread, right after each
    // call is stored: the pipeline takes the notification over (it must have no parent) and
    // sets it up there. False when its port could not be bound.
    bool takeOverAnnouncements(TLanNotify* notify);
    // Sends a message through the notification the pipeline took over (change datagrams).
    void announce(const QString& message);

    // A call from a line (its port) or a demo call (port 1): journaled, then queued.
    void take(int portNo, const QString& telNo);
    // Queues a request as it stands (a LAN notification with the server's LOG_NO).
    void queue(const TCallRequest& call);

    // The pipeline step for one request, run on the recording thread while the caller
    // waits; an error that is not an outage passes to the caller.
    void TelReceiveProc(const TCallRequest& call);

    // Tries the waiting calls now (the connection is known to be back).
    void retryNow();
    // The program ends, its lines closed: every queued call is recorded, the waiting ones
    // get a last try (what the database cannot take stays in the journal for the next
    // start), and the recording thread ends. Later calls stay in the journal.
    void shutDown();

    int waitingCount() const { return m_waitingCount; }
    // Nothing queued, being recorded or waiting, and every report delivered.
    bool idle() const { return m_inFlight == 0 && m_waitingCount == 0; }
    QString journalPath() const;
    // When the last call was taken or queued.
    QDateTime lastCallTime() const { return m_lastCallAt; }

    // Test seam: runs between the LOG insert and the journal's mark of a call.
    static void setAfterLogInsertHookForTest(std::function<void()> hook);

Q_SIGNALS:
    // One per recorded call (standalone and server), or per call read by a LAN client.
    void callRecorded(const TRecordedCall& call);
    // A call came in but the database cannot take it yet; it is recorded later.
    void callWaiting(const TRecordedCall& call);
    void waitingCountChanged(int count);
    // A call could not be recorded (its error, in the user's words where there are some).
    void callFailed(const QString& message);

private:
    void startRecorder(const QList<TJournalEntry>& left);
    void stopRecorder();
    void received(const TRecordedCall& call);
    void waiting(const TRecordedCall& call);
    void countChanged(int count);
    void failed(const QString& message);

    std::unique_ptr<TCallJournal> m_journal;
    QThread* m_thread = nullptr;
    TCallRecorder* m_recorder = nullptr;
    TLanNotify* m_announcer = nullptr;
    QDateTime m_lastCallAt;
    int m_inFlight = 0;
    int m_waitingCount = 0;
    bool m_ended = false;
};
