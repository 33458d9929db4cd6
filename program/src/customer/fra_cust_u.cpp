/*
 * The customer card widget. Construction fills a page of its holder, builds and wires the widgets,
 * and then loads a number. LoadCust turns that number into a customer key through the phone book.
 * A stored customer is shown in Browse mode; otherwise the card opens blank in Edit mode. The
 * lists are then refreshed. SetMode switches the fields between writable and read only, recolours
 * them and the buttons, and snapshots editState so CardEdited can later tell whether anything was
 * typed. OK runs ReadInput (checks and normalises), then saveCustomer (duplicate check, then
 * insert or update), stores the picture, and updates the phone book. Only then does SetMode return
 * the card to Browse, so the snapshot matches what was stored.
 */
#include "fra_cust_u.h"

#include "app_error.h"
#include "clock.h"
#include "cust_card_rules.h"
#include "cust_list_reader.h"
#include "diag_log.h"
#include "dm_cmn_u.h"
#include "fb_client.h"
#include "ini_file.h"
#include "input_check.h"
#include "kana.h"
#include "msg_box.h"
#include "picture.h"
#include "settings.h"
#include "text_helpers.h"
#include "typed_number.h"
#include "unsaved_edits.h"
#include "window_colours.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Starting width of the support list when the settings hold no stored width.
constexpr int kAcceptListWidth = 530;

// An enabled button takes the given colour; a disabled one falls back to the application's default
// button colour, so a disabled OK or Cancel loses its coloured look.
void paintButton(QPushButton* button, bool enabled, const QColor& colour)
{
    button->setEnabled(enabled);
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button,
                     enabled ? colour : QApplication::palette().color(QPalette::Button));
    button->setPalette(palette);
}

} // namespace

const QString TfraCust::kNoSearchWindow =
    QStringLiteral("顧客検索の画面は準備中のため、まだ使えません。");
const QString TfraCust::kNoTelBookWindow =
    QStringLiteral("電話帳の画面は準備中のため、ダブルクリックではまだ開けません。");
const QString TfraCust::kNoMemoWindow =
    QStringLiteral("メモの画面は準備中のため、ダブルクリックではまだ開けません。");
const QString TfraCust::kNoPostalDataShort =
    QStringLiteral("郵便番号データがないため住所は自動入力されません");
const QString TfraCust::kNoPostalData =
    QStringLiteral("郵便番号データが取り込まれていないため、郵便番号から住所は入力されません。"
                   "「保守」ページの「マスタ登録」→「郵便番号データ取込」で取り込めます。");
const QString TfraCust::kNoAcceptSearchWindow =
    QStringLiteral("対応履歴検索の画面は準備中のため、まだ使えません。");

