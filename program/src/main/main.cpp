#include "diag_log.h"
#include "foundation.h"
#include "messenger.h"
#include "msg_box_ui.h"
#include "single_instance.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    MsgBoxUi::installWhenDisplayed();
    if (!Foundation::startUp())
        return 1;
    if (!SingleInstance::guard(app.arguments().mid(1))) {
        Foundation::shutDown();
        return 0;
    }

    QMainWindow window;
    window.setObjectName(QStringLiteral("frmMain"));
    window.setWindowTitle(QStringLiteral("ringmate３"));
    Messenger messenger;
    QObject::connect(
        &messenger, &Messenger::copyDataReceived, [](int identifier, const QByteArray& data) {
            if (identifier == 1)
                LogDetail("TfrmMain.OnDemoActivate text=" + Messenger::copyDataText(data));
        });
    messenger.listenAsMainWindow(window.windowTitle());
    window.show();
    LogDetail("TfrmMain.FormCreate");

    const int result = app.exec();
    Foundation::shutDown();
    return result;
}
