// Times the customer card.
//
//   bench_cust_card [calls]
//   bench_cust_card --history N [--calls C] [--runs R] [--folder DIR]
//
// Without --history, on a temporary database: one customer reached through three phone-book
// numbers with `calls` calls (default 10000) and a support record on every tenth call: the
// card opened, its call list rebuilt (its first page on screen), the reading of that list
// (first page, every row), isql-fb running the same statements. Prints the median of several
// runs of each step in milliseconds.
//
// With --history, on a call history of N calls (1,000,000 for the figures) made as the
// program makes its database: the indexes are made while the tables are empty and the calls
// come afterwards, so the index statistics are as a program that never recomputes them
// leaves them (zero). The card of a customer with C calls (default 10,000) over nine years
// and of one with 7 calls are opened on the window (offscreen), first with the statistics as
// found, then recomputed (SET STATISTICS INDEX on every index) on a copy of the database:
// how long until the card is on the screen, until the first part of its call list is, the
// longest the window's event loop waited meanwhile, and until all three lists are read.
#include "bench_installation.h"
#include "cust_lists.h"
#include "dm_cmn_u.h"
#include "fb_client.h"
#include "fb_env.h"
#include "folders.h"
#include "foundation.h"
#include "fra_cust_u.h"
#include "isql_time.h"
#include "kana_reading.h"
#include "median_time.h"
#include "msg_box.h"
#include "row_reader.h"
#include "settings.h"
#include "temp_database.h"
#include "test_env.h"
#include "text_table_model.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTableView>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace {

// One customer with three numbers; `calls` calls eight hours apart, round-robin over the
// numbers, each with a memo; a support record on every tenth call.
void fill(TdmCmn& dm, int calls)
{
    TCust c;
    c.CUST_TEL = "03-1234-5678";
    c.CUST_NAME = "株式会社ベンチ商事";
    const int custNo = dm.InsertCustData(c);
    for (const QString& n : QStringList{"0312345678", "09011112222", "0312345679"})
        dm.InsertTels({n, "0312345678", "ベンチ商事", "べんちしょうじ"});
    dm.ExecSql(
        "execute block (n integer = ?, first timestamp = ?, incoming varchar(10) = ?, memo "
        "varchar(40) = ?, title varchar(40) = ?, cust integer = ?) as declare i integer = 0; "
        "declare logno integer; begin while (i < n) do begin "
        "logno = gen_id(SEQ_LOG_NO, 1); "
        "insert into LOG (LOG_NO, DT_FROM, TEL_NO, TEL_TYPE, TEL_MEMO, PORT_NO) values (:logno, "
        ":first + :i / 3.0, decode(mod(:i, 3), 0, '0312345678', 1, '09011112222', "
        "'0312345679'), :incoming, :memo || :i, 1); "
        "if (mod(:i, 10) = 0) then insert into ACCEPT_T (ACT_NO, ACT_DT, TITLE, CUST_NO, LOG_NO) "
        "values (gen_id(SEQ_ACCEPT_NO, 1), :first + :i / 3.0, :title, :cust, :logno); "
        "i = i + 1; end end",
        {calls, QDateTime(QDate(2016, 1, 1), QTime(9, 0)), QStringLiteral("着信"),
         QStringLiteral("折り返し希望 "), QStringLiteral("問合せ"), custNo});
}

// --- The card on a large call history -----------------------------------------------------

QByteArray loadAverage()
{
    QFile file("/proc/loadavg");
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray("?");
}

