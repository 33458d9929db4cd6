/*
 * The supplementary field slot manager. m_slots is filled from the stored definitions and indexed
 * by OPTION_ID - 1, and the list shows one line per slot. Selecting a line shows that slot's name
 * and kind and enables the buttons. For a defined slot of kind "m", it points the embedded choices
 * panel, a TfrmAcceptMaster in OptionChoice mode, at that slot. Edit opens TfrmCustOptEdt; after
 * OK or a confirmed delete, the list is rebuilt and a slot reselected.
 */
#include "cust_opt_u.h"

#include "ui_cust_opt_u.h"

#include "accept_master_u.h"
#include "admin_forms.h"
#include "cust_opt_edt_u.h"
#include "diag_log.h"
#include "msg_box.h"

#include <QListWidget>

namespace {

const QColor kFormColour(174, 163, 106);
const QColor kPanelColour(122, 113, 67);

void setWindowColour(QWidget* widget, const QColor& colour, const QColor& text = QColor())
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    if (text.isValid())
        palette.setColor(QPalette::WindowText, text);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// The slot number is zero-padded to two digits, so slot 3 appears as 03 inside the placeholder.
QString placeholder(int slot)
{
    return QStringLiteral("(予備%1)").arg(slot, 2, 10, QLatin1Char('0'));
}

} // namespace

TfrmCustOption::TfrmCustOption(TdmCmn& dm, QWidget* parent)
    : QDialog(parent)
    , m_dm(dm)
    , ui(std::make_unique<Ui::TfrmCustOption>())
{
    ui->setupUi(this);
    LogDetail("TfrmCustOption.FormCreate");
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    // The choices editor is a child of pnlMst and is owned by it; the panel stays hidden until an
    // "m" slot is selected.
    m_choices = new TfrmAcceptMaster(dm, TSupportMaster::OptionChoice, ui->pnlMst);
    ui->pnlMst->layout()->addWidget(m_choices);
    ui->pnlMst->hide();
    setWindowColour(this, kFormColour);
    setWindowColour(ui->pnlMst, kFormColour);
    setWindowColour(ui->pnlBottom, kPanelColour, Qt::white);
    for (QLabel* panel : {ui->pnlEdtOptName, ui->pnlEdtOptType})
        panel->setBackgroundRole(QPalette::Base);
    // An empty input list: this form gets only the Enter-moves-focus behaviour, with no focus
    // colouring.
    AdminForms::installInputBehaviour(this, {});

    connect(ui->lbxOptionName, &QListWidget::currentRowChanged, this,
            &TfrmCustOption::lbxOptionNameClick);
    connect(ui->lbxOptionName, &QListWidget::itemDoubleClicked, this,
            &TfrmCustOption::btnOptEditClick);
    connect(ui->btnOptEdit, &QPushButton::clicked, this, &TfrmCustOption::btnOptEditClick);
    connect(ui->btnOptDel, &QPushButton::clicked, this, &TfrmCustOption::btnOptDelClick);
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::accept);
    // The list is built here, but the first slot is selected only on first show, in showEvent.
    MakeOptionList();
}

TfrmCustOption::~TfrmCustOption() = default;

void TfrmCustOption::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    setMinimumSize(size());
    AdminForms::centreOnScreen(this);
    selectPosition(0);
    ui->lbxOptionName->setFocus();
}

// Every slot 1-20 against the live definitions: a defined slot shows its label, an undefined
// one its placeholder.
void TfrmCustOption::MakeOptionList()
{
    LogDetail("TfrmCustOption.MakeOptionList");
    // The reset clears every slot first, so a slot missing from the definitions holds a
    // default-constructed entry.
    m_slots = {};
    for (const TOptionSlot& slot : CustOptions::definedSlots(m_dm)) {
        // An OPTION_ID outside 1 to kSlots is skipped and has no line.
        if (slot.OPTION_ID >= 1 && slot.OPTION_ID <= CustOptions::kSlots)
            m_slots[size_t(slot.OPTION_ID - 1)] = slot;
    }
    // Clearing and refilling would fire currentRowChanged for every change; it is blocked, and the
    // detail is refreshed once at the end.
    const QSignalBlocker blocker(ui->lbxOptionName);
    ui->lbxOptionName->clear();
    for (int i = 0; i < CustOptions::kSlots; ++i) {
        const TOptionSlot& slot = m_slots[size_t(i)];
        ui->lbxOptionName->addItem(slot.OPTION_ID > 0 ? slot.DESP_NAME : placeholder(i + 1));
    }
    ui->lbxOptionName->setCurrentRow(-1);
    lbxOptionNameClick();
}

void TfrmCustOption::selectPosition(int position)
{
    ui->lbxOptionName->setCurrentRow(position);
    lbxOptionNameClick();
}

void TfrmCustOption::lbxOptionNameClick()
{
    const int position = ui->lbxOptionName->currentRow();
    // With no row selected, the details are cleared, both buttons disabled and the choices panel
    // hidden and emptied.
    if (position < 0 || position >= CustOptions::kSlots) {
        ui->pnlEdtOptName->clear();
        ui->pnlEdtOptType->clear();
        ui->btnOptEdit->setEnabled(false);
        ui->btnOptDel->setEnabled(false);
        ui->pnlMst->hide();
        m_choices->setSlot(0);
        return;
    }
    const TOptionSlot& slot = m_slots[size_t(position)];
    // The label shows the list text, so an undefined slot shows its placeholder.
    ui->pnlEdtOptName->setText(ui->lbxOptionName->item(position)->text());
    ui->pnlEdtOptType->setText(CustOptions::kindName(slot.FIELD_TYPE));
    ui->btnOptEdit->setEnabled(true);
    // Edit works on any slot, even an empty one, but delete needs a stored definition.
    ui->btnOptDel->setEnabled(slot.OPTION_ID > 0);
    // Only a defined slot of kind "m" shows the choices panel; otherwise setSlot(0) empties its
    // grid.
    if (slot.OPTION_ID > 0 && slot.FIELD_TYPE == QLatin1String("m")) {
        m_choices->setSlot(slot.OPTION_ID);
        ui->pnlMst->show();
    } else {
        ui->pnlMst->hide();
        m_choices->setSlot(0);
    }
}

void TfrmCustOption::btnOptEditClick()
{
    const int position = ui->lbxOptionName->currentRow();
    if (position < 0 || position >= CustOptions::kSlots)
        return;
    LogDetail("TfrmCustOption.btnOptEditClick position=" + QString::number(position));
    const TOptionSlot slot = m_slots[size_t(position)];
    TfrmCustOptEdt dialog(m_dm, position, slot.OPTION_ID, slot.DESP_NAME, slot.FIELD_TYPE, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    MakeOptionList();
    // Saved IDs map back to rows as ID - 1, so ID 5 selects row 4 and shows its updated details.
    selectPosition(dialog.savedId() - 1);
}

void TfrmCustOption::btnOptDelClick()
{
    const int position = ui->lbxOptionName->currentRow();
    if (position < 0 || position >= CustOptions::kSlots)
        return;
    const int id = m_slots[size_t(position)].OPTION_ID;
    if (id <= 0)
        return;
    if (MsgBox::show(MsgBox::Kind::Confirmation, QStringLiteral("削除してよろしいですか？"),
                     MsgBox::Ok | MsgBox::Cancel) != MsgBox::Ok)
        return;
    LogDetail("TfrmCustOption.btnOptDelClick OPTION_ID=" + QString::number(id));
    CustOptions::deleteSlot(m_dm, id);
    MakeOptionList();
    // The same row is selected again and now shows the slot's placeholder.
    selectPosition(position);
}
