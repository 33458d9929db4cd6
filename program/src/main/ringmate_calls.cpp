// Incoming calls: the hand-over from the lines, the pipeline step, the flashing caller panel,
// demo calls from other programs, and the number box.
#include "ringmate_u.h"

#include "TelComMain.h"
#include "clock.h"
#include "diag_log.h"
#include "dm_cmn_u.h"
#include "line_set.h"
#include "messenger.h"
#include "settings.h"

#include <QDateEdit>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>

namespace {

constexpr int kBringTicks = 9;
constexpr int kBringIntervalMs = 400;

} // namespace

void TfrmMain::TelComReceivedTelNo(int lineIndex, const QString& telNo, qint16)
{
    queueIncomingCall({telNo, QString(), m_lines->line(lineIndex).PortNo(), QString()});
}

void TfrmMain::queueIncomingCall(const TCallRequest& call)
{
    m_handOver->queue(call);
}

void TfrmMain::TelReceiveProc(const TCallRequest& call)
{
    LogDetail("TelReceiveProc TelNo=" + call.telNo + " LogNo=" + call.logNo +
              " PortNo=" + QString::number(call.portNo) + " CalledReadName=" + call.calledReadName);
    const QString number = IncomingCall::workingNumber(call.telNo);
    LogDetail("TelNo=" + call.telNo);
    m_lastCallAt = Clock::now();

    TTels tels;
    QString logNo = call.logNo;
    if (gSettings().isClient()) {
        IncomingCall::readTels(m_dm, number, tels);
    } else {
        tels = IncomingCall::phoneBookEntry(m_dm, number);
        LogDetail("CustTelNon=" + tels.CUST_TEL_NON + ", Caller=" + tels.CALLER +
                  ", ReadName=" + tels.READ_NAME);
        logNo =
            QString::number(IncomingCall::insertCallLog(m_dm, number, call.portNo, m_lastCallAt));
        LogDetail("LogNo1=" + logNo);
        UpdateTelIvent(IncomingCall::telEventText(call.telNo, logNo, call.portNo));
    }

    TUpTable flags;
    flags.callHistory = true;
    flags.phoneNumbers = true;
    if (!IncomingCall::isDisplayedPort(call.portNo)) {
        LogDetail("PortNo=" + QString::number(call.portNo));
        LogDetail("着信対象外ポートのため着信表示処理しない");
        refreshLists(flags);
        return;
    }

    setPickedDate(m_lastCallAt.date());
    refreshLists(flags);
    edtCall->setText(call.telNo);
    pnlCallName->setText(tels.CALLER);
    showCallerWindow(call.telNo, tels.CALLER);
    TelBringProc();
    if (gSettings().autoCustInfo && !tels.CUST_TEL_NON.isEmpty())
        OpenCustForAccept(tels.CUST_TEL_NON, QString(), false);
}

// A call the adapter has already answered is stored even when the program ends before its
// turn came: the phone book and the call history, nothing shown. A client stores nothing.
void TfrmMain::recordWithoutShowing(const TCallRequest& call)
{
    if (gSettings().isClient())
        return;
    const QString number = IncomingCall::workingNumber(call.telNo);
    IncomingCall::phoneBookEntry(m_dm, number);
    IncomingCall::insertCallLog(m_dm, number, call.portNo, Clock::now());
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
    queueIncomingCall({text, QString(), 1, QString()});
}

// The datagram itself is the LAN notification's business; only a LAN server sends it.
void TfrmMain::UpdateTelIvent(const QString& message)
{
    LogDetail("TfrmMain.UpdateTelIvent");
    if (!gSettings().isServer())
        return;
    m_lastAnnouncement = message;
    LogDetail("UpdateTelIvent: SendBuffer=" + message);
}

void TfrmMain::edtCallLookUp()
{
    pnlCallName->setText(IncomingCall::GetCallerName(m_dm, edtCall->text()));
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
