// Timing for the benchmarks: isql-fb running a statement on the same database, the figure
// to set beside the program's own.
#pragma once

#include "db_login.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>

// The engine's own time for a statement as isql-fb reports it ("Elapsed time", which it
// prints on its standard output), in ms, the rows printed into a file; the median of `runs`.
inline double isqlMs(const QString& database, const QByteArray& statement, int runs)
{
    QTemporaryDir dir;
    QFile script(dir.filePath("q.sql"));
    script.open(QIODevice::WriteOnly);
    script.write("set stats on;\n" + statement + ";\n");
    script.close();
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QProcess isql;
        isql.start("isql-fb", {"-q", "-user", DbLogin::user(), "-i", script.fileName(), "-o",
                               dir.filePath("out.txt"), database});
        isql.waitForFinished(-1);
        QFile::remove(dir.filePath("out.txt")); // isql-fb adds to it; the figures go to stdout
        const QString text = QString::fromLatin1(isql.readAllStandardOutput());
        const qsizetype at = text.indexOf("Elapsed time=");
        if (at >= 0)
            times << text.mid(at + 13).trimmed().section(' ', 0, 0).toDouble() * 1000;
    }
    std::sort(times.begin(), times.end());
    return times.value(times.size() / 2, -1);
}