// m_listOwner registers the card with the shared list reader under the database name; the
// destructor forgets it again.
TfraCust::TfraCust(QWidget* sheet, TCustCardSetup setup, TdmCmn* dm, const QString& number)
    : QWidget(sheet)
    , m_setup(std::move(setup))
    , m_dm(dm)
    , m_listOwner(TCustListReader::shared().newOwner(dm->IBDatabase1().databaseName()))
    , m_openingNumber(number)
{
    setObjectName(QStringLiteral("fraCust"));
    LogDetail("TfraCust.Create Number=" + number);
    // A sheet without a layout gets one without margins, so the card fills the whole page.
    if (!sheet->layout()) {
        auto* sheetLayout = new QVBoxLayout(sheet);
        sheetLayout->setContentsMargins(0, 0, 0, 0);
    }
    sheet->layout()->addWidget(this);
    // Every widget pointer is null until buildLayout has run, so it must come before any use
    // below.
    buildLayout();

    // Zip search is offered only when the postal tables exist.
    btnZipSearch->setVisible(m_dm->HasPostTables());
    PageCust->setCurrentIndex(0);
    PageHistory->setCurrentIndex(0);
    btnAvaterStrech->setChecked(gSettings().imageStretch);
    // The support list keeps its width; the content beside it takes what the page gains.
    splAccept->setStretchFactor(0, 0);
    splAccept->setStretchFactor(1, 1);
    // Without a stored width the list starts wide enough for its visible columns.
    const int actWidth = gSettings().custActWidth > 0 ? gSettings().custActWidth : kAcceptListWidth;
    // Example: sheet width 1200 and no stored width gives sizes 530 and 670; on an 800-wide sheet
    // the second size is max(530, 270) = 530.
    splAccept->setSizes({actWidth, std::max(actWidth, sheet->width() - actWidth)});
    cbxTantou->addItems(m_setup.userNames);
    // The grids are initialised before LoadCust fills them.
    InitTelsGrid();
    InitLogGrid();
    InitAcceptGrid();

    connect(btnSearch, &QToolButton::clicked, this, &TfraCust::btnSearchClick);
    connect(btnAdd, &QToolButton::clicked, this, &TfraCust::btnAddClick);
    connect(btnEdit, &QToolButton::clicked, this, &TfraCust::btnEditClick);
    connect(btnDelete, &QToolButton::clicked, this, &TfraCust::btnDeleteClick);
    connect(btnOk, &QPushButton::clicked, this, &TfraCust::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfraCust::btnCancelClick);
    connect(btnZipSearch, &QPushButton::clicked, this, &TfraCust::btnZipSearchClick);
    connect(edtZip, &QLineEdit::textChanged, this, [this](const QString& zip) {
        // The zip button works only while editing and while there is a zip code to look up.
        btnZipSearch->setEnabled(m_mode == TCustMode::Edit && !zip.isEmpty());
        updateZipNote();
    });
    connect(edtCustName, &QLineEdit::textEdited, this, &TfraCust::nameEdited);
    connect(edtCustKana, &QLineEdit::textEdited, this, &TfraCust::readingEdited);
    connect(dtpCustBirth, &QDateEdit::dateChanged, this, &TfraCust::birthDateChosen);
    connect(btnAvater, &QPushButton::clicked, this, &TfraCust::btnAvaterClick);
    connect(btnAvaterStrech, &QToolButton::clicked, this, &TfraCust::btnAvaterStrechClick);
    connect(BtnMapUrl, &QPushButton::clicked, this, &TfraCust::BtnMapUrlClick);
    connect(BtnHpUrl, &QPushButton::clicked, this, &TfraCust::BtnHpUrlClick);
    connect(BtnEmail, &QPushButton::clicked, this, &TfraCust::BtnEmailClick);
    InitOptions();

    // Loading comes last, after every widget it touches has been built and connected.
    LoadCust(number);
}

TfraCust::~TfraCust()
{
    // Lists still being read are dropped: their rows never come to a card that is gone.
    TCustListReader::shared().forget(m_listOwner);
    // Without the support list the splitter width is neither read nor stored.
    if (!gSettings().useAccept)
        return;
    // value(0) yields 0 if the splitter reports no sizes.
    const int width = splAccept->sizes().value(0);
    gSettings().custActWidth = width;
    // A settings file that cannot be written must not end the program while a page closes.
    try {
        IniWrite(QStringLiteral("CUST_FRAME"), QStringLiteral("ACT_WIDTH"), QString::number(width));
    } catch (const AppError& error) {
        LogError("TfraCust.Destroy " + error.message());
    }
}

int TfraCust::CustNo() const
{
    return m_custNo;
}

QString TfraCust::CustKey() const
{
    return m_key;
}

QString TfraCust::OpeningNumber() const
{
    return m_openingNumber;
}

TfraCust::TCustMode TfraCust::Mode() const
{
    return m_mode;
}

QString TfraCust::Caption() const
{
    return m_caption;
}

void TfraCust::clearCard()
{
    // -1 marks a card not stored; SetMode disables Add, Edit and Delete for it.
    m_custNo = -1;
    m_key.clear();
    m_autoReading.clear();
    lblKanaCut->hide();
    for (QLineEdit* edit : {edtTel, edtFax, edtCustName, edtCustKana, edtZip, edtAddress, edtMapUrl,
                            edtEmail, edtHpUrl})
        edit->clear();
    setBirthDate(QDate(), false);
    cbxSex->setCurrentIndex(-1);
    memOthers->clear();
    const QString& loggedIn = m_setup.loggedInUserId;
    // Entry 0 of userIds is the empty "nobody", so only a real match above 0 is preselected.
    // Example: ids {"", "u1", "u2"} with logged-in "u2" selects 2; an unknown or empty id selects
    // nothing.
    const int user = loggedIn.isEmpty() ? -1 : int(m_setup.userIds.indexOf(loggedIn));
    cbxTantou->setCurrentIndex(user > 0 ? user : -1);
    // Null options and picture: showOptions clears the grids and showPicture later shows the
    // placeholder.
    m_options = {};
    m_picture = QImage();
    showOptions();
}

