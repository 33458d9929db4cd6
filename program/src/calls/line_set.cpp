/*
 * Opens and supervises the telephone line adapters on a thread of their own. TLineSet lives on its
 * owner's thread, and each of its calls runs the work on the line thread through onLineThread or
 * ask, blocking until it is done and rethrowing any exception there. The port list is shared by
 * both threads under m_portMutex; Lines reads it on each open and supervision tick and writes it
 * in reopen. Warnings and line errors go the other way, posted to the owner's thread as queued
 * calls.
 */
#include "line_set.h"

#include "TelComMain.h"
#include "diag_log.h"
#include "folders.h"
#include "msg_box.h"

#include <QThread>
#include <QTimer>

namespace {

const QString kWarning = QStringLiteral("通信ポート無効");

} // namespace

// The part of the set that lives on the line thread: the adapters, the supervision timer
// and the state of its ticks. Everything here runs on that thread.
class TLineSet::Lines : public QObject
{
public:
    // openLines turns this into a message: failed entries first, then the case where every entry
    // was empty.
    struct Opening
    {
        QStringList failed;
        bool anyConfigured = false;
    };

    explicit Lines(TLineSet& owner);

    // No bounds check: index must lie in 0..kLineCount-1.
    TTelCom& line(int index) const { return *m_lines[index]; }
    void CommXOpen(int index, int portNo);
    void CommXClose(int index);
    void closeAll();
    QStringList reopen(const QList<int>& ports);
    Opening openAll();
    void AlohaTimerTimer();
    void setSupervision(bool on);
    bool supervisionOn() const { return m_alohaTimerOn; }
    bool timerActive() const { return m_alohaTimer->isActive(); }

private:
    void TelComError(int index, int errors);
    void updateWarning(bool warn, const QStringList& failing);
    void report(const QString& warning);

    TLineSet& m_owner;
    // Created in the constructor as children of Lines, so they move to the line thread and are
    // deleted along with it.
    std::array<TTelCom*, kLineCount> m_lines{};
    QTimer* m_alohaTimer;
    // Kept apart from the timer's own state, because a tick stops the timer and restarts it only
    // while this is true.
    bool m_alohaTimerOn = false;
    // The line thread's copy of the last warning sent; the owner keeps its own and ignores
    // repeats.
    QString m_warning;
};

TLineSet::Lines::Lines(TLineSet& owner)
    : m_owner(owner)
    , m_alohaTimer(new QTimer(this))
{
    m_alohaTimer->setObjectName("AlohaTimer");
    m_alohaTimer->setInterval(kSupervisionIntervalMs);
    m_alohaTimer->setSingleShot(false);
    connect(m_alohaTimer, &QTimer::timeout, this, &Lines::AlohaTimerTimer);
    // Each adapter's index is captured, so receivedTelNo tells which line rang; it is emitted on
    // the line thread.
    for (int i = 0; i < kLineCount; ++i) {
        m_lines[i] = new TTelCom(this);
        m_lines[i]->setObjectName(QStringLiteral("TelCom%1").arg(i + 1));
        connect(m_lines[i], &TTelCom::OnError, this,
                [this, i](int errors) { TelComError(i, errors); });
        connect(m_lines[i], &TTelCom::OnReceivedTelNo, this,
                [this, i](const QString& telNo, qint16 subPort) {
                    Q_EMIT m_owner.receivedTelNo(i, m_lines[i]->PortNo(), telNo, subPort);
                });
    }
}

void TLineSet::Lines::CommXOpen(int index, int portNo)
{
    LogDetail("TfrmMain.CommXOpen PortNo=" + QString::number(portNo));
    m_lines[index]->Connect(portNo, dtAlohaND4, false, kConnectingCheckIntervalMs,
                            Folders::logFolder(), DiagLog::detailEnabled());
}

void TLineSet::Lines::CommXClose(int index)
{
    LogDetail("TfrmMain.CommXClose ComIdx=" + QString::number(index));
    // Disconnect errors are logged, not thrown, so closeAll still reaches every line.
    try {
        m_lines[index]->Disconnect();
    } catch (const std::exception& e) {
        LogError("ComIdx=" + QString::number(index) +
                 " TelCom切断エラー: " + QString::fromUtf8(e.what()));
    }
}

void TLineSet::Lines::closeAll()
{
    for (int i = 0; i < kLineCount; ++i)
        CommXClose(i);
}

// For example, ports {3, 5} stores "3", "5" and empty entries for the remaining lines; if port 5
// fails to open, the result is {"5"}. Ports beyond kLineCount are ignored.
QStringList TLineSet::Lines::reopen(const QList<int>& ports)
{
    LogDetail("TLineSet.reopen");
    closeAll();
    QStringList portNos;
    for (int i = 0; i < kLineCount; ++i)
        portNos << (i < ports.size() ? QString::number(ports[i]) : QString());
    // Stored before opening, so later supervision ticks and openAll check the new list.
    m_owner.setPortNos(portNos);
    QStringList failed;
    for (int i = 0; i < kLineCount && i < ports.size(); ++i) {
        try {
            CommXOpen(i, ports[i]);
        } catch (const std::exception& e) {
            failed << portNos[i];
            LogError("CommXOpen error(port=" + portNos[i] + "):" + QString::fromUtf8(e.what()));
        }
    }
    return failed;
}

