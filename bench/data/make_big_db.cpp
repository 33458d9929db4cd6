// make_big_db [--grown] <file>: builds the benchmark database (see big_database.h) and says
// how long it took. Other benchmarks (the main window's cold start) use it too. With
// --grown the indexes are made before the rows, as on a database the program has filled
// call by call: every index statistic is 0 until the program recomputes them.
#include "big_database.h"

#include "app_error.h"
#include "folders.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool grown = args.removeAll(QStringLiteral("--grown")) > 0;
    QTextStream out(stdout);
    if (args.size() != 1) {
        out << "usage: make_big_db [--grown] <database file>" << Qt::endl;
        return 2;
    }
    const QString path = args.at(0);
    if (QFile::exists(path)) {
        out << path << " exists; remove it first" << Qt::endl;
        return 1;
    }
    try {
        Folders::createAtStart();
        const double seconds = BigDatabase::create(path, grown ? BigDatabase::Statistics::AsGrown
                                                               : BigDatabase::Statistics::Computed);
        out << QString("made %1 in %2 s").arg(path).arg(seconds, 0, 'f', 1) << Qt::endl;
    } catch (const AppError& e) {
        out << "failed: " << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}
