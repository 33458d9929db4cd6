/*
 * Maintains the user records shown in a table: MakeMainGrid loads rows from GetUsers into m_rows
 * and the grid, with deleted users shown only when the box asks for them. Selecting a row copies
 * that user into the input fields, and the register and delete buttons write through the data
 * module, then rebuild the grid and emit usersChanged. The input values are recorded as a snapshot
 * each time the fields are cleared or loaded, and done asks before dropping edits that differ from
 * it.
 */
#include "user_u.h"

#include "ui_user_u.h"

#include "admin_forms.h"
#include "authority.h"
#include "clock.h"
#include "diag_log.h"
#include "input_check.h"
#include "msg_box.h"
#include "unsaved_edits.h"

#include <QHeaderView>

namespace {

const QColor kFormColour(174, 163, 106);
const QColor kPanelColour(122, 112, 67);
// This placeholder is shown in the empty password field once an existing user is loaded; the
// tooltip says a blank password keeps the old one.
const QString kKeepPassword = QStringLiteral("変更しない場合は空欄");

struct Column
{
    const char* header;
    int width;
};

// The column order must match the cells built in MakeMainGrid; the widths are in pixels.
const Column kColumns[] = {
    {"ユーザID", 75}, {"ユーザ名", 170}, {"権限", 60},      {"表示順", 75},
    {"有効日", 90},   {"無効日", 90},    {"削除日時", 130},
};

void setWindowColour(QWidget* widget, const QColor& colour, const QColor& text = QColor())
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    // An invalid text colour leaves the palette's text colour unchanged.
    if (text.isValid())
        palette.setColor(QPalette::WindowText, text);
    widget->setPalette(palette);
    // Without auto-fill the widget would not paint the window colour set in its palette.
    widget->setAutoFillBackground(true);
}

QString dateText(const QDateTime& value, const char* format)
{
    // An invalid date, such as a missing validity date or deletion time, gives an empty cell.
    return value.isValid() ? value.toString(QLatin1String(format)) : QString();
}

} // namespace

TfrmUser::TfrmUser(TdmCmn& dm, QWidget* parent)
    : QDialog(parent)
    , m_dm(dm)
    , ui(new Ui::TfrmUser)
{
    ui->setupUi(this);
    FormCreate();
}

TfrmUser::~TfrmUser() = default;

QString TfrmUser::authorityName(int code)
{
    if (code == kAuthGeneral)
        return QStringLiteral("一般");
    if (code == kAuthAdministrator)
        return QStringLiteral("管理者");
    // Any code other than the two known ones gives an empty cell in the authority column.
    return QString();
}

void TfrmUser::FormCreate()
{
    LogDetail("TfrmUser.FormCreate begin");
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    AdminForms::installInputBehaviour(this, {ui->edtId, ui->edtName, ui->edtPwd, ui->cbxAuth,
                                             ui->edtListId, ui->dtpFrom, ui->dtpTo});
    for (QLineEdit* latin : {ui->edtId, ui->edtPwd, ui->edtListId})
        latin->setInputMethodHints(Qt::ImhPreferLatin);
    // setInputMethodHints replaces the hints, so this overrides the Latin hint the loop above gave
    // the password field.
    ui->edtPwd->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                    Qt::ImhNoPredictiveText);
    ui->edtPwd->setToolTip(
        QStringLiteral("登録済みのユーザでは、空欄のままにするとパスワードは変わりません。"));

    ui->sgdMain->setColumnCount(int(std::size(kColumns)));
    for (int i = 0; i < int(std::size(kColumns)); ++i) {
        ui->sgdMain->setHorizontalHeaderItem(
            i, new QTableWidgetItem(QString::fromUtf8(kColumns[i].header)));
        ui->sgdMain->setColumnWidth(i, kColumns[i].width);
    }
    ui->sgdMain->verticalHeader()->setDefaultSectionSize(20);
    ui->sgdMain->verticalHeader()->hide();
    ui->sgdMain->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);

    ui->cbxDeleteView->setChecked(false);
    setWindowColour(this, kFormColour);
    setWindowColour(ui->pnlBottom, kPanelColour, Qt::white);
    QPalette boxText = ui->cbxDeleteView->palette();
    boxText.setColor(QPalette::WindowText, Qt::white);
    ui->cbxDeleteView->setPalette(boxText);
    for (QDateEdit* picker : {ui->dtpFrom, ui->dtpTo})
        picker->setMinimumWidth(picker->fontMetrics().horizontalAdvance("0000/00/00") + 40);
    for (QCheckBox* use : {ui->chkFrom, ui->chkTo}) {
        use->setToolTip(QStringLiteral("チェックを外すと日付を設定しません。"));
        // One lambda serves both boxes and updates both pickers, so they always follow their
        // boxes.
        connect(use, &QCheckBox::toggled, this, [this] {
            ui->dtpFrom->setEnabled(ui->chkFrom->isChecked());
            ui->dtpTo->setEnabled(ui->chkTo->isChecked());
        });
    }

    connect(ui->sgdMain, &QTableWidget::itemSelectionChanged, this, &TfrmUser::sgdMainClick);
    // A click on the row that stays marked after a save takes it into the inputs again.
    connect(ui->sgdMain, &QTableWidget::cellClicked, this, &TfrmUser::sgdMainClick);
    connect(ui->btnInsert, &QPushButton::clicked, this, &TfrmUser::btnInsertClick);
    connect(ui->btnDelete, &QPushButton::clicked, this, &TfrmUser::btnDeleteClick);
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::accept);
    // Switching the deleted-users view reloads the whole grid, which also clears the inputs.
    connect(ui->cbxDeleteView, &QCheckBox::toggled, this, &TfrmUser::MakeMainGrid);
    clearInputs();
}

