// Times the lookup dialog's searches on a temporary database of `customers` customers
// (argument 1, default 100000) and 150,000 phone-book rows: left and partial matches through
// the data module, isql-fb running the same statements on the same database, then the
// dialog's grid on screen with `gridRows` rows (argument 2, default 10000) and with every
// customer. Prints the median of several runs of each step in milliseconds.
#include "codec.h"
#include "dm_cmn_u.h"
#include "fb_env.h"
#include "folders.h"
#include "isql_time.h"
#include "median_time.h"
#include "msg_box.h"
#include "row_reader.h"
#include "search_u.h"
#include "settings.h"
#include "temp_database.h"
#include "test_env.h"
#include "text_table_model.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTextStream>

#include <algorithm>
#include <functional>

namespace {

// Customers numbered 0..n-1: number "03" + 8 digits, name "株式会社ベンチ" + number, and
// remarks on every customer. The first `gridRows` numbers begin with "05" instead, so that a
// left match on "05" gives exactly that many rows.
void fill(TdmCmn& dm, int customers, int gridRows)
{
    // A single execute block inserts every customer inside the engine, so filling costs one
    // statement rather than one round trip per row. Customer i gets '05' or '03' followed by i
    // padded to eight digits, '05' while i < g. With the defaults, i = 42 gives 0500000042 and i =
    // 50000 gives 0300050000. Names, readings and remarks end in i, so customer 999 has the
    // remarks 備考テキスト999.
    dm.ExecSql(
        "execute block (n integer = ?, g integer = ?, prefix varchar(40) = ?, kana varchar(40) = "
        "?, note varchar(60) = ?) as declare i integer = 0; declare tel varchar(30); begin "
        "while (i < n) do begin "
        "tel = iif(i < g, '05', '03') || lpad(i, 8, '0'); "
        "insert into CUSTOMER (CUST_NO, CUST_TEL, CUST_TEL_NON, CUST_NAME, CUST_KANA, ZIP_CD, "
        "ADDRESS, OTHERS, SEX) values (gen_id(SEQ_CUST_NO, 1), :tel, :tel, :prefix || :i, :kana || "
        ":i, "
        "'1000001', :prefix, :note || :i, 0); i = i + 1; end end",
        {customers, gridRows, QStringLiteral("株式会社ベンチ"),
         QStringLiteral("カブシキガイシャベンチ"), QStringLiteral("備考テキスト")});
}

// `count` phone-book rows: number "06" + 8 digits, name "電話帳" + number, reading
// "でんわちょう" + number.
void fillPhoneBook(TdmCmn& dm, int count)
{
    // Phone-book numbers begin with "06", so they never meet the customers' "03" and "05" numbers.
    // Entry 75000 gets 0600075000, the name 電話帳75000 and the reading でんわちょう75000, so a left match
    // on 0600075 finds entries 75000 to 75999, which is 1000 rows.
    dm.ExecSql("execute block (n integer = ?, name varchar(40) = ?, reading varchar(40) = ?) as "
               "declare i integer = 0; declare tel varchar(30); begin while (i < n) do begin "
               "tel = '06' || lpad(i, 8, '0'); insert into TELS (TEL_NO, CUST_TEL_NON, CALLER, "
               "READ_NAME) values (:tel, :tel, :name || :i, :reading || :i); i = i + 1; end end",
               {count, QStringLiteral("電話帳"), QStringLiteral("でんわちょう")});
}

// Drives the dialog through its own widgets, as a user would. item is the index in the column
// combo box, and partial chooses between the partial and left match buttons. The click starts the
// search with whatever the widgets hold, so they are set first.
void search(TfrmSearch& dialog, int item, const QString& value, bool partial)
{
    dialog.findChild<QComboBox*>("cbxItem")->setCurrentIndex(item);
    dialog.findChild<QLineEdit*>("edtVal")->setText(value);
    dialog.findChild<QRadioButton*>(partial ? "rbtnPart" : "rbtnLeft")->setChecked(true);
    dialog.findChild<QPushButton*>("btnSearch")->click();
}

} // namespace

