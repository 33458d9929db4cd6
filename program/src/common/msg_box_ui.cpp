#include "msg_box_ui.h"

#include "msg_box.h"

#include <QApplication>
#include <QHash>
#include <QMessageBox>
#include <QPushButton>

namespace {

struct ButtonInfo
{
    int button;
    QMessageBox::ButtonRole role;
    const char* caption;
};

const ButtonInfo kButtons[] = {
    {MsgBox::Ok, QMessageBox::AcceptRole, "OK"},
    {MsgBox::Yes, QMessageBox::YesRole, "はい(&Y)"},
    {MsgBox::No, QMessageBox::NoRole, "いいえ(&N)"},
    {MsgBox::Cancel, QMessageBox::RejectRole, "キャンセル"},
};

QMessageBox::Icon iconOf(MsgBox::Kind kind)
{
    switch (kind) {
    case MsgBox::Kind::Warning:
        return QMessageBox::Warning;
    case MsgBox::Kind::Error:
        return QMessageBox::Critical;
    case MsgBox::Kind::Information:
        return QMessageBox::Information;
    case MsgBox::Kind::Confirmation:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

QString titleOf(MsgBox::Kind kind)
{
    switch (kind) {
    case MsgBox::Kind::Warning:
        return QStringLiteral("警告");
    case MsgBox::Kind::Error:
        return QStringLiteral("エラー");
    case MsgBox::Kind::Information:
        return QStringLiteral("情報");
    case MsgBox::Kind::Confirmation:
        return QStringLiteral("確認");
    }
    return QString();
}

int showDialog(MsgBox::Kind kind, const QString& text, int buttons, int defaultButton)
{
    QMessageBox box(iconOf(kind), titleOf(kind), text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    QHash<QAbstractButton*, int> ids;
    for (const ButtonInfo& info : kButtons) {
        if (!(buttons & info.button))
            continue;
        QPushButton* button = box.addButton(QString::fromUtf8(info.caption), info.role);
        ids.insert(button, info.button);
        if (info.button == defaultButton)
            box.setDefaultButton(button);
        if (info.button == MsgBox::Cancel || (ids.size() == 1 && buttons == info.button))
            box.setEscapeButton(button);
    }
    box.exec();
    return ids.value(box.clickedButton(), defaultButton);
}

// The notice stays beside the window that was active and frees itself when closed.
void showNotice(MsgBox::Kind kind, const QString& text, const QString& actionCaption,
                const std::function<void()>& action)
{
    auto* box = new QMessageBox(iconOf(kind), titleOf(kind), text, QMessageBox::NoButton,
                                QApplication::activeWindow());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    if (!actionCaption.isEmpty() && action) {
        QPushButton* run = box->addButton(actionCaption, QMessageBox::ActionRole);
        // The notice closes first; what the button opens may be a dialog of its own.
        QObject::connect(run, &QPushButton::clicked, qApp, [action] {
            QMetaObject::invokeMethod(qApp, action, Qt::QueuedConnection);
        });
    }
    box->setEscapeButton(box->addButton(QStringLiteral("閉じる"), QMessageBox::RejectRole));
    box->show();
}

} // namespace

namespace MsgBoxUi {

bool hasDisplay()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

void installWhenDisplayed()
{
    if (!hasDisplay())
        return;
    MsgBox::setHandler(showDialog);
    MsgBox::setNoticeHandler(showNotice);
}

} // namespace MsgBoxUi