void TfrmUser::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The guard limits this to the first show. The first size becomes the minimum size, and the
    // grid is loaded only now, so isVisible holds and MakeMainGrid can place the focus.
    if (m_shown)
        return;
    m_shown = true;
    setMinimumSize(size());
    AdminForms::centreOnScreen(this);
    MakeMainGrid();
}

void TfrmUser::clearInputs()
{
    ui->edtId->clear();
    ui->edtName->clear();
    ui->edtPwd->clear();
    ui->edtPwd->setPlaceholderText(QString());
    ui->cbxAuth->setCurrentIndex(-1);
    ui->edtListId->clear();
    setPicker(QDateTime(), ui->chkFrom, ui->dtpFrom);
    setPicker(QDateTime(), ui->chkTo, ui->dtpTo);
}

void TfrmUser::setPicker(const QDateTime& value, QCheckBox* use, QDateEdit* picker)
{
    // An unset date still shows today's date, but the picker is unchecked and disabled, so
    // pickerValue returns an invalid date.
    picker->setDate(value.isValid() ? value.date() : Clock::now().date());
    use->setChecked(value.isValid());
    picker->setEnabled(value.isValid());
}

QDateTime TfrmUser::pickerValue(const QCheckBox* use, const QDateEdit* picker) const
{
    // A checked box gives the start of the chosen day; an unchecked box gives an invalid
    // QDateTime, which stands for no date.
    return use->isChecked() ? picker->date().startOfDay() : QDateTime();
}

void TfrmUser::MakeMainGrid()
{
    // The blocker stops clearing and refilling the grid from firing sgdMainClick through
    // itemSelectionChanged.
    const QSignalBlocker blocker(ui->sgdMain);
    ui->sgdMain->clearContents();
    ui->sgdMain->setRowCount(0);
    // Row r of the grid always shows m_rows[r]; sgdMainClick relies on this to find the user for a
    // row.
    m_rows = m_dm.GetUsers(ui->cbxDeleteView->isChecked());
    ui->sgdMain->setRowCount(int(m_rows.size()));
    for (int r = 0; r < m_rows.size(); ++r) {
        const TUserRow& row = m_rows[r];
        const QStringList cells{row.USERID,
                                row.USERNM,
                                authorityName(row.AUTH),
                                row.LISTID,
                                dateText(row.FROMDT, "yyyy/MM/dd"),
                                dateText(row.TODT, "yyyy/MM/dd"),
                                dateText(row.DEL_DT, "yyyy/MM/dd HH:mm")};
        // The last argument flags rows that have a deletion time.
        AdminForms::setGridRow(ui->sgdMain, r, cells, row.DEL_DT.isValid());
    }
    ui->sgdMain->setCurrentItem(nullptr);
    ui->sgdMain->clearSelection();
    clearInputs();
    // The snapshot is taken after clearing, so an empty form counts as unchanged.
    m_shownInputs = UnsavedEdits::values(inputs());
    if (isVisible())
        ui->edtId->setFocus();
}

QList<QWidget*> TfrmUser::inputs() const
{
    return {ui->edtId,   ui->edtName, ui->edtPwd, ui->cbxAuth, ui->edtListId,
            ui->chkFrom, ui->dtpFrom, ui->chkTo,  ui->dtpTo};
}

void TfrmUser::done(int result)
{
    // Close (accept), Esc and the close box all end in done, so each of them checks for unsaved
    // input.
    if (UnsavedEdits::values(inputs()) != m_shownInputs && !UnsavedEdits::confirmDrop())
        return;
    QDialog::done(result);
}

