// Incoming calls: the hand-over from the lines, the pipeline step, the flashing caller panel,
// demo calls from other programs, and the number box.
#include "ringmate_u.h"

#include "TelComMain.h"
#include "clock.h"
#include "cust_card_rules.h"
#include "diag_log.h"
#include "dm_cmn_u.h"
#include "lan_notify.h"
#include "line_set.h"
#include "messenger.h"
#include "msg_box.h"
#include "settings.h"
#include "web_board.h"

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
    // On the line thread: the call is in the journal before the adapter answers the device,
    // whatever the window is doing.
    m_pipeline->takeCallsFrom(*m_lines);
    pnlWaitingCalls = addStatusNote(
        "pnlWaitingCalls", QStringLiteral("データベースに接続できないため、記録を待っている着信の"
                                          "件数です。接続が戻りしだい着信順に記録します。"));
    pnlLanPort = addStatusNote(
        "pnlLanPort", QStringLiteral("サーバからの着信のお知らせを受け取るUDPポートを開けません。"
                                     "このPCには着信が表示されません。"));
    m_pipeline->start();
    connectLan();
    connect(m_pipeline, &TCallPipeline::callRecorded, m_display, &TCallHandOver::queue);
    connect(m_pipeline, &TCallPipeline::callWaiting, this, &TfrmMain::showWaitingCall);
    connect(m_pipeline, &TCallPipeline::waitingCountChanged, this, &TfrmMain::showWaitingCount);
    connect(m_pipeline, &TCallPipeline::callFailed, this,
            [this](const QString& message) { showCallNotice(message, {}); });
    showWaitingCount(m_pipeline->waitingCount());
    startWebBoard(false);
}

// The station that records the calls serves them to the office's browsers when the web
// call board is switched on; it only ever receives recorded calls, queued from the
// recording thread, so a busy window does not hold them back. Started again when the
// settings dialog changes its keys; a board switched on that cannot start says why.
void TfrmMain::startWebBoard(bool tellWhenItFails)
{
    if (gSettings().isClient())
        return;
    if (!m_webBoard) {
        m_webBoard = new TWebBoard(this);
        connect(m_pipeline, &TCallPipeline::callStored, m_webBoard, &TWebBoard::publish,
                Qt::DirectConnection);
    }
    if (!m_webBoard->start() && tellWhenItFails && !m_webBoard->lastError().isEmpty())
        MsgBox::show(
            MsgBox::Kind::Warning,
            QStringLiteral("Web着信ボードを開始できません。\n%1").arg(m_webBoard->lastError()));
}

// A red note of the status bar, left of the line state and the version, hidden until it has
// something to say.
QLabel* TfrmMain::addStatusNote(const char* name, const QString& hint)
{
    auto* note = new QLabel(this);
    note->setObjectName(name);
    note->setStyleSheet("QLabel { color: #b00000; padding: 0 6px; }");
    note->setToolTip(hint);
    note->hide();
    // Status-bar positions count every widget: 0 is the message panel, the permanent ones
    // (line state, version) follow it.
    constexpr int kLeftOfLineState = 1;
    statusBar()->insertPermanentWidget(kLeftOfLineState, note);
    return note;
}

// A client receives on the window's thread and hands the calls to the pipeline; a server's
// notification goes to the pipeline's thread, which announces every call as soon as it is
// stored, whatever the window is doing. A client that cannot open its port sees no calls of
// its server: the status bar says so for as long as it runs, and a notice says it once.
void TfrmMain::connectLan()
{
    if (gSettings().isClient()) {
        m_lanNotify = new TLanNotify(this);
        connect(m_lanNotify, &TLanNotify::callReceived, m_pipeline, &TCallPipeline::queue);
        connect(m_lanNotify, &TLanNotify::changeReceived, this, &TfrmMain::refreshLists);
        if (!m_lanNotify->InitNMUDP())
            showLanPortProblem(gSettings().serverPort);
        return;
    }
    m_lanNotify = new TLanNotify;
    m_pipeline->takeOverAnnouncements(m_lanNotify);
}

void TfrmMain::showLanPortProblem(int port)
{
    pnlLanPort->setText(QStringLiteral("LAN通知を受信できません（UDPポート%1）").arg(port));
    pnlLanPort->show();
    MsgBox::notify(MsgBox::Kind::Warning,
                   QStringLiteral("サーバからの着信のお知らせを受け取るUDPポート%1を開けません。"
                                  "このPCにはサーバの着信が表示されません。\r\n"
                                  "ほかのプログラムがこのポートを使っていないか確認してください。")
                       .arg(port));
}

