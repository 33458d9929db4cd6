#include "call_recorder.h"

#include "diag_log.h"
#include "fb_client.h"
#include "lan_notify.h"
#include "settings.h"
#include "withheld_number.h"

namespace {

// What the window and the clients are told of a call; logNo 0 while it waits.
TRecordedCall recordedCall(const QString& telNo, const TTels& tels, int logNo, int portNo,
                           const QDateTime& at)
{
    TRecordedCall call;
    call.telNo = telNo;
    call.caller = tels.CALLER;
    call.readName = tels.READ_NAME;
    call.custTelNon = tels.CUST_TEL_NON;
    call.logNo = logNo;
    call.portNo = portNo;
    call.at = at;
    call.shown = IncomingCall::isDisplayedPort(portNo);
    return call;
}

std::function<void()>& afterLogInsertHook()
{
    static std::function<void()> hook;
    return hook;
}

std::function<void()>& beforeLogCommitHook()
{
    static std::function<void()> hook;
    return hook;
}

// Names of numbers seen in this run, for showing a waiting call; bounded so a long outage
// with many distinct callers cannot grow it without end.
constexpr int kNameCacheLimit = 20000;

const QString kOutageLine =
    QStringLiteral("データベースに接続できないため、着信を記録待ちにしています。"
                   "接続が戻りしだい記録します: ");

// The database cannot be reached (as opposed to refusing this call's values).
bool unreachable(const FbError& e, TdmCmn& dm)
{
    return e.isConnectionLost() || !dm.IBDatabase1().connected();
}

QString callText(const TJournalEntry& entry)
{
    return "TelNo=" + entry.telNo + " PortNo=" + QString::number(entry.portNo);
}

TJournalEntry journalEntry(const TCallRequest& call)
{
    TJournalEntry entry;
    entry.id = call.journalId;
    entry.at = call.at;
    entry.portNo = call.portNo;
    entry.telNo = call.telNo;
    return entry;
}

} // namespace

TCallRecorder::TCallRecorder(TCallJournal& journal)
    : m_journal(journal)
{
    qRegisterMetaType<TRecordedCall>();
}

TCallRecorder::~TCallRecorder() = default;

void TCallRecorder::setAfterLogInsertHookForTest(std::function<void()> hook)
{
    afterLogInsertHook() = std::move(hook);
}

void TCallRecorder::setBeforeLogCommitHookForTest(std::function<void()> hook)
{
    beforeLogCommitHook() = std::move(hook);
}

void TCallRecorder::begin(const QList<TJournalEntry>& left)
{
    m_dm = std::make_unique<TdmCmn>();
    m_retryTimer = new QTimer(this);
    m_retryTimer->setObjectName("CallRetryTimer");
    m_retryTimer->setInterval(kRetryIntervalMs);
    connect(m_retryTimer, &QTimer::timeout, this, &TCallRecorder::retryNow);
    if (left.isEmpty())
        return;
    LogError(QString("前回記録できなかった着信 %1件を記録します").arg(left.size()));
    for (const TJournalEntry& entry : left)
        m_waiting.enqueue(entry);
    Q_EMIT waitingCountChanged(waitingCount());
    m_retryTimer->start();
    QMetaObject::invokeMethod(this, &TCallRecorder::retryNow, Qt::QueuedConnection);
}

// A reconnection lets this thread's events in; a call that arrives meanwhile waits for the
// step under way, so calls are still recorded one at a time and in order.
void TCallRecorder::step(const TCallRequest& call)
{
    m_deferred.enqueue(call);
    if (m_busy)
        return;
    m_busy = true;
    while (!m_deferred.isEmpty()) {
        const TCallRequest next = m_deferred.dequeue();
        try {
            TelReceiveProc(next);
        } catch (const std::exception& e) {
            const QString message = QString::fromUtf8(e.what());
            LogError("TelReceiveProc: " + message);
            Q_EMIT stepFailed(message);
        }
        Q_EMIT stepDone();
    }
    m_busy = false;
}

