/*
 * A dialog that edits one supplementary field slot's name and kind. The constructor fills the kind
 * list with a blank entry followed by each kind, storing each kind's code as item data. It then
 * pre-selects the given kind and snapshots both inputs. OK validates, saves the slot through
 * CustOptions::saveSlot, records the ID and accepts. reject compares against the snapshot and asks
 * before discarding a change.
 */
#include "cust_opt_edt_u.h"

#include "ui_cust_opt_edt_u.h"

#include "admin_forms.h"
#include "cust_options.h"
#include "diag_log.h"
#include "dm_cmn_u.h"
#include "input_check.h"
#include "msg_box.h"
#include "unsaved_edits.h"

TfrmCustOptEdt::TfrmCustOptEdt(TdmCmn& dm, int position, int optionId, const QString& name,
                               const QString& kind, QWidget* parent)
    : QDialog(parent)
    , m_dm(dm)
    , m_position(position)
    , m_optionId(optionId)
    , ui(std::make_unique<Ui::TfrmCustOptEdt>())
{
    ui->setupUi(this);
    LogDetail("TfrmCustOptEdt.FormCreate position=" + QString::number(position));
    // A title bar without buttons: the dialog ends through OK or Cancel (or Escape).
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // The blank entry sits at index 0 and means no kind chosen; BtnOkClick refuses any index up to
    // 0.
    ui->cbxOptType->addItem(QString());
    for (const CustOptions::TKind& k : CustOptions::kKinds)
        ui->cbxOptType->addItem(QString::fromUtf8(k.name), QString::fromLatin1(k.code));
    ui->edtOptName->setText(name);
    // findData returns -1 for an unknown code, and the clamp below turns that into the blank
    // entry.
    const int kindIndex = kind.isEmpty() ? 0 : ui->cbxOptType->findData(kind);
    ui->cbxOptType->setCurrentIndex(std::max(0, kindIndex));
    AdminForms::installInputBehaviour(this, {ui->edtOptName, ui->cbxOptType});
    // The snapshot is taken after pre-filling, so only the user's own changes count as unsaved.
    m_shownInputs = UnsavedEdits::values(QList<QWidget*>{ui->edtOptName, ui->cbxOptType});
    connect(ui->BtnOk, &QPushButton::clicked, this, &TfrmCustOptEdt::BtnOkClick);
    connect(ui->BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmCustOptEdt::~TfrmCustOptEdt() = default;

void TfrmCustOptEdt::reject()
{
    const bool changed =
        UnsavedEdits::values(QList<QWidget*>{ui->edtOptName, ui->cbxOptType}) != m_shownInputs;
    if (changed && !UnsavedEdits::confirmDrop())
        return;
    QDialog::reject();
}

void TfrmCustOptEdt::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Each show centres the dialog again and puts the focus on the name.
    AdminForms::centreOnScreen(this);
    ui->edtOptName->setFocus();
}

void TfrmCustOptEdt::BtnOkClick()
{
    LogDetail("TfrmCustOptEdt.BtnOkClick");
    const QString name = ui->edtOptName->text().trimmed();
    if (name.isEmpty()) {
        MsgBox::show(MsgBox::Kind::Warning, QStringLiteral("項目名を入力してください。"));
        ui->edtOptName->setFocus();
        return;
    }
    // The name may be no longer than the OPTION_M DESP_NAME column allows.
    if (!InputCheck::acceptsText(
            ui->edtOptName, QStringLiteral("項目名"), name,
            m_dm.GetFieldLength(QStringLiteral("OPTION_M"), QStringLiteral("DESP_NAME"))))
        return;
    if (ui->cbxOptType->currentIndex() <= 0) {
        MsgBox::show(MsgBox::Kind::Warning, QStringLiteral("入力値の種類を入力してください。"));
        ui->cbxOptType->setFocus();
        return;
    }
    TOptionSlot slot;
    // A slot with no definition gets the ID position + 1, so position 4 gets ID 5; a defined slot
    // keeps its own ID.
    slot.OPTION_ID = m_optionId > 0 ? m_optionId : m_position + 1;
    slot.DESP_NAME = name;
    slot.FIELD_TYPE = ui->cbxOptType->currentData().toString();
    CustOptions::saveSlot(m_dm, slot);
    // savedId lets the caller reselect this slot after reloading the list.
    m_savedId = slot.OPTION_ID;
    accept();
}