void TfrmMain::TelComReceivedTelNo(int portNo, const QString& telNo)
{
    m_pipeline->take(portNo, telNo);
}

void TfrmMain::queueIncomingCall(const TCallRequest& call)
{
    if (call.logNo.isEmpty() && call.journalId == 0)
        m_pipeline->take(call.portNo, call.telNo);
    else
        m_pipeline->queue(call);
}

void TfrmMain::TelReceiveProc(const TCallRequest& call)
{
    m_pipeline->TelReceiveProc(call);
}

// The window's turn for a recorded call: what it announced, the display, then speech and the
// linked program.
void TfrmMain::displayCall(const TRecordedCall& call)
{
    if (gSettings().isServer())
        m_lastAnnouncement =
            IncomingCall::telEventText(call.telNo, QString::number(call.logNo), call.portNo);
    showRecordedCall(call);
    announceCall(call);
    Q_EMIT callDisplayed(call);
}

// The window's part of a recorded call: the call joins the day list as one row and the open
// card of its customer catches up; for a port this PC displays also the number box, the
// caller panel and the customer card. A call that waited for the database was shown when it
// rang: only the lists catch up.
void TfrmMain::showRecordedCall(const TRecordedCall& call)
{
    if (!call.shown) {
        LogDetail("PortNo=" + QString::number(call.portNo));
        LogDetail("着信対象外ポートのため着信表示処理しない");
    }
    if (call.shown && !call.late && DateTimePicker1->date() != call.at.date()) {
        setPickedDate(call.at.date());
        dayChanged();
    } else {
        addCallRow(call.logNo);
    }
    refreshCustomerCalls(call.custTelNon);
    if (call.shown && call.late && isWaitingCallOnShow(call)) {
        // The caller was not known while the call waited; it is now.
        m_waitingOnShow = {};
        pnlCallName->setText(call.caller);
        return;
    }
    if (!call.shown || call.late)
        return;
    m_waitingOnShow = {};
    // A withheld call shows its reason (「非通知」), as the call list does.
    const QString shown = IncomingCall::storedNumber(call.telNo);
    edtCall->setText(shown);
    pnlCallName->setText(call.caller);
    showCallerWindow(shown, call.caller);
    TelBringProc();
    if (gSettings().autoCustInfo && CustCard::isCustomerKey(call.custTelNon))
        OpenCustForCall(call.custTelNon, call.logNo);
}

// A call the database cannot take yet is still shown at once: its number, and its caller's
// name when this run has seen the number before. No message box: the status bar counts the
// waiting calls, and the error log says once why.
void TfrmMain::showWaitingCall(const TRecordedCall& call)
{
    if (!call.shown)
        return;
    const QString shown = IncomingCall::storedNumber(call.telNo);
    edtCall->setText(shown);
    pnlCallName->setText(call.caller);
    m_waitingOnShow = {shown, call.at};
    showCallerWindow(shown, call.caller);
    TelBringProc();
    announceWaitingCall(call);
}

// The waiting call still in the number box and the caller panel: the last one shown, and
// nothing typed or picked in the box since.
bool TfrmMain::isWaitingCallOnShow(const TRecordedCall& call) const
{
    const QString shown = IncomingCall::storedNumber(call.telNo);
    return m_waitingOnShow.at.isValid() && m_waitingOnShow.at == call.at &&
           m_waitingOnShow.telNo == shown && edtCall->text() == shown;
}

// A failure in the call path (the linked program, the speech engine, a call that could not be
// stored) is told without stopping anything, once until its cause changes: beside the
// window, or as the balloon while a resident program is hidden.
void TfrmMain::showCallNotice(const QString& cause, const CallNoticeAction& action)
{
    if (cause == m_noticeCause)
        return;
    m_noticeCause = cause;
    if (gSettings().jouchu && !isVisible() && m_iconPresent) {
        ShowHelpBalloon(cause);
        return;
    }
    MsgBox::notify(MsgBox::Kind::Warning, cause, action.caption, action.run);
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
        if (PageMain->currentWidget() == tabLog && !userAtWork())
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
    m_pipeline->announce(message);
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
