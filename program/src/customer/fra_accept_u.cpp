/*
 * Shows one support record on its own page and lets the user browse, edit, save, cancel or delete
 * it. The constructor places the page in its sheet, loads the record (or sets up a blank one) and
 * then enters the starting mode. SetMode snapshots the fields' values each time it runs, and
 * Edited compares the fields against that snapshot. Saving checks the text lengths, builds a
 * TAccept and inserts or updates it through the data module, then returns to read-only. The card
 * learns about each outcome only through the signals: captionChanged, addRequested, saved, deleted
 * and closeRequested.
 */
#include "fra_accept_u.h"

#include "ui_fra_accept_u.h"

#include "clock.h"
#include "cust_card_rules.h"
#include "diag_log.h"
#include "dm_cmn_u.h"
#include "fra_cust_u.h"
#include "input_check.h"
#include "master_cache.h"
#include "msg_box.h"
#include "style_icons.h"
#include "text_helpers.h"
#include "unsaved_edits.h"
#include "window_colours.h"

#include <QApplication>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// A disabled button falls back to the application palette's button colour, so only Save and Cancel
// in edit mode show their own colours.
void paintButton(QPushButton* button, bool enabled, const QColor& colour)
{
    button->setEnabled(enabled);
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button,
                     enabled ? colour : QApplication::palette().color(QPalette::Button));
    button->setPalette(palette);
}

// The ID at the chosen position of a list, empty for no choice or the empty first entry.
QString chosenId(const QComboBox* box, const QStringList& ids)
{
    // For example, with five IDs, index 3 gives ids[3], while index 0 or -1 gives an empty string;
    // an index past the end of the list also gives an empty string.
    const int index = box->currentIndex();
    return index > 0 && index < ids.size() ? ids.at(index) : QString();
}

} // namespace

TfraAccept::TfraAccept(QWidget* sheet, TfraCust* card, const TCustCardSetup& setup, TdmCmn* dm,
                       bool readOnly, const QString& logNo, int actNo)
    : QWidget(sheet)
    , ui(std::make_unique<Ui::TfraAccept>())
    , m_card(card)
    , m_setup(setup)
    , m_dm(dm)
    , m_actNo(actNo)
    , m_logNo(logNo)
{
    LogDetail("TfraAccept.Create FLogNo=" + logNo);
    ui->setupUi(this);
    // A sheet without a layout gets one with no margins, so that the page fills the whole tab.
    if (!sheet->layout()) {
        auto* sheetLayout = new QVBoxLayout(sheet);
        sheetLayout->setContentsMargins(0, 0, 0, 0);
    }
    sheet->layout()->addWidget(this);
    ui->btnActAdd->setIcon(sharedStandardIcon(QStyle::SP_FileIcon));
    ui->btnActEdit->setIcon(sharedStandardIcon(QStyle::SP_FileDialogDetailedView));
    ui->btnActDel->setIcon(sharedStandardIcon(QStyle::SP_TrashIcon));
    ui->DateTimePicker1->setInputMethodHints(Qt::ImhPreferLatin);
    ui->DateTimePicker2->setInputMethodHints(Qt::ImhPreferLatin);

    // These seven fields get focus colouring, the palette set in SetMode and the unsaved-edit
    // snapshot; a field missing from this list would not count towards Edited.
    m_fields = {ui->DateTimePicker1, ui->DateTimePicker2, ui->cbxTypeName, ui->cbxResultName,
                ui->cbxUserName,     ui->edtTitle,        ui->richContent};
    for (QWidget* field : m_fields)
        field->installEventFilter(this);

    // The page does not open the new record itself; the card opens it on a page of its own.
    connect(ui->btnActAdd, &QToolButton::clicked, this, &TfraAccept::addRequested);
    connect(ui->btnActEdit, &QToolButton::clicked, this, &TfraAccept::btnActEditClick);
    connect(ui->btnActDel, &QToolButton::clicked, this, &TfraAccept::btnActDelClick);
    connect(ui->btnSave, &QPushButton::clicked, this, &TfraAccept::btnSaveClick);
    connect(ui->btnCancel, &QPushButton::clicked, this, &TfraAccept::btnCancelClick);

    // LoadData must run before SetMode: SetMode takes the snapshot, so loading afterwards would
    // make the loaded values count as unsaved edits.
    LoadData(m_actNo);
    SetMode(readOnly);
}

TfraAccept::~TfraAccept() = default;

QString TfraAccept::Caption() const
{
    // The caption depends on both the number and the mode, which is why SetMode emits it again on
    // every switch.
    return CustCard::acceptCaption(m_actNo, m_readOnly);
}

