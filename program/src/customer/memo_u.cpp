/*
 * A dialog that edits one call's memo and holds it to kMaxBytes as stored. load turns stored text
 * into editor lines, and memo() turns editor lines back into stored text with a final CR LF. Typed
 * keys, input method commits, Ctrl+V, the context menu's paste and drops all pass through the
 * event filter, which uses lengthWith to measure the result before it goes in. done keeps the
 * window open on an unconfirmed cancel of changed text, a failed input check or an overlong memo.
 */
#include "memo_u.h"
#include "ui_memo_u.h"

#include "codec.h"
#include "diag_log.h"
#include "input_check.h"
#include "input_mode.h"
#include "msg_box.h"
#include "screen_place.h"
#include "text_helpers.h"
#include "unsaved_edits.h"
#include "window_colours.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

// Public so that other code can show the same warning text.
const QString TfrmMemo::kTooLong =
    QStringLiteral("文字数が規定範囲を超えています。(最大半角4000文字)");

namespace {

// Appended to the counter so the user knows why the count exceeds the characters typed.
const QString kCountNote = QStringLiteral("（改行2バイト）");
const QString kCountHint =
    QStringLiteral("保存される長さです。改行は2バイトと数え、最後の行の終わりにも"
                   "改行が付きます。");

// The text a key press types: nothing for control keys (Backspace, Tab, arrows).
QString printable(const QString& text)
{
    // One non-printable character makes the whole text count as nothing; refusesTyped never
    // refuses an empty text, so Backspace or Delete still works at the limit.
    for (const QChar c : text)
        if (!c.isPrint())
            return QString();
    return text;
}

} // namespace

TfrmMemo::TfrmMemo(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TfrmMemo>())
{
    ui->setupUi(this);
    // The size from the designer becomes the smallest the dialog can be resized to.
    setMinimumSize(size());
    connect(ui->BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->memMemo, &QPlainTextEdit::textChanged, this, &TfrmMemo::showLength);
    // Key, focus and input method events reach the editor, while drops and context menus arrive at
    // its viewport; both are filtered.
    ui->memMemo->installEventFilter(this);
    ui->memMemo->viewport()->installEventFilter(this);
    ui->lblBytes->setToolTip(kCountHint);
    ui->lblCall->hide();
    UiColours::setFieldBackground(ui->memMemo, UiColours::window());
}

TfrmMemo::~TfrmMemo() = default;

void TfrmMemo::load(int logNo, const QString& memo)
{
    m_logNo = logNo;
    // A stored memo ends with its last line's CR LF; the editor shows no empty line for it.
    QString text = LfLines(memo);
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    ui->memMemo->setPlainText(text);
    // Taken back from the editor, not from `text`, so done compares like with like.
    m_loaded = ui->memMemo->toPlainText();
    showLength();
}

void TfrmMemo::placeFor(const QString& call, const QRect& keepClear)
{
    ui->lblCall->setText(call);
    ui->lblCall->setVisible(!call.isEmpty());
    // Starts at the dialog's own size and is centred on the owner's window only when there is a
    // parent; it is then moved off keepClear and kept on a screen.
    QRect place(QPoint(), size());
    if (const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr)
        place.moveCenter(owner->geometry().center());
    setGeometry(ScreenPlace::ontoScreen(ScreenPlace::clearOf(place, keepClear)));
}

QString TfrmMemo::memo() const
{
    const QString text = ui->memMemo->toPlainText();
    // An empty editor stores an empty memo, with no lone CR LF.
    if (text.isEmpty())
        return text;
    // The last line also gets CR LF: editor text "ab" is stored as "ab\r\n", 4 bytes.
    return CrLfLines(text) + QLatin1String("\r\n");
}

// The count is of the memo as it is stored: Shift-JIS bytes, every line end (also the last
// line's) two bytes.
void TfrmMemo::showLength()
{
    const int bytes = Sjis::byteLength(memo());
    ui->lblBytes->setText(QString::number(bytes) + QStringLiteral(" / ") +
                          QString::number(kMaxBytes) + QStringLiteral(" バイト") + kCountNote);
    // Red already at exactly kMaxBytes, though such a memo is still accepted.
    ui->lblBytes->setStyleSheet(bytes >= kMaxBytes ? QStringLiteral("color: #b00000;") : QString());
}

// The stored length the memo would have with `text` typed or pasted over the selection.
int TfrmMemo::lengthWith(const QString& text) const
{
    const QTextCursor cursor = ui->memMemo->textCursor();
    QString result = ui->memMemo->toPlainText();
    // Replays the edit as the editor would do it: the selection is removed and the text put in its
    // place with CR dropped. Example: memo "abc" with "b" selected, typing "xy" gives "axyc",
    // stored "axyc\r\n", 6 bytes.
    result.replace(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart(),
                   QString(text).replace(QLatin1Char('\r'), QString()));
    // Matches memo(): text that becomes empty counts 0, not 2.
    if (result.isEmpty())
        return 0;
    return Sjis::byteLength(CrLfLines(result) + QLatin1String("\r\n"));
}