void TfraCust::LoadCust(const QString& number)
{
    LogDetail("TfraCust.LoadCust Number=" + number);
    clearCard();
    TTels tels;
    // A key-like number with a phone-book row that names a customer key opens that customer; any
    // other number is used as the key itself.
    const QString key = CustCard::isCustomerKey(number) && m_dm->GetTels(number, tels) &&
                                !tels.CUST_TEL_NON.isEmpty()
                            ? tels.CUST_TEL_NON
                            : number;
    // A number that is no key, such as an empty one, gives a blank new card with no number in its
    // caption.
    if (!CustCard::isCustomerKey(key)) {
        SetMode(TCustMode::Edit, QString());
    } else {
        m_key = key;
        TCust cust;
        if (m_dm->GetCustData(m_key, cust)) {
            showCustomer(cust);
            SetMode(TCustMode::Browse, m_key);
        } else {
            // A key without a stored customer starts a new card with the number already typed in.
            edtTel->setText(m_key);
            SetMode(TCustMode::Edit, m_key);
        }
    }
    // Shown on both paths, so a card without a picture gets the placeholder.
    showPicture();
    pnlTel->setText(m_key);
    MakeTelsGrid();
    MakeMainGrid();
    // The support list is read only when the settings use it.
    if (gSettings().useAccept)
        MakeAcceptGrid();
}

void TfraCust::showCustomer(const TCust& cust)
{
    m_custNo = cust.CUST_NO;
    edtTel->setText(cust.CUST_TEL);
    edtFax->setText(cust.FAX_NO);
    edtCustName->setText(cust.CUST_NAME);
    edtCustKana->setText(cust.CUST_KANA);
    edtZip->setText(cust.ZIP_CD);
    edtAddress->setText(cust.ADDRESS);
    edtMapUrl->setText(cust.MAP_URL);
    edtEmail->setText(cust.EMAIL);
    edtHpUrl->setText(cust.HP_URL);
    setBirthDate(cust.BIRTH_DT, cust.BIRTH_DT.isValid());
    // A stored SEX outside 0 to 2 shows no selection.
    cbxSex->setCurrentIndex(cust.SEX >= 0 && cust.SEX <= 2 ? cust.SEX : -1);
    memOthers->setPlainText(LfLines(cust.OTHERS));
    // An empty USERID, or one no longer in the list of users, leaves the combo with no selection.
    const int user = cust.USERID.isEmpty() ? -1 : int(m_setup.userIds.indexOf(cust.USERID));
    cbxTantou->setCurrentIndex(user);
    m_options = cust.OPTION;
    showOptions();
    QByteArray content, format;
    // The picture is replaced only when LoadImage succeeds; otherwise it stays null from
    // clearCard.
    if (m_dm->LoadImage(QStringLiteral("CUSTOMER"), QStringLiteral("AVATER"), m_custNo,
                        QStringLiteral("CUST_NO"), content, format))
        m_picture = Picture::load(content);
}

void TfraCust::SetMode(TCustMode mode, const QString& number)
{
    m_mode = mode;
    const bool editing = mode == TCustMode::Edit;
    m_caption = CustCard::caption(number, !editing);
    LogDetail("TfraCust.SetMode Caption=" + m_caption);
    setFieldsWritable(editing);
    paintFields();
    paintButton(btnOk, editing, UiColours::saveButton());
    paintButton(btnCancel, editing, UiColours::cancelButton());
    // Add, Edit and Delete need a stored customer shown in Browse mode.
    const bool browsingStored = !editing && m_custNo != -1;
    btnAdd->setEnabled(browsingStored);
    btnEdit->setEnabled(browsingStored);
    btnDelete->setEnabled(browsingStored);
    hideOptEditors();
    sgdOption10->clearSelection();
    sgdOption20->clearSelection();
    // The snapshot is taken after the fields are filled. LoadCust therefore calls SetMode after
    // showCustomer, and OK calls it after ReadInput has written back the normalised texts.
    m_savedState = editState();
    Q_EMIT captionChanged(m_caption);
}