TLineSet::Lines::Opening TLineSet::Lines::openAll()
{
    Opening opening;
    const QStringList portNos = m_owner.GstrCommXPortNos();
    for (int i = 0; i < kLineCount; ++i) {
        CommXClose(i);
        // Safe to index: the list always has kLineCount entries, as the constructor and setPortNos
        // keep it that size.
        const QString& entry = portNos[i];
        if (entry.isEmpty())
            continue;
        opening.anyConfigured = true;
        try {
            bool ok = false;
            const int portNo = entry.toInt(&ok);
            // A non-numeric entry such as "COM" counts as configured and failed, not as empty.
            if (!ok)
                throw AppError("'" + entry + "' is not a valid integer value");
            CommXOpen(i, portNo);
        } catch (const std::exception& e) {
            opening.failed << entry;
            LogError("CommXOpen error(port=" + entry + "):" + QString::fromUtf8(e.what()));
        }
    }
    return opening;
}

// A tick runs to its end without letting other events in, so the set's operations (which
// run on this thread too) never start inside a tick. Opening a dtAlohaND4 line sends no
// commands and does not wait, so the tick stays short.
void TLineSet::Lines::AlohaTimerTimer()
{
    // Stopped during the tick and restarted at its end, so the next interval counts from here; a
    // tick called directly while supervision is off leaves the timer stopped.
    m_alohaTimer->stop();
    const QStringList portNos = m_owner.GstrCommXPortNos();
    int configured = 0;
    QStringList failing;
    for (int i = 0; i < kLineCount; ++i) {
        try {
            bool ok = false;
            const int portNo = portNos[i].toInt(&ok);
            if (!ok)
                continue;
            ++configured;
            TTelCom& adapter = *m_lines[i];
            // A line that is active but not connecting is reported, but only an inactive line is
            // closed and reopened.
            if (!adapter.Active() || !adapter.Connecting())
                failing << portNos[i];
            if (!adapter.Active()) {
                CommXClose(i);
                CommXOpen(i, portNo);
            }
        } catch (const std::exception& e) {
            // Failures are only logged; the reopen is tried again on the next tick.
            LogDetail("AlohaTimerTimer ComIdx=" + QString::number(i) + " " +
                      QString::fromUtf8(e.what()));
        }
    }
    // With every entry empty or non-numeric, configured is 0 and the bare warning is shown without
    // a port list.
    updateWarning(configured == 0 || !failing.isEmpty(), failing);
    if (m_alohaTimerOn)
        m_alohaTimer->start();
}

// The warning keeps the ports of the first failing tick until every line is well again.
void TLineSet::Lines::updateWarning(bool warn, const QStringList& failing)
{
    if (warn) {
        // A warning already shown is kept, so the listed ports stay those of the first failing
        // tick.
        if (m_warning.contains(kWarning))
            return;
        report(failing.isEmpty() ? kWarning : kWarning + "(" + failing.join(", ") + ")");
        return;
    }
    if (!m_warning.isEmpty())
        report(QString());
}

void TLineSet::Lines::report(const QString& warning)
{
    m_warning = warning;
    // Runs on the line thread; the queued call makes showWarning run on the owner's thread.
    TLineSet* owner = &m_owner;
    QMetaObject::invokeMethod(
        owner, [owner, warning] { owner->showWarning(warning); }, Qt::QueuedConnection);
}

void TLineSet::Lines::setSupervision(bool on)
{
    m_alohaTimerOn = on;
    if (on)
        m_alohaTimer->start();
    else
        m_alohaTimer->stop();
}

void TLineSet::Lines::TelComError(int index, int errors)
{
    const TTelCom& adapter = *m_lines[index];
    const QString text = "PORT:" + QString::number(adapter.PortNo()) +
                         " の通信でエラーが発生しました。(" + QString::number(errors) + ") ";
    TLineSet* owner = &m_owner;
    QMetaObject::invokeMethod(
        owner, [owner, text] { Q_EMIT owner->lineError(text); }, Qt::QueuedConnection);
    const QString gap = QStringLiteral("　");
    LogError(text + "TEL:" + adapter.SelfTelNo() + gap + "名称:" + adapter.DispName() + gap +
             "Tag:" + QString::number(index) + gap);
}

// ---- The set, on its owner's thread

TLineSet::TLineSet(QObject* parent)
    : QObject(parent)
    , m_portNos(kLineCount)
    , m_thread(new QThread(this))
    , m_lines(new Lines(*this))
{
    m_thread->setObjectName("Lines");
    // Lines is built on this thread, then moved with its children (timer and adapters) before the
    // thread starts.
    m_lines->moveToThread(m_thread);
    m_thread->start();
}

