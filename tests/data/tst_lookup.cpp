// The look-ups of the lookup dialog against a real embedded database: begins-with and
// contains, values taken literally (quotes, "%", "_", "!", leading blanks, double-byte
// characters whose second byte is "_" or "\" to the database), the opening rows of each
// kind, deleted customers and the shortened remarks.
#include "dm_cmn_u.h"
#include "fb_client.h"
#include "folders.h"
#include "like_pattern.h"
#include "msg_box.h"
#include "row_reader.h"
#include "settings.h"
#include "temp_database.h"
#include "test_env.h"
#include "typed_number.h"

class TstLookup : public QObject
{
    Q_OBJECT

private:
    // Made once in initTestCase and shared by every test function, so rows added by one test stay
    // for the next; the customer and interface tests clear their own table first.
    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<TdmCmn> m_dm;

    // Stores the same text as number and digits-only number, and the name also as its reading;
    // remarks are optional.
    void addCustomer(const QString& telNon, const QString& name, const QString& others = {})
    {
        TCust cust;
        cust.CUST_TEL = telNon;
        cust.CUST_TEL_NON = telNon;
        cust.CUST_NAME = name;
        cust.CUST_KANA = name;
        cust.OTHERS = others;
        m_dm->InsertCustData(cust);
    }

    // TEL_NO of each row in the order given, so comparisons check the order as well as the set.
    static QStringList numbers(const QList<TTels>& rows)
    {
        QStringList texts;
        for (const TTels& row : rows)
            texts << row.TEL_NO;
        return texts;
    }

private Q_SLOTS:
    // Fills the phone book once with callers chosen for the cases below: wildcard and escape
    // characters, a quote, a leading blank, katakana and a full-width tilde. Only the first row
    // carries a customer number.
    void initTestCase()
    {
        Folders::createAtStart();
        gSettings() = AppSettings();
        m_db = std::make_unique<TempDatabase>();
        m_db->useInSettings();
        m_dm = std::make_unique<TdmCmn>();
        MsgBox::setNextAnswer(MsgBox::No);
        m_dm->InitTables();
        const QList<TTels> book = {
            {"0312345678", "0312345678", QStringLiteral("山田商店"), QStringLiteral("やまだ")},
            {"0603123456", "", QStringLiteral("大阪支店"), QStringLiteral("おおさか")},
            {"0399990000", "", QStringLiteral("100%果汁"), QStringLiteral("かじゅう")},
            {"0399990001", "", QStringLiteral("1000円ショップ"), QStringLiteral("せんえん")},
            {"0399990002", "", QStringLiteral("A_B商会"), ""},
            {"0399990003", "", QStringLiteral("AxB商会"), ""},
            {"0399990004", "", QStringLiteral("O'Brien"), ""},
            {"0399990005", "", QStringLiteral(" 山の上"), ""},
            {"0399990006", "", QStringLiteral("ソニー販売"), ""},
            {"0399990007", "", QStringLiteral("ダイヤ工業"), ""},
            {"0399990008", "", QStringLiteral("アイ工業"), ""},
            {"0399990009", "", QStringLiteral("驚き!セール"), ""},
            {"0399990010", "", QStringLiteral("驚きXセール"), ""},
            {"0399990011", "", QStringLiteral("受付9時～17時"), ""},
        };
        for (const TTels& tels : book)
            m_dm->InsertTels(tels);
    }

    void cleanupTestCase()
    {
        m_dm.reset();
        m_db.reset();
    }

