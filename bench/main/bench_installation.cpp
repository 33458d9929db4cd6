#include "bench_installation.h"

#include "dm_cmn_u.h"
#include "fb_client.h"
#include "folders.h"
#include "ini_file.h"
#include "msg_box.h"
#include "settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

namespace {

int logRows(TdmCmn& dm)
{
    FbQuery& query = dm.sqlWork();
    query.setSql("select count(*) from LOG");
    query.open();
    const int rows = query.field(0).asInt();
    query.close();
    return rows;
}

// One statement that inserts `count` calls spread over the last five years, so the fill
// takes seconds instead of a million round trips.
void fillLog(TdmCmn& dm, int first, int count)
{
    const QString sql =
        QStringLiteral(
            "execute block as declare i integer = %1; begin "
            "while (i < %2) do begin "
            "insert into LOG (LOG_NO, DT_FROM, TEL_NO, TEL_TYPE, DT_TO, TEL_TERM, TEL_MEMO, "
            "TEL_TIME, PORT_NO) values (gen_id(SEQ_LOG_NO, 1), "
            "cast('2021/01/01 08:00:00' as timestamp) + (:i / 550) + mod(:i, 550) / 1100.0, "
            "'03' || lpad(mod(:i * 7919, 100000000), 8, '0'), '着信', null, '', '', 0, 1); "
            "i = i + 1; end end")
            .arg(first)
            .arg(first + count);
    dm.IBDatabase1().executeImmediate(sql);
}

} // namespace

namespace BenchInstallation {

void useFolder(const QString& folder)
{
    const QString runtime = folder + "/runtime";
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("RINGMATE_APPDATA", QFile::encodeName(folder));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

void prepare(int rows)
{
    Folders::createAtStart();
    ReadInifile();
    TdmCmn dm;
    dm.EnsureDatabaseFile();
    MsgBox::setNextAnswer(MsgBox::No);
    dm.InitTables();
    // COM1 of a new database leads nowhere, so the run measures no serial device.
    IniWrite("COM_PORTS", "COM1", Folders::dataFolder() + "/no-device");
    int have = logRows(dm);
    QElapsedTimer fillTime;
    fillTime.start();
    while (have < rows) {
        const int chunk = qMin(100000, rows - have);
        fillLog(dm, have, chunk);
        have += chunk;
    }
    std::printf("database %s: %d LOG rows (filled in %lld ms)\n", qPrintable(dm.databasePath()),
                have, fillTime.elapsed());
}

} // namespace BenchInstallation
