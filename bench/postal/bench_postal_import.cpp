// Reading and importing a postal-code list the size of Japan Post's (about 124,000 lines).
//
//   bench_postal_import [--lines N]
//
// Writes a list of N lines (default 124,000) in the file's format, one town in 200 split over
// three lines, into a temporary installation; then prints the time to read it, to import it
// into the default database (created as the program creates it, forced writes on), to import
// it again (a replacement) and the mean time of the card's postal-code search.
#include "codec.h"
#include "dm_cmn_u.h"
#include "folders.h"
#include "msg_box.h"
#include "postal_codes.h"
#include "settings.h"
#include "test_env.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

QByteArray makeList(int lines)
{
    QByteArray out;
    int written = 0;
    for (int i = 0; written < lines; ++i) {
        const int pref = 1 + i % 47;
        const QString city = QStringLiteral("%1%2")
                                 .arg(pref, 2, 10, QChar('0'))
                                 .arg(100 + i % 900, 3, 10, QChar('0'));
        const QString code = QStringLiteral("%1").arg(1000000 + i, 7, 10, QChar('0'));
        const auto line = [&](const QString& town) {
            out += Sjis::encode(QStringLiteral("\"%1\",\"%2\",\"%3\",\"ｹﾝ\",\"ｼ\",\"ﾁｮｳ\",\"県%4\","
                                               "\"市%5\",\"%6\",0,0,0,0,0,0\r\n")
                                    .arg(city, code.left(3), code)
                                    .arg(pref)
                                    .arg(city, town));
            ++written;
        };
        if (i % 200 == 0 && written + 3 <= lines) {
            line(QStringLiteral("長い町（１－２、３－４、"));
            line(QStringLiteral("５－６、７－８、"));
            line(QStringLiteral("９－１０番地）"));
        } else {
            line(QStringLiteral("町域%1").arg(i));
        }
    }
    return out;
}

double seconds(QElapsedTimer& timer)
{
    const double s = timer.nsecsElapsed() / 1e9;
    timer.restart();
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    TestEnv::setUp();
    QCoreApplication app(argc, argv);
    int lines = 124000;
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf("--lines");
    if (at > 0 && at + 1 < args.size())
        lines = args.at(at + 1).toInt();
    Folders::createAtStart();
    ReadInifile();

    const QString path = TestEnv::root() + "/KEN_ALL.CSV";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(makeList(lines));
    file.close();

    QElapsedTimer timer;
    timer.start();
    const QList<TPostalRow> rows = PostalCodes::parseFile(path);
    const double read = seconds(timer);

    TdmCmn dm;
    dm.EnsureDatabaseFile();
    MsgBox::setNextAnswer(MsgBox::No);
    dm.InitTables();
    seconds(timer);
    double staged = 0;
    const auto stage = [&](int done, int total) {
        if (done == total)
            staged = timer.nsecsElapsed() / 1e9;
        return true;
    };
    dm.ReplacePostalCodes(rows, stage);
    const double firstStaged = staged;
    const double first = seconds(timer);
    dm.ReplacePostalCodes(rows, stage);
    const double againStaged = staged;
    const double again = seconds(timer);
    const int searches = 1000;
    int found = 0;
    for (int i = 0; i < searches; ++i)
        found += !dm.GetZipAddress(QString::number(1000000 + (i * 97) % rows.size())).isEmpty();
    const double search = seconds(timer);

    std::printf("lines %d, rows %lld (file %.1f MB)\n", lines, static_cast<long long>(rows.size()),
                QFileInfo(path).size() / 1e6);
    std::printf("read and parse      %8.2f s\n", read);
    std::printf("first import        %8.2f s (%.2f s filling the work table)\n", first,
                firstStaged);
    std::printf("import again        %8.2f s (%.2f s filling the work table)\n", again,
                againStaged);
    std::printf("postal-code search  %8.3f ms each (%d of %d found)\n", search * 1000 / searches,
                found, searches);
    return 0;
}
