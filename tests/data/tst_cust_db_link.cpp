// The external customer database through Qt's ODBC driver and the SQLite ODBC driver:
// lookups, identifier quoting from the settings, and an unreachable database.
#include "dm_cmn_u.h"
#include "fb_client.h"
#include "folders.h"
#include "msg_box.h"
#include "settings.h"
#include "temp_database.h"
#include "test_env.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Start of the message box text expected when the link cannot be opened. The unreachable-database
// test checks that the single box begins with it and is longer than it, so some detail always
// follows the fixed part.
const char kLinkError[] =
    "Error: 外部顧客データベースへの接続に失敗しました。外部顧客DBの設定内容を確認"
    "してください。\r\n";

QString sqliteOdbcDriver()
{
    for (const QString& multiarch : QDir("/usr/lib").entryList({"*-linux-*"}, QDir::Dirs)) {
        const QString path = "/usr/lib/" + multiarch + "/odbc/libsqlite3odbc.so";
        if (QFile::exists(path))
            return path;
    }
    return QString();
}

} // namespace

class TstCustDbLink : public QObject
{
    Q_OBJECT

private:
    // Fresh temporary system database for each test, made in init and released in cleanup. Its
    // folder also holds the external SQLite file.
    std::unique_ptr<TempDatabase> m_db;
    // Path of the SQLite file used as the external customer database, set in init from the
    // temporary database's folder.
    QString m_external;

    // The driver is named by its file path, not a registered name. The same string feeds
    // makeExternal and the custDbPath setting, so the test data and the code under test open one
    // file.
    QString connectionString() const
    {
        return "DRIVER=" + sqliteOdbcDriver() + ";Database=" + m_external;
    }

    // The external table, made through the same ODBC driver.
    void makeExternal(const QString& table, const QStringList& columns,
                      const QList<QStringList>& rows)
    {
        // The connection has its own name, "setup", and is removed at the end. Each data row of
        // lookup can then add it again without clashing with an earlier row.
        QSqlDatabase db = QSqlDatabase::addDatabase("QODBC", "setup");
        db.setDatabaseName(connectionString());
        QVERIFY2(db.open(), qPrintable(db.lastError().text()));
        QSqlQuery q(db);
        // Wraps a name in double quotes and doubles every inner double quote, so blanks, quotes
        // and SQL words stay inside one identifier. Example: odd"name becomes "odd""name".
        auto quote = [](QString name) { return "\"" + name.replace("\"", "\"\"") + "\""; };
        QStringList quoted;
        for (const QString& c : columns)
            quoted << quote(c) + " TEXT";
        // Every column is TEXT, so the three values bound below are stored as plain strings.
        QVERIFY2(q.exec("create table " + quote(table) + " (" + quoted.join(", ") + ")"),
                 qPrintable(q.lastError().text()));
        for (const QStringList& row : rows) {
            // The statement always has exactly three placeholders, so each row must carry three
            // values, one per column.
            QVERIFY(q.prepare("insert into " + quote(table) + " values (?, ?, ?)"));
            for (const QString& v : row)
                q.addBindValue(v);
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
        // The query is cleared, the connection closed and the local handle emptied before
        // removeDatabase. Qt expects no QSqlDatabase or query still to use a connection when it is
        // removed.
        q.clear();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("setup");
    }

private Q_SLOTS:
    void initTestCase()
    {
        Folders::createAtStart();
        // The folders are made first; without the driver, every test function of the class is
        // skipped here.
        if (sqliteOdbcDriver().isEmpty())
            QSKIP("The SQLite ODBC driver (Debian libsqliteodbc) is not installed.");
    }

    void init()
    {
        // Each test starts from default settings and an empty record of shown boxes. A new
        // temporary database is then set in the settings, so no link option or message carries
        // over from the previous test.
        gSettings() = AppSettings();
        MsgBox::clearShown();
        m_db = std::make_unique<TempDatabase>();
        m_db->useInSettings();
        m_external = m_db->folder() + "/external.db";
    }

    void cleanup() { m_db.reset(); }

    // Rows vary the table and column names and QUOTE_STR; asked is the number looked up, found and
    // name the expected result. Every row stores the same two customers, so 0312345678 is the only
    // number that can be found.
    void lookup_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("columns");
        QTest::addColumn<QString>("quoteStr");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("name");
        const QStringList plain{"CUST_TEL_NON", "CUST_NAME", "CUST_KANA"};
        QTest::newRow("found") << "CUSTOMER" << plain << ""
                               << "0312345678" << true << "株式会社'山田";
        QTest::newRow("not found") << "CUSTOMER" << plain << ""
                                   << "0399999999" << false << "";
        // The asked number carries quotes and an always-true condition. It must be used as one
        // value and so match nothing.
        QTest::newRow("number with a quote is only a value") << "CUSTOMER" << plain << ""
                                                             << "0' or '1'='1" << false << "";
        // A blank and non-ASCII letters need quoting; here QUOTE_STR supplies the double quote.
        QTest::newRow("table name with a blank, QUOTE_STR double quote")
            << "顧客 一覧" << QStringList{"電話 番号", "氏名", "カナ"} << "\""
            << "0312345678" << true << "株式会社'山田";
        // Same blank in the table name but QUOTE_STR empty: the lookup must still reach the table,
        // so quoting cannot rest on the setting alone.
        QTest::newRow("table name with a blank, no QUOTE_STR")
            << "customer list" << plain << ""
            << "0312345678" << true << "株式会社'山田";
        // The name holds a double quote. Only a doubled inner quote names the table makeExternal
        // made.
        QTest::newRow("quote character inside a name is doubled")
            << "odd\"name" << plain << "\""
            << "0312345678" << true << "株式会社'山田";
        // A name that tries to carry SQL of its own is only a name: it must name a table.
        const QString carrier =
            "CUSTOMER where 1=0 union select '0312345678', 'injected', 'x' --\"";
        // The table really has this whole text as its name. Finding the stored customer name, not
        // the 'injected' row of the union, shows the text stayed one identifier.
        QTest::newRow("name ending in a quote, no QUOTE_STR")
            << carrier << plain << ""
            << "0312345678" << true << "株式会社'山田";
        QTest::newRow("name ending in a quote, QUOTE_STR double quote")
            << carrier << plain << "\""
            << "0312345678" << true << "株式会社'山田";
        // makeExternal quotes the name again, so the quotes are part of the table's name. The
        // lookup must reach exactly that table.
        QTest::newRow("quoted name, no QUOTE_STR") << "\"CUSTOMER\"" << plain << ""
                                                   << "0312345678" << true << "株式会社'山田";
    }

