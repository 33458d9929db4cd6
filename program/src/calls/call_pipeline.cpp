/*
 * Connects call sources to a TCallRecorder on its own thread. The journal and recorder are created
 * lazily under m_mutex by whichever of start, take, queue or TelReceiveProc comes first. Calls
 * from lines are journaled, queued to the recorder and flushed before take() returns. The
 * recorder's signals come back to this object's slots, which forward them as public signals until
 * shutDown() has run. shutDown() sets m_ended once, then stopRecorder deletes recorder and
 * announcer on the recorder thread and joins it.
 */
#include "call_pipeline.h"

#include "call_journal.h"
#include "clock.h"
#include "diag_log.h"
#include "folders.h"
#include "lan_notify.h"
#include "line_set.h"
#include "settings.h"

#include <QDir>
#include <QThread>

#include <exception>

TCallPipeline::TCallPipeline(QObject* parent)
    : QObject(parent)
{
    // Registered so TRecordedCall can travel in queued cross-thread signals.
    qRegisterMetaType<TRecordedCall>();
}

TCallPipeline::~TCallPipeline()
{
    shutDown();
}

void TCallPipeline::setAfterLogInsertHookForTest(std::function<void()> hook)
{
    TCallRecorder::setAfterLogInsertHookForTest(std::move(hook));
}

QString TCallPipeline::journalPath() const
{
    const QMutexLocker lock(&m_mutex);
    return m_journal ? m_journal->path() : QString();
}

QDateTime TCallPipeline::lastCallTime() const
{
    const QMutexLocker lock(&m_mutex);
    return m_lastCallAt;
}

void TCallPipeline::start(const QString& journalPath)
{
    const QMutexLocker lock(&m_mutex);
    startLocked(journalPath);
}

void TCallPipeline::startLocked(const QString& journalPath)
{
    // Runs once; later calls find the journal and return.
    if (m_journal)
        return;
    const QString path = journalPath.isEmpty()
                             ? QDir(Folders::dataFolder()).filePath(QStringLiteral("calls.journal"))
                             : journalPath;
    m_journal = std::make_unique<TCallJournal>(path);
    QList<TJournalEntry> left;
    // In client mode the journal stays unopened, so its writes fail and `left` is empty.
    if (!gSettings().isClient())
        m_journal->open(left);
    // After shutDown the journal may still be made, but no recorder starts and m_recorder stays
    // null.
    if (!m_ended)
        startRecorder(left);
}

// The thread has no parent: start() may run on a thread other than the pipeline's.
void TCallPipeline::startRecorder(const QList<TJournalEntry>& left)
{
    m_thread = new QThread;
    m_thread->setObjectName("CallRecorder");
    m_recorder = new TCallRecorder(*m_journal);
    m_recorder->moveToThread(m_thread);
    connect(m_recorder, &TCallRecorder::callRecorded, this, &TCallPipeline::received);
    // Direct, so callStored runs on the recorder thread as the call is recorded; the other
    // connections queue to this object's thread.
    connect(m_recorder, &TCallRecorder::callRecorded, this, &TCallPipeline::callStored,
            Qt::DirectConnection);
    connect(m_recorder, &TCallRecorder::callWaiting, this, &TCallPipeline::waiting);
    connect(m_recorder, &TCallRecorder::waitingCountChanged, this, &TCallPipeline::countChanged);
    connect(m_recorder, &TCallRecorder::stepFailed, this, &TCallPipeline::failed);
    connect(m_recorder, &TCallRecorder::stepDone, this, [this] { --m_inFlight; });
    m_thread->start();
    // Seeded with the journal's leftover calls before the recorder reports its own counts.
    m_waitingCount = int(left.size());
    // The connection is open before the first call needs it.
    QMetaObject::invokeMethod(
        m_recorder, [recorder = m_recorder, left] { recorder->begin(left); },
        Qt::BlockingQueuedConnection);
}

TCallRecorder* TCallPipeline::startedRecorder()
{
    const QMutexLocker lock(&m_mutex);
    startLocked(QString());
    return m_recorder;
}

// The recorder ends on its own thread (its connection and timer belong there), after every
// call queued before.
void TCallPipeline::stopRecorder()
{
    QThread* thread = nullptr;
    TCallRecorder* recorder = nullptr;
    TLanNotify* announcer = nullptr;
    {
        const QMutexLocker lock(&m_mutex);
        std::swap(thread, m_thread);
        std::swap(recorder, m_recorder);
        std::swap(announcer, m_announcer);
    }
    // Null when the recorder never started or was already stopped.
    if (!thread)
        return;
    // Queued behind every step posted earlier, so those run before finish(); the lock is released
    // before this blocking call.
    QMetaObject::invokeMethod(
        recorder,
        [recorder, announcer] {
            recorder->finish();
            delete announcer;
            delete recorder;
        },
        Qt::BlockingQueuedConnection);
    thread->quit();
    thread->wait();
    delete thread;
}