// Typing stops at the limit: the counter turns red and nothing more goes in.
bool TfrmMemo::refusesTyped(const QString& text)
{
    // Input that brings the memo to exactly kMaxBytes is let through.
    if (text.isEmpty() || lengthWith(text) <= kMaxBytes)
        return false;
    QApplication::beep();
    showLength();
    // Bold marks the refusal; the next textChanged calls showLength, which resets the style to
    // plain red or none.
    ui->lblBytes->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold;"));
    return true;
}

// A paste that would not fit is refused as a whole, at once, with the numbers.
void TfrmMemo::pasteChecked()
{
    // Measured against the current selection, because paste() replaces it.
    const QString text = QGuiApplication::clipboard()->text();
    const int after = lengthWith(text);
    if (after <= kMaxBytes) {
        ui->memMemo->paste();
        return;
    }
    MsgBox::show(MsgBox::Kind::Warning,
                 QStringLiteral("貼り付けるとメモが%1バイトになり、上限の%2バイトを超えるため"
                                "貼り付けません。\r\n（いまのメモは%3バイトです。改行は2バイトと"
                                "数え、最後の行の終わりにも改行が付きます）")
                     .arg(after)
                     .arg(kMaxBytes)
                     .arg(Sjis::byteLength(memo())));
    // The message box takes focus; it is handed back so typing can go on.
    ui->memMemo->setFocus();
}

void TfrmMemo::showContextMenu(const QPoint& globalPos)
{
    // The unique_ptr deletes the menu once exec returns.
    std::unique_ptr<QMenu> menu(ui->memMemo->createStandardContextMenu());
    for (QAction* action : menu->actions()) {
        if (action->objectName() == QLatin1String("edit-paste")) {
            // Drops the editor's own paste connection, so only pasteChecked runs for this action.
            action->disconnect();
            connect(action, &QAction::triggered, this, &TfrmMemo::pasteChecked);
        }
    }
    menu->exec(globalPos);
}

void TfrmMemo::done(int result)
{
    // Accepting skips the question; if the user declines to drop the changes, the dialog stays
    // open.
    if (result != QDialog::Accepted && ui->memMemo->toPlainText() != m_loaded &&
        !UnsavedEdits::confirmDrop())
        return;
    // The input check runs before the length check, so its own warning comes first.
    if (result == QDialog::Accepted &&
        !InputCheck::acceptsText(ui->memMemo, QStringLiteral("メモ"), memo(), -1))
        return;
    if (result == QDialog::Accepted && Sjis::byteLength(memo()) > kMaxBytes) {
        LogDetail("TfrmMemo.BtnOkClick over " + QString::number(Sjis::byteLength(memo())));
        MsgBox::show(MsgBox::Kind::Warning, kTooLong);
        ui->memMemo->setFocus();
        return;
    }
    QDialog::done(result);
}

void TfrmMemo::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Applied on each show, because one window is reused for every call.
    ImeMode::apply(ui->memMemo, Kana::InputMode::Hiragana);
}

bool TfrmMemo::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->memMemo) {
        switch (event->type()) {
        case QEvent::FocusIn:
            // The focus colour is set on entering the editor and the window colour is restored on
            // leaving it.
            UiColours::setFieldBackground(ui->memMemo, UiColours::focus());
            break;
        case QEvent::FocusOut:
            UiColours::setFieldBackground(ui->memMemo, UiColours::window());
            break;
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            // Checked first, so Ctrl+V is measured as the clipboard text, not as the key's own
            // text.
            if (key->matches(QKeySequence::Paste)) {
                pasteChecked();
                return true;
            }
            // Return and Enter count as "\n", stored as CR LF: two more bytes, so at 3999 bytes a
            // line break is refused.
            const bool lineEnd = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            if (refusesTyped(lineEnd ? QStringLiteral("\n") : printable(key->text())))
                return true;
            break;
        }
        case QEvent::InputMethod:
            // Only committed text is measured; text still being composed passes.
            if (refusesTyped(static_cast<QInputMethodEvent*>(event)->commitString()))
                return true;
            break;
        default:
            break;
        }
    }
    // The context menu's paste is checked like Ctrl+V.
    if ((watched == ui->memMemo || watched == ui->memMemo->viewport()) &&
        event->type() == QEvent::ContextMenu) {
        showContextMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
        // Consumed, so the editor's own menu, with its unchecked paste, never opens.
        return true;
    }
    if (watched == ui->memMemo->viewport() && event->type() == QEvent::Drop) {
        const auto* drop = static_cast<QDropEvent*>(event);
        // Only text drops are measured; other drops go on to the editor.
        if (drop->mimeData()->hasText() && refusesTyped(drop->mimeData()->text()))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}
