/*
 * Takes each incoming call, writes it to the on-disk journal, records it in the phone book and
 * call log through the hand-over's single step, and emits one signal per call. When the database
 * cannot be reached, the call joins a waiting queue that a timer retries through the hand-over.
 * That queue is drained in arrival order before any newer call is stored. Shutdown drains what it
 * can and leaves the rest in the journal.
 */
#include "call_pipeline.h"

#include "clock.h"
#include "diag_log.h"
#include "dm_cmn_u.h"
#include "fb_client.h"
#include "folders.h"
#include "settings.h"

#include <QDir>

namespace {

// A function-local static shared by every pipeline. It stays empty unless a test sets it.
std::function<void()>& afterLogInsertHook()
{
    static std::function<void()> hook;
    return hook;
}

// Names of numbers seen in this run, for showing a waiting call; bounded so a long outage
// with many distinct callers cannot grow it without end.
constexpr int kNameCacheLimit = 20000;

// Prefers the application error's own message; any other exception's what() is read as UTF-8.
QString errorText(const std::exception& e)
{
    if (const auto* app = dynamic_cast<const AppError*>(&e))
        return app->message();
    return QString::fromUtf8(e.what());
}

} // namespace

TCallPipeline::TCallPipeline(TdmCmn& dm, QObject* parent)
    : QObject(parent)
    , m_dm(dm)
    , m_handOver(
          new TCallHandOver([this](const TCallRequest& call) { TelReceiveProc(call); }, this))
{
    // Registered so the recorded call can travel through queued signal connections.
    qRegisterMetaType<TRecordedCall>();
    m_retryTimer.setObjectName("CallRetryTimer");
    m_retryTimer.setInterval(kRetryIntervalMs);
    connect(&m_retryTimer, &QTimer::timeout, this, &TCallPipeline::retryTick);
}

TCallPipeline::~TCallPipeline() = default;

void TCallPipeline::setAfterLogInsertHookForTest(std::function<void()> hook)
{
    afterLogInsertHook() = std::move(hook);
}

QString TCallPipeline::journalPath() const
{
    return m_journal ? m_journal->path() : QString();
}

void TCallPipeline::start(const QString& journalPath)
{
    if (m_journal)
        return;
    const QString path = journalPath.isEmpty()
                             ? QDir(Folders::dataFolder()).filePath(QStringLiteral("calls.journal"))
                             : journalPath;
    m_journal = std::make_unique<TCallJournal>(path);
    QList<TJournalEntry> left;
    // open fills `left` with the entries an earlier run never marked done.
    m_journal->open(left);
    if (left.isEmpty())
        return;
    LogError(QString("前回記録できなかった着信 %1件を記録します").arg(left.size()));
    for (const TJournalEntry& entry : left)
        m_waiting.enqueue(entry);
    Q_EMIT waitingCountChanged(waitingCount());
    m_retryTimer.start();
    // Queued, so the first flush runs from the event loop after start returns.
    QMetaObject::invokeMethod(this, &TCallPipeline::retryNow, Qt::QueuedConnection);
}

// Runs inside the line adapter's signal: the call is on the disk when this returns.
void TCallPipeline::take(int portNo, const QString& telNo)
{
    TCallRequest call{telNo, QString(), portNo, QString()};
    // The time is taken when the line reports the call, so a call that waits keeps its ring time.
    call.at = Clock::now();
    if (!gSettings().isClient()) {
        if (!m_journal)
            start();
        call.journalId = m_journal->append(call.at, portNo, telNo).id;
        // Once shutDown has run, a call that reached the journal is left there for the next start
        // instead of being queued.
        if (m_ended && call.journalId > 0) {
            LogError("終了処理中の着信は次回の起動時に記録します: TelNo=" + telNo +
                     " PortNo=" + QString::number(portNo));
            return;
        }
    }
    m_handOver->queue(call);
}

void TCallPipeline::queue(const TCallRequest& call)
{
    m_handOver->queue(call);
}

void TCallPipeline::TelReceiveProc(const TCallRequest& call)
{
    // A timer retry carries no call; it only drains the waiting queue.
    if (call.retryOnly) {
        if (!gSettings().isClient())
            flushWaiting();
        return;
    }
    LogDetail("TelReceiveProc TelNo=" + call.telNo + " LogNo=" + call.logNo +
              " PortNo=" + QString::number(call.portNo) + " CalledReadName=" + call.calledReadName);
    LogDetail("TelNo=" + call.telNo);
    // A request without a time is stamped now, and readForClient reports this time.
    m_lastCallAt = call.at.isValid() ? call.at : Clock::now();

    if (gSettings().isClient()) {
        readForClient(call);
        return;
    }
    TJournalEntry entry;
    entry.id = call.journalId;
    entry.at = m_lastCallAt;
    entry.portNo = call.portNo;
    entry.telNo = call.telNo;
    // Calls that rang earlier go first; while they cannot be stored, neither can this one.
    if (!m_waiting.isEmpty() && !flushWaiting()) {
        // flushWaiting has already set the outage flag, so this empty reason is never logged.
        addWaiting(entry, QString());
        Q_EMIT callWaiting(cachedCall(entry));
        return;
    }
    TRecordedCall out;
    if (record(entry, out) == Outcome::Waits) {
        Q_EMIT callWaiting(cachedCall(entry));
        return;
    }
    Q_EMIT callRecorded(out);
}

