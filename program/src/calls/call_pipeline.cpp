#include "call_pipeline.h"

#include "call_journal.h"
#include "clock.h"
#include "diag_log.h"
#include "folders.h"
#include "lan_notify.h"
#include "settings.h"

#include <QDir>
#include <QThread>

#include <exception>

TCallPipeline::TCallPipeline(QObject* parent)
    : QObject(parent)
{
    qRegisterMetaType<TRecordedCall>();
}

TCallPipeline::~TCallPipeline()
{
    stopRecorder();
}

void TCallPipeline::setAfterLogInsertHookForTest(std::function<void()> hook)
{
    TCallRecorder::setAfterLogInsertHookForTest(std::move(hook));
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
    if (!gSettings().isClient())
        m_journal->open(left);
    startRecorder(left);
}

void TCallPipeline::startRecorder(const QList<TJournalEntry>& left)
{
    m_thread = new QThread(this);
    m_thread->setObjectName("CallRecorder");
    m_recorder = new TCallRecorder(*m_journal);
    m_recorder->moveToThread(m_thread);
    connect(m_recorder, &TCallRecorder::callRecorded, this, &TCallPipeline::received);
    connect(m_recorder, &TCallRecorder::callWaiting, this, &TCallPipeline::waiting);
    connect(m_recorder, &TCallRecorder::waitingCountChanged, this, &TCallPipeline::countChanged);
    connect(m_recorder, &TCallRecorder::stepFailed, this, &TCallPipeline::failed);
    connect(m_recorder, &TCallRecorder::stepDone, this, [this] { --m_inFlight; });
    m_thread->start();
    m_waitingCount = int(left.size());
    // The connection is open before the first call needs it.
    QMetaObject::invokeMethod(
        m_recorder, [recorder = m_recorder, left] { recorder->begin(left); },
        Qt::BlockingQueuedConnection);
}

// The recorder ends on its own thread (its connection and timer belong there), after every
// call queued before.
void TCallPipeline::stopRecorder()
{
    if (!m_thread)
        return;
    QMetaObject::invokeMethod(
        m_recorder,
        [recorder = m_recorder, announcer = m_announcer] {
            recorder->finish();
            delete announcer;
            delete recorder;
        },
        Qt::BlockingQueuedConnection);
    m_recorder = nullptr;
    m_announcer = nullptr;
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
}

bool TCallPipeline::takeOverAnnouncements(TLanNotify* notify)
{
    if (!m_thread || m_announcer)
        return false;
    m_announcer = notify;
    notify->moveToThread(m_thread);
    bool bound = false;
    QMetaObject::invokeMethod(
        m_recorder,
        [recorder = m_recorder, notify, &bound] {
            bound = notify->InitNMUDP();
            recorder->setAnnouncer(notify);
        },
        Qt::BlockingQueuedConnection);
    return bound;
}

void TCallPipeline::announce(const QString& message)
{
    if (!m_announcer)
        return;
    QMetaObject::invokeMethod(m_announcer,
                              [notify = m_announcer, message] { notify->UpdateTelIvent(message); });
}

// Runs inside the line adapter's signal: the call is on the disk when this returns.
void TCallPipeline::take(int portNo, const QString& telNo)
{
    TCallRequest call{telNo, QString(), portNo, QString()};
    call.at = Clock::now();
    if (!gSettings().isClient()) {
        if (!m_journal)
            start();
        call.journalId = m_journal->append(call.at, portNo, telNo).id;
        if (m_ended && call.journalId > 0) {
            LogError("終了処理中の着信は次回の起動時に記録します: TelNo=" + telNo +
                     " PortNo=" + QString::number(portNo));
            return;
        }
    }
    queue(call);
}

void TCallPipeline::queue(const TCallRequest& request)
{
    if (m_ended) {
        LogError("Incoming call not handled, the program is ending: TelNo=" + request.telNo +
                 " LogNo=" + request.logNo + " PortNo=" + QString::number(request.portNo));
        return;
    }
    if (!m_thread)
        start();
    TCallRequest call = request;
    if (!call.at.isValid())
        call.at = Clock::now();
    m_lastCallAt = call.at;
    ++m_inFlight;
    QMetaObject::invokeMethod(m_recorder, [recorder = m_recorder, call] { recorder->step(call); });
}

void TCallPipeline::TelReceiveProc(const TCallRequest& request)
{
    if (!m_thread)
        start();
    TCallRequest call = request;
    if (!call.at.isValid())
        call.at = Clock::now();
    std::exception_ptr error;
    QMetaObject::invokeMethod(
        m_recorder,
        [recorder = m_recorder, call, &error] {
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
    if (m_recorder)
        QMetaObject::invokeMethod(m_recorder, &TCallRecorder::retryNow);
}

void TCallPipeline::shutDown()
{
    if (m_ended)
        return;
    m_ended = true;
    stopRecorder();
}

void TCallPipeline::received(const TRecordedCall& call)
{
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
    m_waitingCount = count;
    if (!m_ended)
        Q_EMIT waitingCountChanged(count);
}

void TCallPipeline::failed(const QString& message)
{
    if (!m_ended)
        Q_EMIT callFailed(message);
}