bool TCallPipeline::takeOverAnnouncements(TLanNotify* notify)
{
    TCallRecorder* recorder = nullptr;
    {
        const QMutexLocker lock(&m_mutex);
        // Refused when no recorder thread runs or an announcer is already set; the notify object
        // is deleted in stopRecorder from then on.
        if (!m_thread || m_announcer)
            return false;
        m_announcer = notify;
        notify->moveToThread(m_thread);
        recorder = m_recorder;
    }
    bool bound = false;
    QMetaObject::invokeMethod(
        recorder,
        [recorder, notify, &bound] {
            // InitNMUDP's result is returned, and the recorder gets the announcer even when
            // binding fails.
            bound = notify->InitNMUDP();
            recorder->setAnnouncer(notify);
        },
        Qt::BlockingQueuedConnection);
    return bound;
}

void TCallPipeline::announce(const QString& message)
{
    const QMutexLocker lock(&m_mutex);
    if (!m_announcer)
        return;
    // Queued to the announcer's thread; before a takeover this does nothing.
    QMetaObject::invokeMethod(m_announcer,
                              [notify = m_announcer, message] { notify->UpdateTelIvent(message); });
}

void TCallPipeline::takeCallsFrom(TLineSet& lines)
{
    connect(
        &lines, &TLineSet::receivedTelNo, this,
        [this](int, int portNo, const QString& telNo, qint16) { take(portNo, telNo); },
        Qt::DirectConnection);
}

// Runs inside the line adapter's receive processing: the call is on the disk when this
// returns (the adapter's ACK follows). The call is dated here, the moment its record was
// recognised. The recorder already has the call while its journal line goes to the disk:
// a LOG row committed before that flush is no loss, and without the flush no ACK is sent.
void TCallPipeline::take(int portNo, const QString& telNo)
{
    TCallRequest call{telNo, QString(), portNo, QString()};
    call.at = Clock::now();
    // Client mode skips the journal.
    if (gSettings().isClient()) {
        queue(call);
        return;
    }
    {
        const QMutexLocker lock(&m_mutex);
        startLocked(QString());
        // Written under the lock so journal order matches queue order.
        call.journalId = m_journal->write(call.at, portNo, telNo).id;
        // During shutdown the call gets a C line but no D line, so the next open() returns it as
        // waiting.
        if (m_ended && call.journalId > 0)
            LogError("終了処理中の着信は次回の起動時に記録します: TelNo=" + telNo +
                     " PortNo=" + QString::number(portNo));
        else
            queueLocked(call);
    }
    // Synced after unlocking; the flush result is not checked here.
    if (call.journalId > 0)
        m_journal->flush();
}

void TCallPipeline::queue(const TCallRequest& request)
{
    const QMutexLocker lock(&m_mutex);
    queueLocked(request);
}

void TCallPipeline::queueLocked(const TCallRequest& request)
{
    // Logged and dropped once shutDown() has begun.
    if (m_ended) {
        LogError("Incoming call not handled, the program is ending: TelNo=" + request.telNo +
                 " LogNo=" + request.logNo + " PortNo=" + QString::number(request.portNo));
        return;
    }
    startLocked(QString());
    TCallRequest call = request;
    if (!call.at.isValid())
        call.at = Clock::now();
    m_lastCallAt = call.at;
    // Decremented by the stepDone connection in startRecorder.
    ++m_inFlight;
    QMetaObject::invokeMethod(m_recorder, [recorder = m_recorder, call] { recorder->step(call); });
}

void TCallPipeline::TelReceiveProc(const TCallRequest& request)
{
    // Null after shutDown().
    TCallRecorder* recorder = startedRecorder();
    if (!recorder)
        return;
    TCallRequest call = request;
    if (!call.at.isValid())
        call.at = Clock::now();
    std::exception_ptr error;
    // Blocks until the recorder has run the call; an exception thrown there is carried across
    // threads and rethrown to the caller. These calls get no journal line.
    QMetaObject::invokeMethod(
        recorder,
        [recorder, call, &error] {
            try {
                recorder->TelReceiveProc(call);
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error)
        std::rethrow_exception(error);
}

void TCallPipeline::retryNow()
{
    const QMutexLocker lock(&m_mutex);
    // Queued; does nothing before the recorder starts.
    if (m_recorder)
        QMetaObject::invokeMethod(m_recorder, &TCallRecorder::retryNow);
}

void TCallPipeline::shutDown()
{
    {
        const QMutexLocker lock(&m_mutex);
        // m_ended is set under the lock first, so later take() and queue() calls no longer reach
        // the recorder.
        if (m_ended)
            return;
        m_ended = true;
    }
    stopRecorder();
}

void TCallPipeline::received(const TRecordedCall& call)
{
    // Signals still queued when shutdown begins are dropped here.
    if (!m_ended)
        Q_EMIT callRecorded(call);
}

void TCallPipeline::waiting(const TRecordedCall& call)
{
    if (!m_ended)
        Q_EMIT callWaiting(call);
}

void TCallPipeline::countChanged(int count)
{
    // The count is kept even after shutdown.
    m_waitingCount = count;
    if (!m_ended)
        Q_EMIT waitingCountChanged(count);
}

void TCallPipeline::failed(const QString& message)
{
    if (!m_ended)
        Q_EMIT callFailed(message);
}
