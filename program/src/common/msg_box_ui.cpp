#include "msg_box_ui.h"

#include "msg_box.h"

#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace {

struct ButtonInfo
{
    int button;
    QMessageBox::ButtonRole role;
    const char* caption;
};

const ButtonInfo kButtons[] = {
    {MsgBox::Ok, QMessageBox::AcceptRole, "OK(&O)"},
    {MsgBox::Yes, QMessageBox::YesRole, "はい(&Y)"},
    {MsgBox::No, QMessageBox::NoRole, "いいえ(&N)"},
    {MsgBox::Cancel, QMessageBox::RejectRole, "キャンセル(&C)"},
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

// Boxes are at most this share of the screen's width.
constexpr double kScreenShare = 0.6;

// The text keeps the width MsgBoxUi::textWidth gives it; Qt would otherwise wrap a long
// Japanese line at its own fixed limit.
void fitText(QMessageBox& box)
{
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!label)
        return;
    const QScreen* screen = box.screen();
    const int cap = screen ? int(screen->availableGeometry().width() * kScreenShare) : 640;
    label->setWordWrap(true);
    label->setFixedWidth(MsgBoxUi::textWidth(box.text(), label->fontMetrics(), cap));
}

int showDialog(MsgBox::Kind kind, const QString& text, int buttons, int defaultButton)
{
    QMessageBox box(iconOf(kind), titleOf(kind), text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    fitText(box);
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

// For a window system that activates a notice despite its hints (some do with every new
// window, Qt's offscreen platform too): the keyboard goes back to the window and field that
// had it, and a key that reaches the notice meanwhile goes on to that field.
class KeyboardReturn : public QObject
{
public:
    KeyboardReturn(QWidget* notice, QWidget* window, QWidget* field)
        : QObject(notice)
        , m_window(window)
        , m_field(field)
    {
    }

    // Once the notice has all its buttons.
    void watch(QWidget* notice)
    {
        notice->installEventFilter(this);
        for (QWidget* child : notice->findChildren<QWidget*>())
            child->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::WindowActivate:
            if (m_window)
                QMetaObject::invokeMethod(this, &KeyboardReturn::giveBack, Qt::QueuedConnection);
            break;
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::InputMethod:
            if (m_field && m_field->isVisible()) {
                QApplication::sendEvent(m_field, event);
                return true;
            }
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void giveBack()
    {
        if (!m_window || !m_window->isVisible())
            return;
        m_window->activateWindow();
        if (m_field)
            m_field->setFocus(Qt::ActiveWindowFocusReason);
    }

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_field;
};

// The notice stays beside the window that was active and frees itself when closed. It comes
// up while someone may be typing: it never takes the keyboard (a space or Enter meant for a
// memo must not press its buttons); it is answered with the mouse.
void showNotice(MsgBox::Kind kind, const QString& text, const QString& actionCaption,
                const std::function<void()>& action)
{
    QWidget* working = QApplication::activeWindow();
    auto* box = new QMessageBox(iconOf(kind), titleOf(kind), text, QMessageBox::NoButton, working);
    auto* keyboard = new KeyboardReturn(box, working, QApplication::focusWidget());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setAttribute(Qt::WA_ShowWithoutActivating);
    box->setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    box->setWindowModality(Qt::NonModal);
    if (!actionCaption.isEmpty() && action) {
        QPushButton* run = box->addButton(actionCaption, QMessageBox::ActionRole);
        // The notice closes first; what the button opens may be a dialog of its own.
        QObject::connect(run, &QPushButton::clicked, qApp, [action] {
            QMetaObject::invokeMethod(qApp, action, Qt::QueuedConnection);
        });
    }
    box->setEscapeButton(box->addButton(QStringLiteral("閉じる"), QMessageBox::RejectRole));
    for (QAbstractButton* button : box->buttons())
        button->setFocusPolicy(Qt::NoFocus);
    fitText(*box);
    keyboard->watch(box);
    box->show();
}

} // namespace

namespace MsgBoxUi {

bool hasDisplay()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

int textWidth(const QString& text, const QFontMetrics& metrics, int widthCap)
{
    // Room for one more character at the end of a line: Japanese line breaking moves a
    // closing mark (。 」 ？) together with the character before it.
    const int slack = 2 * metrics.horizontalAdvance(QChar(u'あ'));
    int width = 0;
    const QStringList paragraphs = QString(text).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
    for (const QString& paragraph : paragraphs) {
        const int advance = metrics.horizontalAdvance(paragraph);
        const int lines = (advance + widthCap - 1) / std::max(widthCap, 1);
        width = std::max(width, lines <= 1 ? advance : (advance + lines - 1) / lines);
    }
    return std::min(width + slack, std::max(widthCap, slack));
}

void installWhenDisplayed()
{
    if (hasDisplay())
        install();
}

void install()
{
    MsgBox::setHandler(showDialog);
    MsgBox::setNoticeHandler(showNotice);
}

} // namespace MsgBoxUi
