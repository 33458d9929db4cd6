#include "line_set.h"

#include "TelComMain.h"
#include "diag_log.h"
#include "folders.h"
#include "msg_box.h"

namespace {

const QString kWarning = QStringLiteral("通信ポート無効");
const QString kAskTail =
    QStringLiteral("電話着信できませんので通信ポートの設定を行ってください。\r\n"
                   "ただしデモ版では設定不要です。今すぐ設定を行いますか？");

// "No" is the default answer, so a station without anyone at it goes on listening on the
// ports that did open instead of waiting in the port dialog.
bool askPortSetting(const QString& text)
{
    return MsgBox::show(MsgBox::Kind::Error, text, MsgBox::Yes | MsgBox::No, MsgBox::No) ==
           MsgBox::Yes;
}

} // namespace

TLineSet::TLineSet(QObject* parent)
    : QObject(parent)
    , m_portNos(kLineCount)
{
    m_alohaTimer.setObjectName("AlohaTimer");
    m_alohaTimer.setInterval(kSupervisionIntervalMs);
    m_alohaTimer.setSingleShot(false);
    connect(&m_alohaTimer, &QTimer::timeout, this, &TLineSet::AlohaTimerTimer);
    for (int i = 0; i < kLineCount; ++i) {
        m_lines[i] = std::make_unique<TTelCom>();
        m_lines[i]->setObjectName(QStringLiteral("TelCom%1").arg(i + 1));
        connect(m_lines[i].get(), &TTelCom::OnError, this,
                [this, i](int errors) { TelComError(i, errors); });
        connect(m_lines[i].get(), &TTelCom::OnReceivedTelNo, this,
                [this, i](const QString& telNo, qint16 subPort) {
                    Q_EMIT receivedTelNo(i, m_lines[i]->PortNo(), telNo, subPort);
                });
    }
}

TLineSet::~TLineSet() = default;

void TLineSet::setPortNos(const QStringList& portNos)
{
    for (int i = 0; i < kLineCount; ++i)
        m_portNos[i] = i < portNos.size() ? portNos[i] : QString();
}

void TLineSet::setPortNo(int index, const QString& portNo)
{
    m_portNos[index] = portNo;
}

TTelCom& TLineSet::line(int index) const
{
    return *m_lines[index];
}

void TLineSet::CommXOpen(int index, int portNo)
{
    LogDetail("TfrmMain.CommXOpen PortNo=" + QString::number(portNo));
    m_lines[index]->Connect(portNo, dtAlohaND4, false, kConnectingCheckIntervalMs,
                            Folders::logFolder(), DiagLog::detailEnabled());
}

void TLineSet::CommXClose(int index)
{
    LogDetail("TfrmMain.CommXClose ComIdx=" + QString::number(index));
    try {
        m_lines[index]->Disconnect();
    } catch (const std::exception& e) {
        LogError("ComIdx=" + QString::number(index) +
                 " TelCom切断エラー: " + QString::fromUtf8(e.what()));
    }
}

void TLineSet::closeAll()
{
    for (int i = 0; i < kLineCount; ++i)
        CommXClose(i);
}

QStringList TLineSet::reopen(const QList<int>& ports)
{
    LogDetail("TLineSet.reopen");
    closeAll();
    QStringList failed;
    for (int i = 0; i < kLineCount; ++i) {
        if (i >= ports.size()) {
            m_portNos[i].clear();
            continue;
        }
        m_portNos[i] = QString::number(ports[i]);
        try {
            CommXOpen(i, ports[i]);
        } catch (const std::exception& e) {
            failed << m_portNos[i];
            LogError("CommXOpen error(port=" + m_portNos[i] + "):" + QString::fromUtf8(e.what()));
        }
    }
    return failed;
}

bool TLineSet::InitAryCommX()
{
    LogDetail("TfrmMain.InitAryCommX");
    QStringList failed;
    bool anyConfigured = false;
    for (int i = 0; i < kLineCount; ++i) {
        CommXClose(i);
        const QString& entry = m_portNos[i];
        if (entry.isEmpty())
            continue;
        anyConfigured = true;
        try {
            bool ok = false;
            const int portNo = entry.toInt(&ok);
            if (!ok)
                throw AppError("'" + entry + "' is not a valid integer value");
            CommXOpen(i, portNo);
        } catch (const std::exception& e) {
            failed << entry;
            LogError("CommXOpen error(port=" + entry + "):" + QString::fromUtf8(e.what()));
        }
    }
    if (!failed.isEmpty())
        return askPortSetting(failed.join(", ") + " ポートをオープンできませんでした。" + kAskTail);
    if (!anyConfigured)
        return askPortSetting("ポートが選択されていません。" + kAskTail);
    return false;
}

// A tick runs to its end without letting other events in: everything runs on the main
// thread, so a port dialog opened from inside a tick could never wait for that tick to end.
// Opening a dtAlohaND4 line sends no commands and does not wait, so the tick stays short.
void TLineSet::AlohaTimerTimer()
{
    m_tickRunning = true;
    m_alohaTimer.stop();
    int configured = 0;
    QStringList failing;
    for (int i = 0; i < kLineCount; ++i) {
        try {
            bool ok = false;
            const int portNo = m_portNos[i].toInt(&ok);
            if (!ok)
                continue;
            ++configured;
            TTelCom& adapter = *m_lines[i];
            if (!adapter.Active() || !adapter.Connecting())
                failing << m_portNos[i];
            if (!adapter.Active()) {
                CommXClose(i);
                CommXOpen(i, portNo);
            }
        } catch (const std::exception& e) {
            LogDetail("AlohaTimerTimer ComIdx=" + QString::number(i) + " " +
                      QString::fromUtf8(e.what()));
        }
    }
    updateWarning(configured == 0 || !failing.isEmpty(), failing);
    if (m_alohaTimerOn)
        m_alohaTimer.start();
    m_tickRunning = false;
}

// The warning keeps the ports of the first failing tick until every line is well again.
void TLineSet::updateWarning(bool warn, const QStringList& failing)
{
    if (warn) {
        if (m_warning.contains(kWarning))
            return;
        m_warning = failing.isEmpty() ? kWarning : kWarning + "(" + failing.join(", ") + ")";
        Q_EMIT warningChanged(m_warning);
        return;
    }
    if (m_warning.isEmpty())
        return;
    m_warning.clear();
    Q_EMIT warningChanged(m_warning);
}

void TLineSet::setSupervision(bool on)
{
    m_alohaTimerOn = on;
    if (on)
        m_alohaTimer.start();
    else
        m_alohaTimer.stop();
}

// The timer is stopped as well, so no tick reopens lines while the port dialog is open. A
// tick that is running is further down this very call (a handler of one of its signals):
// it finishes after this returns and, with supervision off, does not re-arm the timer.
void TLineSet::pauseSupervision()
{
    m_alohaTimerOn = false;
    m_alohaTimer.stop();
}

void TLineSet::TelComError(int index, int errors)
{
    const TTelCom& adapter = *m_lines[index];
    const QString text = "PORT:" + QString::number(adapter.PortNo()) +
                         " の通信でエラーが発生しました。(" + QString::number(errors) + ") ";
    Q_EMIT lineError(text);
    const QString gap = QStringLiteral("　");
    LogError(text + "TEL:" + adapter.SelfTelNo() + gap + "名称:" + adapter.DispName() + gap +
             "Tag:" + QString::number(index) + gap);
}