namespace {

// The database cannot be reached (as opposed to refusing this call's values).
bool unreachable(const FbError& e, TdmCmn& dm)
{
    return e.isConnectionLost() || !dm.IBDatabase1().connected();
}

} // namespace

// One attempt, then, when the connection was lost, one more on a new connection; a call
// that still cannot be stored waits. Any other database error ends the step with that error,
// the call taken out of the journal (it would fail the same way every time).
TCallPipeline::Outcome TCallPipeline::record(TJournalEntry& entry, TRecordedCall& out)
{
    // At most two attempts. A lost connection on attempt 0 closes the connection and loops; the
    // same failure on attempt 1 makes the call wait.
    for (int attempt = 0;; ++attempt) {
        try {
            recordOnce(entry, out);
            return Outcome::Recorded;
        } catch (const FbError& e) {
            if (!unreachable(e, m_dm)) {
                LogError("着信を記録できませんでした: TelNo=" + entry.telNo +
                         " PortNo=" + QString::number(entry.portNo) + " " + e.message());
                m_journal->markDone(entry.id);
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

void TCallPipeline::recordOnce(TJournalEntry& entry, TRecordedCall& out)
{
    const QString number = IncomingCall::workingNumber(entry.telNo);
    TTels tels;
    // A LOG_NO noted by an earlier attempt that is already in LOG means only the journal mark
    // failed, so no second row is inserted.
    if (entry.logNo > 0 && m_dm.LogExists(entry.logNo)) {
        // Stored before the program could note it: only the mark was missing.
        LogDetail("LogNo=" + QString::number(entry.logNo) + " は記録済み");
        m_dm.GetTels(number, tels);
    } else {
        tels = IncomingCall::phoneBookEntry(m_dm, number);
        LogDetail("CustTelNon=" + tels.CUST_TEL_NON + ", Caller=" + tels.CALLER +
                  ", ReadName=" + tels.READ_NAME);
        if (entry.logNo <= 0) {
            // The number is noted before the insert, so a stop between the two leaves a LOG_NO
            // that the check above finds on replay.
            entry.logNo = m_dm.NextLogNo();
            if (m_journal)
                m_journal->noteLogNo(entry.id, entry.logNo);
        }
        TLog log = IncomingCall::callLog(number, entry.portNo, entry.at);
        log.LOG_NO = entry.logNo;
        m_dm.InsertLogRow(log);
        if (afterLogInsertHook())
            afterLogInsertHook()();
    }
    if (m_journal)
        m_journal->markDone(entry.id);
    LogDetail("LogNo1=" + QString::number(entry.logNo));

    // At the limit the cache is emptied whole, so the next waiting call may show no name.
    if (m_names.size() >= kNameCacheLimit)
        m_names.clear();
    m_names.insert(number, tels);
    out.telNo = entry.telNo;
    out.caller = tels.CALLER;
    out.readName = tels.READ_NAME;
    out.custTelNon = tels.CUST_TEL_NON;
    out.logNo = entry.logNo;
    out.portNo = entry.portNo;
    out.at = entry.at;
    out.shown = IncomingCall::isDisplayedPort(entry.portNo);
    out.late = false;
}

// Records the waiting calls in arrival order; false when the database is still away.
bool TCallPipeline::flushWaiting()
{
    while (!m_waiting.isEmpty()) {
        // A reference to the head: a LOG_NO assigned by a failed attempt stays on the queued entry
        // for the next retry.
        TJournalEntry& entry = m_waiting.head();
        TRecordedCall out;
        try {
            recordOnce(entry, out);
        } catch (const FbError& e) {
            if (unreachable(e, m_dm)) {
                dropConnection();
                if (!m_outage) {
                    m_outage = true;
                    LogError("データベースに接続できないため、着信を記録待ちにしています。"
                             "接続が戻りしだい記録します: " +
                             e.message());
                }
                // The entry stays at the head and the rest keep their order.
                return false;
            }
            LogError("着信を記録できませんでした: TelNo=" + entry.telNo +
                     " PortNo=" + QString::number(entry.portNo) + " " + e.message());
            // A call the database refuses leaves the queue and the journal, so it cannot block the
            // calls behind it.
            m_journal->markDone(entry.id);
            m_waiting.dequeue();
            Q_EMIT waitingCountChanged(waitingCount());
            continue;
        }
        m_waiting.dequeue();
        // late marks a call shown before it was stored. Nothing is emitted once shutDown has
        // begun.
        out.late = true;
        Q_EMIT waitingCountChanged(waitingCount());
        if (!m_ended)
            Q_EMIT callRecorded(out);
    }
    outageOver();
    return true;
}

void TCallPipeline::addWaiting(const TJournalEntry& entry, const QString& reason)
{
    m_waiting.enqueue(entry);
    if (!m_outage) {
        m_outage = true;
        LogError("データベースに接続できないため、着信を記録待ちにしています。"
                 "接続が戻りしだい記録します: " +
                 reason);
    }
    if (!m_retryTimer.isActive())
        m_retryTimer.start();
    Q_EMIT waitingCountChanged(waitingCount());
}

void TCallPipeline::outageOver()
{
    m_retryTimer.stop();
    if (!m_outage)
        return;
    m_outage = false;
    LogDetail("データベースへの接続が戻り、記録待ちの着信をすべて記録しました");
}

TRecordedCall TCallPipeline::cachedCall(const TJournalEntry& entry) const
{
    // Built without the database: logNo stays 0, and the names stay empty unless this number was
    // recorded during this run.
    TRecordedCall call;
    call.telNo = entry.telNo;
    const auto found = m_names.constFind(IncomingCall::workingNumber(entry.telNo));
    if (found != m_names.constEnd()) {
        call.caller = found->CALLER;
        call.readName = found->READ_NAME;
        call.custTelNon = found->CUST_TEL_NON;
    }
    call.portNo = entry.portNo;
    call.at = entry.at;
    call.shown = IncomingCall::isDisplayedPort(entry.portNo);
    return call;
}

// A client reads what the server stored (one reconnection on an error, a second error passes
// on) and records nothing.
void TCallPipeline::readForClient(const TCallRequest& call)
{
    const QString number = IncomingCall::workingNumber(call.telNo);
    TTels tels;
    IncomingCall::readTels(m_dm, number, tels);
    TRecordedCall out;
    out.telNo = call.telNo;
    out.caller = tels.CALLER;
    out.readName = tels.READ_NAME;
    out.custTelNon = tels.CUST_TEL_NON;
    // The LOG_NO comes from the notification's text; text that is not a number gives 0.
    out.logNo = call.logNo.toInt();
    out.portNo = call.portNo;
    out.at = m_lastCallAt;
    out.shown = IncomingCall::isDisplayedPort(call.portNo);
    Q_EMIT callRecorded(out);
}

// Retries go through the hand-over like a call, so they never run inside a list refresh or
// another step; a step that is queued or running flushes the waiting calls itself.
void TCallPipeline::retryTick()
{
    if (m_waiting.isEmpty()) {
        m_retryTimer.stop();
        return;
    }
    // A queued or running step drains the queue itself, so another request would only repeat it.
    if (m_handOver->pending() > 0 || m_handOver->stepRunning())
        return;
    TCallRequest retry;
    retry.retryOnly = true;
    m_handOver->queue(retry);
}

void TCallPipeline::retryNow()
{
    retryTick();
}

void TCallPipeline::dropConnection()
{
    // Closing a broken connection may throw; the error is logged and dropped so the caller can go
    // on.
    try {
        m_dm.IBDatabase1().close();
    } catch (const std::exception& e) {
        LogDetail("TCallPipeline: close of a lost connection: " + errorText(e));
    }
}

void TCallPipeline::shutDown()
{
    if (m_ended)
        return;
    // Set first: from here on flushWaiting emits nothing and take leaves journaled calls in the
    // journal.
    m_ended = true;
    m_retryTimer.stop();
    const QList<TCallRequest> queued = m_handOver->takeRemaining();
    if (gSettings().isClient())
        return;
    // If the first flush fails, every queued call after it is only enqueued, without a try.
    bool reachable = m_waiting.isEmpty() || flushWaiting();
    for (const TCallRequest& call : queued) {
        if (call.retryOnly)
            continue;
        TJournalEntry entry;
        entry.id = call.journalId;
        entry.at = call.at.isValid() ? call.at : Clock::now();
        entry.portNo = call.portNo;
        entry.telNo = call.telNo;
        try {
            if (!reachable) {
                m_waiting.enqueue(entry);
                continue;
            }
            TRecordedCall out;
            // A call that ends up waiting marks the database unreachable for the rest of the loop.
            reachable = record(entry, out) == Outcome::Recorded;
            if (reachable)
                LogDetail("Incoming call recorded while the program ends: TelNo=" + call.telNo +
                          " PortNo=" + QString::number(call.portNo));
        } catch (const std::exception& e) {
            LogError(errorText(e));
        }
    }
    int lost = 0;
    for (const TJournalEntry& entry : m_waiting)
        lost += entry.id == 0 ? 1 : 0;
    if (!m_waiting.isEmpty())
        LogError(
            QString("記録待ちの着信 %1件は次回の起動時に記録します").arg(waitingCount() - lost));
    for (const TJournalEntry& entry : m_waiting) {
        if (entry.id == 0)
            LogError("Incoming call not handled, the program is ending: TelNo=" + entry.telNo +
                     " PortNo=" + QString::number(entry.portNo));
    }
}
