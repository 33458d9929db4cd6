/*
 * Runs the login dialog. FormCreate sets up the fields and the wait display, edtUserIdExit shows
 * the name found for the typed ID, and btnOkClick checks the ID and password through TdmCmn once
 * LoginThrottle allows a try. updateWait is where the OK button is enabled or disabled; the timer
 * calls it until LoginThrottle reports no wait, and then it stops itself.
 */
#include "login_u.h"

#include "ui_login_u.h"

#include "admin_forms.h"
#include "diag_log.h"
#include "dm_cmn_u.h"
#include "input_mode.h"
#include "login_throttle.h"
#include "msg_box.h"

TfrmLogin::TfrmLogin(TdmCmn& dm, QWidget* parent)
    : QDialog(parent)
    , m_dm(dm)
    , ui(new Ui::TfrmLogin)
{
    ui->setupUi(this);
    FormCreate();
}

TfrmLogin::~TfrmLogin() = default;

void TfrmLogin::FormCreate()
{
    LogDetail("TfrmLogin.FormCreate");
    AdminForms::installInputBehaviour(this, {ui->edtUserId, ui->edtPwd});
    // The name box takes the window colour as its base, so it reads as display text rather than
    // input.
    QPalette formColour = ui->edtUserName->palette();
    formColour.setColor(QPalette::Base, palette().color(QPalette::Window));
    ui->edtUserName->setPalette(formColour);
    ui->edtUserId->setInputMethodHints(Qt::ImhPreferLatin);
    ui->edtPwd->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                    Qt::ImhNoPredictiveText);
    ui->edtUserId->clear();
    ui->edtPwd->clear();
    ui->edtUserName->setText(QStringLiteral("該当者なし"));

    connect(ui->btnOk, &QPushButton::clicked, this, &TfrmLogin::btnOkClick);
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->edtUserId, &QLineEdit::editingFinished, this, &TfrmLogin::edtUserIdExit);
    // The wait text appears while the dialog is open: its line is kept free from the start,
    // wide enough for the longest wait, so it never hides behind the buttons.
    ui->lblWait->setWordWrap(false);
    ui->lblWait->setMinimumSize(
        ui->lblWait->fontMetrics().horizontalAdvance(waitText(LoginThrottle::kLongestWaitSeconds)),
        ui->lblWait->fontMetrics().height());
    // A quarter-second tick keeps the seconds shown close to the real wait.
    m_waitTimer.setInterval(250);
    connect(&m_waitTimer, &QTimer::timeout, this, &TfrmLogin::updateWait);
    // Called once at creation, so a wait that is already due shows and blocks OK as soon as the
    // dialog opens.
    updateWait();
}

void TfrmLogin::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    AdminForms::centreOnScreen(this);
    ui->edtUserId->setFocus();
}

void TfrmLogin::edtUserIdExit()
{
    ui->edtUserName->setText(m_dm.GetUserName(ui->edtUserId->text()));
}

QString TfrmLogin::waitText(int seconds)
{
    return LoginThrottle::waitMessage(seconds);
}

void TfrmLogin::updateWait()
{
    const int wait = LoginThrottle::secondsToWait();
    ui->btnOk->setEnabled(wait == 0);
    if (wait == 0) {
        m_waitTimer.stop();
        ui->lblWait->clear();
        return;
    }
    ui->lblWait->setText(waitText(wait));
    if (!m_waitTimer.isActive())
        m_waitTimer.start();
}

void TfrmLogin::btnOkClick()
{
    LogDetail("TfrmLogin.btnOkClick");
    // While a wait is due, the try is refused without calling CheckUserLogin; only the display is
    // refreshed.
    if (LoginThrottle::secondsToWait() > 0) {
        updateWait();
        return;
    }
    if (m_dm.CheckUserLogin(ui->edtUserId->text(), ui->edtPwd->text(), gLoginUser())) {
        LoginThrottle::recordSuccess();
        accept();
        return;
    }
    LoginThrottle::recordFailure();
    // The password is cleared and the ID selected, ready for the next try.
    ui->edtPwd->clear();
    MsgBox::show(MsgBox::Kind::Warning, LoginThrottle::refusedMessage());
    // Starts the countdown if this failure made a wait due.
    updateWait();
    ui->edtUserId->setFocus();
    ui->edtUserId->selectAll();
}