// Fills the fields from the record; a record that is gone (or a new one) leaves them as a
// blank record of now by the logged-in user. The content is replaced only by a record read.
void TfraAccept::LoadData(int actNo)
{
    const QDateTime now = Clock::now();
    ui->DateTimePicker1->setDate(now.date());
    ui->DateTimePicker2->setTime(now.time());
    ui->edtTitle->clear();
    // Without a master cache, this empty cache leaves the type and result lists empty, and the
    // users come from the setup's own lists.
    static const TMasterCache noMasters;
    const TMasterCache& masters = m_setup.masters ? *m_setup.masters : noMasters;
    const QStringList& userNames = m_setup.masters ? masters.userNames : m_setup.userNames;
    // The IDs behind the lists as they are filled now, for saving what is chosen in them.
    m_userIds = m_setup.masters ? masters.userIds : m_setup.userIds;
    m_typeIds = masters.typeIds;
    m_resultIds = masters.resultIds;
    // Filling with an empty ID selects the first entry, or nothing when the list is empty; the
    // user list preselects the logged-in user.
    fillChoices(ui->cbxTypeName, masters.typeNames, m_typeIds, QString());
    fillChoices(ui->cbxResultName, masters.resultNames, m_resultIds, QString());
    fillChoices(ui->cbxUserName, userNames, m_userIds, m_setup.loggedInUserId);
    if (actNo == -1)
        return;
    TAccept accept;
    // A record that cannot be read keeps the blank defaults set above.
    if (!m_dm->GetAcceptData(actNo, accept))
        return;
    ui->DateTimePicker1->setDate(accept.ACT_DT.date());
    ui->DateTimePicker2->setTime(accept.ACT_DT.time());
    // Each list is filled again so that it selects the record's ID; an ID missing from the list
    // selects nothing.
    fillChoices(ui->cbxUserName, userNames, m_userIds, accept.USERID);
    fillChoices(ui->cbxTypeName, masters.typeNames, m_typeIds, accept.TYPE_ID);
    fillChoices(ui->cbxResultName, masters.resultNames, m_resultIds, accept.RESULT_ID);
    ui->edtTitle->setText(accept.TITLE);
    // LfLines here and CrLfLines in checkLengths and btnSaveClick convert the content in opposite
    // directions between the editor and the stored form.
    ui->richContent->setPlainText(LfLines(accept.CONTENT));
}

// An ID that is not in the list (a deleted type, a user no longer valid) shows no choice.
void TfraAccept::fillChoices(QComboBox* box, const QStringList& names, const QStringList& ids,
                             const QString& id)
{
    box->clear();
    box->addItems(names);
    // For example, with ids ["10","20"], id "20" selects index 1 and id "30" selects -1; an empty
    // id selects 0, or -1 when there are no names.
    box->setCurrentIndex(id.isEmpty() ? (names.isEmpty() ? -1 : 0) : int(ids.indexOf(id)));
}

void TfraAccept::SetMode(bool readOnly)
{
    // This is set first because fieldColour, called below, reads it.
    m_readOnly = readOnly;
    const bool editing = !readOnly;
    for (QWidget* field :
         {static_cast<QWidget*>(ui->DateTimePicker1), static_cast<QWidget*>(ui->DateTimePicker2),
          static_cast<QWidget*>(ui->cbxTypeName), static_cast<QWidget*>(ui->cbxResultName),
          static_cast<QWidget*>(ui->cbxUserName), static_cast<QWidget*>(ui->edtTitle)})
        field->setEnabled(editing);
    // The content editor is never disabled, only made read-only, so that it stays scrollable and
    // selectable; isWritable accounts for this.
    ui->richContent->setReadOnly(readOnly);
    const QPalette app = QApplication::palette();
    for (QWidget* field : m_fields) {
        UiColours::setFieldBackground(field, fieldColour());
        // A read-only record stays readable: its disabled fields keep the normal text colour.
        QPalette palette = field->palette();
        palette.setColor(QPalette::Disabled, QPalette::Text,
                         app.color(QPalette::Active, QPalette::Text));
        palette.setColor(QPalette::Disabled, QPalette::ButtonText,
                         app.color(QPalette::Active, QPalette::ButtonText));
        field->setPalette(palette);
    }
    paintButton(ui->btnSave, editing, UiColours::saveButton());
    paintButton(ui->btnCancel, editing, UiColours::cancelButton());
    // Add, edit and delete work only while a stored record is being browsed, never on a new record
    // or during an edit.
    const bool stored = m_actNo != -1;
    for (QToolButton* button : {ui->btnActAdd, ui->btnActEdit, ui->btnActDel})
        button->setEnabled(readOnly && stored);
    // After a save this snapshot becomes the new baseline, so Edited turns false again.
    m_savedState = UnsavedEdits::values(m_fields);
    Q_EMIT captionChanged(Caption());
}

bool TfraAccept::Edited() const
{
    // A record in read-only mode never counts as edited, whatever its fields hold.
    return !m_readOnly && UnsavedEdits::values(m_fields) != m_savedState;
}

QColor TfraAccept::fieldColour() const
{
    return m_readOnly ? UiColours::infoTip() : UiColours::window();
}

bool TfraAccept::isWritable(QWidget* field) const
{
    // The content editor is always enabled, so its writability comes from its read-only flag
    // instead.
    return field == ui->richContent ? !ui->richContent->isReadOnly() : field->isEnabled();
}

