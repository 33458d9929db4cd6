// Times the lookup dialog's customer search on a temporary database of `customers`
// customers (argument 1, default 100000): a left match and a partial match on the name and a
// left match on the number through the data module, then the dialog's grid filled with
// `gridRows` rows (argument 2, default 10000) by a real search. Prints the median of several
// runs of each step in milliseconds.
#include "dm_cmn_u.h"
#include "folders.h"
#include "median_time.h"
#include "msg_box.h"
#include "search_u.h"
#include "settings.h"
#include "temp_database.h"
#include "test_env.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTextStream>

#include <algorithm>
#include <functional>

namespace {

// Customers numbered 0..n-1: number "03" + 8 digits, name "株式会社ベンチ" + number, and
// remarks on every customer. The first `gridRows` numbers begin with "05" instead, so that a
// left match on "05" gives exactly that many rows.
void fill(TdmCmn& dm, int customers, int gridRows)
{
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
    QApplication app(argc, argv);
    Folders::createAtStart();
    const int customers = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    const int gridRows = std::min(customers, argc > 2 ? QByteArray(argv[2]).toInt() : 10000);
    QTextStream out(stdout);

    TempDatabase db;
    db.useInSettings();
    TdmCmn dm;
    MsgBox::setNextAnswer(MsgBox::Yes);
    dm.InitTables();
    QElapsedTimer filling;
    filling.start();
    fill(dm, customers, gridRows);
    out << "customers: " << customers << " (filled in " << filling.elapsed() << " ms)\n";

    const int runs = 5;
    const QString one = QStringLiteral("株式会社ベンチ") + QString::number(customers / 2);
    int rows = 0;
    out << "left match, name, " << one << ": "
        << medianMs(runs, [&] { rows = int(dm.SearchCustomers(1, one, false).size()); }) << " ms, "
        << rows << " rows\n";
    out << "partial match, name, \"" << customers / 2 << "\": "
        << medianMs(runs,
                    [&] {
                        rows =
                            int(dm.SearchCustomers(1, QString::number(customers / 2), true).size());
                    })
        << " ms, " << rows << " rows\n";
    out << "left match, number, \"0300050\": "
        << medianMs(runs, [&] { rows = int(dm.SearchCustomers(0, "0300050", false).size()); })
        << " ms, " << rows << " rows\n";
    out << "partial match, remarks, \"999\": "
        << medianMs(runs, [&] { rows = int(dm.SearchCustomers(7, "999", true).size()); }) << " ms, "
        << rows << " rows\n";
    out << "query only, number \"05\" (" << gridRows << " rows): "
        << medianMs(runs, [&] { rows = int(dm.SearchCustomers(0, "05", false).size()); }) << " ms, "
        << rows << " rows\n";

    TfrmSearch dialog(dm, TSearchKind::Customers);
    dialog.show();
    auto* grid = dialog.findChild<QTableWidget*>("sgdMain");
    out << "dialog search and grid fill, number \"05\": "
        << medianMs(runs,
                    [&] {
                        search(dialog, 0, "05", false);
                        QApplication::processEvents();
                    })
        << " ms, " << grid->rowCount() << " grid rows\n";
    out << "grid sort by name (click on the header): "
        << medianMs(runs, [&] { grid->sortByColumn(1, Qt::AscendingOrder); }) << " ms\n";
    out.flush();
    return 0;
}
