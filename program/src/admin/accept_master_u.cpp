/*
 * One dialog class serves three support masters; textsOf and objectNameOf pick its captions and
 * object name from m_master. The constructor builds the grid and wires the buttons, and the first
 * show loads the rows. Picking a grid row copies that row into the entry boxes. Register and
 * delete check the boxes, write through SupportMasters, rebuild the grid and emit masterChanged.
 * m_shownInputs holds the boxes as the grid or a row last filled them, and done compares against
 * it before closing. For OptionChoice with no slot set, the grid stays empty and both buttons
 * return at once.
 */
#include "accept_master_u.h"

#include "ui_accept_master_u.h"

#include "admin_forms.h"
#include "diag_log.h"
#include "input_check.h"
#include "msg_box.h"
#include "unsaved_edits.h"

#include <QHeaderView>

namespace {

// The form background; kPanelColour paints the bottom panel, which gets white text.
const QColor kFormColour(174, 163, 106);
const QColor kPanelColour(122, 113, 67);

// The five master-specific texts, kept as UTF-8 and turned into QString in FormCreate.
struct Texts
{
    const char* caption;
    const char* idLabel;
    const char* nameLabel;
    const char* idMessage;
    const char* nameMessage;
};

// Type and Result get their own texts; OptionChoice, and any value the switch does not name, falls
// through to the generic set.
Texts textsOf(TSupportMaster master)
{
    switch (master) {
    case TSupportMaster::Type:
        return {"対応区分登録", "対応区分ID", "対応区分名", "対応区分IDを入力してください。",
                "対応区分名を入力してください。"};
    case TSupportMaster::Result:
        return {"対応結果登録", "対応結果ID", "対応結果名", "対応結果IDを入力してください。",
                "対応結果名を入力してください。"};
    case TSupportMaster::OptionChoice:
        break;
    }
    return {"マスタデータ", "ID", "名称", "IDを入力してください。", "名称を入力してください。"};
}

// The object name follows the same choice and is the name that FormCreate and the button handlers
// write to the log.
const char* objectNameOf(TSupportMaster master)
{
    switch (master) {
    case TSupportMaster::Type:
        return "frmAcceptType";
    case TSupportMaster::Result:
        return "frmAcceptResult";
    case TSupportMaster::OptionChoice:
        break;
    }
    return "frmOptionMaster";
}

// One entry per grid column, in display order; the entry count sets the column count. The third
// column holds the row's listId.
const struct
{
    const char* header;
    int width;
} kColumns[] = {{"ID", 50}, {"名称", 170}, {"表示順", 60}, {"削除日時", 130}};

// autoFillBackground is needed so that a child widget such as the bottom panel actually paints its
// Window colour; without it only the top-level window shows the colour.
void setWindowColour(QWidget* widget, const QColor& colour, const QColor& text = QColor())
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    if (text.isValid())
        palette.setColor(QPalette::WindowText, text);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace

TfrmAcceptMaster::TfrmAcceptMaster(TdmCmn& dm, TSupportMaster master, QWidget* parent)
    : QDialog(parent)
    , m_dm(dm)
    , m_master(master)
    , ui(std::make_unique<Ui::TfrmAcceptMaster>())
{
    // setupUi must run first because FormCreate reaches the widgets through ui.
    ui->setupUi(this);
    FormCreate();
}

TfrmAcceptMaster::~TfrmAcceptMaster() = default;

void TfrmAcceptMaster::FormCreate()
{
    const Texts texts = textsOf(m_master);
    setObjectName(QLatin1String(objectNameOf(m_master)));
    LogDetail("TfrmAcceptMaster.FormCreate " + objectName());
    setWindowTitle(QString::fromUtf8(texts.caption));
    ui->lblId->setText(QString::fromUtf8(texts.idLabel));
    ui->lblName->setText(QString::fromUtf8(texts.nameLabel));
    m_idMessage = QString::fromUtf8(texts.idMessage);
    m_nameMessage = QString::fromUtf8(texts.nameMessage);
    // As a panel, the close button is destroyed and its pointer nulled, so the null check before
    // the clicked connection skips it.
    if (m_master == TSupportMaster::OptionChoice) {
        // A panel of the field editor, which has its own close button.
        setWindowFlags(Qt::Widget);
        delete ui->btnClose;
        ui->btnClose = nullptr;
    } else {
        setWindowFlag(Qt::WindowMaximizeButtonHint);
    }
    // The three entry boxes get the shared focus colour and Enter-to-next behaviour; the ID and
    // list ID boxes also ask the input method for Latin input.
    AdminForms::installInputBehaviour(this, {ui->edtId, ui->edtName, ui->edtListId});
    for (QLineEdit* latin : {ui->edtId, ui->edtListId})
        latin->setInputMethodHints(Qt::ImhPreferLatin);

    ui->sgdMain->setColumnCount(int(std::size(kColumns)));
    for (int i = 0; i < int(std::size(kColumns)); ++i) {
        ui->sgdMain->setHorizontalHeaderItem(
            i, new QTableWidgetItem(QString::fromUtf8(kColumns[i].header)));
        ui->sgdMain->setColumnWidth(i, kColumns[i].width);
    }
    // Rows are a fixed 20 pixels high, and the last column takes the remaining width.
    ui->sgdMain->verticalHeader()->setDefaultSectionSize(20);
    ui->sgdMain->verticalHeader()->hide();
    ui->sgdMain->horizontalHeader()->setStretchLastSection(true);

    // Soft-deleted rows start hidden; toggling the box reloads the grid with or without them.
    ui->cbxDeleteView->setChecked(false);
    setWindowColour(this, kFormColour);
    setWindowColour(ui->pnlBottom, kPanelColour, Qt::white);

    connect(ui->sgdMain, &QTableWidget::itemSelectionChanged, this,
            &TfrmAcceptMaster::sgdMainClick);
    connect(ui->btnInsert, &QPushButton::clicked, this, &TfrmAcceptMaster::btnInsertClick);
    connect(ui->btnDelete, &QPushButton::clicked, this, &TfrmAcceptMaster::btnDeleteClick);
    if (ui->btnClose)
        connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->cbxDeleteView, &QCheckBox::toggled, this, &TfrmAcceptMaster::MakeMainGrid);
}

