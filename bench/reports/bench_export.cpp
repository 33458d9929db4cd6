// bench_export [database] : the call-history export of the whole benchmark database (a
// million calls, see bench/data/big_database.h) to a text file and to a spreadsheet, and of
// one year of it, each run in a child process so that its time and peak memory are its own;
// beside them isql-fb printing the same rows with the same statement. Prints a table.
//
// bench_export <database> <csv|xlsx> <years, or days as "<n>d"> <output> : one run (used by
// the above, and by hand for a small file).
#include "big_database.h"
#include "db_login.h"
#include "fb_env.h"
#include "folders.h"
#include "log_export_run.h"
#include "settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace {

QTextStream& out()
{
    static QTextStream stream(stdout);
    return stream;
}

QDate firstDay()
{
    return QDate::fromString(BigDatabase::firstDay(), Qt::ISODate);
}

struct ChildFigures
{
    double seconds = 0;
    double peakMb = 0;
    int status = -1;
};

// Runs a program with its output to `stdoutFile` and measures it with wait4.
ChildFigures runChild(const QStringList& argv, const QString& stdoutFile)
{
    std::vector<QByteArray> args;
    for (const QString& a : argv)
        args.push_back(a.toLocal8Bit());
    std::vector<char*> raw;
    for (QByteArray& a : args)
        raw.push_back(a.data());
    raw.push_back(nullptr);
    const QByteArray outPath = QFile::encodeName(stdoutFile);

    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid == 0) {
        FILE* f = std::freopen(outPath.constData(), "w", stdout);
        (void)f;
        execvp(raw[0], raw.data());
        _exit(127);
    }
    ChildFigures figures;
    struct rusage usage
    {
    };
    int status = 0;
    wait4(pid, &status, 0, &usage);
    figures.seconds = double(timer.nsecsElapsed()) / 1e9;
    figures.peakMb = double(usage.ru_maxrss) / 1024.0;
    figures.status = status;
    return figures;
}

int runOnce(const QStringList& args)
{
    const QString database = args.at(1);
    // "<n>" years, or "<n>d" days (a small file to open in a spreadsheet program by hand).
    const QString period = args.at(3);
    const bool inDays = period.endsWith('d');
    const int amount = (inDays ? period.chopped(1) : period).toInt();
    gSettings().dbPath = database;
    LogExport::Request request;
    request.kind = LogExport::Kind::Calls;
    request.path = args.at(4);
    request.from = firstDay();
    request.to = (inDays ? firstDay().addDays(amount) : firstDay().addYears(amount)).addDays(-1);
    request.createdAt = QDateTime::currentDateTime();
    request.databasePath = database;
    request.dropLineBreaks = true;
    LogExport::Progress progress;
    const LogExport::Outcome outcome = LogExport::run(request, progress);
    out() << "rows=" << progress.done.load() << " outcome=" << int(outcome) << Qt::endl;
    return outcome == LogExport::Outcome::Done ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Folders::createAtStart();
    FbEnv::prepare(); // isql-fb runs with the same Firebird root and lock folder
    const QStringList args = app.arguments();
    if (args.size() == 5)
        return runOnce(args);

    QString database = args.value(1);
    if (database.isEmpty())
        database = QCoreApplication::applicationDirPath() + "/big.fdb";
    if (!QFile::exists(database)) {
        out() << "making " << database << " ..." << Qt::endl;
        const double seconds = BigDatabase::create(database);
        out() << QString("made in %1 s").arg(seconds, 0, 'f', 1) << Qt::endl;
    }
    QTemporaryDir dir(QFileInfo(database).absolutePath() + "/bench-export-XXXXXX");
    const QString self = QCoreApplication::applicationFilePath();
    const QString log = dir.filePath("child.txt");

    out() << "calls exported   format  rows       seconds  peak MB  file MB" << Qt::endl;
    for (int years : {1, BigDatabase::kYears}) {
        for (const QString& format : {QStringLiteral("csv"), QStringLiteral("xlsx")}) {
            const QString target = dir.filePath("calls." + format);
            const ChildFigures f =
                runChild({self, database, format, QString::number(years), target}, log);
            QFile result(log);
            result.open(QIODevice::ReadOnly);
            const QString rows = QString::fromLatin1(result.readAll()).trimmed();
            out() << QString("%1 year(s)       %2    %3  %4  %5  %6")
                         .arg(years, 2)
                         .arg(format, -4)
                         .arg(rows.section(' ', 0, 0).mid(5), -9)
                         .arg(f.seconds, 7, 'f', 2)
                         .arg(f.peakMb, 7, 'f', 1)
                         .arg(double(QFileInfo(target).size()) / 1048576.0, 7, 'f', 1)
                  << (f.status == 0 ? "" : "  FAILED") << Qt::endl;
            QFile::remove(target);
        }
        // isql-fb printing the same rows, with the same statement and period, into a file.
        const QDate from = firstDay();
        const QDate to = from.addYears(years);
        const QString script = dir.filePath("calls.sql");
        QFile sql(script);
        sql.open(QIODevice::WriteOnly);
        sql.write(QString("select g.DT_FROM, g.TEL_NO, g.TEL_TYPE, g.PORT_NO, t.CALLER, g.DT_TO, "
                          "g.TEL_MEMO from LOG g left join TELS t on g.TEL_NO = t.TEL_NO where "
                          "g.DT_FROM >= '%1' and g.DT_FROM < '%2' order by g.LOG_NO;\n")
                      .arg(from.toString("yyyy-MM-dd"), to.toString("yyyy-MM-dd"))
                      .toLatin1());
        sql.close();
        const QString printed = dir.filePath("isql.txt");
        const ChildFigures f = runChild(
            {"isql-fb", "-q", "-user", DbLogin::user(), "-i", script, "-o", printed, database},
            log);
        out() << QString("%1 year(s)       isql-fb           %2  %3  %4")
                     .arg(years, 2)
                     .arg(f.seconds, 7, 'f', 2)
                     .arg(f.peakMb, 7, 'f', 1)
                     .arg(double(QFileInfo(printed).size()) / 1048576.0, 7, 'f', 1)
              << (f.status == 0 ? "" : "  FAILED") << Qt::endl;
        QFile::remove(printed);
    }
    return 0;
}
