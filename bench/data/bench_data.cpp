// bench_data [database]: on the benchmark database (made by make_big_db when missing), times
//  - recording one call as the pipeline does: phone-book lookup, customer lookup, phone-book
//    insert, call insert (key from the generator), each statement committed on its own;
//  - the call list of one day (the main window's day query, every row fetched);
//  - the caller lookup (customer name and reading for a number);
// through the data module, then the same statements with literal values through isql-fb on
// the same file in the same run. Prints median and 99th percentile of each, and the ratios.
#include "big_database.h"

#include "codec.h"
#include "db_login.h"
#include "dm_cmn_u.h"
#include "fb_client.h"
#include "fb_env.h"
#include "folders.h"
#include "settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTextStream>

#include <algorithm>
#include <functional>

namespace {

// Samples per measurement: calls recorded, days listed and numbers looked up, with the same counts
// on the data module side and the isql-fb side.
constexpr int kCalls = 400;
constexpr int kDays = 100;
constexpr int kLookups = 1000;

// %1 and %2 take the bounds: the data module puts placeholders there and binds dates, while
// isql-fb gets quoted date literals. The left joins keep calls with no phone-book entry or no
// support record.
const char kDayQuery[] =
    "select g.*, t.CUST_TEL_NON, t.CALLER, t.READ_NAME, a.ACT_NO from LOG g left join TELS t on "
    "t.TEL_NO = g.TEL_NO left join ACCEPT_T a on a.LOG_NO = g.LOG_NO where g.DT_FROM >= %1 and "
    "g.DT_FROM < %2 order by g.DT_FROM desc";

// One stream shared by every function, so all output goes through one buffer in order; Qt::endl
// flushes it.
QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

struct Figures
{
    double median = 0;
    double p99 = 0;
};

// Sorts, then picks by nearest rank, the index being q × (n − 1) rounded and capped at the last.
// With 400 samples the median is element 200 and the p99 is element 395; with 100 samples they are
// 50 and 98. An empty list gives zeros.
Figures figures(QList<double> ms)
{
    std::sort(ms.begin(), ms.end());
    if (ms.isEmpty())
        return {};
    const auto at = [&](double q) {
        return ms.at(qMin(ms.size() - 1, int(q * (ms.size() - 1) + 0.5)));
    };
    return {at(0.5), at(0.99)};
}

QList<double> timeEach(int count, const std::function<void(int)>& work)
{
    QList<double> ms;
    QElapsedTimer timer;
    for (int i = 0; i < count; ++i) {
        // The timer restarts before each item, so each value is that item's own time in
        // milliseconds.
        timer.start();
        work(i);
        ms << timer.nsecsElapsed() / 1e6;
    }
    return ms;
}

QString quoted(const QString& text)
{
    // Doubles each single quote for an SQL literal: it's becomes 'it''s'.
    return "'" + QString(text).replace("'", "''") + "'";
}

// Numbers no phone-book entry has yet, distinct for every run and for each side.
QString newNumber(int side, int i)
{
    // run is computed once per process, so every number of one run shares it. A number is "08",
    // the side digit, run padded to six digits and i padded to five: side 1, run 123456 and i = 7
    // give 08112345600007. Side 1 is the data module and side 2 is isql-fb, so neither inserts a
    // number the other added.
    static const int run = int(QDateTime::currentSecsSinceEpoch() % 1000000);
    return QString("08%1%2%3").arg(side).arg(run, 6, 10, QChar('0')).arg(i, 5, 10, QChar('0'));
}

QDate randomDay(QRandomGenerator& random)
{
    const QDate first = QDate::fromString(BigDatabase::firstDay(), Qt::ISODate);
    // bounded gives an offset of 0 to 365 × kYears − 1 days after the first day.
    return first.addDays(random.bounded(365 * BigDatabase::kYears));
}

QString randomCustomer(QRandomGenerator& random)
{
    // bounded gives 0 to kCustomers − 1, so the customer index runs from 1 to kCustomers.
    return BigDatabase::customerNumber(1 + random.bounded(BigDatabase::kCustomers));
}

// --- Through the data module --------------------------------------------------------------

void recordCall(TdmCmn& dm, const QString& number)
{
    const AppSettings& s = gSettings();
    TTels tels;
    // The numbers are new, so every timed call misses here and also runs the customer lookup and
    // the phone-book insert, the same steps the isql-fb script always runs.
    if (!dm.GetTels(number, tels)) {
        QString name, kana;
        if (!dm.GetCustInfo(number, name, kana)) {
            name = s.unknownName;
            kana = s.unknownKana;
        }
        dm.InsertTels({number, number, name, kana});
    }
    TLog log;
    log.DT_FROM = QDateTime::currentDateTime();
    log.TEL_NO = number;
    log.TEL_TYPE = "着信";
    log.TEL_TERM = "0:00:00";
    log.PORT_NO = 1;
    dm.InsertLog(log);
}

int dayList(TdmCmn& dm, const QDate& day)
{
    FbQuery& q = dm.sqlWork();
    // The bounds are bound rather than written into the text, so the statement text is the same
    // for every day. The day and the next day form a half-open range.
    q.setSql(QString(kDayQuery).arg("?", "?"));
    q.bind(day).bind(day.addDays(1));
    int rows = 0;
    for (q.open(); !q.eof(); q.next()) {
        // Every column is turned into text, so both the fetch and the conversion are timed.
        for (int c = 0; c < q.fieldCount(); ++c)
            q.field(c).asString();
        ++rows;
    }
    q.close();
    return rows;
}

// --- Through isql-fb -----------------------------------------------------------------------

// One measured operation: its statements, each committed as the program does.
struct IsqlOperation
{
    QStringList statements;
};

QString isqlScript(const QList<IsqlOperation>& operations, bool withStats)
{
    // set stats on makes isql-fb print statistics, with an Elapsed time line, as it runs. A commit
    // follows each statement, since the data module commits each on its own, and quit ends the
    // session.
    QString script = withStats ? "set stats on;\n" : "";
    for (const IsqlOperation& op : operations) {
        for (const QString& sql : op.statements)
            script += sql + ";\ncommit;\n";
    }
    return script + "quit;\n";
}

// Runs the script; returns the wall time in ms and the "Elapsed time" figures it printed.
double runIsql(const QString& database, const QString& script, QList<double>* elapsed)
{
    QTemporaryFile file;
    file.open();
    // The script reaches isql-fb through a temporary file encoded by Sjis::encode. The file lasts
    // until the function returns, after isql-fb has exited.
    file.write(Sjis::encode(script));
    file.close();
    QProcess isql;
    // Output and errors arrive in one stream, so the statistics and any failure text are searched
    // together.
    isql.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer timer;
    timer.start();
    isql.start("isql-fb", {"-q", "-user", DbLogin::user(), "-i", file.fileName(), database});
    isql.waitForStarted();
    QByteArray output;
    // Output is read while isql-fb runs, and each wait is bounded to one second before the state
    // is checked again. The read after the loop picks up what arrived as it exited.
    while (isql.state() != QProcess::NotRunning) {
        isql.waitForReadyRead(1000);
        output += isql.readAll();
    }
    output += isql.readAll();
    // The wall time includes starting isql-fb and connecting, which isqlMeasure subtracts
    // afterwards.
    const double wall = timer.nsecsElapsed() / 1e6;
    if (elapsed) {
        // Each figure is printed in seconds; it is stored in milliseconds, in script order.
        static const QRegularExpression re("Elapsed time\\s*=\\s*([0-9.]+) sec");
        auto it = re.globalMatch(QString::fromLatin1(output));
        while (it.hasNext())
            *elapsed << it.next().captured(1).toDouble() * 1000.0;
    }
    if (output.contains("Statement failed"))
        out() << "isql-fb reported a failure:\n"
              << QString::fromLocal8Bit(output.left(2000)) << Qt::endl;
    return wall;
}

struct IsqlFigures
{
    Figures perOperation; // from isql's own statistics, millisecond resolution
    double meanFromWall = 0;
};

IsqlFigures isqlMeasure(const QString& database, const QList<IsqlOperation>& operations)
{
    QList<double> elapsed;
    const double wall = runIsql(database, isqlScript(operations, true), &elapsed);
    // A script with only quit measures starting and connecting. The full run minus that, divided
    // by the operations, is the mean: 3000 ms for 400 operations with an empty run of 200 ms gives
    // 7 ms.
    const double empty = runIsql(database, isqlScript({}, false), nullptr);
    QList<double> perOperation;
    int at = 0;
    for (const IsqlOperation& op : operations) {
        double sum = 0;
        // Takes two figures per statement, one for it and one for the commit after it, in script
        // order: recording a call has five statements, so ten figures. The check on at stops at
        // the figures actually printed.
        for (int i = 0; i < op.statements.size() * 2 && at < elapsed.size(); ++i)
            sum += elapsed.at(at++);
        perOperation << sum;
    }
    // qMax keeps the division defined when there are no operations.
    return {figures(perOperation), (wall - empty) / qMax(1, int(operations.size()))};
}

IsqlOperation isqlRecordCall(const QString& number, int logNo)
{
    const AppSettings& s = gSettings();
    const QString now = "'" + QDateTime::currentDateTime().toString("yyyy/MM/dd HH:mm:ss") + "'";
    // Five statements in the order the data module's path runs them for a new number: phone-book
    // lookup, customer lookup, phone-book insert, generator call, then the call insert with the
    // key passed in.
    return {{"select * from TELS where TEL_NO = " + quoted(number),
             "select CUST_TEL_NON, CUST_NAME, CUST_KANA from CUSTOMER where CUST_TEL_NON = " +
                 quoted(number),
             "insert into TELS ( TEL_NO, CUST_TEL_NON, CALLER, READ_NAME, UPDT) values (" +
                 quoted(number) + ", " + quoted(number) + ", " + quoted(s.unknownName) + ", " +
                 quoted(s.unknownKana) + ", CURRENT_TIMESTAMP )",
             "select gen_id(SEQ_LOG_NO,1) as GENID FROM RDB$DATABASE",
             "insert into LOG (LOG_NO, DT_FROM, TEL_NO, TEL_TYPE, DT_TO, TEL_TERM, TEL_MEMO, "
             "TEL_TIME, PORT_NO) values (" +
                 QString::number(logNo) + ", " + now + ", " + quoted(number) +
                 ", '着信', null, '0:00:00', '', 0.0, 1)"}};
}

void report(const QString& what, const Figures& ours, const IsqlFigures& isql)
{
    // isql-fb's own figures print without decimals because of their millisecond resolution. The
    // ratio divides the data module's median by the wall-clock mean, with the divisor held at
    // 0.001 ms or more.
    out() << QString("%1\n  data module: median %2 ms, p99 %3 ms\n"
                     "  isql-fb:     median %4 ms, p99 %5 ms (its own statistics, 1 ms "
                     "resolution); mean %6 ms (wall clock)\n"
                     "  ratio data module / isql-fb (median to wall-clock mean): %7\n")
                 .arg(what)
                 .arg(ours.median, 0, 'f', 3)
                 .arg(ours.p99, 0, 'f', 3)
                 .arg(isql.perOperation.median, 0, 'f', 0)
                 .arg(isql.perOperation.p99, 0, 'f', 0)
                 .arg(isql.meanFromWall, 0, 'f', 3)
                 .arg(ours.median / qMax(0.001, isql.meanFromWall), 0, 'f', 2)
          << Qt::endl;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Folders::createAtStart();
    // The first argument names the database; without it, big.fdb next to the program is used.
    QString database = app.arguments().value(1);
    if (database.isEmpty())
        database = QCoreApplication::applicationDirPath() + "/big.fdb";
    if (!QFile::exists(database)) {
        out() << "making " << database << " ..." << Qt::endl;
        const double seconds = BigDatabase::create(database);
        out() << QString("made in %1 s").arg(seconds, 0, 'f', 1) << Qt::endl;
    }
    AppSettings& s = gSettings();
    // The settings are filled before the data module is made, so it opens this database.
    s.dbPath = database;
    s.dbPathSetting = database;
    s.linkEnabled = true;
    FbEnv::prepare(); // isql-fb runs with the same Firebird root and lock folder

    TdmCmn dm;
    dm.InitTables();
    // A fixed seed gives the same days and numbers in every run, and both sides use these same
    // lists.
    QRandomGenerator random(20260101);

    const Figures call = figures(timeEach(kCalls, [&](int i) { recordCall(dm, newNumber(1, i)); }));
    QList<QDate> days;
    for (int i = 0; i < kDays; ++i)
        days << randomDay(random);
    int rows = 0;
    // rows adds up every day's row count for the average per day printed below.
    const Figures day = figures(timeEach(kDays, [&](int i) { rows += dayList(dm, days.at(i)); }));
    QStringList numbers;
    for (int i = 0; i < kLookups; ++i)
        numbers << randomCustomer(random);
    const Figures lookup = figures(timeEach(kLookups, [&](int i) {
        QString name, kana;
        // A missed lookup is reported, but its time still counts.
        if (!dm.GetCustInfo(numbers.at(i), name, kana))
            out() << "lookup missed " << numbers.at(i) << Qt::endl;
    }));

    QList<IsqlOperation> isqlCalls, isqlDays, isqlLookups;
    for (int i = 0; i < kCalls; ++i)
        isqlCalls << isqlRecordCall(newNumber(2, i), 2000000000 - kCalls + i);
    for (const QDate& d : days)
        isqlDays << IsqlOperation{
            {QString(kDayQuery).arg("'" + d.toString("yyyy/MM/dd") + "'",
                                    "'" + d.addDays(1).toString("yyyy/MM/dd") + "'")}};
    for (const QString& n : numbers)
        isqlLookups << IsqlOperation{{"select CUST_TEL_NON, CUST_NAME, CUST_KANA from CUSTOMER "
                                      "where CUST_TEL_NON = " +
                                      quoted(n)}};

    out() << QString("database %1: %2 calls, %3 customers; %4 calls a day on average\n")
                 .arg(database)
                 .arg(BigDatabase::kCalls)
                 .arg(BigDatabase::kCustomers)
                 .arg(double(rows) / kDays, 0, 'f', 1)
          << Qt::endl;
    // Each isql-fb measurement runs after all the data-module timings, on the same file.
    report(QString("record one call (%1 times)").arg(kCalls), call,
           isqlMeasure(database, isqlCalls));
    report(QString("call list of one day (%1 days)").arg(kDays), day,
           isqlMeasure(database, isqlDays));
    report(QString("caller lookup (%1 numbers)").arg(kLookups), lookup,
           isqlMeasure(database, isqlLookups));
    return 0;
}