// A customer `key` reached through `numbers`, with `calls` calls spread evenly over nine
// years up to the start of 2025, round-robin over its numbers, and a support record on every
// tenth call.
void addCustomer(TdmCmn& dm, const QString& key, const QStringList& numbers, int calls)
{
    TCust c;
    c.CUST_TEL = key;
    c.CUST_TEL_NON = key;
    c.CUST_NAME = QStringLiteral("株式会社ベンチ商事") + key.right(4);
    const int custNo = dm.InsertCustData(c);
    for (const QString& n : numbers)
        dm.InsertTels({n, key, c.CUST_NAME, QStringLiteral("べんちしょうじ")});
    const double step = 9 * 365.25 / calls;
    dm.ExecSql(
        QStringLiteral(
            "execute block (n integer = ?, first timestamp = ?, t0 varchar(20) = ?, t1 "
            "varchar(20) = ?, t2 varchar(20) = ?, cust integer = ?) as declare i integer = 0; "
            "declare logno integer; begin while (i < n) do begin "
            "logno = gen_id(SEQ_LOG_NO, 1); "
            "insert into LOG (LOG_NO, DT_FROM, TEL_NO, TEL_TYPE, TEL_MEMO, PORT_NO) values "
            "(:logno, :first + :i * %1, decode(mod(:i, 3), 0, :t0, 1, :t1, :t2), '着信', "
            "'折り返し希望 ' || :i, 1); "
            "if (mod(:i, 10) = 0) then insert into ACCEPT_T (ACT_NO, ACT_DT, TITLE, CUST_NO, "
            "LOG_NO) values (gen_id(SEQ_ACCEPT_NO, 1), :first + :i * %1, '問合せ', :cust, "
            ":logno); i = i + 1; end end")
            .arg(step, 0, 'f', 12),
        {calls, QDateTime(QDate(2016, 1, 1), QTime(9, 0)), numbers.value(0),
         numbers.value(1, numbers.value(0)), numbers.value(2, numbers.value(0)), custNo});
}

// SET STATISTICS INDEX on every index that is not the engine's own.
void recomputeStatistics(TdmCmn& dm)
{
    FbQuery& q = dm.sqlWork();
    q.setSql("select trim(RDB$INDEX_NAME) from RDB$INDICES where coalesce(RDB$SYSTEM_FLAG, 0) = 0");
    QStringList names;
    for (q.open(); !q.eof(); q.next())
        names << q.field(0).asString();
    q.close();
    for (const QString& name : names)
        dm.IBDatabase1().executeImmediate("SET STATISTICS INDEX " + name);
}

// The largest selectivity stored for the indexes of LOG and TELS (0: never computed).
double storedSelectivity(TdmCmn& dm)
{
    FbQuery& q = dm.sqlWork();
    q.setSql("select max(RDB$STATISTICS) from RDB$INDICES where RDB$RELATION_NAME in ('LOG', "
             "'TELS')");
    q.open();
    const double selectivity = q.field(0).asDouble();
    q.close();
    return selectivity;
}

struct CardFigures
{
    double shownMs = 0;       // the card built and painted
    double firstPageMs = 0;   // the first part of its call list painted
    double allListsMs = 0;    // its three lists read and filled
    double longestWaitMs = 0; // the longest the event loop waited once the card was shown
    int rows = 0;             // call rows on the list
};

// Runs the event loop until `done`, at most a minute.
template<typename Done>
void runUntil(Done done)
{
    QElapsedTimer limit;
    limit.start();
    while (!done() && limit.elapsed() < 60000) {
        QCoreApplication::processEvents();
        QThread::usleep(200);
    }
}

