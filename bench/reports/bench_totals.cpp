// bench_totals [database] : the call totals over the whole benchmark database (a million
// calls over ten years, see bench/data/big_database.h): the ranking per number with every
// row and with the top 10, the ranking per customer with the top 10, and the call list of one
// day, each as the totals window runs it (the rows read back as the report gets them); beside
// them isql-fb running the same groupings as plain statements, the ranking's own statement and
// the year's call list (every row, the first page, the count, the keys as the list reads
// them). Then the call list of a whole year (about 100,000 calls) as the totals window makes
// it: the keys read on a connection of the list's own, the first page of its preview drawn
// (its calls read by key), a page in the middle, every call read, and the whole list written
// as a PDF. Each figure is the best of three runs.
#include "big_database.h"
#include "codec.h"
#include "db_login.h"
#include "dm_cmn_u.h"
#include "fb_client.h"
#include "fb_env.h"
#include "folders.h"
#include "print_u.h"
#include "settings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <functional>

namespace {

QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

constexpr int kRuns = 3;

// Best of kRuns, in seconds; `rows` receives what the last run produced.
double best(const std::function<int()>& run, int& rows)
{
    double fastest = 1e9;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        rows = run();
        fastest = std::min(fastest, double(timer.nsecsElapsed()) / 1e9);
    }
    return fastest;
}

std::unique_ptr<TTotalCallList> newList(const QString& database)
{
    return std::make_unique<TTotalCallList>(database, DbLogin::user(), DbLogin::password());
}

// Every call of the list read by key, as printing reads them; the number of calls.
int readWholeList(const QString& database, const TTotalCriteria& criteria)
{
    const std::unique_ptr<TTotalCallList> calls = newList(database);
    calls->readKeys(criteria);
    int read = 0;
    for (int i = 0; i < calls->count(); ++i)
        read += calls->row(i) ? 1 : 0;
    return read;
}