    // item chooses the column as in leftMatchSameAsWholeTableMatch_data: 0 the number, 1 the
    // customer number, 2 the caller, 3 the reading. partial false means begins-with, true means
    // contains.
    void phoneBook_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("partial");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("left 03 finds numbers that begin with it")
            << 0 << "0312" << false << QStringList{"0312345678"};
        QTest::newRow("left 0603 only") << 0 << "0603" << false << QStringList{"0603123456"};
        // 0603123456 holds 0312 from its fourth digit on, so only the contains search adds it.
        QTest::newRow("partial 0312 finds it further on too")
            << 0 << "0312" << true << QStringList{"0312345678", "0603123456"};
        QTest::newRow("percent is literal") << 2 << "100%" << false << QStringList{"0399990000"};
        QTest::newRow("underscore is literal") << 2 << "A_B" << false << QStringList{"0399990002"};
        QTest::newRow("escape character is literal")
            << 2 << QStringLiteral("驚き!") << false << QStringList{"0399990009"};
        QTest::newRow("quote is literal") << 2 << "O'B" << false << QStringList{"0399990004"};
        QTest::newRow("leading blank is kept")
            << 2 << QStringLiteral(" 山") << false << QStringList{"0399990005"};
        // Only 山田商店 begins with 山; " 山の上" begins with a blank and is left out.
        QTest::newRow("without the blank")
            << 2 << QStringLiteral("山") << false << QStringList{"0312345678"};
        QTest::newRow("second byte backslash (ソ)")
            << 2 << QStringLiteral("ソ") << true << QStringList{"0399990006"};
        QTest::newRow("second byte underscore (ダ) is no wildcard")
            << 2 << QStringLiteral("ダ") << false << QStringList{"0399990007"};
        QTest::newRow("partial A: whole characters only, not the second byte of ア")
            << 2 << "A" << true << QStringList{"0399990002", "0399990003"};
        QTest::newRow("partial X: not the second byte of 店 (93 58)")
            << 2 << "X" << true << QStringList{"0399990010"};
        QTest::newRow("wave dash as Linux types it finds the stored one")
            << 2 << QStringLiteral("9時〜") << true << QStringList{"0399990011"};
        // The full-width digits and hyphens must be taken as the stored digits 0312.
        QTest::newRow("number typed in full width with hyphens")
            << 0 << QStringLiteral("０３－１２") << false << QStringList{"0312345678"};
        QTest::newRow("reading") << 3 << QStringLiteral("やま") << false
                                 << QStringList{"0312345678"};
        // A value of blanks only and an item past 3 both give an empty list rather than every row.
        QTest::newRow("blanks only: no rows") << 0 << "   " << true << QStringList{};
        QTest::newRow("item out of range: no rows") << 9 << "03" << true << QStringList{};
        QTest::newRow("nothing matches") << 0 << "09" << false << QStringList{};
    }

    void phoneBook()
    {
        QFETCH(int, item);
        QFETCH(QString, value);
        QFETCH(bool, partial);
        QFETCH(QStringList, found);
        // The numbers must match in order too.
        QCOMPARE(numbers(m_dm->SearchTels(item, value, partial)), found);
    }

    // A "begins with" reads the column's index; it finds the same rows in the same order as
    // the pattern match over the whole table does.
    void leftMatchSameAsWholeTableMatch_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("value");
        // Indexed by item, so each row name shows the column searched.
        const char* columns[] = {"TEL_NO", "CUST_TEL_NON", "CALLER", "READ_NAME"};
        // Begins-with values including trailing and lone blanks, wildcard and escape characters, a
        // quote, and katakana that the database may read as a wildcard byte; 4 columns by 17
        // values make 68 rows.
        const QStringList values{"0",
                                 "03",
                                 "0399990",
                                 QStringLiteral("山"),
                                 QStringLiteral("山 "),
                                 QStringLiteral(" "),
                                 QStringLiteral("同名"),
                                 QStringLiteral("同名商店 "),
                                 QStringLiteral("ダ"),
                                 QStringLiteral("ア"),
                                 "A",
                                 "A_",
                                 "100%",
                                 QStringLiteral("驚き!"),
                                 "O'",
                                 QStringLiteral("や"),
                                 QStringLiteral("受付9時〜")};
        for (int item = 0; item < 4; ++item)
            for (const QString& value : values)
                QTest::addRow("%s '%s'", columns[item], qPrintable(value)) << item << value;
    }

    void leftMatchSameAsWholeTableMatch()
    {
        QFETCH(int, item);
        QFETCH(QString, value);
        // Three numbers with the same caller, added out of order and only once across the data
        // rows, so the result must be ordered by number among equal names.
        for (const char* number : {"0398880001", "0398880003", "0398880002"}) {
            if (!m_dm->TelsExists(number))
                m_dm->InsertTels(
                    {number, "0398880000", QStringLiteral("同名商店"), QStringLiteral("どうめい")});
        }
        const QString column =
            QStringList{"TEL_NO", "CUST_TEL_NON", "CALLER", "READ_NAME"}.at(item);
        // Numbers are searched as the digits they are stored as.
        const QString stored = item < 2 ? TypedNumber::storedPhone(value) : value;
        // The reference: a LIKE over the whole table with '!' as escape, ordered by the searched
        // column and then the number, the order SearchTels must also give.
        FbQuery& q = m_dm->sqlWork2();
        q.setSql("select TEL_NO, " + column + " from TELS where " + column +
                 " like ? escape '!' order by 2, 1");
        // false asks for the same begins-with match that SearchTels is asked for below.
        q.bind(LikePattern::sjis(stored, false));
        QStringList expected;
        // For a blank value the loop takes no row, as SearchTels gives none; otherwise LIKE hits
        // that holdsWhole rejects are dropped, which keeps the expected list to the
        // whole-character matches the phone-book rows above require.
        for (q.open(); !q.eof() && !stored.trimmed().isEmpty(); q.next()) {
            if (LikePattern::holdsWhole(q.field(1).asString(), stored, false))
                expected << q.field(0).asString();
        }
        q.close();
        QCOMPARE(numbers(m_dm->SearchTels(item, value, false)), expected);
    }

    // A search row also carries the customer number, caller and reading, not the phone number
    // alone.
    void phoneBookRowsComeWhole()
    {
        const QList<TTels> rows = m_dm->SearchTels(0, "0312", false);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].CUST_TEL_NON, QStringLiteral("0312345678"));
        QCOMPARE(rows[0].CALLER, QStringLiteral("山田商店"));
        QCOMPARE(rows[0].READ_NAME, QStringLiteral("やまだ"));
    }

    // item 1 searches names, 7 remarks and 0 numbers, as customerRemarksShortened uses it.
    void customers_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("partial");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("name left")
            << 1 << QStringLiteral("株式会社") << false
            << QStringList{QStringLiteral("株式会社X削除済"), QStringLiteral("株式会社_テスト")};
        QTest::newRow("name underscore literal") << 1 << QStringLiteral("株式会社_") << false
                                                 << QStringList{QStringLiteral("株式会社_テスト")};
        // A customer marked deleted through DEL_DT is still among the results.
        QTest::newRow("deleted customers are found")
            << 1 << QStringLiteral("削除") << true
            << QStringList{QStringLiteral("株式会社X削除済")};
        QTest::newRow("name partial X: whole characters only (ス is 83 58)")
            << 1 << "X" << true << QStringList{QStringLiteral("株式会社X削除済")};
        QTest::newRow("remarks contain") << 7 << QStringLiteral("重要") << true
                                         << QStringList{QStringLiteral("株式会社_テスト")};
        QTest::newRow("blanks only: no rows") << 1 << " " << false << QStringList{};
    }

    void customers()
    {
        QFETCH(int, item);
        QFETCH(QString, value);
        QFETCH(bool, partial);
        QFETCH(QStringList, names);
        // The table is cleared and both customers are added again for every data row; the second
        // is then marked deleted.
        m_dm->DeleteTable("CUSTOMER");
        addCustomer("0311112222", QStringLiteral("株式会社_テスト"),
                    QStringLiteral("重要な取引先") + QString(60, QChar(0x3042)));
        addCustomer("0322223333", QStringLiteral("株式会社X削除済"));
        m_dm->ExecSql("update CUSTOMER set DEL_DT = CURRENT_TIMESTAMP where CUST_TEL_NON = ?",
                      {QStringLiteral("0322223333")});
        QStringList found;
        for (const TCustFoundRow& row : m_dm->SearchCustomers(item, value, partial))
            found << row.CUST_NAME;
        QCOMPARE(found, names);
    }

    // The remarks come cut to 50 bytes without a broken character at the end.
    void customerRemarksShortened()
    {
        m_dm->DeleteTable("CUSTOMER");
        addCustomer("0311112222", QStringLiteral("山田"),
                    QStringLiteral("A") + QString(60, QChar(0x3042)));
        const QList<TCustFoundRow> rows = m_dm->SearchCustomers(0, "0311", false);
        QCOMPARE(rows.size(), 1);
        // Worked: "A" takes one byte and each あ two in Shift-JIS, so A plus 24 あ is 49 bytes; a
        // 25th would make 51, past the limit of 50.
        QCOMPARE(rows[0].OTHERS, QStringLiteral("A") + QString(24, QChar(0x3042)));
        // The customer number is drawn on insert, so it is above zero.
        QVERIFY(rows[0].CUST_NO > 0);
    }

    void interfaces_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QList<int>>("found");
        // An empty value with item 0 lists every link, ordered 1, 2, 10 whatever the insert order.
        QTest::newRow("opening rows: every link") << 0 << "" << QList<int>{1, 2, 10};
        // Begins-with "1" finds both 1 and 10.
        QTest::newRow("number 1 left") << 0 << "1" << QList<int>{1, 10};
        QTest::newRow("name") << 1 << QStringLiteral("会計") << QList<int>{2};
    }

    void interfaces()
    {
        QFETCH(int, item);
        QFETCH(QString, value);
        QFETCH(QList<int>, found);
        m_dm->DeleteTable("INTERFACE");
        // Inserted as 10, 1, 2, so the expected order has to come from the search.
        for (const auto& [no, name] :
             {std::pair{10, QStringLiteral("顧客台帳")}, std::pair{1, QStringLiteral("販売管理")},
              std::pair{2, QStringLiteral("会計ソフト")}})
            m_dm->ExecSql("insert into INTERFACE (IF_NO, IF_NAME, IF_TYPE, EXEC_PATH) values "
                          "(?, ?, 'EXE', '/usr/bin/true')",
                          {no, name});
        QList<int> numbers;
        for (const TInterfaceRow& row : m_dm->SearchInterfaces(item, value, false))
            numbers << row.IF_NO;
        QCOMPARE(numbers, found);
    }

    // The reader that takes the rows as the list shows them finds exactly the rows of the full
    // read, in the same order, whatever the page size; its count is theirs.
    void readerSameAsFullRead_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("partial");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("found");
        // Worked counts: of i = 0..699 the even 350 are named BULKA plus a number and the odd 350
        // ア plus a number; all 700 numbers begin with 03555; remarks go on each i divisible by 3,
        // 0, 3, ..., 699, which is 234 rows.
        QTest::newRow("name left, pages of 256") << 1 << "BULK" << false << 256 << 350;
        // Only the 350 BULKA names hold A as a character, though the second byte of ア is A.
        QTest::newRow("name partial A, not the second byte of ア, pages of 100")
            << 1 << "A" << true << 100 << 350;
        QTest::newRow("name partial ア, pages of 7")
            << 1 << QStringLiteral("ア") << true << 7 << 350;
        // Pages of one make the most calls: 700 takes before the empty one.
        QTest::newRow("number left, pages of 1") << 0 << "03555" << false << 1 << 700;
        QTest::newRow("remarks, pages of 50") << 7 << QStringLiteral("重要") << true << 50 << 234;
        QTest::newRow("nothing found") << 1 << QStringLiteral("該当なし") << false << 256 << 0;
        QTest::newRow("blanks only") << 1 << " " << false << 256 << 0;
    }

    void readerSameAsFullRead()
    {
        QFETCH(int, item);
        QFETCH(QString, value);
        QFETCH(bool, partial);
        QFETCH(int, page);
        QFETCH(int, found);
        m_dm->DeleteTable("CUSTOMER");
        // 700 customers, every second one named in katakana (ア is 83 41: "A" as second byte),
        // every third with a remark; names shared by pairs, so the key order counts.
        m_dm->ExecSql(
            "execute block (kana varchar(10) = ?, remark varchar(10) = ?) as declare i integer "
            "= 0; declare tel varchar(30); begin while (i < 700) do begin tel = '03555' || "
            "lpad(i, 5, '0'); insert into CUSTOMER (CUST_NO, CUST_TEL, CUST_TEL_NON, CUST_NAME, "
            "OTHERS) values (gen_id(SEQ_CUST_NO, 1), :tel, :tel, iif(mod(:i, 2) = 0, 'BULKA', "
            ":kana) || lpad(bin_shr(:i, 1), 5, '0'), iif(mod(:i, 3) = 0, :remark, null)); "
            "i = i + 1; end end",
            {QStringLiteral("ア"), QStringLiteral("重要")});
        const QList<TCustFoundRow> whole = m_dm->SearchCustomers(item, value, partial);
        QCOMPARE(whole.size(), found);
        // The reader's count must equal the full read before any page is taken.
        const auto reader = m_dm->FindCustomers(item, value, partial);
        QCOMPARE(reader->count(), whole.size());
        QList<TCustFoundRow> paged;
        // Pages are taken until an empty one comes back; none may exceed the page size, and the
        // reader must then report its end.
        for (QList<TCustFoundRow> more = reader->take(page); !more.isEmpty();
             more = reader->take(page)) {
            QVERIFY(more.size() <= page);
            paged << more;
        }
        QVERIFY(reader->atEnd());
        QCOMPARE(paged.size(), whole.size());
        // Number, name and shortened remark must match row by row, so the pages keep the full
        // read's order.
        for (int i = 0; i < whole.size(); ++i) {
            QCOMPARE(paged[i].CUST_NO, whole[i].CUST_NO);
            QCOMPARE(paged[i].CUST_NAME, whole[i].CUST_NAME);
            QCOMPARE(paged[i].OTHERS, whole[i].OTHERS);
        }
    }

    // The same check for phone-book readers over four searches, one of them an empty contains
    // value on the reading, taking three rows at a time until the reader is at its end.
    void phoneBookReaderSameAsFullRead()
    {
        for (const auto& [item, value, partial] :
             {std::tuple{0, QStringLiteral("03"), false}, std::tuple{2, QStringLiteral("A"), true},
              std::tuple{2, QStringLiteral("山"), false},
              std::tuple{3, QStringLiteral(""), true}}) {
            const QList<TTels> whole = m_dm->SearchTels(item, value, partial);
            const auto reader = m_dm->FindTels(item, value, partial);
            QCOMPARE(reader->count(), whole.size());
            QList<TTels> paged;
            while (!reader->atEnd())
                paged << reader->take(3);
            QCOMPARE(numbers(paged), numbers(whole));
        }
    }

    // A reader whose connection closes, or whose data module goes, ends with the rows it had
    // and is safe to drop.
    void readerEndsWithItsConnection()
    {
        m_dm->DeleteTable("CUSTOMER");
        for (int i = 0; i < 5; ++i)
            addCustomer(QString("031111000%1").arg(i), QStringLiteral("閉店") + QString::number(i));
        // Five customers match; two are taken before the module's database connection is closed.
        auto reader = m_dm->FindCustomers(1, QStringLiteral("閉店"), false);
        QCOMPARE(reader->take(2).size(), 2);
        m_dm->IBDatabase1().close();
        // After the close the reader reports its end and gives no more rows, and dropping it must
        // not fail.
        QVERIFY(reader->atEnd());
        QVERIFY(reader->take(3).isEmpty());
        reader.reset();
        // The module must still find all five afterwards.
        QCOMPARE(m_dm->SearchCustomers(1, QStringLiteral("閉店"), false).size(), 5);

        // A reader from a second module that is destroyed first: one row is taken, the module is
        // dropped, and the reader must then be at its end and give nothing.
        auto other = std::make_unique<TdmCmn>();
        auto orphan = other->FindCustomers(1, QStringLiteral("閉店"), false);
        QCOMPARE(orphan->take(1).size(), 1);
        other.reset();
        QVERIFY(orphan->atEnd());
        QVERIFY(orphan->take(3).isEmpty());
    }
};

RINGMATE_TEST_MAIN_CORE(TstLookup)
#include "tst_lookup.moc"
