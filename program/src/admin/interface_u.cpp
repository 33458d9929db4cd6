/*
 * Drives the external-program registration dialog over the INTERFACE rows that TdmCmn returns.
 * reload fetches every row into m_rows and picks the current index, showRow copies that row into
 * the fields, setState locks or unlocks fields and buttons for Browse, Insert or Edit, and
 * applyTypeRules then disables what the chosen link type does not use. Saving runs readFields,
 * then confirmProgram, then an insert or update through TdmCmn, then a reload that keeps the saved
 * row current, and finally the interfacesChanged signal. m_index is -1 only while the table is
 * empty or a new row is being entered.
 */
#include "interface_u.h"
#include "ui_interface_u.h"

#include "diag_log.h"
#include "input_check.h"
#include "msg_box.h"
#include "search_u.h"
#include "shell_ops.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPushButton>

namespace {

// Column widths of INTERFACE, in Shift-JIS bytes.
constexpr int kNameBytes = 64;
// Limit for the program path, command, text path and caption; the name uses kNameBytes.
constexpr int kTextBytes = 128;

// The requests are messages of the program's messenger, numbered from 1024 (the number the
// program adds to the registered one).
const QString kStartReqLabel = QStringLiteral("開始要求の通知番号 = 1024 + ");
// Replaces kStartReqLabel for an EXE link that stays running, where the start request box is
// disabled.
const QString kCopyDataLabel = QStringLiteral("開始要求 = 電話番号を送信");
const QString kEndReqLabel = QStringLiteral("終了要求の通知番号 = 1024 + ");

// The focused input is light pink; a field that cannot be edited now has the button face.
const QString kStyle = QStringLiteral(
    "QLineEdit:focus, QComboBox:focus { background: rgb(255, 200, 200); }"
    "QLineEdit:disabled, QLineEdit:read-only, QComboBox:disabled { background: palette(button); }");

// Surrounding blanks are accepted; text that is not an integer leaves value at 0 and returns
// false, so a caller that ignores the result stores 0 for an empty box.
bool parseNumber(const QString& text, int& value)
{
    bool ok = false;
    value = text.trimmed().toInt(&ok);
    return ok;
}

} // namespace

TfrmInterface::TfrmInterface(TdmCmn& dm, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TfrmInterface>())
    , m_dm(dm)
{
    LogDetail("TfrmInterface.FormCreate");
    ui->setupUi(this);
    // Set on the dialog itself so every child edit and combo box picks up the focus and disabled
    // colours.
    setStyleSheet(kStyle);
    // No button is default or auto-default, so Enter never presses one and keyPressEvent can turn
    // it into a move to the next field.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    ui->edtIfNo->setInputMethodHints(Qt::ImhDigitsOnly);
    ui->edtStartReq->setInputMethodHints(Qt::ImhDigitsOnly);
    ui->edtEndReq->setInputMethodHints(Qt::ImhDigitsOnly);
    // Only the end label is fixed here; the start label is switched by applyTypeRules.
    ui->lblEndReq->setText(kEndReqLabel);
    // The label column keeps the width of its longest text whatever the link type says, so
    // the fields never move.
    const QFontMetrics metrics(ui->lblStartReq->font());
    ui->lblStartReq->setMinimumWidth(
        qMax(metrics.horizontalAdvance(kStartReqLabel), metrics.horizontalAdvance(kCopyDataLabel)));
    // The box keeps its space in the layout even if hidden, so the fields beside it do not shift.
    QSizePolicy kept = ui->edtStartReq->sizePolicy();
    kept.setRetainSizeWhenHidden(true);
    ui->edtStartReq->setSizePolicy(kept);
    ui->edtStartReq->setToolTip(QStringLiteral("テキスト連携で、起動中のプログラムに知らせる番号で"
                                               "す（EXEでは電話番号そのものを送ります）。"));
    ui->edtEndReq->setToolTip(
        QStringLiteral("ringmateの終了時に、起動中のプログラムに知らせる番号です。"));
    ui->btnSearch->setToolTip(QStringLiteral("登録済みの外部接続を検索します。"));
    ui->btnExecPath->setToolTip(QStringLiteral("起動するプログラムのファイルを選びます。"));

    connect(ui->btnAdd, &QPushButton::clicked, this, &TfrmInterface::btnAddClick);
    connect(ui->btnEdit, &QPushButton::clicked, this, &TfrmInterface::btnEditClick);
    connect(ui->btnOK, &QPushButton::clicked, this, &TfrmInterface::btnOKClick);
    connect(ui->btnCancel, &QPushButton::clicked, this, &TfrmInterface::btnCancelClick);
    connect(ui->btnDelete, &QPushButton::clicked, this, &TfrmInterface::btnDeleteClick);
    connect(ui->btnSearch, &QPushButton::clicked, this, &TfrmInterface::btnSearchClick);
    connect(ui->btnExecPath, &QPushButton::clicked, this, &TfrmInterface::btnExecPathClick);
    connect(ui->btnClose, &QPushButton::clicked, this, &QDialog::close);
    connect(ui->btnFirst, &QPushButton::clicked, this, [this] { moveTo(0); });
    // moveTo clamps the index, so Prior on the first row (index -1) stays on row 0 and Next on the
    // last row stays there.
    connect(ui->btnPrior, &QPushButton::clicked, this, [this] { moveTo(m_index - 1); });
    connect(ui->btnNext, &QPushButton::clicked, this, [this] { moveTo(m_index + 1); });
    connect(ui->btnLast, &QPushButton::clicked, this, [this] { moveTo(int(m_rows.size()) - 1); });
    // Both the type and the close-every-time choice change which fields apply, so each change
    // re-runs the rules.
    connect(ui->cbxIfType, &QComboBox::currentIndexChanged, this, &TfrmInterface::applyTypeRules);
    connect(ui->chkEveryClose, &QCheckBox::toggled, this, &TfrmInterface::applyTypeRules);

    // Selects the row with IF_NO 0 if there is one, otherwise the first row.
    reload(0);
}