    // Builds the external table and points every link setting at it. The checks then follow in
    // order: construction shows no box, the lookup fills or clears both outputs, and
    // CloseCustDbLink closes the link.
    void lookup()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, columns);
        QFETCH(QString, quoteStr);
        QFETCH(QString, asked);
        QFETCH(bool, found);
        QFETCH(QString, name);
        makeExternal(table, columns,
                     {{"0312345678", "株式会社'山田", "ヤマダ"}, {"0311112222", "他社", "タシャ"}});
        AppSettings& s = gSettings();
        s.custDbLink = true;
        s.custDbPath = connectionString();
        s.custTableName = table;
        s.custTelField = columns.at(0);
        s.custNameField = columns.at(1);
        s.custKanaField = columns.at(2);
        s.quoteStr = quoteStr;

        TdmCmn dm; // opens the link and runs its "117" test
        QCOMPARE(MsgBox::shownSoFar(), QStringList());
        // Both outputs start as "stale", so a miss must clear them actively; a not-found row
        // expects both empty.
        QString readName = "stale", kana = "stale";
        QCOMPARE(dm.GetCustInfoBase(asked, readName, kana), found);
        QCOMPARE(readName, name);
        QCOMPARE(kana, found ? QString("ヤマダ") : QString());
        // The link stays open after a lookup until CloseCustDbLink is called.
        QVERIFY(dm.custDatabase().isOpen());
        dm.CloseCustDbLink();
        QVERIFY(!dm.custDatabase().isOpen());
    }

    // Two ways the link can fail: a data source name that does not exist, and a file in a folder
    // that does not exist, with NoCreat=1 so the driver does not try to make the file.
    void unreachableDatabaseShowsOneBoxAndTheSystemDatabaseWorks_data()
    {
        QTest::addColumn<QString>("connection");
        QTest::newRow("unknown data source") << "DSN=ringmate_no_such_source";
        QTest::newRow("folder that does not exist")
            << "DRIVER=" + sqliteOdbcDriver() + ";Database=/nonexistent/ringmate/x.db;NoCreat=1";
    }

    // A failed link must show exactly one box when the module is built and none more on a later
    // lookup. The system database must keep working: tables made, a phone-book entry stored and
    // read.
    void unreachableDatabaseShowsOneBoxAndTheSystemDatabaseWorks()
    {
        QFETCH(QString, connection);
        gSettings().custDbLink = true;
        gSettings().custDbPath = connection;
        TdmCmn dm;
        const QStringList shown = MsgBox::shownSoFar();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().startsWith(kLinkError), qPrintable(shown.first()));
        // The box is longer than the fixed part, so the error detail follows it.
        QVERIFY(shown.first().size() > int(QString(kLinkError).size()));

        QString name, kana;
        QVERIFY(!dm.GetCustInfo("0312345678", name, kana));
        // A lookup with the link down returns false and adds no second box.
        QCOMPARE(MsgBox::shownSoFar().size(), 1);

        // No is queued as the answer for the box InitTables may show, as in every test that calls
        // InitTables.
        MsgBox::setNextAnswer(MsgBox::No);
        dm.InitTables();
        dm.InsertTels({"0312345678", "0312345678", "発信者不明", "はっしんしゃふめい"});
        TTels t;
        QVERIFY(dm.GetTels("0312345678", t));
        QCOMPARE(t.CALLER, QString("発信者不明"));
    }

    // The external table exists and holds the same number, but custDbLink keeps its default from
    // init's reset. The lookup must return the customer stored in the system database, and the
    // link is never opened.
    void linkOffUsesTheOwnCustomers()
    {
        makeExternal("CUSTOMER", {"CUST_TEL_NON", "CUST_NAME", "CUST_KANA"},
                     {{"0312345678", "外部", "ガイブ"}});
        gSettings().custDbPath = connectionString();
        TdmCmn dm;
        MsgBox::setNextAnswer(MsgBox::No);
        dm.InitTables();
        TCust c;
        // The customer is stored with hyphens and found below by the number without them, which is
        // the form saved for lookups.
        c.CUST_TEL = "03-1234-5678";
        c.CUST_NAME = "自社";
        dm.InsertCustData(c);
        QString name, kana;
        QVERIFY(dm.GetCustInfo("0312345678", name, kana));
        QCOMPARE(name, QString("自社"));
        QVERIFY(!dm.custDatabase().isOpen());
    }
};

RINGMATE_TEST_MAIN_CORE(TstCustDbLink)
#include "tst_cust_db_link.moc"
