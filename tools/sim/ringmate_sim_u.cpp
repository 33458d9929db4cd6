#include "ringmate_sim_u.h"

#include "diag_log.h"
#include "messenger.h"
#include "msg_box.h"
#include "settings.h"
#include "typed_number.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>

namespace {

const QString kMainWindowTitle = QStringLiteral("ringmate３");

QFont largeFont(const QWidget* widget)
{
    QFont font = widget->font();
    font.setPointSizeF(font.pointSizeF() * 1.6);
    return font;
}

} // namespace

TForm1::TForm1(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
    , EdtTel(new QLineEdit(this))
    , Button1(new QPushButton(QStringLiteral("発信"), this))
    , BitBtn1(new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton),
                              QStringLiteral("閉じる"), this))
{
    setObjectName("Form1");
    setWindowTitle(QStringLiteral("ringmate用デモ電話発信"));

    auto* label = new QLabel(QStringLiteral("発信番号："), this);
    label->setObjectName("Label1");
    label->setFont(largeFont(label));
    EdtTel->setObjectName("EdtTel");
    EdtTel->setFont(largeFont(EdtTel));
    EdtTel->setMaxLength(kMaxNumberLength);
    EdtTel->setInputMethodHints(Qt::ImhPreferLatin);
    Button1->setObjectName("Button1");
    Button1->setDefault(true);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setAutoDefault(false);
    auto* note = new QLabel(QStringLiteral("※最初の着信では「発信者不明」と出るので、その後電話帳を"
                                           "開いて顧客名を編集してください。"),
                            this);
    note->setObjectName("Label2");
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: maroon;"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0);
    grid->addWidget(EdtTel, 0, 1);
    grid->addWidget(Button1, 0, 2);
    grid->addWidget(note, 1, 0, 1, 2);
    grid->addWidget(BitBtn1, 1, 2);
    EdtTel->setMinimumWidth(EdtTel->fontMetrics().horizontalAdvance(QString(18, '0')));

    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void TForm1::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    move(0, 0);
}

void TForm1::Button1Click()
{
    if (EdtTel->text().isEmpty()) {
        MsgBox::show(MsgBox::Kind::Warning, QStringLiteral("発信番号を入力してください。"));
        return;
    }
    // A LAN client shows only the calls its server recorded; a demo call sent to it would
    // vanish without a trace.
    if (gSettings().isClient()) {
        MsgBox::show(
            MsgBox::Kind::Warning,
            QStringLiteral("このパソコンはLANのクライアントのため、デモ着信は表示されません。"
                           "サーバのパソコンで発信してください。"));
        return;
    }
    // A number typed in full width or with dashes goes as the digits a line would report.
    SendMsg(TypedNumber::storedPhone(EdtTel->text()));
}

// A main program that is found but does not take the message is no better than none: the
// user is told the same, instead of believing the call was made.
bool TForm1::SendMsg(const QString& text)
{
    LogDetail("TForm1.SendMsg " + text);
    const QString window = MessengerClient::findWindow(kMainWindowTitle);
    if (window.isEmpty() ||
        !MessengerClient::sendCopyData(window, 1, Messenger::copyDataBytes(text))) {
        MsgBox::show(MsgBox::Kind::Warning,
                     QStringLiteral("ringmate３を起動してから発信してください。"));
        return false;
    }
    return true;
}
