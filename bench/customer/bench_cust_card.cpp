// Times the customer card on a temporary database: one customer reached through three
// phone-book numbers with `calls` calls (argument 1, default 10000) and a support record on
// every tenth call. Prints the median of several runs of each step in milliseconds.
#include "cust_lists.h"
#include "dm_cmn_u.h"
#include "folders.h"
#include "fra_cust_u.h"
#include "kana_reading.h"
#include "median_time.h"
#include "msg_box.h"
#include "settings.h"
#include "temp_database.h"
#include "test_env.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
#include <functional>

namespace {

void fill(TdmCmn& dm, int calls)
{
    TCust c;
    c.CUST_TEL = "03-1234-5678";
    c.CUST_NAME = "株式会社ベンチ商事";
    const int custNo = dm.InsertCustData(c);
    const QStringList numbers{"0312345678", "09011112222", "0312345679"};
    for (const QString& n : numbers)
        dm.InsertTels({n, "0312345678", "ベンチ商事", "べんちしょうじ"});
    const QDateTime start(QDate(2016, 1, 1), QTime(9, 0));
    for (int i = 0; i < calls; ++i) {
        TLog log;
        log.DT_FROM = start.addSecs(qint64(i) * 3600 * 8);
        log.TEL_NO = numbers.at(i % 3);
        log.TEL_TYPE = "着信";
        log.PORT_NO = 1;
        const int logNo = dm.InsertLog(log);
        if (i % 10 == 0) {
            TAccept a;
            a.ACT_DT = log.DT_FROM;
            a.TITLE = "問合せ";
            a.CUST_NO = QString::number(custNo);
            a.LOG_NO = QString::number(logNo);
            dm.InsertAccept(a);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    TestEnv::setUp();
    QApplication app(argc, argv);
    Folders::createAtStart();
    const int calls = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;
    QTextStream out(stdout);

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
    out << "open card (related number)  " << medianMs(5, [&] {
        delete card;
        card = new TfraCust(&sheet, setup, &dm, "09011112222");
    }) << " ms\n";
    out << "rebuild call list            " << medianMs(5, [&] { card->MakeMainGrid(); }) << " ms\n";
    out << "  of which the query         " << medianMs(5, [&] { dm.CustomerCalls("0312345678"); })
        << " ms\n";
    out << "rebuild support list         " << medianMs(5, [&] { card->MakeAcceptGrid(); })
        << " ms\n";
    out << "rebuild related numbers      " << medianMs(5, [&] { card->MakeTelsGrid(); }) << " ms\n";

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
