#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QObject>
#include <QQueue>
#include <QString>

#include <functional>

class TdmCmn;
struct TLog;
struct TTels;

// One incoming call as its source hands it in: a line (LOG_NO empty), a LAN notification
// (LOG_NO filled by the server) or a demo call (port 1). Each request carries its own copies.
struct TCallRequest
{
    QString telNo;
    QString logNo;
    int portNo = 0;
    QString calledReadName;
    // A call from a line or a demo call: its entry in the call journal (0: none) and the
    // time it came in.
    qint64 journalId = 0;
    QDateTime at{};
};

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
    bool late = false;  // shown when it rang, or held while nobody was logged in: the
                        // lists catch up only
};
Q_DECLARE_METATYPE(TRecordedCall)

// The recording rules of the incoming-call pipeline, without widgets.
namespace IncomingCall {

// The number as it is stored: an empty number becomes a single space.
QString workingNumber(const QString& telNo);

// What the call history stores for a received number: a withheld or unavailable call
// (no digit at all) under its reason ("非通知"), any other under its working number.
QString storedNumber(const QString& telNo);

// The caller of a withheld or unavailable call: named and spoken by its reason, tied to no
// customer, and never written to the phone book.
TTels withheldEntry(const QString& telNo);

// Reads the phone-book row of `number`. A database error is handed to the reconnection and
// the row is read once more; a second error passes to the caller.
bool readTels(TdmCmn& dm, const QString& number, TTels& tels);

// Standalone or server: the phone-book entry of the working number, named from the customer
// records when it is new or still named as the unknown caller; a new entry is inserted and
// a newly named one updated. Errors of the customer lookup never stop the call; database
// errors of the read and the insert pass to the caller, which decides about reconnecting.
TTels phoneBookEntry(TdmCmn& dm, const QString& number);

// The "着信" row of the call history for a call (LOG_NO not yet set).
TLog callLog(const QString& number, int portNo, const QDateTime& at);

// Inserts the "着信" row of the call history; returns its LOG_NO.
int insertCallLog(TdmCmn& dm, const QString& number, int portNo, const QDateTime& at);

// The display name for a number typed into the number box: empty for an empty number, the
// phone book's name, the customer's name, or the unknown-caller name. Writes nothing.
QString GetCallerName(TdmCmn& dm, const QString& telNo);

// "TEL" + number + "," + LOG_NO + "," + port: what a server announces to its clients.
QString telEventText(const QString& telNo, const QString& logNo, int portNo);

// Whether calls on `portNo` are shown on this PC (every port unless a LAN installation
// restricts the display to TARGET_PORTS).
bool isDisplayedPort(int portNo);

} // namespace IncomingCall

// The hand-over of recorded calls to the window. The window only queues what the pipeline
// reports; its display runs later from the event loop, one call at a time, and never while a
// list refresh is under way: a queued call asks the running refresh to stop at its next
// checkpoint, and the display starts once that refresh has returned. A refresh that processes
// events, or a display that does, may therefore see the hand-over's own delivery arrive inside
// it; the delivery then only waits for them to end.
class TCallHandOver : public QObject
{
    Q_OBJECT

public:
    using Step = std::function<void(const TRecordedCall& call)>;

    explicit TCallHandOver(Step step, QObject* parent = nullptr);

    void queue(const TRecordedCall& call);
    // While held (the login dialog waits), calls are kept in order and none is shown. At the
    // release every kept call joins the lists; only the newest rings on the screen, the
    // older ones count as late.
    void hold();
    void release();
    bool held() const { return m_held; }
    int pending() const { return int(m_queue.size()); }
    bool stepRunning() const { return m_stepRunning; }

    // The list refresh tells when it starts and ends (refreshes may nest) and asks at each
    // checkpoint whether a call wants in.
    void refreshStarted();
    void refreshEnded();
    bool refreshRunning() const { return m_refreshDepth > 0; }
    bool stopRequested() const { return m_stopRequested; }

Q_SIGNALS:
    void queued();

private:
    void schedule();
    void runNext();

    Step m_step;
    QQueue<TRecordedCall> m_queue;
    int m_refreshDepth = 0;
    bool m_stopRequested = false;
    bool m_stepRunning = false;
    bool m_scheduled = false;
    bool m_held = false;
};
