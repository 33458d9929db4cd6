/*
 * Builds the installation the benchmarks run on. useFolder points the program's data folder,
 * runtime folder and Qt platform at one folder through environment variables, so it has to run
 * before Qt starts. prepare creates the folders, settings and database, then tops LOG up to the
 * wanted row count in bulk statements. fillToday adds calls dated today. Both open a data module
 * of their own and only add rows, so later runs reuse what earlier runs filled.
 */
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

// Counts through the shared work query and closes it so the query can be reused.
int logRows(TdmCmn& dm)
{
    FbQuery& query = dm.sqlWork();
    query.setSql("select count(*) from LOG");
    query.open();
    const int rows = query.field(0).asInt();
    query.close();
    return rows;
}

// One statement that inserts `count` calls, 300 a day from 2017 on, so the fill takes
// seconds instead of a million round trips.
void fillLog(TdmCmn& dm, int first, int count)
{
    // The loop variable runs from first to first + count, so the dates carry on from earlier
    // fills: i / 300 days after 2017/01/01 08:00 plus mod(i, 300) / 600 of a day. For example, i =
    // 301 gives 2017/01/02 08:02:24.
    const QString sql =
        QStringLiteral(
            "execute block as declare i integer = %1; begin "
            "while (i < %2) do begin "
            "insert into LOG (LOG_NO, DT_FROM, TEL_NO, TEL_TYPE, DT_TO, TEL_TERM, TEL_MEMO, "
            "TEL_TIME, PORT_NO) values (gen_id(SEQ_LOG_NO, 1), "
            "cast('2017/01/01 08:00:00' as timestamp) + (:i / 300) + mod(:i, 300) / 600.0, "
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
    // Qt expects a runtime folder that only its owner can use.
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
    // Sets No as the answer to the next message box before InitTables.
    MsgBox::setNextAnswer(MsgBox::No);
    dm.InitTables();
    // COM1 of a new database leads nowhere, so the run measures no serial device.
    IniWrite("COM_PORTS", "COM1", Folders::dataFolder() + "/no-device");
    int have = logRows(dm);
    QElapsedTimer fillTime;
    fillTime.start();
    while (have < rows) {
        // Each block inserts at most 100,000 rows; a fill up to 1,000,000 from empty takes ten
        // blocks.
        const int chunk = qMin(100000, rows - have);
        fillLog(dm, have, chunk);
        have += chunk;
    }
    std::printf("database %s: %d LOG rows (filled in %lld ms)\n", qPrintable(dm.databasePath()),
                have, fillTime.elapsed());
}

void fillToday(int calls)
{
    TdmCmn dm;
    const QDateTime midnight(QDate::currentDate(), QTime(0, 0));
    FbQuery& query = dm.sqlWork();
    query.setSql("select count(*) from LOG where DT_FROM >= ?");
    query.bind(midnight);
    query.open();
    const int have = query.field(0).asInt();
    query.close();
    // The count covers every row from midnight on, so nothing is added when enough are already
    // there.
    if (have >= calls)
        return;
    // Spread evenly between midnight and a minute ago.
    const double step =
        double(midnight.secsTo(QDateTime::currentDateTime()) - 60) / double(calls - have) / 86400.0;
    // The step is in days. At 10:00 with 600 calls to add it is (36,000 − 60) / 600 / 86,400,
    // about 59.9 s, so the last call lands before a minute ago.
    const QString sql =
        QStringLiteral("execute block as declare i integer = 0; begin "
                       "while (i < %1) do begin "
                       "insert into LOG (LOG_NO, DT_FROM, TEL_NO, TEL_TYPE, DT_TO, TEL_TERM, "
                       "TEL_MEMO, TEL_TIME, PORT_NO) values (gen_id(SEQ_LOG_NO, 1), "
                       "cast('%2' as timestamp) + :i * %3, "
                       "'04' || lpad(mod(:i * 7919, 100000000), 8, '0'), '着信', null, '', '', "
                       "0, 1); i = i + 1; end end")
            .arg(calls - have)
            .arg(midnight.toString("yyyy/MM/dd HH:mm:ss"))
            .arg(step, 0, 'f', 12);
    dm.IBDatabase1().executeImmediate(sql);
    std::printf("today: %d calls\n", calls);
}

} // namespace BenchInstallation
