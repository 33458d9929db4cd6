/*
 * Turns a received number into what is stored and shown, finds or creates the caller's phone-book
 * entry, and builds the call-history row and the text announced to LAN clients. TCallHandOver
 * queues recorded calls and runs the window's step one call at a time, each from its own queued
 * runNext. A run is held off while a step is running, a refresh is nested or the hand-over is
 * held. Whichever of these ends (StepEnd, refreshEnded, release) schedules the next run.
 */
#include "incoming_call.h"

#include "diag_log.h"
#include "dm_cmn_u.h"
#include "settings.h"
#include "withheld_number.h"

#include <QTime>

namespace {

// The customer lookup: found, with the customer's name and reading. Any error counts as
// not found.
bool lookUpCustomer(TdmCmn& dm, const QString& number, QString& name, QString& kana)
{
    // Any exception from the customer lookup is logged and reported as not found, so the callers
    // fall back to the existing entry or to the unknown-caller name.
    try {
        return dm.GetCustInfo(number, name, kana);
    } catch (const std::exception& e) {
        LogDetail("GetCustInfo error " + QString::fromUtf8(e.what()));
        return false;
    }
}

TTels namedEntry(const QString& number, const QString& name, const QString& kana)
{
    TTels tels;
    tels.TEL_NO = number;
    tels.CUST_TEL_NON = number;
    tels.CALLER = name;
    tels.READ_NAME = kana;
    return tels;
}

} // namespace

namespace IncomingCall {

QString workingNumber(const QString& telNo)
{
    // For example, "" becomes " " and "0312345678" stays as it is.
    return telNo.isEmpty() ? QStringLiteral(" ") : telNo;
}

QString storedNumber(const QString& telNo)
{
    return WithheldNumber::isWithheld(telNo) ? WithheldNumber::reason(telNo) : workingNumber(telNo);
}

TTels withheldEntry(const QString& telNo)
{
    TTels tels;
    tels.CALLER = WithheldNumber::reason(telNo);
    tels.READ_NAME = WithheldNumber::reading(tels.CALLER);
    return tels;
}

bool readTels(TdmCmn& dm, const QString& number, TTels& tels)
{
    try {
        return dm.GetTels(number, tels);
    } catch (const std::exception& e) {
        dm.ReDBConnect(e);
    }
    // This second read is outside the try, so its error reaches the caller after ReDBConnect has
    // had one chance.
    return dm.GetTels(number, tels);
}

TTels phoneBookEntry(TdmCmn& dm, const QString& number)
{
    TTels tels;
    const QString& unknownName = gSettings().unknownName;
    // An existing entry is kept unless it still carries the unknown-caller name. Only then do the
    // customer records rename it, and a failed UpdateTels keeps the old entry so the call still
    // proceeds.
    if (dm.GetTels(number, tels)) {
        if (tels.CALLER != unknownName)
            return tels;
        QString name;
        QString kana;
        if (!lookUpCustomer(dm, number, name, kana))
            return tels;
        const TTels named = namedEntry(number, name, kana);
        try {
            dm.UpdateTels(named);
            return named;
        } catch (const std::exception& e) {
            LogDetail("UpdateTels error " + QString::fromUtf8(e.what()));
            return tels;
        }
    }
    LogDetail("not found tel");
    QString name;
    QString kana;
    if (!lookUpCustomer(dm, number, name, kana)) {
        name = unknownName;
        kana = gSettings().unknownKana;
    }
    tels = namedEntry(number, name, kana);
    dm.InsertTels(tels);
    return tels;
}

int insertCallLog(TdmCmn& dm, const QString& number, int portNo, const QDateTime& at)
{
    return dm.InsertLog(callLog(number, portNo, at));
}

TLog callLog(const QString& number, int portNo, const QDateTime& at)
{
    TLog log;
    log.DT_FROM = at;
    log.TEL_NO = number;
    log.TEL_TYPE = QStringLiteral("着信");
    // A received call has no duration yet: QTime(0, 0) formatted with "H:mm:ss" gives "0:00:00".
    log.TEL_TERM = QTime(0, 0).toString(QStringLiteral("H:mm:ss"));
    log.TEL_MEMO = QString();
    log.TEL_TIME = 0;
    log.PORT_NO = portNo;
    return log;
}

QString GetCallerName(TdmCmn& dm, const QString& telNo)
{
    if (telNo.isEmpty())
        return QString();
    if (WithheldNumber::isWithheld(telNo))
        return WithheldNumber::reason(telNo);
    TTels tels;
    if (dm.GetTels(telNo, tels))
        return tels.CALLER;
    QString name;
    QString kana;
    if (lookUpCustomer(dm, telNo, name, kana))
        return name;
    return gSettings().unknownName;
}

QString telEventText(const QString& telNo, const QString& logNo, int portNo)
{
    // For example, ("0312345678", "42", 3) gives "TEL0312345678,42,3", the form LanDatagram::parse
    // reads back as number, LOG_NO and port.
    return "TEL" + telNo + "," + logNo + "," + QString::number(portNo);
}

bool isDisplayedPort(int portNo)
{
    const AppSettings& s = gSettings();
    return s.targetAll || s.targetPorts.contains(portNo);
}

} // namespace IncomingCall

TCallHandOver::TCallHandOver(Step step, QObject* parent)
    : QObject(parent)
    , m_step(std::move(step))
{
}

void TCallHandOver::queue(const TRecordedCall& call)
{
    m_queue.enqueue(call);
    // The stop flag is set on every queue, so a refresh already under way sees stopRequested() at
    // its next checkpoint.
    m_stopRequested = true;
    schedule();
    Q_EMIT queued();
}

void TCallHandOver::hold()
{
    m_held = true;
}

void TCallHandOver::release()
{
    if (!m_held)
        return;
    m_held = false;
    // All kept calls but the newest are marked late. With three held calls, indexes 0 and 1 become
    // late and index 2 rings.
    for (qsizetype i = 0; i + 1 < m_queue.size(); ++i)
        m_queue[i].late = true;
    if (!m_queue.isEmpty())
        schedule();
}

// A refresh that starts while calls wait is told at once to make way for them.
void TCallHandOver::refreshStarted()
{
    ++m_refreshDepth;
    // The flag is set only when calls are waiting. With an empty queue it is cleared here.
    m_stopRequested = !m_queue.isEmpty();
}

void TCallHandOver::refreshEnded()
{
    // Only the outermost refresh's end schedules a run. Inner ends leave the depth above zero.
    if (--m_refreshDepth == 0 && !m_queue.isEmpty())
        schedule();
}

void TCallHandOver::schedule()
{
    // At most one runNext is pending at a time, however many calls are queued.
    if (m_scheduled)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(this, &TCallHandOver::runNext, Qt::QueuedConnection);
}

void TCallHandOver::runNext()
{
    // The flag is cleared first so that a queue() during the step can schedule again. A blocked
    // run returns without dequeuing and leaves the call for the next scheduled run.
    m_scheduled = false;
    if (m_queue.isEmpty() || m_stepRunning || m_refreshDepth > 0 || m_held)
        return;
    const TRecordedCall call = m_queue.dequeue();
    m_stepRunning = true;
    // The destructor also runs when m_step throws, so m_stepRunning is always reset and the next
    // call scheduled. A runNext reached from events processed inside the step sees m_stepRunning
    // and returns.
    struct StepEnd
    {
        TCallHandOver* self;
        ~StepEnd()
        {
            self->m_stepRunning = false;
            if (!self->m_queue.isEmpty())
                self->schedule();
        }
    } end{this};
    m_step(call);
}
