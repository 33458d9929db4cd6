// The lookup dialog on a real database: what each kind shows when it opens, the search by
// the chosen item and match mode, what it remembers in the settings file (item and match
// only on OK, position and column widths on every close), the chosen row handed back, the
// sortable grid, and the external customers through the SQLite ODBC driver.
#include "dm_cmn_u.h"
#include "folders.h"
#include "ini_file.h"
#include "msg_box.h"
#include "search_u.h"
#include "settings.h"
#include "temp_database.h"
#include "test_env.h"

#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QtTest>

#include <algorithm>

namespace {

QString sqliteOdbcDriver()
{
    // Scans each multiarch folder under /usr/lib whose name matches "*-linux-*" for
    // odbc/libsqlite3odbc.so and returns the first one that exists. An empty string means none was
    // found, and externalCustomers skips on that.
    for (const QString& multiarch : QDir("/usr/lib").entryList({"*-linux-*"}, QDir::Dirs)) {
        const QString path = "/usr/lib/" + multiarch + "/odbc/libsqlite3odbc.so";
        if (QFile::exists(path))
            return path;
    }
    return QString();
}

// The texts of a column as far as the grid shows rows.
QStringList column(QTableView* grid, int c)
{
    QStringList texts;
    // rowCount counts only the rows the model has fetched so far. On a lazily filled result the
    // list can be shorter than the hit count, which longResultComesAsTheGridScrolls relies on.
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        texts << grid->model()->index(r, c).data().toString();
    return texts;
}

QString header(QTableView* grid, int c)
{
    // Reads the display text of the horizontal header, so the tests compare the caption exactly as
    // the grid shows it.
    return grid->model()->headerData(c, Qt::Horizontal).toString();
}

} // namespace

class TstLookupDialog : public QObject
{
    Q_OBJECT

private:
    // Created once in initTestCase and shared by every test function, so rows inserted by one test
    // are seen by the others unless that test deletes them.
    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<TdmCmn> m_dm;

    template<typename W>
    static W* child(QWidget* dialog, const char* name)
    {
        // Controls are found by object name. A missing one aborts the whole run through qFatal
        // instead of failing a single row, so a renamed control in the dialog surfaces at once.
        W* w = dialog->findChild<W*>(QLatin1String(name));
        if (!w)
            qFatal("no control %s", name);
        return w;
    }

    void search(TfrmSearch& dialog, int item, const QString& value, bool partial)
    {
        // Sets the item, the value and the match mode (partial picks rbtnPart, otherwise rbtnLeft)
        // before clicking Search, so the search reads all three as this row wants them.
        child<QComboBox>(&dialog, "cbxItem")->setCurrentIndex(item);
        child<QLineEdit>(&dialog, "edtVal")->setText(value);
        child<QRadioButton>(&dialog, partial ? "rbtnPart" : "rbtnLeft")->setChecked(true);
        child<QPushButton>(&dialog, "btnSearch")->click();
    }

private Q_SLOTS:
    void initTestCase()
    {
        Folders::createAtStart();
        // Settings go back to their defaults, and useInSettings then points them at the temporary
        // database before the data module is built on it.
        gSettings() = AppSettings();
        m_db = std::make_unique<TempDatabase>();
        m_db->useInSettings();
        m_dm = std::make_unique<TdmCmn>();
        // Answers No to the next message box, so table setup runs without waiting for a user.
        MsgBox::setNextAnswer(MsgBox::No);
        m_dm->InitTables();
        m_dm->InsertTels({"0312345678", "0312345678", QStringLiteral("山田商店"), "やまだ"});
        m_dm->InsertTels({"0603123456", "", QStringLiteral("大阪支店"), "おおさか"});
        // The "100%" and "1000円" names test "%" as a literal. A left match on "100%" must find
        // only 0399990000, while a wildcard would also take 1000円ショップ.
        m_dm->InsertTels({"0399990000", "", QStringLiteral("100%果汁"), ""});
        m_dm->InsertTels({"0399990001", "", QStringLiteral("1000円ショップ"), ""});
        TCust cust;
        cust.CUST_TEL = cust.CUST_TEL_NON = "0311112222";
        cust.CUST_NAME = QStringLiteral("株式会社テスト");
        cust.CUST_KANA = QStringLiteral("カブシキガイシャテスト");
        // The only customer whose name starts with 株式, used by customerRowCarriesItsNumber.
        m_dm->InsertCustData(cust);
        // IF_NO 2 and 10 tell a numeric sort from a text sort. Descending numeric gives 10, 2,
        // where text would give 2, 10.
        m_dm->ExecSql("insert into INTERFACE (IF_NO, IF_NAME, IF_TYPE) values (2, ?, 'EXE')",
                      {QStringLiteral("販売管理")});
        m_dm->ExecSql("insert into INTERFACE (IF_NO, IF_NAME, IF_TYPE) values (10, ?, 'EXE')",
                      {QStringLiteral("会計")});
    }