CardFigures openCardOnce(TdmCmn& dm, const QString& number)
{
    QWidget sheet;
    sheet.resize(1000, 720);
    sheet.show();
    QCoreApplication::processEvents();
    CardFigures figures;
    QElapsedTimer clock;
    clock.start();
    auto* card = new TfraCust(&sheet, TCustCardSetup(), &dm, number);
    sheet.repaint();
    figures.shownMs = double(clock.nsecsElapsed()) / 1e6;

    // A timer ticking every 5 ms: the longest gap between its ticks is the longest the
    // window could not answer.
    double last = figures.shownMs;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double now = double(clock.nsecsElapsed()) / 1e6;
        figures.longestWaitMs = std::max(figures.longestWaitMs, now - last);
        last = now;
    });
    tick.start(5);
    const QAbstractItemModel* calls = card->findChild<QTableView*>("sgdLog")->model();
    const QWidget* note = card->findChild<QWidget*>("sgdLogNote");
    runUntil([&] { return !note->isVisible() && !calls->index(0, 0).data().toString().isEmpty(); });
    sheet.repaint();
    figures.firstPageMs = double(clock.nsecsElapsed()) / 1e6;
    runUntil([&] { return !card->ListsLoading(); });
    figures.allListsMs = double(clock.nsecsElapsed()) / 1e6;
    tick.stop();
    figures.rows = calls->rowCount();
    delete card;
    return figures;
}

