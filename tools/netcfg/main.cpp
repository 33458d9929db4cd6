/*
 * Runs the LAN setup window. It pins the local time zone before QApplication exists, starts the
 * foundation, shows TfrmLan until it closes, and shuts the foundation down on every path after a
 * successful start.
 */
#include "diag_log.h"
#include "dm_cmn_u.h"
#include "foundation.h"
#include "msg_box.h"
#include "msg_box_ui.h"
#include "ringmate_netcfg_u.h"

#include <QApplication>

int main(int argc, char** argv)
{
    Foundation::pinLocalTimeZone();
    QApplication app(argc, argv);
    MsgBoxUi::installWhenDisplayed();
    if (!Foundation::startUp())
        return 1;
    // Stays 1 when the window throws; otherwise it is the event loop's exit code.
    int result = 1;
    try {
        // The data module only prepares its connection; "設定" opens it to test the location.
        TdmCmn dm;
        TfrmLan window(dm);
        window.show();
        result = app.exec();
    } catch (const std::exception& e) {
        LogError(QStringLiteral("ringmate_netcfg: ") + QString::fromUtf8(e.what()));
        MsgBox::show(MsgBox::Kind::Error, QString::fromUtf8(e.what()));
    }
    Foundation::shutDown();
    return result;
}
