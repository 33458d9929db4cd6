// Japan Post's postal-code list: reading the file format, and replacing the postal-code
// tables of a real embedded database, read back through the card's postal-code search.
#include "app_error.h"
#include "codec.h"
#include "db_reads.h"
#include "dm_cmn_u.h"
#include "fb_client.h"
#include "folders.h"
#include "msg_box.h"
#include "postal_codes.h"
#include "settings.h"
#include "temp_database.h"
#include "test_env.h"

namespace {

// The sample list kept with the test data; RINGMATE_TEST_DATA_DIR is a string literal joined to
// the path at compile time.
QString sampleFile()
{
    return QStringLiteral(RINGMATE_TEST_DATA_DIR "/postal/ken_all_sample.csv");
}

// One line of the format, every text quoted as Japan Post writes them.
QByteArray line(const QString& cityCd, const QString& postNo, const QString& pref,
                const QString& city, const QString& town)
{
    // Fifteen columns: the city code, the first three characters of the code, the code itself,
    // three fixed kana columns, prefecture, city and town, then six zeros, ending in CR LF and
    // encoded as Shift-JIS. A bad code is passed on as it is, so "100-002" gives "100" in the
    // second column.
    const QString text = QStringLiteral("\"%1\",\"%2\",\"%3\",\"ｶﾅ\",\"ｶﾅ\",\"ｶﾅ\",\"%4\",\"%5\","
                                        "\"%6\",0,0,0,0,0,0\r\n")
                             .arg(cityCd, postNo.left(3), postNo, pref, city, town);
    return Sjis::encode(text);
}

} // namespace

class TstPostalCodes : public QObject
{
    Q_OBJECT

private:
    // Made anew by init and dropped by cleanup, so every test function starts with a fresh
    // database without postal-code tables.
    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<TdmCmn> m_dm;

    // One count from an SQL text, read through the module's second work query.
    int count(const QString& sql) { return DbReads::count(m_dm->sqlWork2(), sql); }

private Q_SLOTS:
    void initTestCase() { Folders::createAtStart(); }

    void init()
    {
        gSettings() = AppSettings();
        m_db = std::make_unique<TempDatabase>();
        m_db->useInSettings();
        m_dm = std::make_unique<TdmCmn>();
        MsgBox::setNextAnswer(MsgBox::No);
        m_dm->InitTables();
    }

    void cleanup()
    {
        m_dm.reset();
        m_db.reset();
    }

    // The sample: one row per code and town, a town split over three lines joined back, and
    // Japan Post's notes for "the whole municipality" turned into an empty town.
    void sampleIsRead()
    {
        const QList<TPostalRow> rows = PostalCodes::parseFile(sampleFile());
        // Six rows: the town spread over three lines comes out as a single row at index 3.
        QCOMPARE(rows.size(), 6);
        QStringList codes;
        for (const TPostalRow& row : rows)
            codes << row.POST_NO;
        QCOMPARE(codes,
                 (QStringList{"1000000", "1000001", "0600042", "0660005", "0660006", "9013601"}));
        const TPostalRow& joined = rows.at(3);
        QCOMPARE(joined.AREA_NAME,
                 QStringLiteral(
                     "協和（８８－２、２７１－１０、３４３－２、４０４－１、４２７－３、４３１"
                     "－１２、４４３－６、６０８－２、６４１－８、８１４、８４２－５、１１３"
                     "７－３、１３９２、１６５７、１７５２番地）"));
        QCOMPARE(joined.CITY_CD, QStringLiteral("01224"));
        // The prefecture code is taken as the first two digits of the city code 01224.
        QCOMPARE(joined.PREF_CD, QStringLiteral("01"));
        QCOMPARE(joined.PREF_NAME, QStringLiteral("北海道"));
        QCOMPARE(joined.CITY_NAME, QStringLiteral("千歳市"));
        // Rows 0 and 5 are the whole-municipality entries, left with an empty town.
        QCOMPARE(rows.at(0).AREA_NAME, QString());
        QCOMPARE(rows.at(2).AREA_NAME, QStringLiteral("大通西（１～１９丁目）"));
        QCOMPARE(rows.at(5).AREA_NAME, QString());
    }