void TfrmAcceptMaster::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the first show sizes, centres and loads. Later shows, such as after a minimise, keep
    // the grid and any typed entry.
    if (m_shown)
        return;
    m_shown = true;
    // The minimum size and centring apply only when the form is a top-level window, never as an
    // embedded panel.
    if (isWindow()) {
        setMinimumSize(size());
        AdminForms::centreOnScreen(this);
    }
    MakeMainGrid();
}

void TfrmAcceptMaster::keyPressEvent(QKeyEvent* event)
{
    // As a panel it must not close itself on Escape: the window it sits in decides.
    if (isWindow())
        QDialog::keyPressEvent(event);
    else
        QWidget::keyPressEvent(event);
}

void TfrmAcceptMaster::clearInputs()
{
    ui->edtId->clear();
    ui->edtName->clear();
    ui->edtListId->clear();
}

void TfrmAcceptMaster::MakeMainGrid()
{
    // The blocker stops itemSelectionChanged from reaching sgdMainClick while rows are replaced.
    // This matters because m_rows and the grid disagree until the loop ends.
    const QSignalBlocker blocker(ui->sgdMain);
    ui->sgdMain->clearContents();
    // With no slot set, OptionChoice shows an empty list without querying the database.
    const bool noSlot = m_master == TSupportMaster::OptionChoice && m_slot <= 0;
    m_rows = noSlot ? QList<TSupportMasterRow>()
                    : SupportMasters::rows(m_dm, m_master, ui->cbxDeleteView->isChecked(), m_slot);
    // One empty row stands in for an empty master.
    ui->sgdMain->setRowCount(std::max(1, int(m_rows.size())));
    for (int r = 0; r < m_rows.size(); ++r) {
        const TSupportMasterRow& row = m_rows[r];
        const QStringList cells{row.id, row.name, row.listId,
                                row.DEL_DT.isValid() ? row.DEL_DT.toString("yyyy/MM/dd HH:mm")
                                                     : QString()};
        // A row with a valid DEL_DT is soft-deleted and is painted grey with white text.
        AdminForms::setGridRow(ui->sgdMain, r, cells, row.DEL_DT.isValid());
    }
    // After a reload nothing is selected and the boxes are empty. The snapshot is taken of that
    // empty state, so closing right away asks nothing.
    ui->sgdMain->setCurrentItem(nullptr);
    ui->sgdMain->clearSelection();
    clearInputs();
    m_shownInputs = UnsavedEdits::values(inputs());
    // The ID box takes the focus only when the form is a visible window, so a hidden form or an
    // embedded panel does not pull the focus.
    if (isVisible() && isWindow())
        ui->edtId->setFocus();
}