QStringList TfraCust::editState() const
{
    QStringList state = UnsavedEdits::values(m_fields);
    // A newly assigned image gets a new cacheKey, so a changed picture counts as an edit, as does
    // setting or clearing the birth date.
    state << QString::number(m_birthSet) << QString::number(m_picture.cacheKey());
    for (const QString& option : m_options)
        state << option;
    return state;
}

bool TfraCust::CardEdited() const
{
    // A card in Browse mode never counts as edited.
    return m_mode == TCustMode::Edit && editState() != m_savedState;
}

bool TfraCust::HasUnsavedEdits() const
{
    return CardEdited() || EditingAccept();
}

// A browsed card stays readable: its texts become read only and its choices inactive, but
// nothing is greyed out (the picture least of all).
void TfraCust::setFieldsWritable(bool writable)
{
    for (QLineEdit* edit : {edtTel, edtFax, edtCustName, edtCustKana, edtZip, edtAddress, edtMapUrl,
                            edtEmail, edtHpUrl})
        edit->setReadOnly(!writable);
    dtpCustBirth->setReadOnly(!writable);
    dtpCustBirth->setButtonSymbols(writable ? QAbstractSpinBox::UpDownArrows
                                            : QAbstractSpinBox::NoButtons);
    memOthers->setReadOnly(!writable);
    for (QWidget* w : std::initializer_list<QWidget*>{cbxTantou, cbxSex, btnZipSearch, btnAvater,
                                                      btnAvaterStrech, sgdOption10, sgdOption20})
        w->setEnabled(writable && (w != btnZipSearch || !edtZip->text().isEmpty()));
    updateZipNote();
}

void TfraCust::paintFields()
{
    const QPalette app = QApplication::palette();
    const QColor colour = fieldColour();
    // Disabled combos and grids keep the active text colour, so a browsed card stays readable.
    for (QWidget* field : m_fields) {
        UiColours::setFieldBackground(field, colour);
        QPalette palette = field->palette();
        palette.setColor(QPalette::Disabled, QPalette::Text,
                         app.color(QPalette::Active, QPalette::Text));
        palette.setColor(QPalette::Disabled, QPalette::ButtonText,
                         app.color(QPalette::Active, QPalette::ButtonText));
        field->setPalette(palette);
    }
}

QColor TfraCust::fieldColour() const
{
    return m_mode == TCustMode::Edit ? UiColours::window() : UiColours::infoTip();
}

bool TfraCust::ReadInput(TCust& cust)
{
    LogDetail("TfraCust.ReadInput");
    const QString noTel = QStringLiteral("代表電話番号を入力してください。");
    // The raw text is checked before any parsing.
    if (!CustCard::isCustomerKey(edtTel->text())) {
        // Dashes and blanks alone are an empty number; a text like 「非通知」 is what a line
        // reports for a call without a number, which names nobody.
        const QString typed = edtTel->text().trimmed();
        // With no invalid part reported the user is asked for a number; otherwise the message
        // quotes the text that is not a number.
        InputCheck::warn(edtTel, TypedNumber::phone(typed).invalid.isEmpty()
                                     ? noTel
                                     : QStringLiteral("「%1」は電話番号ではないため、代表電話番号に"
                                                      "登録できません。\r\n数字の電話番号を入力"
                                                      "してください。")
                                           .arg(typed));
        return false;
    }
    if (edtCustName->text().isEmpty()) {
        InputCheck::warn(edtCustName, QStringLiteral("顧客名を入力してください。"));
        return false;
    }
    // A chosen birth date later than today's date from Clock is rejected; an unset date is not
    // checked.
    if (m_birthSet && dtpCustBirth->date() > Clock::now().date()) {
        InputCheck::warn(dtpCustBirth,
                         QStringLiteral("生年月日に今日より後の日付は入力できません。"));
        return false;
    }
    const auto tel = InputCheck::phone(edtTel, QStringLiteral("代表電話番号"));
    // An empty result stops the read.
    if (!tel)
        return false;
    // Dashes alone are no number: the customer would have no key.
    if (!CustCard::isCustomerKey(tel->digits)) {
        InputCheck::warn(edtTel, noTel);
        return false;
    }
    const auto fax = InputCheck::phone(edtFax, QStringLiteral("FAX番号"));
    if (!fax)
        return false;
    const auto zip = InputCheck::postal(edtZip, QStringLiteral("郵便番号"));
    if (!zip)
        return false;
    TCust read;
    read.CUST_NO = m_custNo;
    read.CUST_TEL = tel->written;
    read.CUST_TEL_NON = tel->digits;
    read.FAX_NO = fax->written;
    read.FAX_NO_NON = fax->digits;
    read.CUST_NAME = edtCustName->text();
    read.CUST_KANA = edtCustKana->text();
    read.ZIP_CD = zip->written;
    read.ADDRESS = edtAddress->text();
    read.MAP_URL = edtMapUrl->text();
    read.EMAIL = edtEmail->text();
    read.HP_URL = edtHpUrl->text();
    read.BIRTH_DT = m_birthSet ? dtpCustBirth->date() : QDate();
    // No selection stores -1.
    read.SEX = qint16(cbxSex->currentIndex());
    read.OTHERS = CrLfLines(memOthers->toPlainText());
    const int user = cbxTantou->currentIndex();
    // Index 0, the empty "nobody" entry, stores an empty USERID.
    read.USERID = user > 0 ? m_setup.userIds.value(user) : QString();
    // Either check failing returns before cust is touched.
    if (!checkTexts(read) || !collectOptions(read.OPTION))
        return false;
    // The written forms go back into the fields, so the card shows what is stored before SetMode
    // takes its snapshot.
    edtTel->setText(read.CUST_TEL);
    edtFax->setText(read.FAX_NO);
    edtZip->setText(read.ZIP_CD);
    cust = read;
    return true;
}

