// Incoming calls: the hand-over from the lines, the pipeline step, the flashing caller panel,
// demo calls from other programs, and the number box.
#include "ringmate_u.h"

#include "TelComMain.h"
#include "clock.h"
#include "diag_log.h"
#include "dm_cmn_u.h"
#include "lan_notify.h"
#include "line_set.h"
#include "messenger.h"
#include "settings.h"

#include <QDateEdit>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>

namespace {

constexpr int kBringTicks = 9;
constexpr int kBringIntervalMs = 400;

} // namespace

void TfrmMain::connectCalls()
{
    // Direct connections: the call is in the journal before the adapter answers the device.
    connect(m_lines, &TLineSet::receivedTelNo, this,
            [this](int, int portNo, const QString& telNo, qint16) {
                TelComReceivedTelNo(portNo, telNo);
            });
    // The LAN clients hear of a recorded call first, then the window shows it.
    m_lanNotify = new TLanNotify(this);
    m_lanNotify->InitNMUDP();
    connect(m_pipeline, &TCallPipeline::callRecorded, this, [this](const TRecordedCall& call) {
        UpdateTelIvent(
            IncomingCall::telEventText(call.telNo, QString::number(call.logNo), call.portNo));
    });
    connect(m_pipeline, &TCallPipeline::callRecorded, this, &TfrmMain::showRecordedCall);
    if (gSettings().isClient()) {
        connect(m_lanNotify, &TLanNotify::callReceived, m_pipeline, &TCallPipeline::queue);
        connect(m_lanNotify, &TLanNotify::changeReceived, this, &TfrmMain::refreshLists);
    }
    connect(m_pipeline, &TCallPipeline::callWaiting, this, &TfrmMain::showWaitingCall);
    connect(m_pipeline, &TCallPipeline::waitingCountChanged, this, &TfrmMain::showWaitingCount);
    pnlWaitingCalls = new QLabel(this);
    pnlWaitingCalls->setObjectName("pnlWaitingCalls");
    pnlWaitingCalls->setStyleSheet("QLabel { color: #b00000; padding: 0 6px; }");
    pnlWaitingCalls->setToolTip(
        QStringLiteral("データベースに接続できないため、記録を待っている着信の件数です。"
                       "接続が戻りしだい着信順に記録します。"));
    pnlWaitingCalls->hide();
    statusBar()->addPermanentWidget(pnlWaitingCalls);
    if (!gSettings().isClient())
        m_pipeline->start();
    showWaitingCount(m_pipeline->waitingCount());
}

void TfrmMain::TelComReceivedTelNo(int portNo, const QString& telNo)
{
    m_pipeline->take(portNo, telNo);
}

void TfrmMain::queueIncomingCall(const TCallRequest& call)
{
    if (call.logNo.isEmpty() && call.journalId == 0 && !call.retryOnly)
        m_pipeline->take(call.portNo, call.telNo);
    else
        m_pipeline->queue(call);
}

void TfrmMain::TelReceiveProc(const TCallRequest& call)
{
    m_pipeline->TelReceiveProc(call);
}

// The window's part of a recorded call: for a port this PC displays, the lists, the number box, the
// caller panel and the customer card. A call that waited for the database was shown when it rang:
// only the lists catch up.
void TfrmMain::showRecordedCall(const TRecordedCall& call)
{
    TUpTable flags;
    flags.callHistory = true;
    flags.phoneNumbers = true;
    if (!call.shown) {
        LogDetail("PortNo=" + QString::number(call.portNo));
        LogDetail("着信対象外ポートのため着信表示処理しない");
        refreshLists(flags);
        return;
    }
    if (call.late) {
        refreshLists(flags);
        return;
    }
    setPickedDate(call.at.date());
    refreshLists(flags);
    edtCall->setText(call.telNo);
    pnlCallName->setText(call.caller);
    showCallerWindow(call.telNo, call.caller);
    TelBringProc();
    if (gSettings().autoCustInfo && !call.custTelNon.isEmpty())
        OpenCustForAccept(call.custTelNon, QString(), QString::number(call.logNo), false);
}

// A call the database cannot take yet is still shown at once: its number, and its caller's
// name when this run has seen the number before. No message box: the status bar counts the
// waiting calls, and the error log says once why.
void TfrmMain::showWaitingCall(const TRecordedCall& call)
{
    if (!call.shown)
        return;
    edtCall->setText(call.telNo);
    pnlCallName->setText(call.caller);
    showCallerWindow(call.telNo, call.caller);
    TelBringProc();
}

void TfrmMain::showWaitingCount(int count)
{
    pnlWaitingCalls->setText(QStringLiteral("記録待ちの着信: %1件").arg(count));
    pnlWaitingCalls->setVisible(count > 0);
}

void TfrmMain::showCallerWindow(const QString& telNo, const QString& caller)
{
    if (!gSettings().jouchu) {
        LogDetail("GisJouchu=false");
        if (PageMain->currentWidget() == tabLog)
            sgdLog->setFocus();
        return;
    }
    LogDetail("GisJouchu=true");
    if (gSettings().jouchuOpen) {
        LogDetail("GisJouchuOpen=true");
        Open1Click();
        return;
    }
    if (isVisible() || !gSettings().showBalloon) {
        LogDetail("frmMain.Visible=true");
        return;
    }
    LogDetail("frmMain.Visible=false");
    ShowHelpBalloon(telNo + " " + caller);
}

// The caller panel flashes nine times, 400 ms apart, driven by a timer so the window stays
// responsive; a new call restarts the flashing.
void TfrmMain::TelBringProc()
{
    LogDetail("TelBringProc");
    m_bringTicks = 0;
    m_bringTimer.start(kBringIntervalMs);
    bringTick();
}

void TfrmMain::bringTick()
{
    setCallNameBackground(m_bringTicks % 2 == 0 && m_bringTicks < kBringTicks);
    if (++m_bringTicks > kBringTicks)
        m_bringTimer.stop();
}

void TfrmMain::OnDemoActivate(int identifier, const QByteArray& data)
{
    LogDetail("TfrmMain.OnDemoActivate");
    if (identifier != 1)
        return;
    const QString text = Messenger::copyDataText(data);
    LogDetail("TfrmMain.OnDemoActivate text=" + text);
    if (text.startsWith(QLatin1String("ringmate:"), Qt::CaseInsensitive))
        return;
    if (gSettings().isClient()) {
        LogDetail("OnDemoActivate: clientのため処理抜ける");
        return;
    }
    m_pipeline->take(1, text);
}

// Only a LAN server sends; the notification unit checks the mode and logs.
void TfrmMain::UpdateTelIvent(const QString& message)
{
    if (gSettings().isServer())
        m_lastAnnouncement = message;
    if (m_lanNotify)
        m_lanNotify->UpdateTelIvent(message);
}

void TfrmMain::edtCallLookUp()
{
    pnlCallName->setText(IncomingCall::GetCallerName(m_dm, typedCallNumber()));
}

void TfrmMain::edtCallExit()
{
    LogDetail("edtCallExit");
    edtCallLookUp();
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edtCall && event->type() == QEvent::FocusOut)
        edtCallExit();
    return QMainWindow::eventFilter(watched, event);
}

// The picked date changes without the date change's own list reload: the caller refreshes.
void TfrmMain::setPickedDate(const QDate& date)
{
    const QSignalBlocker block(DateTimePicker1);
    DateTimePicker1->setDate(date);
}