    // Runs before every test function and every data row, so each starts with no remembered item,
    // match, position or widths.
    void init() { QFile::remove(Folders::settingsFile()); }

    void cleanupTestCase()
    {
        // The data module goes before the database it works on.
        m_dm.reset();
        m_db.reset();
    }

    void opening_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QStringList>("firstColumn");
        QTest::addColumn<int>("item");
        // Phone book and customers open with a single blank row, while links list every row at
        // once. Customers also preselect item 2 instead of 0.
        QTest::newRow("phone book: one blank row")
            << 0 << QStringLiteral("電話帳検索") << 4 << QStringList{""} << 0;
        QTest::newRow("links: every row")
            << 1 << QStringLiteral("外部接続検索") << 4 << QStringList{"2", "10"} << 0;
        QTest::newRow("customers: one blank row")
            << 2 << QStringLiteral("顧客情報検索") << 9 << QStringList{""} << 2;
    }

    void opening()
    {
        QFETCH(int, kind);
        QFETCH(QString, caption);
        QFETCH(int, columns);
        QFETCH(QStringList, firstColumn);
        QFETCH(int, item);
        TfrmSearch dialog(*m_dm, TSearchKind(kind));
        QCOMPARE(dialog.windowTitle(), caption);
        auto* grid = child<QTableView>(&dialog, "sgdMain");
        QCOMPARE(grid->model()->columnCount(), columns);
        QCOMPARE(column(grid, 0), firstColumn);
        QCOMPARE(child<QComboBox>(&dialog, "cbxItem")->currentIndex(), item);
        QVERIFY(child<QRadioButton>(&dialog, "rbtnLeft")->isChecked());
        if (kind == 2) {
            // The ninth customer column stays hidden; customerRowCarriesItsNumber shows chosenRow
            // still carries its value.
            QVERIFY(grid->isColumnHidden(8));
            QCOMPARE(header(grid, 2), QStringLiteral("顧客カナ"));
        }
    }

    void searching_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("partial");
        QTest::addColumn<QStringList>("numbers");
        QTest::newRow("left 0312") << 0 << "0312" << false << QStringList{"0312345678"};
        // A partial match also finds 0603123456, which holds 0312 in the middle; a left match
        // finds only the number that starts with it.
        QTest::newRow("partial 0312")
            << 0 << "0312" << true << QStringList{"0312345678", "0603123456"};
        QTest::newRow("percent literal") << 2 << "100%" << false << QStringList{"0399990000"};
        // A value of only blanks brings back the opening state, one blank row, rather than
        // matching everything.
        QTest::newRow("blanks: opening rows again") << 0 << "  " << true << QStringList{""};
        QTest::newRow("no hit: one blank row") << 0 << "09" << false << QStringList{""};
    }

    void searching()
    {
        QFETCH(int, item);
        QFETCH(QString, value);
        QFETCH(bool, partial);
        QFETCH(QStringList, numbers);
        TfrmSearch dialog(*m_dm, TSearchKind::Tels);
        search(dialog, item, value, partial);
        QCOMPARE(column(child<QTableView>(&dialog, "sgdMain"), 0), numbers);
    }

    // OK hands over the current row and remembers item and match; Cancel remembers neither,
    // but both keep the position and the column widths.
    void remembering_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("ok") << true;
        QTest::newRow("cancel") << false;
    }

    void remembering()
    {
        QFETCH(bool, ok);
        {
            // The inner scope ends the dialog before the settings file is read, so the file holds
            // what the close wrote.
            TfrmSearch dialog(*m_dm, TSearchKind::Tels);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            // A partial search on name (item 2) for 山田 finds the one row 山田商店. chosenRow returns
            // all four of its fields.
            search(dialog, 2, QStringLiteral("山田"), true);
            child<QTableView>(&dialog, "sgdMain")->setColumnWidth(1, 150);
            dialog.setGeometry(40, 50, 700, 400);
            QCOMPARE(dialog.chosenRow(), (QStringList{"0312345678", "0312345678",
                                                      QStringLiteral("山田商店"), "やまだ"}));
            child<QPushButton>(&dialog, ok ? "btnOk" : "btnCancel")->click();
            QCOMPARE(dialog.result(), ok ? int(QDialog::Accepted) : int(QDialog::Rejected));
        }
        // With OK the combo index 2 and the match mode (1 for partial) are written. With Cancel
        // both keys stay absent, since init removed the file.
        QCOMPARE(IniRead("SEARCH", "TEL_INDEX"), ok ? QString("2") : QString());
        QCOMPARE(IniRead("SEARCH", "TEL_PART_INDEX"), ok ? QString("1") : QString());
        // COL_WIDTH_TEL is a comma list with one width per column; field 1 is column 1, set to 150
        // above.
        QCOMPARE(IniRead("SEARCH", "COL_WIDTH_TEL").section(',', 1, 1), QString("150"));
        QCOMPARE(IniRead("SEARCH", "WIDTH"), QString("700"));
        TfrmSearch again(*m_dm, TSearchKind::Tels);
        QCOMPARE(child<QTableView>(&again, "sgdMain")->columnWidth(1), 150);
        QCOMPARE(again.width(), 700);
        // After Cancel nothing was remembered, so the new dialog falls back to item 0 and left
        // match.
        QCOMPARE(child<QComboBox>(&again, "cbxItem")->currentIndex(), ok ? 2 : 0);
        QCOMPARE(child<QRadioButton>(&again, "rbtnPart")->isChecked(), ok);
    }

    void badSettings_data()
    {
        QTest::addColumn<QString>("index");
        QTest::addColumn<QString>("widths");
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("width0");
        QTest::newRow("index out of range, widths not numbers") << "8"
                                                                << "abc,x" << 2 << 111;
        QTest::newRow("index not a number, more widths than columns")
            << "x"
            << "90,1,2,3,4,5,6,7,8,9,10,11" << 2 << 90;
        QTest::newRow("valid") << "1"
                               << "95" << 1 << 95;
    }

    void badSettings()
    {
        QFETCH(QString, index);
        QFETCH(QString, widths);
        QFETCH(int, item);
        QFETCH(int, width0);
        IniWrite("SEARCH", "IN_CUST_INDEX", index);
        IniWrite("SEARCH", "COL_WIDTH_INCUST", widths);
        // A non-numeric LEFT must not stop the dialog from opening.
        IniWrite("SEARCH", "LEFT", "abc");
        TfrmSearch dialog(*m_dm, TSearchKind::Customers);
        QCOMPARE(child<QComboBox>(&dialog, "cbxItem")->currentIndex(), item);
        QCOMPARE(child<QTableView>(&dialog, "sgdMain")->columnWidth(0), width0);
        QVERIFY(child<QTableView>(&dialog, "sgdMain")->isColumnHidden(8));
    }

    // A remembered place on no screen (a monitor taken away) opens the dialog on the screen,
    // with its size; a place on the screen is kept.
    void rememberedPlaceOnAScreen_data()
    {
        QTest::addColumn<QPoint>("saved");
        QTest::addColumn<bool>("kept");
        QTest::newRow("on the screen") << QPoint(30, 40) << true;
        // 9000 is taken to lie beyond the right or bottom edge of any test screen.
        QTest::newRow("right of every screen") << QPoint(9000, 40) << false;
        QTest::newRow("below every screen") << QPoint(30, 9000) << false;
    }

    void rememberedPlaceOnAScreen()
    {
        QFETCH(QPoint, saved);
        QFETCH(bool, kept);
        IniWrite("SEARCH", "LEFT", QString::number(saved.x()));
        IniWrite("SEARCH", "TOP", QString::number(saved.y()));
        IniWrite("SEARCH", "WIDTH", "500");
        IniWrite("SEARCH", "HEIGHT", "300");
        TfrmSearch dialog(*m_dm, TSearchKind::Tels);
        const QRect placed = dialog.geometry();
        QCOMPARE(placed.size(), QSize(500, 300));
        // Off-screen rows only require the top-left to land inside the primary screen's available
        // area, and the failure message prints where it went.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        if (kept)
            QCOMPARE(placed.topLeft(), saved);
        else
            QVERIFY2(screen.contains(placed.topLeft()),
                     qPrintable(QString("%1,%2").arg(placed.left()).arg(placed.top())));
    }

    // A settings file that cannot be written never keeps the dialog open: Cancel, OK and Esc
    // each close it without a message (the error log tells).
    void unwritableSettingsStillClose_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel") << "btnCancel";
        QTest::newRow("OK") << "btnOk";
        QTest::newRow("Esc") << "Esc";
    }

    void unwritableSettingsStillClose()
    {
        QFETCH(QString, how);
        MsgBox::clearShown();
        TfrmSearch dialog(*m_dm, TSearchKind::Tels);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // A folder where the file should be: nothing can replace it.
        QFile::remove(Folders::settingsFile());
        // A directory at the settings file's path makes every write of the file fail.
        QVERIFY(QDir().mkpath(Folders::settingsFile()));
        if (how == "Esc")
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            child<QPushButton>(&dialog, qPrintable(how))->click();
        // The directory is removed before the checks, so a failing check cannot leave later tests
        // unable to write settings.
        QDir(Folders::settingsFile()).removeRecursively();
        QVERIFY(!dialog.isVisible());
        // OK accepts even though its settings could not be written; Cancel and Esc reject.
        QCOMPARE(dialog.result(), how == "btnOk" ? int(QDialog::Accepted) : int(QDialog::Rejected));
        // The failed write must not reach the user as a message box.
        QCOMPARE(MsgBox::shownSoFar(), QStringList());
    }

    // A click on a header sorts by that column; a double-click is OK with that row.
    void sortAndDoubleClick()
    {
        TfrmSearch dialog(*m_dm, TSearchKind::Interfaces);
        auto* grid = child<QTableView>(&dialog, "sgdMain");
        QCOMPARE(column(grid, 0), (QStringList{"2", "10"}));
        grid->sortByColumn(0, Qt::DescendingOrder);
        QCOMPARE(column(grid, 0), (QStringList{"10", "2"}));
        // After the descending sort, row 1 holds IF_NO 2. chosenRow follows the sorted view, so it
        // must hand back 2 and 販売管理.
        grid->setCurrentIndex(grid->model()->index(1, 1));
        // The signal is emitted directly, which needs no shown window or mouse position.
        Q_EMIT grid->doubleClicked(grid->model()->index(1, 1));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.chosenRow().mid(0, 2), (QStringList{"2", QStringLiteral("販売管理")}));
    }

    // A long result: the count and a sort concern every row found, the grid gets its rows as
    // it scrolls down.
    void longResultComesAsTheGridScrolls()
    {
        // Inserts 1000 customers with numbers 0355500000 to 0355500999 and names BULK00000 to
        // BULK00999. CUST_NO comes from SEQ_CUST_NO.
        m_dm->ExecSql("execute block as declare i integer = 0; declare tel varchar(30); begin "
                      "while (i < 1000) do begin tel = '03555' || lpad(i, 5, '0'); insert into "
                      "CUSTOMER (CUST_NO, CUST_TEL, CUST_TEL_NON, CUST_NAME) values "
                      "(gen_id(SEQ_CUST_NO, 1), :tel, :tel, 'BULK' || lpad(:i, 5, '0')); i = i + "
                      "1; end end");
        TfrmSearch dialog(*m_dm, TSearchKind::Customers);
        dialog.show();
        search(dialog, 1, "BULK", false);
        auto* grid = child<QTableView>(&dialog, "sgdMain");
        // The label counts every hit while the grid has fetched fewer rows.
        QCOMPARE(child<QLabel>(&dialog, "lblCount")->text(), QStringLiteral("1000 件"));
        QVERIFY(grid->model()->rowCount() < 1000);
        QCOMPARE(column(grid, 0).first(), QStringLiteral("0355500000"));

        grid->sortByColumn(0, Qt::DescendingOrder);
        // 0355500999 comes first although it was not among the fetched rows, so the sort is
        // applied to the whole result rather than only to the fetched rows.
        QCOMPARE(column(grid, 0).first(), QStringLiteral("0355500999"));
        grid->setCurrentIndex(grid->model()->index(0, 1));
        QCOMPARE(dialog.chosenRow().mid(0, 2),
                 (QStringList{QStringLiteral("0355500999"), QStringLiteral("BULK00999")}));

        // Each pass scrolls to the bottom and lets events run so the view fetches the next batch.
        // At most 20 passes are allowed before the size check below decides.
        for (int i = 0; i < 20 && grid->model()->rowCount() < 1000; ++i) {
            grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
            QCoreApplication::processEvents();
        }
        const QStringList numbers = column(grid, 0);
        QCOMPARE(numbers.size(), 1000);
        QCOMPARE(numbers.last(), QStringLiteral("0355500000"));
        // Read backwards, the list must be ascending, so the full 1000 rows are in descending
        // order.
        QVERIFY(std::is_sorted(numbers.rbegin(), numbers.rend()));
        // Removes the bulk rows so other tests see only the customers made in initTestCase.
        m_dm->ExecSql("delete from CUSTOMER where CUST_NAME starting with 'BULK'");
    }

    // A second search while rows of the first are still to come: only the second's rows
    // come, however far the grid scrolls; the first's open result is dropped.
    void newSearchReplacesRowsStillToCome()
    {
        // 600 customers: i below 300 are named MANYA, the rest MANYB.
        m_dm->ExecSql("execute block as declare i integer = 0; declare tel varchar(30); begin "
                      "while (i < 600) do begin tel = '03666' || lpad(i, 5, '0'); insert into "
                      "CUSTOMER (CUST_NO, CUST_TEL, CUST_TEL_NON, CUST_NAME) values "
                      "(gen_id(SEQ_CUST_NO, 1), :tel, :tel, iif(:i < 300, 'MANYA', 'MANYB') || "
                      "lpad(:i, 5, '0')); i = i + 1; end end");
        TfrmSearch dialog(*m_dm, TSearchKind::Customers);
        dialog.show();
        auto* grid = child<QTableView>(&dialog, "sgdMain");
        search(dialog, 1, "MANY", false);
        // The first search must still have rows to come, or the second would not replace anything
        // pending.
        QVERIFY(grid->model()->canFetchMore({}));
        search(dialog, 1, "MANYB", false);
        QCOMPARE(child<QLabel>(&dialog, "lblCount")->text(), QStringLiteral("300 件"));
        // Fetches directly until the model reports nothing left, independent of scrolling or
        // window size.
        while (grid->model()->canFetchMore({}))
            grid->model()->fetchMore({});
        const QStringList names = column(grid, 1);
        QCOMPARE(names.size(), 300);
        // A single MANYA row here would mean a batch from the first search arrived after the
        // second.
        QVERIFY(std::all_of(names.cbegin(), names.cend(),
                            [](const QString& name) { return name.startsWith("MANYB"); }));
        m_dm->ExecSql("delete from CUSTOMER where CUST_NAME starting with 'MANY'");
    }

    void customerRowCarriesItsNumber()
    {
        TfrmSearch dialog(*m_dm, TSearchKind::Customers);
        search(dialog, 1, QStringLiteral("株式"), false);
        const QStringList row = dialog.chosenRow();
        QCOMPARE(row.size(), 9);
        QCOMPARE(row[0], QStringLiteral("0311112222"));
        // The hidden ninth field carries the customer number, assigned by the sequence and above
        // zero.
        QVERIFY(row[8].toInt() > 0);
    }

    // The external customers through the SQLite ODBC driver: every row at opening, then the
    // search on the configured fields, "%" literal.
    void externalCustomers()
    {
        if (sqliteOdbcDriver().isEmpty())
            QSKIP("The SQLite ODBC driver (Debian libsqliteodbc) is not installed.");
        const QString file = m_db->folder() + "/external.db";
        const QString connection = "DRIVER=" + sqliteOdbcDriver() + ";Database=" + file;
        {
            // The named connection leaves the default one alone. Its scope ends before
            // removeDatabase, since Qt wants no open handle left when a connection is removed.
            QSqlDatabase db = QSqlDatabase::addDatabase("QODBC", "setup");
            db.setDatabaseName(connection);
            QVERIFY2(db.open(), qPrintable(db.lastError().text()));
            QSqlQuery q(db);
            // A table name with a blank and Japanese characters only works if the dialog quotes it
            // with quoteStr.
            QVERIFY(q.exec("create table \"顧客 一覧\" (TEL text, NAME text, KANA text)"));
            for (const QStringList& row :
                 {QStringList{"0311112222", QStringLiteral("山田商店"), QStringLiteral("ヤマダ")},
                  QStringList{"0322223333", QStringLiteral("50%引き"), QStringLiteral("ゴワリ")},
                  QStringList{"0333334444", QStringLiteral("500円"), QStringLiteral("ゴヒャク")}}) {
                QVERIFY(q.prepare("insert into \"顧客 一覧\" values (?, ?, ?)"));
                for (const QString& v : row)
                    q.addBindValue(v);
                QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
            }
        }
        QSqlDatabase::removeDatabase("setup");
        AppSettings& s = gSettings();
        s.custDbLink = true;
        s.custDbPath = connection;
        s.custTableName = QStringLiteral("顧客 一覧");
        s.custTelField = "TEL";
        s.custNameField = "NAME";
        s.custKanaField = "KANA";
        s.quoteStr = "\"";
        // With kanaType 2 the kana header is expected in half-width form, as checked below.
        s.kanaType = 2;
        m_dm->InitCustDbLink();
        {
            TfrmSearch dialog(*m_dm, TSearchKind::ExternalCustomers);
            auto* grid = child<QTableView>(&dialog, "sgdMain");
            QCOMPARE(header(grid, 2), QStringLiteral("顧客ｶﾅ"));
            QCOMPARE(column(grid, 0), (QStringList{"0311112222", "0322223333", "0333334444"}));
            // Items 0, 1 and 2 search the configured TEL, NAME and KANA fields.
            search(dialog, 1, "50%", false);
            QCOMPARE(column(grid, 1), QStringList{QStringLiteral("50%引き")});
            search(dialog, 2, QStringLiteral("ゴ"), true);
            QCOMPARE(column(grid, 2),
                     (QStringList{QStringLiteral("ゴヒャク"), QStringLiteral("ゴワリ")}));
            search(dialog, 0, "0333", false);
            // External rows carry just the three configured fields.
            QCOMPARE(dialog.chosenRow(), (QStringList{"0333334444", QStringLiteral("500円"),
                                                      QStringLiteral("ゴヒャク")}));
        }
        // Restores default settings, points them back at the temporary database and closes the
        // external link, so later tests use the internal database again.
        s = AppSettings();
        m_db->useInSettings();
        m_dm->CloseCustDbLink();
    }
};

RINGMATE_TEST_MAIN_WIDGETS(TstLookupDialog)
#include "tst_lookup_dialog.moc"