// Every text must be storable in its column (Windows-31J characters, the column's width in
// Shift-JIS bytes): the user is told which field and why instead of a database error.
bool TfraCust::checkTexts(const TCust& cust)
{
    // Each value is held by reference to a member of cust, which outlives this call.
    const struct
    {
        QWidget* field;
        const char* column;
        QString label;
        const QString& value;
    } fields[] = {{edtTel, "CUST_TEL", QStringLiteral("代表電話番号"), cust.CUST_TEL},
                  {edtFax, "FAX_NO", QStringLiteral("FAX番号"), cust.FAX_NO},
                  {edtCustName, "CUST_NAME", QStringLiteral("顧客名"), cust.CUST_NAME},
                  {edtCustKana, "CUST_KANA", lblCustKana->text(), cust.CUST_KANA},
                  {edtZip, "ZIP_CD", QStringLiteral("郵便番号"), cust.ZIP_CD},
                  {edtAddress, "ADDRESS", QStringLiteral("住所"), cust.ADDRESS},
                  {edtMapUrl, "MAP_URL", QStringLiteral("地図URL"), cust.MAP_URL},
                  {edtEmail, "EMAIL", QStringLiteral("電子メール"), cust.EMAIL},
                  {edtHpUrl, "HP_URL", QStringLiteral("ホームページ"), cust.HP_URL},
                  {memOthers, nullptr, QStringLiteral("備考"), cust.OTHERS}};
    // The array order decides which field is warned about first when several fail.
    for (const auto& f : fields) {
        // The remarks are a blob: no width, only the characters are checked.
        const int width =
            f.column ? m_dm->GetFieldLength(QStringLiteral("CUSTOMER"), QLatin1String(f.column))
                     : -1;
        if (!InputCheck::acceptsText(f.field, f.label, f.value, width))
            return false;
    }
    return true;
}

void TfraCust::btnSearchClick()
{
    Q_EMIT searchRequested();
}

void TfraCust::btnAddClick()
{
    // An empty number asks the holder for a new blank card.
    Q_EMIT openCustomerRequested(QString());
}

void TfraCust::btnEditClick()
{
    TCust cust;
    // Edit mode is entered only when the shown data passes ReadInput; the result supplies just the
    // number for the caption.
    if (ReadInput(cust))
        SetMode(TCustMode::Edit, cust.CUST_TEL);
}

