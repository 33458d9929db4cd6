// make_big_db <file>: builds the benchmark database (see big_database.h) and says how long
// it took. Other benchmarks (the main window's cold start) use it too.
#include "big_database.h"

#include "app_error.h"
#include "folders.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream out(stdout);
    if (args.size() != 2) {
        out << "usage: make_big_db <database file>" << Qt::endl;
        return 2;
    }
    const QString path = args.at(1);
    if (QFile::exists(path)) {
        out << path << " exists; remove it first" << Qt::endl;
        return 1;
    }
    try {
        Folders::createAtStart();
        const double seconds = BigDatabase::create(path);
        out << QString("made %1 in %2 s").arg(path).arg(seconds, 0, 'f', 1) << Qt::endl;
    } catch (const AppError& e) {
        out << "failed: " << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}