TfrmInterface::~TfrmInterface() = default;

int TfrmInterface::currentIfNo() const
{
    // Out of range, including -1 during an insert, gives 0.
    return m_index >= 0 && m_index < m_rows.size() ? m_rows[m_index].IF_NO : 0;
}

void TfrmInterface::reload(int ifNo)
{
    // The whole table is re-read each time. The index falls back to the first row and moves to the
    // row whose IF_NO matches: with IF_NOs 3, 5, 9, a reload(5) shows index 1, while a reload(7)
    // shows index 0.
    m_rows = m_dm.GetInterfaces();
    m_index = m_rows.isEmpty() ? -1 : 0;
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].IF_NO == ifNo)
            m_index = i;
    // The navigator buttons depend on m_index, so the state is set after the index is chosen.
    setState(State::Browse);
    showRow();
}

void TfrmInterface::moveTo(int index)
{
    // Navigation is ignored while editing, so unsaved field contents are never overwritten by
    // another row.
    if (m_state != State::Browse || m_rows.isEmpty())
        return;
    // The empty check above matters here: with no rows the upper bound would be -1.
    m_index = qBound(0, index, int(m_rows.size()) - 1);
    showRow();
    // Re-run so First/Prior/Next/Last match the new position.
    setState(State::Browse);
}

void TfrmInterface::showRow()
{
    // With no current row a default-constructed row is shown, which clears every field.
    const TInterfaceInfo row =
        m_index >= 0 && m_index < m_rows.size() ? m_rows[m_index] : TInterfaceInfo();
    // The number boxes are left empty rather than showing 0 when no row is current.
    ui->edtIfNo->setText(m_index >= 0 ? QString::number(row.IF_NO) : QString());
    ui->edtIfName->setText(row.IF_NAME);
    // The stored type is matched trimmed and upper-cased; an unknown type falls back to the first
    // combo entry.
    const int type = ui->cbxIfType->findText(row.IF_TYPE.trimmed().toUpper());
    ui->cbxIfType->setCurrentIndex(type < 0 ? 0 : type);
    ui->edtExecPath->setText(row.EXEC_PATH);
    ui->edtCommand->setText(row.COMMAND);
    ui->edtTextPath->setText(row.TEXT_PATH);
    ui->edtStartReq->setText(m_index >= 0 ? QString::number(row.START_REQ) : QString());
    ui->edtEndReq->setText(m_index >= 0 ? QString::number(row.END_REQ) : QString());
    ui->edtCaption->setText(row.CAPTION);
    // The flags are stored as the strings "1" and "0"; anything other than "1" shows as unchecked.
    ui->chkEveryClose->setChecked(row.EVERY_CLOSE == QLatin1String("1"));
    ui->chkTextPort->setChecked(row.TEXT_PORT == QLatin1String("1"));
    ui->chkTextDt->setChecked(row.TEXT_DT == QLatin1String("1"));
    // For example, the third of five rows shows "3 / 5".
    ui->lblPosition->setText(m_rows.isEmpty()
                                 ? QStringLiteral("0 / 0")
                                 : QStringLiteral("%1 / %2").arg(m_index + 1).arg(m_rows.size()));
    // Called after every field is filled so the enablement follows the loaded type and close
    // choice, even when neither widget's value changed and so no signal fired.
    applyTypeRules();
}

