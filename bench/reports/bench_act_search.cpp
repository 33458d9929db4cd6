// bench_act_search [records] : times the support-record search on a temporary database of
// `records` support records (default 100,000) spread over 1,000 customers and ten years:
// the window's default search (one day), a month, a year, one customer, a text in title or
// content over the whole history, a type and user over a year: each its first page (the
// hits' keys read and sorted, the first rows read by key) and every row; isql-fb running the
// same statements; then the window's list on screen with a month and with every hit. Prints
// the median of several runs of each step in milliseconds.
#include "accept_search.h"
#include "act_search_u.h"
#include "dm_cmn_u.h"
#include "fb_env.h"
#include "folders.h"
#include "foundation.h"
#include "isql_time.h"
#include "master_cache.h"
#include "median_time.h"
#include "msg_box.h"
#include "settings.h"
#include "temp_database.h"
#include "test_env.h"
#include "text_table_model.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTextStream>
#include <QTreeView>

#include <algorithm>
#include <functional>

namespace {

constexpr int kCustomers = 1000;
const QDate kFirstDay(2015, 1, 1);

// 1,000 customers; `records` support records one every ten years / records apart, with a
// title, a content, one of two types and users, round-robin over the customers.
void fill(TdmCmn& dm, int records)
{
    dm.ExecSql("insert into ACCEPT_TYPE (TYPE_ID, TYPE_NAME, LIST_ID) values ('T1', ?, '1')",
               {QStringLiteral("電話")});
    dm.ExecSql("insert into ACCEPT_TYPE (TYPE_ID, TYPE_NAME, LIST_ID) values ('T2', ?, '2')",
               {QStringLiteral("訪問")});
    dm.ExecSql("insert into USER_M (USERID, USERNM, LISTID) values ('U1', ?, '1')",
               {QStringLiteral("佐藤")});
    dm.ExecSql("insert into USER_M (USERID, USERNM, LISTID) values ('U2', ?, '2')",
               {QStringLiteral("鈴木")});
    dm.ExecSql("execute block (n integer = ?, prefix varchar(40) = ?) as declare i integer = 0; "
               "declare tel varchar(30); begin while (i < n) do begin "
               "tel = '03' || lpad(i, 8, '0'); "
               "insert into CUSTOMER (CUST_NO, CUST_TEL, CUST_TEL_NON, CUST_NAME, SEX) values "
               "(:i + 1, :tel, :tel, :prefix || :i, 0); i = i + 1; end end",
               {kCustomers, QStringLiteral("株式会社ベンチ")});
    const double minutesApart = 10.0 * 365 * 24 * 60 / records;
    dm.ExecSql(
        "execute block (n integer = ?, c integer = ?, step double precision = ?, first timestamp "
        "= ?, title varchar(60) = ?, body varchar(100) = ?) as declare i integer = 0; begin "
        "while (i < n) do begin "
        "insert into ACCEPT_T (ACT_NO, ACT_DT, USERID, TYPE_ID, TITLE, CONTENT, CUST_NO) values "
        "(:i + 1, :first + (:i * :step) / 1440.0, iif(mod(:i, 2) = 0, 'U1', 'U2'), "
        "iif(mod(:i, 3) = 0, 'T1', 'T2'), :title || :i, :body || :i, mod(:i, :c) + 1); "
        "i = i + 1; end end",
        {records, kCustomers, minutesApart, QDateTime(kFirstDay, QTime(0, 0)),
         QStringLiteral("お問い合わせ"), QStringLiteral("見積書を送付しました。番号")});
}

} // namespace