int main(int argc, char** argv)
{
    TestEnv::setUp();
    // The application object has to exist before any widget, the dialog further down included.
    QApplication app(argc, argv);
    Folders::createAtStart();
    const int customers = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    // The grid row count is capped at the customer count, so the "05" prefix never claims more
    // customers than exist: 5000 customers and the default 10000 give 5000.
    const int gridRows = std::min(customers, argc > 2 ? QByteArray(argv[2]).toInt() : 10000);
    QTextStream out(stdout);

    FbEnv::prepare(); // isql-fb runs with the same Firebird root and lock folder
    TempDatabase db;
    // Points the settings at the temporary database before the data module is made, so the module
    // opens this file.
    db.useInSettings();
    TdmCmn dm;
    // Answers Yes in advance to the next message box, so a question while the tables are made does
    // not hold up the run.
    MsgBox::setNextAnswer(MsgBox::Yes);
    dm.InitTables();
    QElapsedTimer filling;
    filling.start();
    fill(dm, customers, gridRows);
    out << "customers: " << customers << " (filled in " << filling.elapsed() << " ms)\n";

    const int phoneBookRows = 150000;
    filling.restart();
    fillPhoneBook(dm, phoneBookRows);
    out << "phone-book rows: " << phoneBookRows << " (filled in " << filling.elapsed() << " ms)\n";

    const int runs = 5;
    // The middle customer's name, 株式会社ベンチ50000 with 100000 customers. A left match on it finds
    // that customer alone, since no index reaches six digits.
    const QString one = QStringLiteral("株式会社ベンチ") + QString::number(customers / 2);
    int rows = 0;
    out << "left match, name, " << one << ": "
        << medianMs(runs, [&] { rows = int(dm.SearchCustomers(1, one, false).size()); }) << " ms, "
        << rows << " rows\n";
    // Every name ends in its index, so a partial match on 50000 finds the names containing those
    // digits; with 100000 customers that is customer 50000 only.
    out << "partial match, name, \"" << customers / 2 << "\": "
        << medianMs(runs,
                    [&] {
                        rows =
                            int(dm.SearchCustomers(1, QString::number(customers / 2), true).size());
                    })
        << " ms, " << rows << " rows\n";
    // Column 0 is the number: 0300050 matches customers 50000 to 50999, so 1000 rows with the
    // defaults.
    out << "left match, number, \"0300050\": "
        << medianMs(runs, [&] { rows = int(dm.SearchCustomers(0, "0300050", false).size()); })
        << " ms, " << rows << " rows\n";
    // Column 7 holds the remarks, which end in the index, so "999" also matches 1999, 9990 and
    // every other index containing those digits.
    out << "partial match, remarks, \"999\": "
        << medianMs(runs, [&] { rows = int(dm.SearchCustomers(7, "999", true).size()); }) << " ms, "
        << rows << " rows\n";
    // The search the dialog runs further down, timed here without the grid; it yields gridRows
    // rows.
    out << "query only, number \"05\" (" << gridRows << " rows): "
        << medianMs(runs, [&] { rows = int(dm.SearchCustomers(0, "05", false).size()); }) << " ms, "
        << rows << " rows\n";

    const QString entry = QStringLiteral("電話帳") + QString::number(phoneBookRows / 2);
    out << "phone book, left match, name, " << entry << ": "
        << medianMs(runs, [&] { rows = int(dm.SearchTels(2, entry, false).size()); }) << " ms, "
        << rows << " rows\n";
    out << "phone book, left match, number \"0600075\": "
        << medianMs(runs, [&] { rows = int(dm.SearchTels(0, "0600075", false).size()); }) << " ms, "
        << rows << " rows\n";
    // Among indexes below 150000, only the reading でんわちょう75000 contains 75000.
    out << "phone book, partial match, reading \"" << phoneBookRows / 2 << "\": "
        << medianMs(runs,
                    [&] {
                        rows =
                            int(dm.SearchTels(3, QString::number(phoneBookRows / 2), true).size());
                    })
        << " ms, " << rows << " rows\n";

    // isql-fb: the same statements on the same database, the engine's time as it reports it.
    const QByteArray select =
        "select CUST_TEL_NON, CUST_NAME, CUST_KANA, FAX_NO_NON, ZIP_CD, "
        "ADDRESS, EMAIL, cast(left(OTHERS,50) as varchar(50)) OTHERS, CUST_NO from "
        "CUSTOMER where ";
    // The Japanese literal goes through Sjis::encode to become the bytes of the isql-fb script.
    // The digit literals in the statements below are ASCII and go in unencoded. starting with and
    // like are the engine's forms of the left and partial matches.
    out << "isql-fb left match, name (starting with): "
        << isqlMs(db.path(),
                  select + "CUST_NAME starting with '" + Sjis::encode(one) +
                      "' order by CUST_NAME, CUST_NO",
                  runs)
        << " ms\n";
    out << "isql-fb partial match, name (like): "
        << isqlMs(db.path(),
                  select + "CUST_NAME like '%" + QByteArray::number(customers / 2) +
                      "%' order by CUST_NAME, CUST_NO",
                  runs)
        << " ms\n";
    out << "isql-fb phone book, partial match, reading (like): "
        << isqlMs(db.path(),
                  "select TEL_NO, CUST_TEL_NON, CALLER, READ_NAME from TELS where READ_NAME like "
                  "'%" +
                      QByteArray::number(phoneBookRows / 2) + "%' order by READ_NAME, TEL_NO",
                  runs)
        << " ms\n";

    // The reader the dialog takes its rows from: the count and the opened result, then the
    // first rows the grid shows; beside isql-fb's first row of the same statement.
    const QString every = QStringLiteral("株式会社");
    // The reader lives outside the lambda, so count() after the timing reads the last run's
    // reader, which stays open until it is reset.
    std::unique_ptr<TRowReader<TCustFoundRow>> reader;
    out << "reader, every customer: count and result opened: "
        << medianMs(runs, [&] { reader = dm.FindCustomers(1, every, false); }) << " ms, "
        << reader->count() << " found\n";
    out << "reader, every customer: first " << TTextTableModel::kBatch << " rows taken: "
        << medianMs(runs,
                    [&] {
                        // A fresh reader each run, so take() always starts from the first row and
                        // the time covers opening plus one batch.
                        reader = dm.FindCustomers(1, every, false);
                        rows = int(reader->take(TTextTableModel::kBatch).size());
                    })
        << " ms, " << rows << " rows\n";
    // Releases the reader and its open result before isql-fb works on the same database.
    reader.reset();
    // rows 1 makes isql-fb stop at the first row, the counterpart of the reader's first batch; the
    // count(*) below is the counterpart of its count().
    out << "isql-fb every customer, first row (starting with, rows 1): "
        << isqlMs(db.path(),
                  select + "CUST_NAME starting with '" + Sjis::encode(every) +
                      "' order by CUST_NAME, CUST_NO rows 1",
                  runs)
        << " ms\n";
    out << "isql-fb every customer, count(*): "
        << isqlMs(db.path(),
                  "select count(*) from CUSTOMER where CUST_NAME starting with '" +
                      Sjis::encode(every) + "'",
                  runs)
        << " ms\n";

    TfrmSearch dialog(dm, TSearchKind::Customers);
    // Shown, so the event pass after each search lays out and paints the grid within the timed
    // step.
    dialog.show();
    auto* grid = dialog.findChild<QTableView*>("sgdMain");
    auto* count = dialog.findChild<QLabel*>("lblCount");
    // The label text and row count are read after the last run, as the final search left them.
    out << "dialog search and grid on screen, number \"05\": "
        << medianMs(runs,
                    [&] {
                        search(dialog, 0, "05", false);
                        QApplication::processEvents();
                    })
        << " ms, " << count->text() << ", " << grid->model()->rowCount()
        << " rows handed to the grid\n";
    out << "dialog search and grid on screen, every customer (name \"株式会社\"): "
        << medianMs(runs,
                    [&] {
                        search(dialog, 1, QStringLiteral("株式会社"), false);
                        QApplication::processEvents();
                    })
        << " ms, " << count->text() << "\n";
    // Times the sort call alone: no event pass follows, so the repaint after sorting is not
    // counted.
    out << "grid sort by name (click on the header): "
        << medianMs(runs, [&] { grid->sortByColumn(1, Qt::AscendingOrder); }) << " ms\n";
    out.flush();
    return 0;
}
