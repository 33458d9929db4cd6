// The main window of ringmate_main running a backup that pauses in the database's backup
// state, so that a test can signal or kill the process there. Started by
// tst_end_signal_process with that test's folders and settings; it prints "backup state"
// once the database is in that state, and keeps delivering events for two seconds before
// the copy begins.
#include "db_backup.h"
#include "dm_cmn_u.h"
#include "foundation.h"
#include "ringmate_app.h"
#include "ringmate_u.h"

#include <QDeadlineTimer>
#include <QThread>

#include <cstdio>

int main(int argc, char** argv)
{
    Foundation::pinLocalTimeZone();
    TRingmateApp app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    if (!Foundation::startUp())
        return 1;
    TdmCmn dm;
    TfrmMain window(dm, {});
    if (window.startupAbandoned())
        return 1;
    TDbBackup::setBackupStateHookForTest([] {
        std::puts("backup state");
        std::fflush(stdout);
        const QDeadlineTimer pause(2000);
        while (!pause.hasExpired()) {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
    });
    window.AutoBackup();
    Foundation::shutDown();
    return 0;
}
