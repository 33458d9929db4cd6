/*
 * Edits one phone-book row in a modal window with three modes: Browse shows the row that Load
 * read, Add and Edit unlock the boxes, OK writes the row and Cancel restores the values kept when
 * editing began. SetButton is the one place that enables boxes and buttons by mode, and every
 * action ends by calling it. OK runs readInput, confirmReplace and offerCustomer in that order,
 * and any of them can stop the save; it then inserts or updates through the data module and sets
 * m_changed, which a delete also sets. The two search buttons open TfrmSearch and copy cells of
 * the chosen row into the boxes.
 */
#include "tels_u.h"
#include "ui_tels_u.h"

#include "diag_log.h"
#include "input_check.h"
#include "input_mode.h"
#include "kana.h"
#include "msg_box.h"
#include "search_u.h"
#include "settings.h"
#include "window_colours.h"
#include "withheld_number.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QScreen>

// Shown as the reading-test button's tooltip by disableUnhandledRequests when nothing is connected
// to readTestRequested.
const QString TfrmTels::kNoSpeech =
    QStringLiteral("読み上げのテストは、メイン画面から開いた電話帳で使えます。");

namespace {

// Only key presses count; Return on the main keyboard and Enter on the keypad both move the focus
// in eventFilter.
bool isEnterKey(const QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// The widths of the phone-book columns, in Shift-JIS bytes.
constexpr int kTelBytes = 30;
constexpr int kNameBytes = 100;

} // namespace

TfrmTels::TfrmTels(TdmCmn& dm, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TfrmTels>())
    , m_dm(dm)
{
    ui->setupUi(this);
    // The window cannot be resized; its size is the larger of the layout's hint and the designed
    // size in each direction.
    setFixedSize(sizeHint().expandedTo(size()));
    // Centred on the primary screen's available area; with no screen the window keeps its
    // position.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // The four boxes that SetButton enables by mode and that eventFilter colours and moves through
    // on Enter.
    m_boxes = {ui->edtTel, ui->edtCustTel, ui->edtCaller, ui->edtReadName};
    for (QLineEdit* box : m_boxes)
        box->installEventFilter(this);
    ui->edtTel->setInputMethodHints(Qt::ImhPreferLatin);
    ui->edtCustTel->setInputMethodHints(Qt::ImhPreferLatin);
    // With the external customer database linked, the customer look-up button is hidden, and
    // offerCustomer offers no customer either.
    ui->btnCustTel->setVisible(!gSettings().custDbLink);

    connect(ui->btnAdd, &QPushButton::clicked, this, &TfrmTels::btnAddClick);
    connect(ui->btnEdit, &QPushButton::clicked, this, &TfrmTels::btnEditClick);
    connect(ui->btnDelete, &QPushButton::clicked, this, &TfrmTels::btnDeleteClick);
    connect(ui->btnSearch, &QPushButton::clicked, this, &TfrmTels::btnSearchClick);
    connect(ui->btnOk, &QPushButton::clicked, this, &TfrmTels::btnOkClick);
    connect(ui->btnCancel, &QPushButton::clicked, this, &TfrmTels::btnCancelClick);
    connect(ui->btnClose, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->btnCustTel, &QPushButton::clicked, this, &TfrmTels::btnCustTelClick);
    connect(ui->btnReadTest, &QPushButton::clicked, this, &TfrmTels::btnReadTestClick);
    // The reading is widened each time its box loses focus or Enter is pressed in it.
    connect(ui->edtReadName, &QLineEdit::editingFinished, this, &TfrmTels::widenReading);
    SetButton(TMode::Browse);
}

TfrmTels::~TfrmTels() = default;

void TfrmTels::disableUnhandledRequests()
{
    // Any connected receiver keeps the button usable, so this must run after the owner's connects;
    // called earlier, it disables the button even for an owner that handles the signal.
    if (isSignalConnected(QMetaMethod::fromSignal(&TfrmTels::readTestRequested)))
        return;
    ui->btnReadTest->setEnabled(false);
    ui->btnReadTest->setToolTip(kNoSpeech);
}

void TfrmTels::Load(const QString& number)
{
    // Loading a row starts a new session, so Changed() reports only writes made after this call.
    m_changed = false;
    TTels tels;
    // When GetTels reports no row, the boxes show an empty TTels.
    if (!m_dm.GetTels(number, tels))
        tels = TTels();
    showValues(tels);
    SetButton(TMode::Browse);
}

int TfrmTels::SearchShowModal(const QString& number, TTels& tels)
{
    LogDetail("TfrmTels.SearchShowModal");
    Load(number);
    const int result = exec();
    // The boxes are read whatever the result; closeEvent has already restored any unfinished edit,
    // so an abandoned Add or Edit is never returned.
    tels = Values();
    return result;
}

TTels TfrmTels::Values() const
{
    return TTels{ui->edtTel->text(), ui->edtCustTel->text(), ui->edtCaller->text(),
                 ui->edtReadName->text()};
}

void TfrmTels::showValues(const TTels& tels)
{
    ui->edtTel->setText(tels.TEL_NO);
    ui->edtCustTel->setText(tels.CUST_TEL_NON);
    ui->edtCaller->setText(tels.CALLER);
    ui->edtReadName->setText(tels.READ_NAME);
}

void TfrmTels::SetButton(TMode mode)
{
    LogDetail("TfrmTels.SetButton");
    m_mode = mode;
    const bool browse = mode == TMode::Browse;
    for (QLineEdit* box : m_boxes) {
        // The number is the row's key: it can be typed only in Add and stays locked in Edit, and
        // in Browse every box is locked.
        const bool enabled = !browse && (box != ui->edtTel || mode == TMode::Add);
        box->setEnabled(enabled);
        // Locked boxes get the info-tip background and unlocked ones the window colour;
        // eventFilter restores the same pair on focus out.
        UiColours::setFieldBackground(box, enabled ? UiColours::window() : UiColours::infoTip());
    }
    ui->btnCustTel->setEnabled(!browse);
    ui->btnAdd->setEnabled(browse);
    ui->btnSearch->setEnabled(browse);
    ui->btnClose->setEnabled(browse);
    // Edit needs a number on screen; Delete needs any of number, name or reading, so after a
    // delete clears the boxes both buttons are off.
    ui->btnEdit->setEnabled(browse && !ui->edtTel->text().isEmpty());
    ui->btnDelete->setEnabled(browse &&
                              (!ui->edtTel->text().isEmpty() || !ui->edtCaller->text().isEmpty() ||
                               !ui->edtReadName->text().isEmpty()));
    ui->btnOk->setEnabled(!browse);
    ui->btnCancel->setEnabled(!browse);
}

void TfrmTels::btnAddClick()
{
    // The shown row is kept before the boxes are cleared, so Cancel brings it back.
    m_saved = Values();
    SetButton(TMode::Add);
    showValues(TTels());
    ui->edtTel->setFocus();
}

void TfrmTels::btnEditClick()
{
    SetButton(TMode::Edit);
    m_saved = Values();
    // Focus goes to the representative number, since the number itself stays locked in Edit.
    ui->edtCustTel->setFocus();
}

void TfrmTels::btnCancelClick()
{
    showValues(m_saved);
    SetButton(TMode::Browse);
}

void TfrmTels::btnSearchClick()
{
    // The phone-book search's cells are taken as number, representative number, name and reading;
    // fewer than four cells (no row chosen gives an empty list) change nothing.
    TfrmSearch search(m_dm, TSearchKind::Tels, this);
    if (search.exec() != QDialog::Accepted)
        return;
    const QStringList row = search.chosenRow();
    if (row.size() < 4)
        return;
    showValues(TTels{row[0], row[1], row[2], row[3]});
    SetButton(TMode::Browse);
}

void TfrmTels::btnCustTelClick()
{
    // Only reachable in Add or Edit; cells 0 to 2 are taken as the customer's number, name and
    // reading, and the number is always copied.
    TfrmSearch search(m_dm, TSearchKind::Customers, this);
    if (search.exec() != QDialog::Accepted)
        return;
    const QStringList row = search.chosenRow();
    if (row.size() < 3)
        return;
    ui->edtCustTel->setText(row[0]);
    // The question is asked only when name or reading already holds text; with both empty they are
    // filled without asking.
    const bool overwrite =
        (ui->edtCaller->text().isEmpty() && ui->edtReadName->text().isEmpty()) ||
        MsgBox::show(MsgBox::Kind::Confirmation,
                     QStringLiteral("「名前」と「読み上げ名」も検索された顧客情報で上書きしても"
                                    "よろしいですか？"),
                     MsgBox::Yes | MsgBox::No) == MsgBox::Yes;
    if (!overwrite)
        return;
    // The customer's name gets " (子番号)" appended, so a name N is stored as "N (子番号)".
    ui->edtCaller->setText(row[1] + QStringLiteral(" (子番号)"));
    ui->edtReadName->setText(row[2]);
}

void TfrmTels::btnReadTestClick()
{
    // With speech switched off the user is warned and no signal is sent.
    if (!gSettings().speakEnabled) {
        MsgBox::show(
            MsgBox::Kind::Warning,
            QStringLiteral("音声読上げの設定されていません。環境設定画面で設定してください。"));
        return;
    }
    Q_EMIT readTestRequested(ui->edtReadName->text());
}

void TfrmTels::btnDeleteClick()
{
    // Yes deletes the row of the number shown and clears the boxes; No leaves everything as it
    // was. Either way SetButton runs, so Edit and Delete follow the boxes.
    if (MsgBox::show(MsgBox::Kind::Confirmation,
                     QStringLiteral("このデータを削除してもよろしいですか？"),
                     MsgBox::Yes | MsgBox::No) == MsgBox::Yes) {
        m_changed = true;
        m_dm.DeleteTels(ui->edtTel->text());
        showValues(TTels());
    }
    SetButton(TMode::Browse);
}

// The reading is stored in the kana the note beside it names: half-width katakana typed
// there is widened (nothing is lost), as the box is left and before saving.
void TfrmTels::widenReading()
{
    // setText runs only when widening changed something, so an unchanged text keeps its cursor and
    // undo history.
    const QString wide = Kana::toFullKatakana(ui->edtReadName->text());
    if (wide != ui->edtReadName->text())
        ui->edtReadName->setText(wide);
}

// Reads the four boxes into `tels`: the numbers in their stored form (digits only), every
// text checked against its column. False, with the warning shown and the box focused, when
// something cannot be saved.
bool TfrmTels::readInput(TTels& tels)
{
    // An edited row keeps its number as the line recorded it.
    QString telNo = ui->edtTel->text();
    // Outside Edit, which here means Add, the typed number is checked and replaced by its digits.
    if (m_mode != TMode::Edit) {
        const auto number = InputCheck::phone(ui->edtTel, QStringLiteral("電話番号"));
        if (!number)
            return false;
        telNo = number->digits;
    }
    // In Edit the number skips the check above, so an empty one is caught here; this also catches
    // a check that leaves no digits.
    if (telNo.isEmpty()) {
        InputCheck::warn(ui->edtTel, QStringLiteral("電話番号を入力してください。"));
        return false;
    }
    // The representative number is checked in both modes.
    const auto custTel = InputCheck::phone(ui->edtCustTel, QStringLiteral("代表電話番号"));
    if (!custTel)
        return false;
    // Widened here too, because OK can be pressed while the focus is still in the reading box.
    widenReading();
    tels = {telNo, custTel->digits, ui->edtCaller->text(), ui->edtReadName->text()};
    // The byte limits are checked in box order, and the first that fails stops the rest, so only
    // one warning appears.
    return InputCheck::acceptsText(ui->edtTel, QStringLiteral("電話番号"), tels.TEL_NO,
                                   kTelBytes) &&
           InputCheck::acceptsText(ui->edtCustTel, QStringLiteral("代表電話番号"),
                                   tels.CUST_TEL_NON, kTelBytes) &&
           InputCheck::acceptsText(ui->edtCaller, QStringLiteral("名前"), tels.CALLER,
                                   kNameBytes) &&
           InputCheck::acceptsText(ui->edtReadName, QStringLiteral("音声読上名"), tels.READ_NAME,
                                   kNameBytes);
}

// Adding a number the phone book holds already would replace its name, reading and
// representative number: the user decides. False keeps the window adding.
bool TfrmTels::confirmReplace(const TTels& tels)
{
    // Only Add asks: Edit writes over its own row by design, and a number not yet stored needs no
    // question.
    if (m_mode != TMode::Add || !m_dm.TelsExists(tels.TEL_NO))
        return true;
    // No is the default button, so a stray Enter does not replace the stored row.
    if (MsgBox::show(MsgBox::Kind::Confirmation,
                     QStringLiteral("電話番号「") + tels.TEL_NO +
                         QStringLiteral("」は電話帳に登録済みです。\r\n"
                                        "登録済みの内容を置き換えてよろしいですか？"),
                     MsgBox::Yes | MsgBox::No, MsgBox::No) == MsgBox::Yes)
        return true;
    // The focus returns to the number so another one can be typed.
    ui->edtTel->setFocus();
    return false;
}

// Offers to make a customer of a number that stands for itself. False when the user
// cancelled the save.
bool TfrmTels::offerCustomer(const TTels& tels)
{
    // The offer is skipped and the save goes on when the external database is linked, the number
    // is withheld, the representative number is some other number, the name is the unknown-caller
    // name, or a customer already has this number; only a row that stands for itself is offered.
    const AppSettings& s = gSettings();
    // A withheld call's entry (「非通知」) is no number a customer could be known by.
    if (s.custDbLink || WithheldNumber::isWithheld(tels.TEL_NO) ||
        !(tels.CUST_TEL_NON.isEmpty() || tels.CUST_TEL_NON == tels.TEL_NO) ||
        tels.CALLER == s.unknownName || m_dm.CustomerNumberTaken(tels.TEL_NO))
        return true;
    const int answer = MsgBox::show(MsgBox::Kind::Confirmation,
                                    QStringLiteral("この電話帳データを顧客情報にも登録しますか？"),
                                    MsgBox::Yes | MsgBox::No | MsgBox::Cancel);
    // Cancel stops the whole save; No saves the phone book only; Yes inserts a customer as well
    // before the phone-book write.
    if (answer == MsgBox::Cancel)
        return false;
    if (answer == MsgBox::Yes) {
        TCust cust;
        // The new customer gets the number as both its number and its representative number, and
        // the caller's name as its name.
        cust.CUST_TEL = tels.TEL_NO;
        cust.CUST_TEL_NON = tels.TEL_NO;
        cust.CUST_NAME = tels.CALLER;
        cust.SEX = -1;
        m_dm.InsertCustData(cust);
    }
    return true;
}

void TfrmTels::btnOkClick()
{
    TTels tels;
    // readInput fills `tels` for the checks after it; any false leaves the window in its mode with
    // the boxes as typed.
    if (!readInput(tels) || !confirmReplace(tels) || !offerCustomer(tels))
        return;
    m_changed = true;
    // Existence is checked again: an Add whose replacement was confirmed, and every Edit, update
    // the stored row; a new number is inserted.
    if (m_dm.TelsExists(tels.TEL_NO))
        m_dm.UpdateTels(tels);
    else
        m_dm.InsertTels(tels);
    // The boxes then show the row as stored: digits-only numbers and the widened reading.
    showValues(tels);
    SetButton(TMode::Browse);
}

bool TfrmTels::confirmLeaveEditing()
{
    // OK is enabled exactly in Add and Edit, so this reports whether an edit is open.
    if (!ui->btnOk->isEnabled())
        return true;
    return MsgBox::show(
               MsgBox::Kind::Confirmation,
               QStringLiteral("データが編集状態です。キャンセルして画面を閉じてもよろしいで"
                              "すか？"),
               MsgBox::Yes | MsgBox::No) == MsgBox::Yes;
}

void TfrmTels::closeEvent(QCloseEvent* event)
{
    // A refused close keeps the window open; an accepted one first restores the kept values when
    // editing.
    if (!confirmLeaveEditing()) {
        event->ignore();
        return;
    }
    if (m_mode != TMode::Browse)
        btnCancelClick();
    QDialog::closeEvent(event);
}

// Esc cancels the adding or editing; in browse mode it closes the window.
void TfrmTels::reject()
{
    // Cancel is enabled only in Add or Edit, so the first Esc restores the row and stays open, and
    // only an Esc in Browse closes.
    if (ui->btnCancel->isEnabled()) {
        btnCancelClick();
        return;
    }
    QDialog::reject();
}

bool TfrmTels::eventFilter(QObject* watched, QEvent* event)
{
    auto* box = qobject_cast<QLineEdit*>(watched);
    // Only the four boxes are handled; every other object goes to the base filter.
    if (box && m_boxes.contains(box)) {
        if (event->type() == QEvent::FocusIn && box->isEnabled()) {
            UiColours::setFieldBackground(box, UiColours::focus());
            // Name and reading switch the input method to hiragana on entry; the number boxes keep
            // their Latin hint.
            if (box == ui->edtCaller || box == ui->edtReadName)
                ImeMode::apply(box, Kana::InputMode::Hiragana);
        } else if (event->type() == QEvent::FocusOut) {
            UiColours::setFieldBackground(box, box->isEnabled() ? UiColours::window()
                                                                : UiColours::infoTip());
        } else if (isEnterKey(event)) {
            // The key is consumed, so the box never sees it and Enter only moves to the next
            // control.
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