int main(int argc, char** argv)
{
    TestEnv::setUp();
    Foundation::pinLocalTimeZone(); // as the program does: the zone read once, not per time stamp
    QApplication app(argc, argv);
    Folders::createAtStart();
    const int records = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    QTextStream out(stdout);

    FbEnv::prepare(); // isql-fb runs with the same Firebird root and lock folder
    TempDatabase db;
    db.useInSettings();
    TdmCmn dm;
    MsgBox::setNextAnswer(MsgBox::Yes);
    dm.InitTables();
    QElapsedTimer filling;
    filling.start();
    fill(dm, records);
    out << "support records: " << records << " over " << kCustomers << " customers (filled in "
        << filling.elapsed() << " ms)\n";

    const int runs = 5;
    const QDate middle = kFirstDay.addYears(5);
    int rows = 0;
    int found = 0;
    const auto step = [&](const char* name, const TAcceptSearch& search) {
        out << name << ": keys read and sorted "
            << medianMs(runs, [&] { found = AcceptSearch::find(dm, search)->count(); })
            << " ms; first page "
            << medianMs(runs,
                        [&] {
                            const auto hits = AcceptSearch::find(dm, search);
                            found = hits->count();
                            rows = int(hits->take(TTextTableModel::kBatch).size());
                        })
            << " ms (" << rows << " of " << found << " hits); every row "
            << medianMs(runs, [&] { rows = int(AcceptSearch::run(dm, search).size()); }) << " ms, "
            << rows << " rows\n";
        out.flush();
    };
    TAcceptSearch day;
    day.from = day.to = middle;
    step("one day (the window's default)", day);
    TAcceptSearch month;
    month.from = middle;
    month.to = middle.addMonths(1).addDays(-1);
    step("one month", month);
    TAcceptSearch year;
    year.from = middle;
    year.to = middle.addYears(1).addDays(-1);
    step("one year", year);
    TAcceptSearch customer;
    customer.custNo = 500;
    step("one customer, whole history", customer);
    TAcceptSearch text;
    text.text = QStringLiteral("番号4242");
    step("text in title or content, whole history", text);
    TAcceptSearch typeUser = year;
    typeUser.typeId = "T1";
    typeUser.userId = "U1";
    step("type and user, one year", typeUser);
    TAcceptSearch all;
    step("no condition, whole history", all);

    // isql-fb on the same database: the statement of the hits' keys, the page statement, and
    // the plain way (every hit sorted by the engine, first page), rows printed into a file.
    const QByteArray joined = " from ACCEPT_T a join CUSTOMER c on c.CUST_NO = a.CUST_NO ";
    const QByteArray names = " left join USER_M u on u.USERID = a.USERID left join ACCEPT_TYPE t "
                             "on t.TYPE_ID = a.TYPE_ID left join ACCEPT_RESULT r on r.RESULT_ID "
                             "= a.RESULT_ID ";
    QByteArray page;
    for (int i = 0; i < 256; ++i)
        page += (i ? ", " : "") + QByteArray::number(records / 2 + i);
    out << "isql-fb keys of every hit (ACT_NO, ACT_DT), whole history: "
        << isqlMs(db.path(), "select a.ACT_NO, a.ACT_DT" + joined + "where c.DEL_DT is null", runs)
        << " ms\n";
    out << "isql-fb the same join counted: "
        << isqlMs(db.path(), "select count(*)" + joined + "where c.DEL_DT is null", runs)
        << " ms\n";
    out << "isql-fb one page of 256 hits by number: "
        << isqlMs(db.path(),
                  "select a.ACT_NO, a.ACT_DT, a.TITLE, t.TYPE_NAME, r.RESULT_NAME, u.USERNM, "
                  "a.CUST_NO, c.CUST_NAME, c.CUST_TEL_NON" +
                      joined + names + "where c.DEL_DT is null and a.ACT_NO in (" + page + ")",
                  runs)
        << " ms\n";
    out << "isql-fb every hit sorted by the engine, first 256 (a.*, order by ACT_DT desc, ACT_NO "
           "desc rows 256): "
        << isqlMs(db.path(),
                  "select a.*, c.CUST_NAME, c.CUST_TEL_NON, u.USERNM, t.TYPE_NAME, r.RESULT_NAME" +
                      joined + names +
                      "where c.DEL_DT is null order by a.ACT_DT desc, a.ACT_NO desc rows 256",
                  runs)
        << " ms\n";
    out.flush();

    TMasterCache cache;
    cache.loadAll(dm, middle);
    TfrmActSearch window(dm, cache);
    window.show();
    window.findChild<QDateEdit*>("dtpFrom")->setDate(month.from);
    window.findChild<QDateEdit*>("dtpTo")->setDate(month.to);
    auto* list = window.findChild<QTreeView*>("lvwHistoryList");
    out << "window search and list on screen, one month: "
        << medianMs(runs,
                    [&] {
                        window.btnOkClick();
                        QApplication::processEvents();
                    })
        << " ms, " << list->model()->rowCount() << " rows handed to the list\n";
    out.flush();
    window.findChild<QCheckBox*>("chkFrom")->setChecked(false);
    window.findChild<QCheckBox*>("chkTo")->setChecked(false);
    out << "window search and list on screen, whole history: "
        << medianMs(runs,
                    [&] {
                        window.btnOkClick();
                        QApplication::processEvents();
                    })
        << " ms, " << list->model()->rowCount() << " rows handed to the list\n";
    out.flush();
    return 0;
}
