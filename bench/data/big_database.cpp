/*
 * Builds the benchmark database: the base schema is created, then customers with their phone-book
 * entries, unknown callers' phone-book entries and calls are inserted through Firebird EXECUTE
 * BLOCK statements on one connection. The schema upgrade runs before the rows for AsGrown and
 * after them for Computed, which decides whether its indexes ever see full tables. The SQL pads
 * numbers to eight digits exactly as customerNumber and unknownNumber do, so the two always agree.
 * Progress lines go to stdout.
 */
#include "big_database.h"

#include "base_schema.h"
#include "db_login.h"
#include "dm_cmn_u.h"
#include "fb_client.h"
#include "msg_box.h"
#include "settings.h"

#include <QElapsedTimer>
#include <QTextStream>

namespace {

// Rows are made by the engine itself in blocks of this many, one transaction each.
constexpr int kBlock = 100000;

void say(const QString& text)
{
    QTextStream(stdout) << text << Qt::endl;
}

void fillCustomers(FbConnection& db)
{
    for (int from = 1; from <= BigDatabase::kCustomers; from += kBlock) {
        // Blocks are inclusive ranges starting at 1; the clamp keeps the last block at kCustomers
        // when it is not a multiple of kBlock, and 100,000 customers make exactly one block,
        // 1..100000.
        const int to = qMin(from + kBlock - 1, BigDatabase::kCustomers);
        // Each customer also gets a TELS row under the same number, and SEX cycles 0, 1, 2 through
        // mod(i, 3).
        db.executeImmediate(
            QString(
                "execute block as declare i integer; declare tel varchar(30); begin i = %1; "
                "while (i <= %2) do begin "
                "tel = '03' || lpad(i, 8, '0'); "
                "insert into CUSTOMER (CUST_NO, CUST_NAME, CUST_KANA, SEX, CUST_TEL, CUST_TEL_NON, "
                "ADDRESS, USERID, UPDT) values (gen_id(SEQ_CUST_NO, 1), '顧客' || :i, 'コキャク' "
                "|| :i, "
                "mod(:i, 3), :tel, :tel, '東京都千代田区' || :i, 'admin', CURRENT_TIMESTAMP); "
                "insert into TELS (TEL_NO, CUST_TEL_NON, CALLER, READ_NAME, UPDT) values (:tel, "
                ":tel, "
                "'顧客' || :i, 'こきゃく' || :i, CURRENT_TIMESTAMP); "
                "i = i + 1; end end")
                .arg(from)
                .arg(to));
    }
}

void fillUnknownNumbers(FbConnection& db)
{
    // All unknown numbers go in one statement and one transaction, with no blocks.
    db.executeImmediate(QString("execute block as declare j integer; declare tel varchar(30); "
                                "begin j = 1; while (j <= %1) do begin "
                                "tel = '090' || lpad(j, 8, '0'); "
                                "insert into TELS (TEL_NO, CUST_TEL_NON, CALLER, READ_NAME, UPDT) "
                                "values (:tel, :tel, '発信者不明', 'はっしんしゃふめい', "
                                "CURRENT_TIMESTAMP); j = j + 1; end end")
                            .arg(BigDatabase::kUnknownNumbers));
}

// Calls at even steps over ten years; two calls in three from customers, one from an unknown
// number, picked by a fixed stride so that every number comes back many times.
void fillCalls(FbConnection& db)
{
    // The step is in days, since Firebird adds a number to a timestamp as days: 365.25 * 10 /
    // 1,000,000 = 0.0036525 days, about 315.6 seconds between calls.
    const double step = 365.25 * BigDatabase::kYears / BigDatabase::kCalls;
    for (int from = 0; from < BigDatabase::kCalls; from += kBlock) {
        // Here k starts at 0, so the bound is inclusive, with blocks 0..99999 up to
        // 999900..999999.
        const int to = qMin(from + kBlock, BigDatabase::kCalls) - 1;
        // With stride 7919, n falls in 0..99999, giving customer n + 1 or unknown caller mod(n,
        // 50000) + 1, so every number exists in TELS.
        db.executeImmediate(
            QString("execute block as declare k integer; declare n integer; declare tel "
                    "varchar(30); begin k = %1; while (k <= %2) do begin "
                    "n = mod(k * 7919, %3); "
                    // Dialect 1 computes with doubles: the numbers are made whole again,
                    // so that every call's number is one of the phone book's.
                    "if (mod(k, 3) = 2) then tel = '090' || lpad(cast(mod(n, %4) + 1 as "
                    "integer), 8, '0'); "
                    "else tel = '03' || lpad(cast(n + 1 as integer), 8, '0'); "
                    "insert into LOG (LOG_NO, DT_FROM, TEL_NO, TEL_TYPE, DT_TO, TEL_TERM, "
                    "TEL_MEMO, TEL_TIME, PORT_NO) values (gen_id(SEQ_LOG_NO, 1), "
                    "cast('%5' as timestamp) + :k * %6, :tel, '着信', null, '0:00:00', '', 0, "
                    "mod(:k, 3) + 1); k = k + 1; end end")
                .arg(from)
                .arg(to)
                .arg(BigDatabase::kCustomers)
                .arg(BigDatabase::kUnknownNumbers)
                .arg(BigDatabase::firstDay())
                .arg(step, 0, 'f', 12));
        // to + 1 is the count of calls so far, for example 100000 after the first block.
        say(QString("  calls: %1").arg(to + 1));
    }
}

// The schema upgrade, with the indexes it makes.
void upgrade(const QString& path)
{
    say("schema upgrade and indexes ...");
    AppSettings& s = gSettings();
    // The settings point at the new file before TdmCmn is built and InitTables runs.
    s.dbPath = path;
    s.dbPathSetting = path;
    s.linkEnabled = true; // no question on the console
    TdmCmn dm;
    dm.InitTables();
}

} // namespace

namespace BigDatabase {

QString firstDay()
{
    return QStringLiteral("2016-01-01");
}

QString customerNumber(int i)
{
    // For example, customerNumber(42) gives "0300000042".
    return QString("03%1").arg(i, 8, 10, QChar('0'));
}

QString unknownNumber(int j)
{
    // For example, unknownNumber(42) gives "09000000042".
    return QString("090%1").arg(j, 8, 10, QChar('0'));
}

double create(const QString& path, Statistics statistics)
{
    QElapsedTimer timer;
    timer.start();
    // Timing includes creating the file, the fills and the upgrade.
    BaseSchema::createDatabase(path, DbLogin::user(), DbLogin::password());
    if (statistics == Statistics::AsGrown)
        upgrade(path);
    {
        // The block ends the connection's lifetime before the Computed upgrade opens the file.
        FbConnection db;
        db.setDatabaseName(path);
        db.setLogin(DbLogin::user(), DbLogin::password());
        say("customers and their phone-book entries ...");
        fillCustomers(db);
        say("unknown callers ...");
        fillUnknownNumbers(db);
        say("calls ...");
        fillCalls(db);
    }
    if (statistics == Statistics::Computed)
        upgrade(path);
    // Milliseconds become seconds, for example 83500 becomes 83.5.
    return timer.elapsed() / 1000.0;
}

} // namespace BigDatabase
