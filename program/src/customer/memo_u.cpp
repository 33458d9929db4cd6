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

#include <QPushButton>

const QString TfrmMemo::kTooLong =
    QStringLiteral("文字数が規定範囲を超えています。(最大半角4000文字)");

TfrmMemo::TfrmMemo(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TfrmMemo>())
{
    ui->setupUi(this);
    setMinimumSize(size());
    connect(ui->BtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->memMemo, &QPlainTextEdit::textChanged, this, &TfrmMemo::showLength);
    ui->memMemo->installEventFilter(this);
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
    m_loaded = ui->memMemo->toPlainText();
    showLength();
}

void TfrmMemo::placeFor(const QString& call, const QRect& keepClear)
{
    ui->lblCall->setText(call);
    ui->lblCall->setVisible(!call.isEmpty());
    QRect place(QPoint(), size());
    if (const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr)
        place.moveCenter(owner->geometry().center());
    setGeometry(ScreenPlace::ontoScreen(ScreenPlace::clearOf(place, keepClear)));
}

QString TfrmMemo::memo() const
{
    const QString text = ui->memMemo->toPlainText();
    if (text.isEmpty())
        return text;
    return CrLfLines(text) + QLatin1String("\r\n");
}

void TfrmMemo::showLength()
{
    const int bytes = Sjis::byteLength(memo());
    ui->lblBytes->setText(QString::number(bytes) + QStringLiteral(" / ") +
                          QString::number(kMaxBytes) + QStringLiteral(" バイト"));
}

void TfrmMemo::done(int result)
{
    if (result != QDialog::Accepted && ui->memMemo->toPlainText() != m_loaded &&
        !UnsavedEdits::confirmDrop())
        return;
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
    ImeMode::apply(ui->memMemo, Kana::InputMode::Hiragana);
}

bool TfrmMemo::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->memMemo) {
        if (event->type() == QEvent::FocusIn)
            UiColours::setFieldBackground(ui->memMemo, UiColours::focus());
        else if (event->type() == QEvent::FocusOut)
            UiColours::setFieldBackground(ui->memMemo, UiColours::window());
    }
    return QDialog::eventFilter(watched, event);
}
