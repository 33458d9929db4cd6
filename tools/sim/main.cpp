/*
 * Runs the demo caller's window until the user closes it, between Foundation start-up and
 * shut-down; a failed start-up ends with 1 and shows no window.
 */
#include "foundation.h"
#include "msg_box_ui.h"
#include "ringmate_sim_u.h"

#include <QApplication>

int main(int argc, char** argv)
{
    Foundation::pinLocalTimeZone();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("ringmate用デモ電話発信"));
    app.setApplicationDisplayName(QStringLiteral("ringmate用デモ電話発信"));
    MsgBoxUi::installWhenDisplayed();
    if (!Foundation::startUp())
        return 1;
    int result = 0;
    {
        TForm1 form;
        form.show();
        result = app.exec();
    }
    Foundation::shutDown();
    return result;
}