void line(const QString& what, int rows, double seconds)
{
    out() << QString("%1 %2 %3").arg(what, -44).arg(rows, 8).arg(seconds, 9, 'f', 3) << Qt::endl;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Folders::createAtStart();
    FbEnv::prepare(); // isql-fb runs with the same Firebird root and lock folder
    QString database = app.arguments().value(1);
    if (database.isEmpty())
        database = QApplication::applicationDirPath() + "/big.fdb";
    if (!QFile::exists(database)) {
        out() << "making " << database << " ..." << Qt::endl;
        const double seconds = BigDatabase::create(database);
        out() << QString("made in %1 s").arg(seconds, 0, 'f', 1) << Qt::endl;
    }
    gSettings().dbPath = database;
    TdmCmn dm;
    dm.InitTables();

    TTotalCriteria all;
    all.from = QDate::fromString(BigDatabase::firstDay(), Qt::ISODate);
    all.to = all.from.addYears(BigDatabase::kYears);
    all.direction = TTotalDirection::Incoming;

    out() << QString("%1 %2 %3")
                 .arg("what (incoming calls, ten years)", -44)
                 .arg("rows", 8)
                 .arg("seconds", 9)
          << Qt::endl;
    int rows = 0;
    double s =
        best([&] { return int(dm.PrintRows(dm.TotalTops(all, std::nullopt)).size()); }, rows);
    line("ringmate ranking per number, every row", rows, s);
    s = best([&] { return int(dm.PrintRows(dm.TotalTops(all, 10)).size()); }, rows);
    line("ringmate ranking per number, top 10", rows, s);
    TTotalCriteria perCustomer = all;
    perCustomer.grouping = TTotalGrouping::PerCustomer;
    s = best([&] { return int(dm.PrintRows(dm.TotalTops(perCustomer, 10)).size()); }, rows);
    line("ringmate ranking per customer, top 10", rows, s);
    TTotalCriteria oneDay = all;
    oneDay.from = all.from.addDays(1000);
    oneDay.to = oneDay.from;
    s = best([&] { return readWholeList(database, oneDay); }, rows);
    line("ringmate call list of one day, every row", rows, s);

    // isql-fb: the same groupings as plain statements over the joined calls, every row printed
    // into a file, and the first 10; then the statement the ranking runs, for the record.
    QTemporaryDir dir(QFileInfo(database).absolutePath() + "/bench-totals-XXXXXX");
    const QByteArray period = "g.DT_FROM >= '" + all.from.toString("yyyy-MM-dd").toLatin1() +
                              "' and g.DT_FROM < '" +
                              all.to.addDays(1).toString("yyyy-MM-dd").toLatin1() + "'";
    const QByteArray incoming = "g.TEL_TYPE = '" + Sjis::encode(QStringLiteral("着信")) + "'";
    const auto isql = [&](const QString& what, const QByteArray& statement) {
        const QString script = dir.filePath("totals.sql");
        QFile sql(script);
        sql.open(QIODevice::WriteOnly);
        sql.write(statement + ";\n");
        sql.close();
        const QString printed = dir.filePath("isql.txt");
        const double seconds = best(
            [&] {
                QFile::remove(printed); // isql-fb adds to an existing output file
                QProcess run;
                run.start("isql-fb",
                          {"-q", "-user", DbLogin::user(), "-i", script, "-o", printed, database});
                run.waitForFinished(-1);
                QFile result(printed);
                result.open(QIODevice::ReadOnly);
                int printedRows = 0; // result lines begin with a digit; headings do not
                while (!result.atEnd()) {
                    const QByteArray l = result.readLine().trimmed();
                    printedRows += !l.isEmpty() && l.at(0) >= '0' && l.at(0) <= '9' ? 1 : 0;
                }
                return printedRows;
            },
            rows);
        line(what, rows, seconds);
    };
    for (const bool top10 : {false, true}) {
        isql(top10 ? "isql-fb same grouping, first 10" : "isql-fb same grouping, every row",
             "select " + QByteArray(top10 ? "first 10 " : "") +
                 "t.TEL_NO, max(t.CALLER) CALLER, count(g.TEL_NO) TOTAL from LOG g join TELS t "
                 "on g.TEL_NO = t.TEL_NO where " +
                 period + " and " + incoming + " group by t.TEL_NO order by count(g.LOG_NO) desc");
    }
    isql("isql-fb per customer, first 10",
         "select first 10 coalesce(t.CUST_TEL_NON, ''), max(t.CALLER) CALLER, count(g.TEL_NO) "
         "TOTAL from LOG g join TELS t on g.TEL_NO = t.TEL_NO where " +
             period + " and " + incoming + " group by 1 order by count(g.LOG_NO) desc");
    isql("isql-fb ranking's own statement, first 10",
         "select first 10 t.TEL_NO, t.CALLER, c.TOTAL from (select g.TEL_NO || '' TEL_NO, "
         "count(*) TOTAL from LOG g where " +
             period + " and " + incoming +
             " group by 1) c join TELS t on t.TEL_NO = c.TEL_NO order by c.TOTAL desc");
    const QByteArray yearPeriod = "g.DT_FROM >= '" + all.from.toString("yyyy-MM-dd").toLatin1() +
                                  "' and g.DT_FROM < '" +
                                  all.from.addDays(365).toString("yyyy-MM-dd").toLatin1() + "'";
    isql("isql-fb call list of a year, every row",
         "select g.LOG_NO, g.DT_FROM, g.TEL_NO, t.CALLER, g.TEL_TYPE, g.PORT_NO, g.TEL_MEMO from "
         "LOG g join TELS t on g.TEL_NO = t.TEL_NO where " +
             yearPeriod + " order by g.LOG_NO");
    isql("isql-fb call list of a year, first page",
         "select first 24 g.LOG_NO, g.DT_FROM, g.TEL_NO, t.CALLER, g.TEL_TYPE, g.PORT_NO, "
         "g.TEL_MEMO from LOG g join TELS t on g.TEL_NO = t.TEL_NO where " +
             yearPeriod + " order by g.LOG_NO");
    isql("isql-fb call list of a year, count",
         "select count(*) from LOG g join TELS t on g.TEL_NO = t.TEL_NO where " + yearPeriod);
    isql("isql-fb the list's keys (its own statement)",
         "select g.LOG_NO from LOG g join TELS t on g.TEL_NO || '' = t.TEL_NO || '' where " +
             yearPeriod);

    // A year's call list as the totals window makes it: the keys read on a connection of the
    // list's own, then the first page drawn (its calls read by key); every call read; the whole
    // list written as a PDF.
    TTotalCriteria year = all;
    year.direction = TTotalDirection::All;
    year.to = year.from.addDays(364);
    TfrmPrint2 list;
    list.lblTitle = QStringLiteral("発着信電話番号別");
    list.printedAt = QDateTime::currentDateTime();
    s = best(
        [&] {
            list.calls = newList(database);
            list.calls->readKeys(year);
            return list.calls->count();
        },
        rows);
    line("ringmate call list of a year, keys read", rows, s);
    s = best(
        [&] {
            list.calls = newList(database);
            list.calls->readKeys(year);
            return list.pageImage(0, 96).isNull() ? 0 : list.pageCount();
        },
        rows);
    line("ringmate call list of a year, first page (pages)", rows, s);
    const int middle = rows / 2;
    s = best([&] { return list.pageImage(middle, 96).isNull() ? 0 : middle + 1; }, rows);
    line("ringmate preview: a page in the middle drawn", rows, s);
    s = best([&] { return readWholeList(database, year); }, rows);
    line("ringmate call list of a year, every row read", rows, s);
    s = best([&] { return int(list.pdfBytes().size() / 1024); }, rows);
    line("ringmate PDF of the year's list (KiB)", rows, s);
    return 0;
}