QList<QWidget*> TfrmAcceptMaster::inputs() const
{
    return {ui->edtId, ui->edtName, ui->edtListId};
}

void TfrmAcceptMaster::done(int result)
{
    // A close with entries that differ from the snapshot asks first; declining returns and leaves
    // the dialog open.
    if (UnsavedEdits::values(inputs()) != m_shownInputs && !UnsavedEdits::confirmDrop())
        return;
    QDialog::done(result);
}

// Each slot change reloads, so the panel always lists the choices of the slot last set.
void TfrmAcceptMaster::setSlot(int slot)
{
    m_slot = slot;
    MakeMainGrid();
}

void TfrmAcceptMaster::sgdMainClick()
{
    const QList<QTableWidgetItem*> selected = ui->sgdMain->selectedItems();
    if (selected.isEmpty())
        return;
    const int r = selected.first()->row();
    // An empty master still shows one blank row at index 0, but m_rows is empty, so clicking it
    // does nothing.
    if (r < 0 || r >= m_rows.size())
        return;
    ui->edtId->setText(m_rows[r].id);
    ui->edtName->setText(m_rows[r].name);
    ui->edtListId->setText(m_rows[r].listId);
    // The snapshot follows the row just shown, so viewing a row does not count as an unsaved edit.
    m_shownInputs = UnsavedEdits::values(inputs());
}

void TfrmAcceptMaster::btnInsertClick()
{
    LogDetail("TfrmAcceptMaster.btnInsertClick " + objectName());
    // Register does nothing while no OptionChoice slot is set.
    if (m_master == TSupportMaster::OptionChoice && m_slot <= 0)
        return;
    const QString id = ui->edtId->text().trimmed();
    if (id.isEmpty())
        return AdminForms::warnAndFocus(m_idMessage, ui->edtId);
    const QString name = ui->edtName->text().trimmed();
    if (name.isEmpty())
        return AdminForms::warnAndFocus(m_nameMessage, ui->edtName);
    const QString listId = ui->edtListId->text().trimmed();
    // Column widths are read from the database on every click and bound the ID, name and list ID
    // lengths.
    const TSupportMasterWidths widths = SupportMasters::widths(m_dm, m_master);
    if (!InputCheck::acceptsText(ui->edtId, ui->lblId->text(), id, widths.id) ||
        !InputCheck::acceptsText(ui->edtName, ui->lblName->text(), name, widths.name) ||
        !InputCheck::acceptsText(ui->edtListId, ui->lblListId->text(), listId, widths.listId))
        return;
    // When deleteState returns 1 for this ID, a warning asks before registering again; any answer
    // but OK stops here.
    if (SupportMasters::deleteState(m_dm, m_master, id, m_slot) == 1 &&
        MsgBox::show(MsgBox::Kind::Warning,
                     QStringLiteral("既に削除されたIDですが再登録してよろしいですか？"),
                     MsgBox::Ok | MsgBox::Cancel) != MsgBox::Ok)
        return;
    // The fourth member is left empty on save.
    SupportMasters::save(m_dm, m_master, {id, name, listId, {}}, m_slot);
    MakeMainGrid();
    // The blocker from MakeMainGrid is gone by now, so selecting the saved row fires sgdMainClick,
    // which refills the boxes and resets the snapshot to that row.
    AdminForms::selectRowWithKey(ui->sgdMain, id);
    Q_EMIT masterChanged();
}

void TfrmAcceptMaster::btnDeleteClick()
{
    LogDetail("TfrmAcceptMaster.btnDeleteClick " + objectName());
    if (m_master == TSupportMaster::OptionChoice && m_slot <= 0)
        return;
    const QString id = ui->edtId->text().trimmed();
    if (id.isEmpty())
        return AdminForms::warnAndFocus(m_idMessage, ui->edtId);
    if (MsgBox::show(MsgBox::Kind::Confirmation, QStringLiteral("削除してよろしいですか？"),
                     MsgBox::Ok | MsgBox::Cancel) != MsgBox::Ok)
        return;
    // A soft delete: the row stays in the table and reappears, greyed, when deleted rows are
    // shown.
    SupportMasters::softDelete(m_dm, m_master, id, m_slot);
    MakeMainGrid();
    Q_EMIT masterChanged();
}