    void badFilesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        const QByteArray good = line("13101", "1000001", "東京都", "千代田区", "千代田");
        QTest::newRow("empty file")
            << QByteArray() << QStringLiteral("郵便番号データが1件もありません。");
        QTest::newRow("only blank lines")
            << QByteArray("\r\n\r\n") << QStringLiteral("郵便番号データが1件もありません。");
        QTest::newRow("too few columns")
            << good + Sjis::encode("\"13101\",\"100\",\"1000002\",\"東京都\"\r\n")
            << QStringLiteral("2行目: 項目の数が15ではありません（4項目）。");
        QTest::newRow("postal code not 7 digits")
            << line("13101", "100-002", "東京都", "千代田区", "丸の内")
            << QStringLiteral("1行目: 郵便番号が7桁の数字ではありません（100-002）。");
        QTest::newRow("prefecture out of range")
            << good + line("99101", "1000002", "東京都", "千代田区", "丸の内")
            << QStringLiteral("2行目: 地方公共団体コードが正しくありません（99101）。");
        QTest::newRow("unclosed quote") << good + good + Sjis::encode("\"13101\",\"100\r\n")
                                        << QStringLiteral("3行目: 引用符（\"）が閉じていません。");
        QTest::newRow("not Shift-JIS")
            << good + QByteArray("\"13101\",\"\x81\x20\xff\"\r\n")
            << QStringLiteral("2行目: Shift-JISの文字として読めません。");
        QTest::newRow("cut off inside an open parenthesis")
            << good + line("01224", "0660005", "北海道", "千歳市", "協和（８８－２、")
            << QStringLiteral("2行目: 町域名の括弧（（）が閉じないままファイルが終わっています。");
        QTest::newRow("cut off inside a town over several lines")
            << good + line("01224", "0660005", "北海道", "千歳市", "協和（８８－２、") +
                   line("01224", "0660005", "北海道", "千歳市", "２７１－１０、")
            << QStringLiteral("2行目: 町域名の括弧（（）が閉じないままファイルが終わっています。");
        QTest::newRow("a different CSV")
            << QByteArray("name,address\r\nfoo,bar\r\n")
            << QStringLiteral("1行目: 項目の数が15ではありません（2項目）。");
    }

    void badFilesAreRefused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        try {
            PostalCodes::parse(bytes);
            QFAIL("the file was taken");
        } catch (const AppError& e) {
            // Only the end of the message is compared, as it may have text in front.
            QVERIFY2(e.message().endsWith(message), qPrintable(e.message()));
        }
    }

    void utf8EditionIsRead()
    {
        const QString text =
            QStringLiteral("\"13101\",\"100\",\"1000001\",\"ﾄｳｷｮｳﾄ\",\"ﾁﾖﾀﾞｸ\","
                           "\"ﾁﾖﾀﾞ\",\"東京都\",\"千代田区\",\"千代田\",0,0,0,0,0,0\n");
        // A UTF-8 byte order mark and an LF-only line ending must be read as well.
        const QList<TPostalRow> rows = PostalCodes::parse("\xEF\xBB\xBF" + text.toUtf8());
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).AREA_NAME, QStringLiteral("千代田"));
    }

    void missingFileIsReported()
    {
        try {
            PostalCodes::parseFile(m_db->folder() + "/none.csv");
            QFAIL("a missing file was read");
        } catch (const AppError& e) {
            QVERIFY(
                e.message().startsWith(QStringLiteral("郵便番号データのファイルを開けません。")));
        }
    }

    // The tables are made when missing and filled; the card's search reads the address back.
    void importIsReadBackByTheSearch_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("address");
        // Codes come with an ASCII hyphen, without one, and with a full-width hyphen; an unknown
        // code yields an empty address.
        QTest::newRow("with hyphen") << "100-0001"
                                     << "東京都千代田区千代田";
        QTest::newRow("whole ward") << "1000000"
                                    << "東京都千代田区";
        QTest::newRow("town over three lines: the remark left out") << "066-0005"
                                                                    << "北海道千歳市協和";
        QTest::newRow("remark in parentheses left out") << "0600042"
                                                        << "北海道札幌市中央区大通西";
        QTest::newRow("whole village") << "901－3601"
                                       << "沖縄県島尻郡渡名喜村";
        QTest::newRow("unknown code") << "9999999"
                                      << "";
    }

    void importIsReadBackByTheSearch()
    {
        QFETCH(QString, code);
        QFETCH(QString, address);
        QVERIFY(!m_dm->HasPostTables());
        QList<int> seen;
        // The callback returns true to go on, and its last call must report all six rows done;
        // HasPostTables is false before, because init made a fresh database.
        QVERIFY(m_dm->ReplacePostalCodes(PostalCodes::parseFile(sampleFile()),
                                         [&](int done, int total) {
                                             seen << done;
                                             return total == 6;
                                         }));
        QVERIFY(m_dm->HasPostTables());
        QCOMPARE(seen.last(), 6);
        QCOMPARE(m_dm->GetZipAddress(code), address);
    }

    // An address longer than the card's address column is cut between two characters, so
    // that the card can store what was filled in.
    void longAddressIsCutBetweenCharacters()
    {
        // Worked: 東京都千代田区 is 7 double-byte characters, 14 bytes, and A is one byte; 92 町 add 184
        // for 199 bytes, and a 93rd would make 201, past the 200-byte column.
        const QString town = "A" + QString(100, QChar(0x753A)); // "A" and 100 x 町
        QVERIFY(m_dm->ReplacePostalCodes(
            PostalCodes::parse(line("13101", "1000009", "東京都", "千代田区", town))));
        const QString address = m_dm->GetZipAddress("1000009");
        const int width = m_dm->GetFieldLength("CUSTOMER", "ADDRESS");
        QCOMPARE(width, 200);
        QCOMPARE(Sjis::byteLength(address), 199);
        QCOMPARE(address, QStringLiteral("東京都千代田区A") + QString(92, QChar(0x753A)));
        TCust customer;
        customer.CUST_NAME = QStringLiteral("長い住所");
        customer.ADDRESS = address;
        // The cut address must then be storable in a customer card.
        m_dm->InsertCustData(customer);
        QCOMPARE(count("select count(*) from CUSTOMER where char_length(ADDRESS) = 199"), 1);
    }

    // Importing again replaces: the same file leaves the same rows, a newer list drops codes
    // it no longer has, a cancelled or failing import leaves the previous codes untouched.
    void reimportReplaces()
    {
        const QList<TPostalRow> sample = PostalCodes::parseFile(sampleFile());
        QVERIFY(m_dm->ReplacePostalCodes(sample));
        QVERIFY(m_dm->ReplacePostalCodes(sample));
        // The same file twice leaves six codes, four cities and three prefectures, with no
        // duplicates.
        QCOMPARE(count("select count(*) from POST_M"), 6);
        QCOMPARE(count("select count(*) from CITY_M"), 4);
        QCOMPARE(count("select count(*) from PREF_M"), 3);

        const QList<TPostalRow> newer =
            PostalCodes::parse(line("13101", "1000001", "東京都", "千代田区", "千代田") +
                               line("13102", "1030027", "東京都", "中央区", "日本橋"));
        QVERIFY(m_dm->ReplacePostalCodes(newer));
        // The newer list of two codes in one prefecture replaces everything, so 0600042 is gone.
        QCOMPARE(count("select count(*) from POST_M"), 2);
        QCOMPARE(count("select count(*) from PREF_M"), 1);
        QCOMPARE(m_dm->GetZipAddress("1030027"), QStringLiteral("東京都中央区日本橋"));
        QCOMPARE(m_dm->GetZipAddress("0600042"), QString());

        // A callback returning false cancels: the call returns false and the two codes stay.
        QVERIFY(!m_dm->ReplacePostalCodes(sample, [](int, int) { return false; }));
        QCOMPARE(count("select count(*) from POST_M"), 2);

        QList<TPostalRow> tooLong = sample;
        // A prefecture name of 30 characters makes the import fail with FbError; the two earlier
        // codes must survive, and a later good import must still work.
        tooLong[1].PREF_NAME = QString(30, QChar(0x6771));
        QVERIFY_THROWS_EXCEPTION(FbError, m_dm->ReplacePostalCodes(tooLong));
        QCOMPARE(count("select count(*) from POST_M"), 2);
        QVERIFY(m_dm->ReplacePostalCodes(sample));
        QCOMPARE(count("select count(*) from POST_M"), 6);
    }

    // A database that already has postal-code tables of its own layout (numeric codes) is
    // filled through them.
    void existingTablesAreFilled()
    {
        // Tables of another layout, with numeric codes and an old row, made before the import,
        // which must replace the old row and fill them with the sample.
        m_dm->ExecSql("create table POST_M (POST_NO VARCHAR(7), AREA_NAME VARCHAR(300), CITY_CD "
                      "INTEGER, PREF_CD INTEGER)");
        m_dm->ExecSql("create table CITY_M (CITY_CD INTEGER, CITY_NAME VARCHAR(100))");
        m_dm->ExecSql("create table PREF_M (PREF_CD INTEGER, PREF_NAME VARCHAR(20))");
        m_dm->ExecSql("insert into POST_M values ('1000001', 'old', 1, 1)");
        QVERIFY(m_dm->ReplacePostalCodes(PostalCodes::parseFile(sampleFile())));
        QCOMPARE(count("select count(*) from POST_M"), 6);
        QCOMPARE(m_dm->GetZipAddress("1000001"), QStringLiteral("東京都千代田区千代田"));
        QCOMPARE(m_dm->GetZipAddress("0600042"), QStringLiteral("北海道札幌市中央区大通西"));
    }
};

RINGMATE_TEST_MAIN_CORE(TstPostalCodes)
#include "tst_postal_codes.moc"