void TfrmUser::sgdMainClick()
{
    const QList<QTableWidgetItem*> selected = ui->sgdMain->selectedItems();
    if (selected.isEmpty())
        return;
    // The row of the first selected item is used; a row outside m_rows is ignored.
    const int r = selected.first()->row();
    if (r < 0 || r >= m_rows.size())
        return;
    const TUserRow& row = m_rows[r];
    ui->edtId->setText(row.USERID);
    ui->edtName->setText(row.USERNM);
    ui->edtPwd->clear();
    ui->edtPwd->setPlaceholderText(kKeepPassword);
    // General maps to index 0 and administrator to index 1; any other code leaves no authority
    // selected.
    ui->cbxAuth->setCurrentIndex(row.AUTH == kAuthGeneral         ? 0
                                 : row.AUTH == kAuthAdministrator ? 1
                                                                  : -1);
    ui->edtListId->setText(row.LISTID);
    setPicker(row.FROMDT, ui->chkFrom, ui->dtpFrom);
    setPicker(row.TODT, ui->chkTo, ui->dtpTo);
    // The snapshot is taken anew, so a loaded user does not count as an unsaved edit.
    m_shownInputs = UnsavedEdits::values(inputs());
}

// The ID, name and display order must be storable in their columns of USER_M.
bool TfrmUser::textsFit(const QString& id)
{
    // The maximum length for each field is looked up from its USER_M column.
    const auto fits = [this](QLineEdit* field, const QString& label, const QString& text,
                             const char* column) {
        return InputCheck::acceptsText(
            field, label, text,
            m_dm.GetFieldLength(QStringLiteral("USER_M"), QLatin1String(column)));
    };
    return fits(ui->edtId, QStringLiteral("ユーザID"), id, "USERID") &&
           fits(ui->edtName, QStringLiteral("ユーザ名"), ui->edtName->text(), "USERNM") &&
           fits(ui->edtListId, QStringLiteral("表示順"), ui->edtListId->text(), "LISTID");
}

void TfrmUser::btnInsertClick()
{
    LogDetail("TfrmUser.btnInsertClick begin");
    const QString id = ui->edtId->text().trimmed();
    if (id.isEmpty())
        return AdminForms::warnAndFocus(QStringLiteral("ユーザIDを入力してください。"), ui->edtId);
    if (ui->edtName->text().trimmed().isEmpty())
        return AdminForms::warnAndFocus(QStringLiteral("ユーザ名を入力してください。"),
                                        ui->edtName);
    if (ui->cbxAuth->currentIndex() < 0)
        return AdminForms::warnAndFocus(QStringLiteral("権限を選択してください。"), ui->cbxAuth);
    if (!textsFit(id))
        return;

    // A state of 1 marks an ID that was deleted before, and registering it again is confirmed
    // first. SaveUser receives true when the state is negative.
    const int state = m_dm.GetDeleteState("USER_M", "USERID", id);
    if (state == 1 &&
        MsgBox::show(MsgBox::Kind::Warning,
                     QStringLiteral("既に削除されたIDですが再登録してよろしいですか？"),
                     MsgBox::Ok | MsgBox::Cancel) != MsgBox::Ok)
        return;

    TUserRow user;
    user.USERID = id;
    user.USERNM = ui->edtName->text();
    // Index 0 gives the general authority; index 1 gives administrator.
    user.AUTH = ui->cbxAuth->currentIndex() == 0 ? kAuthGeneral : kAuthAdministrator;
    user.LISTID = ui->edtListId->text();
    user.FROMDT = pickerValue(ui->chkFrom, ui->dtpFrom);
    user.TODT = pickerValue(ui->chkTo, ui->dtpTo);
    // The invalid-from day must be strictly after the valid-from day, so the same day is refused.
    // The check applies only when both dates are set.
    if (user.FROMDT.isValid() && user.TODT.isValid() && user.TODT <= user.FROMDT)
        return AdminForms::warnAndFocus(
            QStringLiteral("無効日は有効日より後の日付にしてください。"), ui->dtpTo);
    try {
        // Only an authority refusal is caught and shown here; any other exception passes on to the
        // caller.
        m_dm.SaveUser(user, ui->edtPwd->text(), state < 0);
    } catch (const Authority::Refused& refused) {
        MsgBox::show(MsgBox::Kind::Warning, refused.message());
        return;
    }
    MakeMainGrid();
    // The saved row is marked in the list, and the inputs stay empty for the next user.
    const QSignalBlocker blocker(ui->sgdMain);
    AdminForms::selectRowWithKey(ui->sgdMain, id);
    Q_EMIT usersChanged();
}

void TfrmUser::btnDeleteClick()
{
    LogDetail("TfrmUser.btnDeleteClick begin");
    const QString id = ui->edtId->text().trimmed();
    if (id.isEmpty())
        return AdminForms::warnAndFocus(QStringLiteral("ユーザIDを入力してください。"), ui->edtId);
    if (MsgBox::show(MsgBox::Kind::Confirmation, QStringLiteral("削除してよろしいですか？"),
                     MsgBox::Ok | MsgBox::Cancel) != MsgBox::Ok)
        return;
    try {
        // As with SaveUser, an authority refusal is shown and nothing is reloaded.
        m_dm.DeleteUser(id);
    } catch (const Authority::Refused& refused) {
        MsgBox::show(MsgBox::Kind::Warning, refused.message());
        return;
    }
    MakeMainGrid();
    Q_EMIT usersChanged();
}
