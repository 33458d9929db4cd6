#include "dm_cmn_u.h"
#include "foundation.h"
#include "login_u.h"
#include "messenger.h"
#include "msg_box.h"
#include "msg_box_ui.h"
#include "ringmate_app.h"
#include "ringmate_u.h"
#include "single_instance.h"

namespace {

int runMainWindow(TRingmateApp& app)
{
    TdmCmn dm;
    TfrmMain window(dm, app.arguments().mid(1));
    if (window.startupAbandoned())
        return 1;

    Messenger messenger;
    QObject::connect(&messenger, &Messenger::copyDataReceived, &window, &TfrmMain::OnDemoActivate);
    messenger.listenAsMainWindow(window.windowTitle());

    QObject::connect(&window, &TfrmMain::closed, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    QObject::connect(&app, &TRingmateApp::terminationRequested, &window, &TfrmMain::endProgram);
    window.showAtStart();
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    Foundation::pinLocalTimeZone();
    TRingmateApp app(argc, argv);
    // Resident mode hides the window; the program ends only through the main window.
    app.setQuitOnLastWindowClosed(false);
    MsgBoxUi::installWhenDisplayed();
    // The login dialog needs someone to answer it; an unattended station without a display
    // refuses a start that asks for a login.
    if (MsgBoxUi::hasDisplay()) {
        TfrmMain::setLoginDialog([](TdmCmn& dm, QWidget* parent) {
            TfrmLogin dialog(dm, parent);
            return dialog.exec() == QDialog::Accepted;
        });
    }
    if (!Foundation::startUp())
        return 1;
    if (!SingleInstance::guard(app.arguments().mid(1))) {
        Foundation::shutDown();
        return 0;
    }

    int result = 1;
    try {
        result = runMainWindow(app);
    } catch (const std::exception& e) {
        // The window that installed the error handler did not survive its creation.
        TRingmateApp::setErrorHandler(nullptr);
        TRingmateApp::handleError(e);
    }
    Foundation::shutDown();
    return result;
}