void TCallRecorder::TelReceiveProc(const TCallRequest& call)
{
    LogDetail("TelReceiveProc TelNo=" + call.telNo + " LogNo=" + call.logNo +
              " PortNo=" + QString::number(call.portNo) + " CalledReadName=" + call.calledReadName);
    LogDetail("TelNo=" + call.telNo);
    if (gSettings().isClient()) {
        readForClient(call);
        return;
    }
    const TJournalEntry entry = journalEntry(call);
    // Calls that rang earlier go first; while they cannot be stored, neither can this one.
    if (!m_waiting.isEmpty() && !flushWaiting()) {
        addWaiting(entry, QString());
        Q_EMIT callWaiting(cachedCall(entry));
        return;
    }
    TJournalEntry recorded = entry;
    TRecordedCall out;
    if (record(recorded, out) == Outcome::Waits) {
        Q_EMIT callWaiting(cachedCall(entry));
        return;
    }
    report(out);
}

// The clients hear of a recorded call first, then the window.
void TCallRecorder::report(const TRecordedCall& call)
{
    if (m_announcer)
        m_announcer->UpdateTelIvent(
            IncomingCall::telEventText(call.telNo, QString::number(call.logNo), call.portNo));
    Q_EMIT callRecorded(call);
}

// One attempt, then, when the connection was lost, one more on a new connection; a call
// that still cannot be stored waits. Any other database error ends the step with that error,
// the call taken out of the journal (it would fail the same way every time).
TCallRecorder::Outcome TCallRecorder::record(TJournalEntry& entry, TRecordedCall& out)
{
    for (int attempt = 0;; ++attempt) {
        try {
            recordOnce(entry, out);
            return Outcome::Recorded;
        } catch (const FbError& e) {
            if (!unreachable(e, *m_dm)) {
                LogError("着信を記録できませんでした: " + callText(entry) + " " + e.message());
                m_journal.markDone(entry.id);
                throw;
            }
            dropConnection();
            if (attempt > 0) {
                addWaiting(entry, e.message());
                return Outcome::Waits;
            }
        }
    }
}

// The phone book, the LOG_NO and the LOG row of a call go in one transaction, so a call costs
// one commit. The order of the steps keeps a call from being stored twice: its LOG_NO is
// noted in the journal before the insert, and the journal marks it done only after the
// commit. Killed before the commit, the program leaves no row (the transaction goes with it),
// and the next start stores the call under the noted number; killed after it, the next start
// finds the noted number in LOG and counts the call as done.
void TCallRecorder::recordOnce(TJournalEntry& entry, TRecordedCall& out)
{
    const bool withheld = WithheldNumber::isWithheld(entry.telNo);
    const QString number = IncomingCall::storedNumber(entry.telNo);
    TTels tels;
    FbTransaction work(m_dm->IBDatabase1());
    const bool stored = entry.logNo > 0 && m_dm->LogExists(entry.logNo);
    if (stored) {
        // Stored before the program could note it: only the mark was missing.
        LogDetail("LogNo=" + QString::number(entry.logNo) + " は記録済み");
        if (withheld)
            tels = IncomingCall::withheldEntry(entry.telNo);
        else
            m_dm->GetTels(number, tels);
    } else {
        tels = withheld ? IncomingCall::withheldEntry(entry.telNo)
                        : IncomingCall::phoneBookEntry(*m_dm, number);
        LogDetail("CustTelNon=" + tels.CUST_TEL_NON + ", Caller=" + tels.CALLER +
                  ", ReadName=" + tels.READ_NAME);
        if (entry.logNo <= 0) {
            entry.logNo = m_dm->NextLogNo();
            m_journal.noteLogNo(entry.id, entry.logNo);
        }
        TLog log = IncomingCall::callLog(number, entry.portNo, entry.at);
        log.LOG_NO = entry.logNo;
        try {
            m_dm->InsertLogRow(log);
        } catch (const FbError& e) {
            // The row itself was refused (the engine undid only that statement): the phone
            // book keeps what was written for the call, as it does when each statement commits
            // on its own.
            if (!unreachable(e, *m_dm))
                work.commit();
            throw;
        }
        if (beforeLogCommitHook())
            beforeLogCommitHook()();
    }
    work.commit();
    if (!stored && afterLogInsertHook())
        afterLogInsertHook()();
    m_journal.markDone(entry.id);
    LogDetail("LogNo1=" + QString::number(entry.logNo));

    if (m_names.size() >= kNameCacheLimit)
        m_names.clear();
    m_names.insert(number, tels);
    out = recordedCall(entry.telNo, tels, entry.logNo, entry.portNo, entry.at);
}