TLineSet::~TLineSet()
{
    // Lines is closed and deleted on its own thread before the thread is stopped and joined.
    onLineThread([this] {
        m_lines->closeAll();
        delete m_lines;
    });
    m_lines = nullptr;
    m_thread->quit();
    m_thread->wait();
}

template<typename Result>
Result TLineSet::ask(const std::function<Result()>& work) const
{
    // Result must be default-constructible; the blocking call fills it before it is returned.
    Result result{};
    onLineThread([&] { result = work(); });
    return result;
}

void TLineSet::onLineThread(const std::function<void()>& work) const
{
    // Already on the line thread: a blocking queued call to it would deadlock, so the work runs
    // directly.
    if (QThread::currentThread() == m_thread) {
        work();
        return;
    }
    // Exceptions are caught on the line thread and rethrown here, so callers see them as if the
    // work had run locally.
    std::exception_ptr error;
    QMetaObject::invokeMethod(
        m_lines,
        [&] {
            try {
                work();
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error)
        std::rethrow_exception(error);
}

QStringList TLineSet::GstrCommXPortNos() const
{
    // Guarded because the line thread reads the list while reopen or the owner may write it.
    const QMutexLocker lock(&m_portMutex);
    return m_portNos;
}

void TLineSet::setPortNos(const QStringList& portNos)
{
    const QMutexLocker lock(&m_portMutex);
    for (int i = 0; i < kLineCount; ++i)
        m_portNos[i] = i < portNos.size() ? portNos[i] : QString();
}

TTelCom& TLineSet::line(int index) const
{
    // Hands out the adapter directly, not through the line thread.
    return m_lines->line(index);
}

bool TLineSet::lineActive(int index) const
{
    return ask<bool>([this, index] { return m_lines->line(index).Active(); });
}

int TLineSet::linePortNo(int index) const
{
    return ask<int>([this, index] { return m_lines->line(index).PortNo(); });
}

void TLineSet::CommXOpen(int index, int portNo)
{
    onLineThread([this, index, portNo] { m_lines->CommXOpen(index, portNo); });
}

void TLineSet::CommXClose(int index)
{
    onLineThread([this, index] { m_lines->CommXClose(index); });
}

void TLineSet::closeAll()
{
    onLineThread([this] { m_lines->closeAll(); });
}

QStringList TLineSet::reopen(const QList<int>& ports)
{
    return ask<QStringList>([this, &ports] { return m_lines->reopen(ports); });
}

bool TLineSet::InitAryCommX()
{
    const QString problem = openLines();
    // True only when some port problem exists and the user answers Yes; with no problem nothing is
    // asked.
    return !problem.isEmpty() && askPortSetting(problem);
}

QString TLineSet::openLines()
{
    LogDetail("TfrmMain.InitAryCommX");
    const Lines::Opening opening = ask<Lines::Opening>([this] { return m_lines->openAll(); });
    // Failed ports are reported ahead of the case where no port is configured at all.
    if (!opening.failed.isEmpty())
        return opening.failed.join(", ") + QStringLiteral(" ポートをオープンできませんでした。");
    if (!opening.anyConfigured)
        return QStringLiteral("ポートが選択されていません。");
    return QString();
}

// "No" is the default answer, so a station without anyone at it goes on listening on the
// ports that did open instead of waiting in the port dialog.
bool TLineSet::askPortSetting(const QString& problem)
{
    return MsgBox::show(MsgBox::Kind::Error,
                        problem + QStringLiteral("電話着信できませんので通信ポートの設定を行って"
                                                 "ください。\r\n今すぐ設定を行いますか？"),
                        MsgBox::Yes | MsgBox::No, MsgBox::No) == MsgBox::Yes;
}

// The same problem worded for a user who cannot set ports, without a question.
QString TLineSet::portProblemForUser(const QString& problem)
{
    return problem + QStringLiteral("電話着信できませんので、管理者に通信ポートの設定を"
                                    "依頼してください。");
}

void TLineSet::AlohaTimerTimer()
{
    onLineThread([this] { m_lines->AlohaTimerTimer(); });
}

void TLineSet::setSupervision(bool on)
{
    onLineThread([this, on] { m_lines->setSupervision(on); });
}

bool TLineSet::supervisionOn() const
{
    return ask<bool>([this] { return m_lines->supervisionOn(); });
}

void TLineSet::pauseSupervision()
{
    setSupervision(false);
}

bool TLineSet::supervisionTimerActive() const
{
    return ask<bool>([this] { return m_lines->timerActive(); });
}

void TLineSet::showWarning(const QString& text)
{
    // Repeats are ignored, so warningChanged fires only when the text changes.
    if (text == m_warning)
        return;
    m_warning = text;
    Q_EMIT warningChanged(m_warning);
}