bool TfraAccept::eventFilter(QObject* watched, QEvent* event)
{
    auto* field = qobject_cast<QWidget*>(watched);
    if (field && m_fields.contains(field)) {
        // Focus on a read-only field keeps the browse colour; focus leaving a field always
        // restores the mode's colour.
        if (event->type() == QEvent::FocusIn && isWritable(field))
            UiColours::setFieldBackground(field, UiColours::focus());
        else if (event->type() == QEvent::FocusOut)
            UiColours::setFieldBackground(field, fieldColour());
    }
    // The filter only recolours fields and never consumes an event.
    return QWidget::eventFilter(watched, event);
}

void TfraAccept::btnActEditClick()
{
    SetMode(false);
}

void TfraAccept::btnCancelClick()
{
    // The user is asked only when the fields differ from the snapshot.
    if (Edited() && !UnsavedEdits::confirmDrop())
        return;
    // A record that was never stored has nothing to go back to, so the page asks to be closed with
    // 0.
    if (m_actNo == -1) {
        Q_EMIT closeRequested(0);
        return;
    }
    // Reloading discards the edits before the page returns to read-only.
    LoadData(m_actNo);
    SetMode(true);
}

void TfraAccept::btnActDelClick()
{
    if (m_actNo == -1)
        return;
    if (MsgBox::show(MsgBox::Kind::Confirmation,
                     QStringLiteral("開いているいる対応内容を削除してよろしいですか？"),
                     MsgBox::Ok | MsgBox::Cancel) != MsgBox::Ok)
        return;
    LogDetail("TfraAccept.btnActDelClick ActNo=" + QString::number(m_actNo));
    // The card is told with `deleted` first; because the close request is queued, the page still
    // exists while the card refreshes its lists.
    m_dm->DeleteAccept(m_actNo);
    Q_EMIT deleted(m_actNo);
    Q_EMIT closeRequested(m_actNo);
}

// The subject and the text must be storable in their columns (Windows-31J characters, the
// width in Shift-JIS bytes); otherwise the user is told instead of a database error, and the
// record stays in edit mode.
bool TfraAccept::checkLengths()
{
    const struct
    {
        QWidget* field;
        const char* column;
        const char* label;
        QString text;
    } fields[] = {{ui->edtTitle, "TITLE", "件名", ui->edtTitle->text()},
                  {ui->richContent, "CONTENT", "内容", CrLfLines(ui->richContent->toPlainText())}};
    for (const auto& f : fields) {
        const int width = m_dm->GetFieldLength(QStringLiteral("ACCEPT_T"), QLatin1String(f.column));
        // The check stops at the first field that does not fit, and the record stays in edit mode.
        if (!InputCheck::acceptsText(f.field, QString::fromUtf8(f.label), f.text, width))
            return false;
    }
    return true;
}

void TfraAccept::btnSaveClick()
{
    // A CustNo of -1 means the customer is not stored yet, so there is nothing to attach the
    // record to.
    if (m_card->CustNo() == -1) {
        MsgBox::show(MsgBox::Kind::Warning, QStringLiteral("顧客情報が未登録のため登録できません。"
                                                           "顧客情報を先に保存してください。"));
        return;
    }
    if (!checkLengths())
        return;
    TAccept accept;
    accept.ACT_NO = m_actNo;
    accept.CUST_NO = QString::number(m_card->CustNo());
    const QTime time = ui->DateTimePicker2->time();
    // Seconds are dropped: a time of 14:05:37 is stored as 14:05.
    accept.ACT_DT = QDateTime(ui->DateTimePicker1->date(), QTime(time.hour(), time.minute()));
    accept.USERID = chosenId(ui->cbxUserName, m_userIds);
    accept.TYPE_ID = chosenId(ui->cbxTypeName, m_typeIds);
    accept.RESULT_ID = chosenId(ui->cbxResultName, m_resultIds);
    accept.TITLE = ui->edtTitle->text();
    accept.CONTENT = CrLfLines(ui->richContent->toPlainText());
    // This is decided before InsertAccept changes m_actNo.
    const bool inserted = m_actNo == -1;
    if (inserted) {
        LogDetail("TfraAccept.btnSaveClick FLogNo=" + m_logNo);
        // The call number is kept only if it parses as an integer: "123" is stored, while "" or
        // "abc" is stored as empty.
        bool whole = false;
        m_logNo.toInt(&whole);
        accept.LOG_NO = whole ? m_logNo : QString();
        LogDetail("TfraAccept.btnSaveClick Accept.LogNo=" + accept.LOG_NO);
        // Keeping the new number makes later saves updates rather than inserts, and lets the
        // caption show the number.
        m_actNo = m_dm->InsertAccept(accept);
    } else {
        m_dm->UpdateAccept(accept);
    }
    // The signal goes out before SetMode, which then takes the new snapshot and emits the caption.
    Q_EMIT saved(inserted);
    SetMode(true);
}