// Records the waiting calls in arrival order; false when the database is still away.
bool TCallRecorder::flushWaiting()
{
    while (!m_waiting.isEmpty()) {
        TJournalEntry& entry = m_waiting.head();
        TRecordedCall out;
        try {
            recordOnce(entry, out);
        } catch (const FbError& e) {
            if (unreachable(e, *m_dm)) {
                dropConnection();
                if (!m_outage) {
                    m_outage = true;
                    LogError(kOutageLine + e.message());
                }
                return false;
            }
            LogError("着信を記録できませんでした: " + callText(entry) + " " + e.message());
            m_journal.markDone(entry.id);
            m_waiting.dequeue();
            Q_EMIT waitingCountChanged(waitingCount());
            continue;
        }
        m_waiting.dequeue();
        out.late = true;
        if (!m_ended)
            report(out);
        Q_EMIT waitingCountChanged(waitingCount());
    }
    outageOver();
    return true;
}

void TCallRecorder::addWaiting(const TJournalEntry& entry, const QString& reason)
{
    m_waiting.enqueue(entry);
    if (!m_outage) {
        m_outage = true;
        LogError(kOutageLine + reason);
    }
    if (!m_retryTimer->isActive())
        m_retryTimer->start();
    Q_EMIT waitingCountChanged(waitingCount());
}

void TCallRecorder::outageOver()
{
    m_retryTimer->stop();
    if (!m_outage)
        return;
    m_outage = false;
    LogDetail("データベースへの接続が戻り、記録待ちの着信をすべて記録しました");
}

TRecordedCall TCallRecorder::cachedCall(const TJournalEntry& entry) const
{
    const TTels cached = WithheldNumber::isWithheld(entry.telNo)
                             ? IncomingCall::withheldEntry(entry.telNo)
                             : m_names.value(IncomingCall::workingNumber(entry.telNo));
    return recordedCall(entry.telNo, cached, 0, entry.portNo, entry.at);
}

// A client reads what the server stored (one reconnection on an error, a second error passes
// on) and records nothing.
void TCallRecorder::readForClient(const TCallRequest& call)
{
    TTels tels;
    if (WithheldNumber::isWithheld(call.telNo))
        tels = IncomingCall::withheldEntry(call.telNo);
    else
        IncomingCall::readTels(*m_dm, IncomingCall::workingNumber(call.telNo), tels);
    Q_EMIT callRecorded(recordedCall(call.telNo, tels, call.logNo.toInt(), call.portNo, call.at));
}

void TCallRecorder::retryNow()
{
    if (m_busy)
        return; // the step under way records the waiting calls first
    if (m_waiting.isEmpty()) {
        m_retryTimer->stop();
        return;
    }
    if (!gSettings().isClient())
        flushWaiting();
}

void TCallRecorder::dropConnection()
{
    try {
        m_dm->IBDatabase1().close();
    } catch (const std::exception& e) {
        LogDetail("TCallPipeline: close of a lost connection: " + QString::fromUtf8(e.what()));
    }
}

void TCallRecorder::finish()
{
    if (m_ended)
        return;
    m_ended = true;
    if (m_retryTimer)
        m_retryTimer->stop();
    if (!m_dm)
        return;
    if (!m_waiting.isEmpty() && !gSettings().isClient())
        flushWaiting();
    if (!m_waiting.isEmpty())
        LogError(QString("記録待ちの着信 %1件は次回の起動時に記録します").arg(waitingCount()));
    for (const TJournalEntry& entry : m_waiting) {
        if (entry.id == 0)
            LogError("Incoming call not handled, the program is ending: " + callText(entry));
    }
    m_dm.reset();
}