// Cancel drops what was typed: the card asks first. A new card closes with its support
// records, so their typing counts too.
void TfraCust::btnCancelClick()
{
    // A card never stored closes on Cancel instead of returning to a customer.
    const bool closes = m_custNo == -1;
    if ((CardEdited() || (closes && EditingAccept())) && !UnsavedEdits::confirmDrop())
        return;
    // Reloading the opening number restores the stored values; when it still finds no stored
    // customer, the card asks to be closed.
    LoadCust(m_openingNumber);
    if (m_custNo == -1)
        Q_EMIT closeRequested();
}

void TfraCust::btnOkClick()
{
    LogDetail("TfraCust.btnOkClick");
    TCust cust;
    // A duplicate number or invalid input returns here, keeping the card in Edit mode with
    // everything typed.
    if (!ReadInput(cust) || !saveCustomer(cust))
        return;
    QByteArray bitmap;
    // A null picture leaves the byte array empty, and SaveImage is still called with it.
    if (!m_picture.isNull()) {
        // The picture is fitted to the frame and kept that way, then saved as a bitmap.
        m_picture = fittedToFrame(m_picture);
        QBuffer buffer(&bitmap);
        buffer.open(QIODevice::WriteOnly);
        m_picture.save(&buffer, "BMP");
    }
    m_dm->SaveImage(QStringLiteral("CUSTOMER"), QStringLiteral("AVATER"), m_custNo,
                    QStringLiteral("CUST_NO"), bitmap);
    updatePhoneBook(cust);
    // SetMode comes last, so Add, Edit and Delete see the new m_custNo and the snapshot holds the
    // stored values.
    SetMode(TCustMode::Browse, cust.CUST_TEL);
}

// Stores the customer; false (nothing stored) when its representative number belongs to
// another customer already, live or deleted: two customers never share one.
bool TfraCust::saveCustomer(TCust& cust)
{
    // The card's own m_custNo (-1 for a new card) is passed so that saving a customer under its
    // own number does not count as taken.
    if (m_dm->CustomerNumberTaken(cust.CUST_TEL_NON, m_custNo)) {
        const int answer =
            MsgBox::show(MsgBox::Kind::Warning,
                         QStringLiteral("既に同じ代表電話番号が存在するため登録できません。\r\n"
                                        "登録済みの顧客情報を開いて確認しますか？"),
                         MsgBox::Yes | MsgBox::No);
        if (answer == MsgBox::Yes)
            Q_EMIT openCustomerRequested(cust.CUST_TEL_NON);
        return false;
    }
    if (m_custNo != -1) {
        m_dm->UpdateCustData(cust);
        return true;
    }
    // The insert returns the new CUST_NO, which also ends the card's "not stored" state.
    m_custNo = m_dm->InsertCustData(cust);
    cust.CUST_NO = m_custNo;
    m_key = cust.CUST_TEL_NON;
    // From now on Cancel returns to the stored customer instead of closing the page.
    m_openingNumber = m_key;
    pnlTel->setText(m_key);
    // Both lists are read again for the new key.
    MakeTelsGrid();
    MakeMainGrid();
    return true;
}

// The phone-book row of the representative number follows a changed customer name.
void TfraCust::updatePhoneBook(const TCust& cust)
{
    TTels tels;
    // Without a phone-book row for the number, or when its name already matches, nothing changes.
    if (!m_dm->GetTels(cust.CUST_TEL_NON, tels) || tels.CALLER == cust.CUST_NAME)
        return;
    tels.CUST_TEL_NON = cust.CUST_TEL_NON;
    tels.CALLER = cust.CUST_NAME;
    tels.READ_NAME = cust.CUST_KANA;
    m_dm->UpdateTels(tels);
    TUpTable flags;
    flags.phoneNumbers = true;
    // Only the phone-number flag is raised, for the holder to refresh its lists.
    Q_EMIT dataChanged(flags);
}

void TfraCust::btnDeleteClick()
{
    if (MsgBox::show(MsgBox::Kind::Confirmation,
                     QStringLiteral("このデータを削除してもよろしいですか？"),
                     MsgBox::Yes | MsgBox::No) != MsgBox::Yes)
        return;
    LogDetail("TfraCust.btnDeleteClick CustNo=" + QString::number(m_custNo));
    m_dm->DeleteCustomer(m_custNo);
    // The card cannot stay on a deleted customer, so it asks the holder to close it.
    Q_EMIT closeRequested();
}