void TfrmInterface::setState(State state)
{
    m_state = state;
    const bool browsing = state == State::Browse;
    const bool hasRows = !m_rows.isEmpty();
    // Disabling the panel locks every field in it while browsing; applyTypeRules only narrows what
    // is enabled inside it.
    ui->pnlFields->setEnabled(!browsing);
    ui->btnAdd->setEnabled(browsing);
    ui->btnEdit->setEnabled(browsing && hasRows);
    ui->btnSearch->setEnabled(browsing);
    ui->btnClose->setEnabled(browsing);
    ui->btnDelete->setEnabled(browsing && hasRows);
    ui->btnOK->setEnabled(!browsing);
    ui->btnCancel->setEnabled(!browsing);
    ui->btnFirst->setEnabled(browsing && m_index > 0);
    ui->btnPrior->setEnabled(browsing && m_index > 0);
    ui->btnNext->setEnabled(browsing && m_index + 1 < m_rows.size());
    ui->btnLast->setEnabled(browsing && m_index + 1 < m_rows.size());
    // IF_NO identifies the row to update, so it can only be typed for a new row.
    ui->edtIfNo->setReadOnly(state != State::Insert);
    // showRow restores the position text when the insert ends.
    if (state == State::Insert)
        ui->lblPosition->setText(QStringLiteral("新規"));
    applyTypeRules();
}

// What each link type uses: EXE the command, the caption and the close-and-restart choice
// (a running program gets the number as a copy-data message, so no start request); TXT also
// the text file and its name parts; URL only the address. The request boxes serve only
// while a running program is kept.
void TfrmInterface::applyTypeRules()
{
    // Compared as combo text: any type other than EXE or TXT, such as URL, leaves only the program
    // path and the command enabled.
    const QString type = ui->cbxIfType->currentText();
    const bool exe = type == QLatin1String("EXE");
    const bool txt = type == QLatin1String("TXT");
    // For example, a TXT link with close-every-time unchecked enables both request boxes; ticking
    // it disables both.
    const bool keepsRunning = !ui->chkEveryClose->isChecked();
    ui->edtCommand->setEnabled(true);
    ui->edtExecPath->setEnabled(true);
    ui->edtTextPath->setEnabled(txt);
    ui->edtCaption->setEnabled(exe || txt);
    ui->chkEveryClose->setEnabled(exe || txt);
    ui->chkTextPort->setEnabled(txt);
    ui->chkTextDt->setEnabled(txt);
    ui->lblStartReq->setText(exe && keepsRunning ? kCopyDataLabel : kStartReqLabel);
    ui->edtStartReq->setEnabled(txt && keepsRunning);
    ui->edtEndReq->setEnabled((exe || txt) && keepsRunning);
}

// The lookup dialog over the registered links; the row chosen there becomes the current one.
void TfrmInterface::btnSearchClick()
{
    LogDetail("TfrmInterface.btnSearchClick");
    TfrmSearch search(m_dm, TSearchKind::Interfaces, this);
    if (search.exec() != QDialog::Accepted)
        return;
    const QStringList row = search.chosenRow();
    bool ok = false;
    // The first column of the chosen row is taken as IF_NO; if it is not a number, the current row
    // stays.
    const int ifNo = row.value(0).toInt(&ok);
    if (ok)
        reload(ifNo);
}

