/*
 * Dialog that deletes the call history of a range of whole months. The fields start at the current
 * month. OK reads and checks both bounds, counts what the range holds and asks with a default of
 * No. Only then does it delete, signal the owner and report the number.
 */
#include "logdel_u.h"

#include "ui_logdel_u.h"

#include "admin_forms.h"
#include "authority.h"
#include "clock.h"
#include "diag_log.h"
#include "dm_cmn_u.h"
#include "log_delete_range.h"
#include "msg_box.h"

#include <QLineEdit>

TfrmDelete::TfrmDelete(TdmCmn& dm, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TfrmDelete>())
    , m_dm(dm)
{
    ui->setupUi(this);
    FormCreate();
}

TfrmDelete::~TfrmDelete() = default;

// Both bounds start at today's year and month from Clock::now, so pressing OK without changes
// targets the current month only. The month combo edits take at most two characters, with digit
// input hints.
void TfrmDelete::FormCreate()
{
    LogDetail("TfrmDelete.FormCreate");
    const QDate today = Clock::now().date();
    const QString year = today.toString(QStringLiteral("yyyy"));
    const QString month = today.toString(QStringLiteral("MM"));
    ui->EdtFromYear->setText(year);
    ui->EdtToYear->setText(year);
    ui->BoxFromMon->setCurrentText(month);
    ui->BoxToMon->setCurrentText(month);
    for (QComboBox* box : {ui->BoxFromMon, ui->BoxToMon}) {
        box->lineEdit()->setMaxLength(2);
        box->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhPreferLatin);
    }
    AdminForms::installInputBehaviour(this,
                                      {ui->EdtFromYear, ui->BoxFromMon, ui->BoxFromMon->lineEdit(),
                                       ui->EdtToYear, ui->BoxToMon, ui->BoxToMon->lineEdit()});
    connect(ui->btnOk, &QPushButton::clicked, this, &TfrmDelete::btnOkClick);
    connect(ui->btnClose, &QPushButton::clicked, this, &TfrmDelete::close);
}

void TfrmDelete::showEvent(QShowEvent* event)
{
    // The base showEvent runs first; focus is then put on the start year, so the first keystrokes
    // go there.
    QDialog::showEvent(event);
    ui->EdtFromYear->setFocus(Qt::OtherFocusReason);
}

void TfrmDelete::btnOkClick()
{
    LogDetail("TfrmDelete.btnOkClick");
    using LogDeleteRange::Bound;
    const Bound from = LogDeleteRange::read(ui->EdtFromYear->text(), ui->BoxFromMon->currentText());
    // A bound that is not given passes and keeps a null first date, so only a typed but malformed
    // bound stops here. The start is checked and reported before the end.
    if (from.state == Bound::Invalid) {
        MsgBox::show(MsgBox::Kind::Warning, QStringLiteral("開始期間を正しく入力してください。"));
        ui->EdtFromYear->setFocus(Qt::OtherFocusReason);
        return;
    }
    const Bound to = LogDeleteRange::read(ui->EdtToYear->text(), ui->BoxToMon->currentText());
    if (to.state == Bound::Invalid) {
        MsgBox::show(MsgBox::Kind::Warning, QStringLiteral("終了期間を正しく入力してください。"));
        ui->EdtToYear->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The end is exclusive: an end of 2025/06 gives 2025/07/01. It stays null when no end is
    // given, or when dayAfterMonth finds no later day.
    const QDate before =
        to.state == Bound::Valid ? LogDeleteRange::dayAfterMonth(to.first) : QDate();
    const TCallDeletion matching = m_dm.CountCallDeletion(from.first, before);
    // With nothing in the range, the done text for zero is shown and no confirmation is asked for.
    if (matching.calls == 0) {
        MsgBox::show(MsgBox::Kind::Information, LogDeleteRange::doneText(0));
        return;
    }
    // An unattended station takes a box's default button: here that must never delete.
    if (MsgBox::show(MsgBox::Kind::Confirmation,
                     LogDeleteRange::confirmationText(from, to, matching.calls, matching.memos,
                                                      matching.supportRecords),
                     MsgBox::Yes | MsgBox::No, MsgBox::No) != MsgBox::Yes)
        return;

    // A refusal from Authority is shown as a warning, and no signal is emitted. Other exceptions
    // from DeleteCalls are not caught here.
    int deleted = 0;
    try {
        deleted = m_dm.DeleteCalls(from.first, before);
    } catch (const Authority::Refused& refused) {
        MsgBox::show(MsgBox::Kind::Warning, refused.message());
        return;
    }
    LogDetail("TfrmDelete.btnOkClick deleted=" + QString::number(deleted));
    // The signal is emitted only when rows went, and before the completion message, so the owner
    // can refresh while the message is still open.
    if (deleted > 0)
        Q_EMIT historyDeleted();
    MsgBox::show(MsgBox::Kind::Information, LogDeleteRange::doneText(deleted));
}