double medianOf(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

void timeCard(QTextStream& out, TdmCmn& dm, const QString& label, const QString& number, int runs)
{
    QList<double> shown, firstPage, all, wait;
    int rows = 0;
    for (int run = 0; run < runs; ++run) {
        const CardFigures f = openCardOnce(dm, number);
        shown << f.shownMs;
        firstPage << f.firstPageMs;
        all << f.allListsMs;
        wait << f.longestWaitMs;
        rows = f.rows;
    }
    out << QString("  %1: card shown %2 ms, first list page shown %3 ms, all lists read %4 ms, "
                   "longest event-loop wait %5 ms (worst run %6 ms); %7 rows on the list\n")
               .arg(label)
               .arg(medianOf(shown), 0, 'f', 1)
               .arg(medianOf(firstPage), 0, 'f', 1)
               .arg(medianOf(all), 0, 'f', 1)
               .arg(medianOf(wait), 0, 'f', 1)
               .arg(*std::max_element(wait.begin(), wait.end()), 0, 'f', 1)
               .arg(rows);
    out.flush();
}

int benchOnHistory(const QCommandLineParser& parser)
{
    QTextStream out(stdout);
    const int calls = parser.value("calls").toInt();
    const int runs = parser.value("runs").toInt();
    BenchInstallation::prepare(parser.value("history").toInt());
    const QString base = Folders::defaultDatabaseFile();
    for (const bool recomputed : {false, true}) {
        // A file of each run's own: the card lists' connection follows the path.
        const QString work = base + (recomputed ? ".card-recomputed.fdb" : ".card-as-found.fdb");
        QFile::remove(work);
        if (!QFile::copy(base, work)) {
            out << "cannot copy " << base << " to " << work << "\n";
            return 1;
        }
        gSettings().dbPath = work;
        TdmCmn dm;
        addCustomer(dm, "0399990000", {"0399990000", "09099990000", "0399990001"}, calls);
        addCustomer(dm, "0388880000", {"0388880000"}, 7);
        if (recomputed)
            recomputeStatistics(dm);
        out << QString("index statistics %1 (largest selectivity of LOG and TELS: %2), load "
                       "average %3\n")
                   .arg(recomputed ? "recomputed" : "as found")
                   .arg(storedSelectivity(dm))
                   .arg(QString::fromLatin1(loadAverage()));
        timeCard(out, dm, QString("%1 calls").arg(calls), "09099990000", runs);
        timeCard(out, dm, "7 calls", "0388880000", runs);
    }
    out << "load average at the end: " << loadAverage() << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    TestEnv::setUp();
    Foundation::pinLocalTimeZone(); // as the program does: the zone read once, not per time stamp
    QCommandLineParser parser;
    parser.addPositionalArgument("calls", "calls of the customer (temporary database)");
    parser.addOption({"history", "calls in the database (a large history)", "N", "0"});
    parser.addOption({"calls", "calls of the customer on the large history", "C", "10000"});
    parser.addOption({"runs", "card openings per figure", "R", "3"});
    parser.addOption({"folder", "installation folder of the large history", "DIR",
                      QDir::tempPath() + "/ringmate-bench-card"});
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    parser.parse(args);
    const bool onHistory = parser.value("history").toInt() > 0;
    if (onHistory)
        BenchInstallation::useFolder(parser.value("folder"));
    QApplication app(argc, argv);
    if (onHistory)
        return benchOnHistory(parser);
    Folders::createAtStart();
    const QStringList positional = parser.positionalArguments();
    const int calls = positional.isEmpty() ? 10000 : positional.first().toInt();
    QTextStream out(stdout);

    FbEnv::prepare(); // isql-fb runs with the same Firebird root and lock folder
    TempDatabase db;
    db.useInSettings();
    TdmCmn dm;
    MsgBox::setNextAnswer(MsgBox::Yes);
    dm.InitTables();
    QElapsedTimer filling;
    filling.start();
    fill(dm, calls);
    out << "calls " << calls << ", filled in " << filling.elapsed() << " ms\n";

    const TCustCardSetup setup;
    QWidget sheet;
    TfraCust* card = nullptr;
    const auto listsRead = [&] { runUntil([&] { return !card->ListsLoading(); }); };
    out << "open card (related number), lists read  " << medianMs(5, [&] {
        delete card;
        card = new TfraCust(&sheet, setup, &dm, "09011112222");
        listsRead();
    }) << " ms\n";
    out << "rebuild call list            " << medianMs(5, [&] {
        card->MakeMainGrid();
        listsRead();
    }) << " ms\n";
    int rows = 0;
    out << "  calls' keys read, sorted   "
        << medianMs(5, [&] { rows = dm.FindCustomerCalls("0312345678")->count(); }) << " ms, "
        << rows << " rows\n";
    out << "  calls read, first page     "
        << medianMs(
               5,
               [&] {
                   rows = int(
                       dm.FindCustomerCalls("0312345678")->take(TTextTableModel::kBatch).size());
               })
        << " ms, " << rows << " rows\n";
    out << "  calls read, every row      "
        << medianMs(5, [&] { rows = int(dm.CustomerCalls("0312345678").size()); }) << " ms, "
        << rows << " rows\n";
    out << "isql-fb keys of every call   "
        << isqlMs(db.path(),
                  "select g.LOG_NO, g.DT_FROM, a.ACT_NO from TELS t join LOG g on g.TEL_NO = "
                  "t.TEL_NO left join ACCEPT_T a on a.LOG_NO = g.LOG_NO where t.CUST_TEL_NON = "
                  "'0312345678'",
                  5)
        << " ms\n";
    out << "isql-fb every call sorted by the engine, first 256 (g.*, order by DT_FROM desc, "
           "LOG_NO desc, ACT_NO rows 256) "
        << isqlMs(db.path(),
                  "select g2.*, a.ACT_NO from (select g.*, t.CUST_TEL_NON, t.CALLER, t.READ_NAME "
                  "from TELS t, LOG g where g.TEL_NO = t.TEL_NO and t.CUST_TEL_NON = "
                  "'0312345678') g2 left join ACCEPT_T a on a.LOG_NO = g2.LOG_NO order by "
                  "g2.DT_FROM desc, g2.LOG_NO desc, a.ACT_NO rows 256",
                  5)
        << " ms\n";
    out << "rebuild support list         " << medianMs(5, [&] {
        card->MakeAcceptGrid();
        listsRead();
    }) << " ms\n";
    out << "rebuild related numbers      " << medianMs(5, [&] {
        card->MakeTelsGrid();
        listsRead();
    }) << " ms\n";

    QElapsedTimer first;
    first.start();
    KanaReading::of("山田");
    out << "first reading (dictionary)   " << double(first.nsecsElapsed()) / 1e6 << " ms\n";
    out << "reading of a 20-char name    "
        << medianMs(101, [] { KanaReading::of("株式会社東京中央物産販売センター本店"); })
        << " ms\n";
    delete card;
    return 0;
}