// The program file, picked in a file dialog that starts at the file already given.
void TfrmInterface::btnExecPathClick()
{
    QFileDialog dialog(this, QStringLiteral("起動プログラムの選択"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    const QFileInfo current(ui->edtExecPath->text().trimmed());
    // A relative or empty path starts the dialog in the home directory; an absolute one starts in
    // its folder.
    dialog.setDirectory(current.isAbsolute() ? current.absolutePath() : QDir::homePath());
    if (current.isAbsolute() && current.exists())
        dialog.selectFile(current.absoluteFilePath());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    ui->edtExecPath->setText(dialog.selectedFiles().constFirst());
    ui->edtExecPath->setFocus();
}

void TfrmInterface::btnAddClick()
{
    LogDetail("TfrmInterface.btnAddClick");
    // An index of -1 makes showRow clear every field.
    m_index = -1;
    showRow();
    ui->cbxIfType->setCurrentIndex(0);
    ui->edtStartReq->clear();
    ui->edtEndReq->clear();
    // Set after showRow so that "新規" replaces the position text.
    setState(State::Insert);
    ui->edtIfNo->setFocus();
}

void TfrmInterface::btnEditClick()
{
    LogDetail("TfrmInterface.btnEditClick");
    if (m_rows.isEmpty())
        return;
    setState(State::Edit);
    ui->edtIfName->setFocus();
}

bool TfrmInterface::checkLength(QLineEdit* field, const QString& caption, int bytes)
{
    return InputCheck::acceptsText(field, caption, field->text(), bytes);
}

bool TfrmInterface::readFields(TInterfaceInfo& info)
{
    // An empty number gets its own message before the parse, which would otherwise report it as
    // not numeric.
    if (ui->edtIfNo->text().trimmed().isEmpty()) {
        MsgBox::show(MsgBox::Kind::Warning, QStringLiteral("外部接続番号を入力してください。"));
        ui->edtIfNo->setFocus();
        return false;
    }
    // Zero is accepted; negative numbers and text are refused.
    if (!parseNumber(ui->edtIfNo->text(), info.IF_NO) || info.IF_NO < 0) {
        MsgBox::show(MsgBox::Kind::Warning,
                     QStringLiteral("外部接続番号は0以上の数字で入力してください。"));
        ui->edtIfNo->setFocus();
        return false;
    }
    // Duplicates are checked only on insert, and only against the rows loaded at the last reload;
    // an edit cannot change IF_NO because the box is read-only.
    if (m_state == State::Insert) {
        for (const TInterfaceInfo& row : m_rows) {
            if (row.IF_NO == info.IF_NO) {
                MsgBox::show(MsgBox::Kind::Warning,
                             QStringLiteral("この外部接続番号は既に登録されています。"));
                ui->edtIfNo->setFocus();
                return false;
            }
        }
    }
    const struct
    {
        QLineEdit* field;
        QString caption;
        int bytes;
    } lengths[] = {
        {ui->edtIfName, QStringLiteral("外部接続名"), kNameBytes},
        {ui->edtExecPath, QStringLiteral("起動プログラム"), kTextBytes},
        {ui->edtCommand, QStringLiteral("起動ＵＲＬ/引数"), kTextBytes},
        {ui->edtTextPath, QStringLiteral("テキスト出力先"), kTextBytes},
        {ui->edtCaption, QStringLiteral("起動キャプション"), kTextBytes},
    };
    // The lengths are checked in the table's order, and the first failure stops the save.
    for (const auto& length : lengths)
        if (!checkLength(length.field, length.caption, length.bytes))
            return false;
    // A request box may be left empty, which stores 0, but any text in it must parse as an
    // integer; negative numbers pass.
    for (QLineEdit* field : {ui->edtStartReq, ui->edtEndReq}) {
        int value = 0;
        if (!field->text().trimmed().isEmpty() && !parseNumber(field->text(), value)) {
            MsgBox::show(MsgBox::Kind::Warning,
                         QStringLiteral("リクエストの番号は数字で入力してください。"));
            field->setFocus();
            return false;
        }
    }
    info.IF_NAME = ui->edtIfName->text();
    info.IF_TYPE = ui->cbxIfType->currentText();
    // The paths are trimmed; the name, command and caption are stored exactly as typed.
    info.EXEC_PATH = ui->edtExecPath->text().trimmed();
    info.COMMAND = ui->edtCommand->text();
    info.TEXT_PATH = ui->edtTextPath->text().trimmed();
    info.CAPTION = ui->edtCaption->text();
    // The results are ignored because both boxes were validated above; an empty box stores 0.
    parseNumber(ui->edtStartReq->text(), info.START_REQ);
    parseNumber(ui->edtEndReq->text(), info.END_REQ);
    info.EVERY_CLOSE = ui->chkEveryClose->isChecked() ? "1" : "0";
    info.TEXT_PORT = ui->chkTextPort->isChecked() ? "1" : "0";
    info.TEXT_DT = ui->chkTextDt->isChecked() ? "1" : "0";
    return true;
}

bool TfrmInterface::btnOKClick()
{
    LogDetail("TfrmInterface.btnOKClick");
    // In Browse state there is nothing to save, so it returns false.
    if (m_state == State::Browse)
        return false;
    TInterfaceInfo info;
    // The program check runs only after every field is valid.
    if (!readFields(info) || !confirmProgram(info))
        return false;
    if (m_state == State::Insert)
        m_dm.InsertInterface(info);
    else
        m_dm.UpdateInterface(info);
    // The reload looks up the saved IF_NO, so the saved row becomes the one shown.
    reload(info.IF_NO);
    Q_EMIT interfacesChanged();
    return true;
}

// A program that cannot be started would fail at every call: the administrator is told why
// and may still register it (a drive not yet mounted, a program installed later).
bool TfrmInterface::confirmProgram(const TInterfaceInfo& info)
{
    // Only a URL link with no program path skips the check; every other type, and a URL link with
    // a path, is checked.
    const bool startsProgram = info.IF_TYPE != QLatin1String("URL") || !info.EXEC_PATH.isEmpty();
    if (!startsProgram)
        return true;
    // An empty problem text means the program can be started.
    const QString problem = ShellOps::programProblem(info.EXEC_PATH);
    if (problem.isEmpty())
        return true;
    const QString text = QStringLiteral("起動プログラム「%1」を起動できません。\r\n理由: %2\r\n"
                                        "このまま登録しますか？")
                             .arg(info.EXEC_PATH, problem);
    // No is the default answer, so pressing Enter does not register the program.
    if (MsgBox::show(MsgBox::Kind::Warning, text, MsgBox::Yes | MsgBox::No, MsgBox::No) ==
        MsgBox::Yes)
        return true;
    ui->edtExecPath->setFocus();
    ui->edtExecPath->selectAll();
    return false;
}

void TfrmInterface::btnCancelClick()
{
    LogDetail("TfrmInterface.btnCancelClick");
    if (m_state == State::Browse)
        return;
    // Cancelling an insert returns to the first row; with an empty table the index stays -1.
    if (m_index < 0 && !m_rows.isEmpty())
        m_index = 0;
    setState(State::Browse);
    showRow();
}

void TfrmInterface::btnDeleteClick()
{
    LogDetail("TfrmInterface.btnDeleteClick");
    if (m_state != State::Browse || m_rows.isEmpty())
        return;
    if (MsgBox::show(MsgBox::Kind::Confirmation,
                     QStringLiteral("このデータを削除してもよろしいですか？"),
                     MsgBox::Yes | MsgBox::No) != MsgBox::Yes)
        return;
    // The row to show next is chosen before the delete: the following row, else the preceding one,
    // else 0. With IF_NOs 3, 5, 9, deleting 5 shows 9 and deleting 9 shows 5.
    const int next = m_index + 1 < m_rows.size() ? m_rows[m_index + 1].IF_NO
                     : m_index > 0               ? m_rows[m_index - 1].IF_NO
                                                 : 0;
    // currentIfNo is read before the reload changes m_rows.
    m_dm.DeleteInterface(currentIfNo());
    reload(next);
    Q_EMIT interfacesChanged();
}

void TfrmInterface::closeEvent(QCloseEvent* event)
{
    // During an edit, closing asks first; Yes drops the edit through btnCancelClick, and No keeps
    // the dialog open.
    if (m_state != State::Browse) {
        if (MsgBox::show(MsgBox::Kind::Confirmation,
                         QStringLiteral("データが編集状態です。キャンセルして画面を閉じてもよろし"
                                        "いですか？"),
                         MsgBox::Yes | MsgBox::No) != MsgBox::Yes) {
            event->ignore();
            return;
        }
        // Returning to Browse means that reopening the dialog does not resume the dropped edit.
        btnCancelClick();
    }
    event->accept();
    QDialog::closeEvent(event);
}

// Enter moves to the next field instead of closing the dialog; Escape closes it through the
// same question as the close button.
void TfrmInterface::keyPressEvent(QKeyEvent* event)
{
    // Covers both the main Return key and the keypad Enter.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        // close() goes through closeEvent, so an edit in progress is asked about there.
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}
