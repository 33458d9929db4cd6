#pragma once

#include <QString>

#include <functional>

// Every message the user sees goes through MsgBox::show. With a display the widgets layer
// installs a handler that shows a real box; without one (offscreen, unattended station) the
// box's kind and text go to the error log and its default button is taken. Tests queue the
// answers they expect with setNextAnswer; a child process takes them, in order, from
// RINGMATE_MSGBOX_ANSWERS ("yes,no,ok,cancel").
namespace MsgBox {

enum class Kind
{
    Warning,
    Error,
    Information,
    Confirmation
};

enum Button
{
    Ok = 0x1,
    Cancel = 0x2,
    Yes = 0x4,
    No = 0x8
};

using Handler = std::function<int(Kind, const QString& text, int buttons, int defaultButton)>;

// Shows the box and returns the button pressed. `defaultButton` 0 means the first of
// `buttons` in the order Ok, Yes, No, Cancel.
int show(Kind kind, const QString& text, int buttons = Ok, int defaultButton = 0);

// A notice that does not wait for anybody: shown beside the work (never modal) and the
// caller goes on at once. With `actionCaption` the notice offers a button that runs `action`.
// Without a display it goes to the error log like a box.
using NoticeHandler = std::function<void(Kind, const QString& text, const QString& actionCaption,
                                         const std::function<void()>& action)>;
void notify(Kind kind, const QString& text, const QString& actionCaption = QString(),
            const std::function<void()>& action = {});

void setHandler(Handler handler);
void setNoticeHandler(NoticeHandler handler);
void setNextAnswer(int button);
// Boxes shown so far (kind name + ": " + text), for tests.
QStringList shownSoFar();
// Notices shown so far, the same way.
QStringList noticesSoFar();
void clearShown();

} // namespace MsgBox
