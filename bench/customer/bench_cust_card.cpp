// Times the customer card on a temporary database: one customer reached through three
// phone-book numbers with `calls` calls (argument 1, default 10000) and a support record on
// every tenth call: the card opened, its call list rebuilt (its first page on screen), the
// reading of that list (first page, every row), isql-fb running the same statements.
// Prints the median of several runs of each step in milliseconds.
#include "cust_lists.h"
#include "dm_cmn_u.h"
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
#include <QElapsedTimer>
#include <QTextStream>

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

} // namespace

int main(int argc, char** argv)
{
    TestEnv::setUp();
    Foundation::pinLocalTimeZone(); // as the program does: the zone read once, not per time stamp
    QApplication app(argc, argv);
    Folders::createAtStart();
    const int calls = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;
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
    out << "open card (related number)  " << medianMs(5, [&] {
        delete card;
        card = new TfraCust(&sheet, setup, &dm, "09011112222");
    }) << " ms\n";
    out << "rebuild call list            " << medianMs(5, [&] { card->MakeMainGrid(); }) << " ms\n";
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
