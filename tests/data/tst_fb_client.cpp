// The Firebird wrapper against the real embedded engine: typed values, Shift-JIS text,
// BLOBs, errors with Firebird's codes, one transaction per statement, and a second process
// sharing the database file.
#include "codec.h"
#include "fb_client.h"
#include "fb_env.h"
#include "folders.h"
#include "temp_database.h"
#include "test_env.h"

#include <QFile>
#include <QProcess>

#include <sys/stat.h>
#include <unistd.h>

// Qt Test class; init and cleanup give every test function, and every data row of a data-driven
// one, its own fresh database file and a connection to it, so no row sees rows written by another.
class TstFbClient : public QObject
{
    Q_OBJECT

private:
    // Declared before m_conn, so even without cleanup the connection would be destroyed first and
    // the database last.
    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<FbConnection> m_conn;

    // DDL runs straight on the connection, outside any FbQuery; the tables that follow exist only
    // for the test that makes them.
    void makeTable(const QString& ddl) { m_conn->executeImmediate(ddl); }

private Q_SLOTS:
    void initTestCase() { Folders::createAtStart(); }

    void init()
    {
        // TELS is never created in this file, yet several tests insert into it, so they rely on
        // the database TempDatabase provides already having that table.
        m_db = std::make_unique<TempDatabase>();
        m_conn = std::make_unique<FbConnection>();
        m_conn->setDatabaseName(m_db->path());
        m_conn->setLogin("SYSDBA", "x");
    }

    void cleanup()
    {
        // The connection is released before the database object whose path it was opened on.
        m_conn.reset();
        m_db.reset();
    }

    void valuesRoundTrip_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("value");
        // Each row gives the expected value as the variant type that selects the reader in the
        // switch of valuesRoundTrip, so an integer is expected as qint64 to be read with asInt64.
        QTest::addColumn<QVariant>("expected");
        const QDateTime at(QDate(2024, 2, 29), QTime(23, 59, 58));
        QTest::newRow("japanese text")
            << "T" << QVariant(QString("山田太郎ｶﾞｷﾞ①～")) << QVariant(QString("山田太郎ｶﾞｷﾞ①～"));
        QTest::newRow("hostile text")
            << "T" << QVariant(QString("O'Brien\"; drop table X; -- /* */"))
            << QVariant(QString("O'Brien\"; drop table X; -- /* */"));
        // An empty QString is not null, so this row checks through f.isNull() that the wrapper
        // keeps an empty value apart from SQL NULL.
        QTest::newRow("empty text stays empty, not null")
            << "T" << QVariant(QString("")) << QVariant(QString(""));
        // If the expected value were a plain int, its type would match no case of the switch and
        // only nullness would be compared.
        QTest::newRow("integer") << "I" << QVariant(-2147483647) << QVariant(qint64(-2147483647));
        QTest::newRow("double") << "D" << QVariant(1.25) << QVariant(1.25);
        QTest::newRow("timestamp") << "TS" << QVariant(at) << QVariant(at);
        // A QDate bound into a TIMESTAMP comes back as a QDateTime at 00:00 of that day.
        QTest::newRow("date is midnight") << "TS" << QVariant(QDate(2001, 1, 2))
                                          << QVariant(QDateTime(QDate(2001, 1, 2), QTime(0, 0)));
        // The explicit length of 6 keeps the leading zero byte, which would otherwise end the C
        // string at once.
        QTest::newRow("binary blob") << "B" << QVariant(QByteArray("\x00\x01\xff BM", 6))
                                     << QVariant(QByteArray("\x00\x01\xff BM", 6));
        QTest::newRow("text blob")
            << "BT" << QVariant(QString("備考\r\n二行目")) << QVariant(QString("備考\r\n二行目"));
        // An invalid QVariant binds SQL NULL; its type matches no case, so only isNull is
        // compared.
        QTest::newRow("null") << "T" << QVariant() << QVariant();
    }

    void valuesRoundTrip()
    {
        QFETCH(QString, column);
        QFETCH(QVariant, value);
        QFETCH(QVariant, expected);
        makeTable("create table V (T VARCHAR(40), I INTEGER, D DOUBLE PRECISION, TS TIMESTAMP, B "
                  "BLOB, BT BLOB SUB_TYPE 1)");
        FbQuery q(*m_conn);
        // Only the column name is built into the SQL; the value always travels as a parameter,
        // which is why the hostile text row is stored as written.
        q.setSql("insert into V (" + column + ") values (?)");
        q.bind(value);
        QCOMPARE(q.exec(), 1);
        q.setSql("select " + column + " from V");
        q.open();
        // Exactly one row must come back: eof is false before the read and true after a single
        // next.
        QVERIFY(!q.eof());
        const FbField f = q.field(0);
        QCOMPARE(f.isNull(), expected.isNull());
        switch (expected.typeId()) {
        case QMetaType::QString:
            QCOMPARE(f.asString(), expected.toString());
            break;
        case QMetaType::LongLong:
            QCOMPARE(f.asInt64(), expected.toLongLong());
            break;
        case QMetaType::Double:
            QCOMPARE(f.asDouble(), expected.toDouble());
            break;
        case QMetaType::QDateTime:
            QCOMPARE(f.asDateTime(), expected.toDateTime());
            break;
        case QMetaType::QByteArray:
            QCOMPARE(f.asBytes(), expected.toByteArray());
            break;
        default:
            break;
        }
        q.next();
        QVERIFY(q.eof());
        q.close();
    }

    void textIsStoredAsShiftJisBytes()
    {
        makeTable("create table V (T VARCHAR(20))");
        FbQuery q(*m_conn);
        q.setSql("insert into V (T) values (?)");
        q.bind(QString("日本")).exec();
        // Each of the two kanji takes two bytes in Shift-JIS, so octet_length reports 4 while the
        // text has 2 characters, and the raw bytes equal Sjis::encode of the same string.
        q.setSql("select octet_length(T) as N, T from V");
        q.open();
        QCOMPARE(q.field("N").asInt(), 4);
        QCOMPARE(q.field("T").asBytes(), Sjis::encode("日本"));
    }

    void widthIsCountedInShiftJisBytes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("fits");
        // U+3042 takes two Shift-JIS bytes: ten of them fill the 20 bytes exactly, eleven need 22,
        // and twenty half-width U+FF71, one byte each, need just 20.
        QTest::newRow("ten full-width fill VARCHAR(20)") << QString(10, QChar(0x3042)) << true;
        QTest::newRow("eleven full-width are refused") << QString(11, QChar(0x3042)) << false;
        QTest::newRow("twenty half-width kana fit") << QString(20, QChar(0xFF71)) << true;
    }

    void widthIsCountedInShiftJisBytes()
    {
        QFETCH(QString, text);
        QFETCH(bool, fits);
        makeTable("create table V (T VARCHAR(20))");
        FbQuery q(*m_conn);
        q.setSql("insert into V (T) values (?)");
        q.bind(text);
        // Rows that fit are read back whole and the test ends there; the rest of the function
        // covers only the refused case.
        if (fits) {
            q.exec();
            q.setSql("select T from V");
            q.open();
            QCOMPARE(q.field(0).asString(), text);
            return;
        }
        try {
            q.exec();
            QFAIL("an over-long text was stored");
        } catch (const FbError& e) {
            // The refusal carries Firebird's own string-truncation code while its message is the
            // Japanese text shown to the user.
            QVERIFY(e.hasCode(FbCode::kStringTruncation));
            QVERIFY2(e.message().startsWith("入力された文字が項目の長さを超えている"),
                     qPrintable(e.message()));
        }
        // The failed insert leaves no row behind, so the count is 0.
        q.setSql("select count(*) from V");
        q.open();
        QCOMPARE(q.field(0).asInt(), 0);
    }

    // A value longer than the column it is compared with matches nothing; it is no error
    // (a phone number of forty digits is simply not in the phone book).
    void longerValueInAComparisonFindsNothing_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("equality") << "select count(*) from TELS where TEL_NO = ?";
        QTest::newRow("like") << "select count(*) from TELS where TEL_NO like ?";
        QTest::newRow("first of several") << "select count(*) from TELS where TEL_NO = ? and 1 = 1";
        QTest::newRow("delete") << "delete from TELS where TEL_NO = ?";
    }

    void longerValueInAComparisonFindsNothing()
    {
        QFETCH(QString, sql);
        FbQuery q(*m_conn);
        q.setSql("insert into TELS (TEL_NO) values (?)");
        // The stored number has 30 digits and the searched one 31, so no row can match and the
        // test expects a count or an update count of 0 instead of an exception.
        q.bind(QString(30, QChar('1'))).exec();
        q.setSql(sql);
        q.bind(QString(31, QChar('1')));
        // A select reports its result through the count column; the delete reports the rows it
        // touched through exec.
        if (sql.startsWith("select")) {
            q.open();
            QCOMPARE(q.field(0).asInt(), 0);
            q.close();
        } else {
            QCOMPARE(q.exec(), 0);
        }
    }

    // A text parameter travels with a 16-bit length: a value longer than any text column
    // is refused before it is sent (it used to wrap and be stored cut short), matches
    // nothing in a comparison, and goes whole into a BLOB.
    void veryLongTextIsNeverCutSilently_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("stored");
        // 32,765 bytes is the width of column T below; 65,546 is chosen because a 16-bit length
        // would read it as 10 (65,546 minus 65,536), a value that would otherwise pass.
        QTest::newRow("32,765 bytes, the widest column") << 32765 << true;
        QTest::newRow("32,766 bytes") << 32766 << false;
        QTest::newRow("65,546 bytes") << 65546 << false;
        QTest::newRow("100,000 bytes") << 100000 << false;
    }

    void veryLongTextIsNeverCutSilently()
    {
        QFETCH(int, bytes);
        QFETCH(bool, stored);
        makeTable("create table W (T VARCHAR(32765), B BLOB SUB_TYPE 1)");
        // Each 'x' is one Shift-JIS byte, so the byte count equals the character count used below.
        const QString text(bytes, QChar('x'));
        FbQuery q(*m_conn);
        q.setSql("insert into W (T) values (?)");
        q.bind(text);
        try {
            q.exec();
            // Reaching this line means the insert succeeded, which only the row marked stored may
            // do.
            QVERIFY(stored);
        } catch (const FbError& e) {
            QVERIFY(!stored);
            QVERIFY(e.hasCode(FbCode::kStringTruncation));
            QVERIFY(e.message().startsWith("入力された文字が項目の長さを超えている"));
        }
        // The same text is then used in a comparison: it matches the stored row when the insert
        // succeeded and matches nothing, without an error, when it was refused.
        q.setSql("select count(*) from W where T = ?");
        q.bind(text);
        q.open();
        QCOMPARE(q.field(0).asInt(), stored ? 1 : 0);
        q.close();

        // The BLOB takes the text at every size, so the length read back equals the number of
        // bytes bound, whether the VARCHAR insert succeeded or not.
        q.setSql("insert into W (B) values (?)");
        q.bind(text).exec();
        q.setSql("select B from W where B is not null");
        q.open();
        QCOMPARE(q.field(0).asString().size(), bytes);
    }

    // The statements that record a call cut a text to its column's width in Shift-JIS
    // bytes, never inside a character, and log the cut; a lookup cuts the same way.
    void cutToColumnWidth_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");
        QTest::newRow("fits") << "0312345678"
                              << "0312345678";
        // Thirteen one-byte digits are cut to the ten bytes of VARCHAR(10).
        QTest::newRow("half-width, cut") << "0312345678901"
                                         << "0312345678";
        QTest::newRow("full-width, cut at a character")
            << QString(6, QChar(0x6F22)) << QString(5, QChar(0x6F22));
        // "a" takes byte 1 and the kanji take bytes 2 to 11, so a cut at byte 10 would split the
        // fifth kanji; it is dropped whole, leaving 9 bytes.
        QTest::newRow("odd byte left over")
            << "a" + QString(5, QChar(0x6F22)) << "a" + QString(4, QChar(0x6F22));
        // Twelve half-width kana are twelve bytes, cut to ten characters.
        QTest::newRow("half-width kana are one byte")
            << QString(12, QChar(0xFF71)) << QString(10, QChar(0xFF71));
    }

    void cutToColumnWidth()
    {
        QFETCH(QString, text);
        QFETCH(QString, stored);
        makeTable("create table C (T VARCHAR(10))");
        FbQuery q(*m_conn);
        q.setSql("insert into C (T) values (?)");
        q.setCutOverlongText(true);
        q.bind(text).exec();
        // The lookup is cut the same way, so its parameter equals the stored value and the row is
        // found, which eof confirms.
        q.setSql("select T from C where T = ?");
        q.setCutOverlongText(true);
        q.bind(text);
        q.open();
        QVERIFY(!q.eof());
        QCOMPARE(q.field(0).asString(), stored);
        q.close();
        QFile log(Folders::currentLogFile());
        // The log line carries both byte counts, for the half-width row 13 to 10, and the stored
        // text; a text that fits writes no such line, hence the comparison with text != stored.
        const bool logged = log.open(QIODevice::ReadOnly) &&
                            QString::fromUtf8(log.readAll())
                                .contains(QString("Text cut to its column's width: parameter 1, "
                                                  "%1 bytes to %2, \"%3\"")
                                              .arg(Sjis::byteLength(text))
                                              .arg(Sjis::byteLength(stored))
                                              .arg(stored));
        QCOMPARE(logged, text != stored);
    }

    void errorsCarryFirebirdCodes_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("logged");
        // The first statement of the test has already stored '1', so inserting it again violates
        // the key.
        QTest::newRow("duplicate key")
            << "insert into TELS (TEL_NO) values ('1')" << FbCode::kUniqueKeyViolation
            << QStringLiteral("同じキーのデータがすでに登録されているため保存できません。")
            << "violation of PRIMARY or UNIQUE KEY constraint";
        // An error without a Japanese message of its own gets a generic one that ends with the raw
        // error number.
        QTest::newRow("unknown table")
            << "select * from NO_SUCH_TABLE" << 335544569
            << QStringLiteral("データベースの処理でエラーが発生しました。(エラー番号 335544569)")
            << "NO_SUCH_TABLE";
    }

    // The user is told in Japanese; the engine's text is in the error log only.
    void errorsCarryFirebirdCodes()
    {
        QFETCH(QString, sql);
        QFETCH(int, code);
        QFETCH(QString, shown);
        QFETCH(QString, logged);
        FbQuery q(*m_conn);
        // This insert runs and commits before the failing statement, so its row must survive the
        // error.
        q.setSql("insert into TELS (TEL_NO) values ('1')");
        q.exec();
        q.setSql(sql);
        try {
            if (sql.startsWith("select"))
                q.open();
            else
                q.exec();
            QFAIL("no error");
        } catch (const FbError& e) {
            QVERIFY2(e.hasCode(code), qPrintable(e.message()));
            QVERIFY2(e.message().startsWith(shown), qPrintable(e.message()));
            // The engine's own text must not reach the user's message; it is written only to the
            // log file read next.
            QVERIFY(!e.message().contains(logged));
            // A statement error must not be taken for a lost connection.
            QVERIFY(!e.isConnectionLost());
            QFile log(Folders::currentLogFile());
            QVERIFY(log.open(QIODevice::ReadOnly));
            QVERIFY(QString::fromUtf8(log.readAll()).contains(logged));
        }
        // The query is usable again after the error, and the first insert stayed committed.
        q.setSql("select count(*) from TELS");
        q.open();
        QCOMPARE(q.field(0).asInt(), 1);
    }

    void eachStatementCommitsOnItsOwn()
    {
        FbQuery writer(*m_conn);
        writer.setSql("insert into TELS (TEL_NO, CALLER) values (?, ?)");
        // The two binds fill the placeholders in order, TEL_NO then CALLER.
        writer.bind("0311112222").bind(QString("佐藤")).exec();

        // Another connection sees the row at once: nothing waits for a later commit.
        FbConnection other;
        other.setDatabaseName(m_db->path());
        other.setLogin("SYSDBA", "x");
        FbQuery reader(other);
        reader.setSql("select CALLER from TELS where TEL_NO = ?");
        reader.bind("0311112222");
        reader.open();
        // A row here proves the writer's transaction was committed by exec, since the other
        // connection cannot see uncommitted rows.
        QVERIFY(!reader.eof());
        QCOMPARE(reader.field("CALLER").asString(), QString("佐藤"));
    }

    // Statements run while an FbTransaction is open share it: another connection sees them
    // together at its commit, or never when it ends without one (rolled back on its own or by
    // the connection's close). A long read keeps a transaction of its own.
    void transactionOfSeveralStatements_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<int>("seen");
        QTest::newRow("committed") << "commit" << 2;
        QTest::newRow("left without commit") << "none" << 0;
        QTest::newRow("connection closed") << "close" << 0;
    }

    void transactionOfSeveralStatements()
    {
        QFETCH(QString, end);
        QFETCH(int, seen);
        FbConnection other;
        other.setDatabaseName(m_db->path());
        other.setLogin("SYSDBA", "x");
        FbQuery reader(other);
        // The reader closes after each count so the lambda can run it again; it runs on the other
        // connection and so sees only committed rows.
        const auto rowsSeen = [&] {
            reader.setSql("select count(*) from TELS where TEL_NO starting with '0399'");
            reader.open();
            const int n = reader.field(0).asInt();
            reader.close();
            return n;
        };
        {
            // The inner block ends with the queries destroyed before work, in reverse order of
            // declaration; work ends last, and without a commit its statements are not kept.
            FbTransaction work(*m_conn);
            FbQuery writer(*m_conn);
            // Keeps one prepared statement across both loop turns, which set the same SQL each
            // time.
            writer.setKeepPrepared(true);
            for (const char* number : {"03990001", "03990002"}) {
                writer.setSql("insert into TELS (TEL_NO, CALLER) values (?, ?)");
                writer.bind(QString::fromLatin1(number)).bind(QString("佐藤")).exec();
            }
            FbQuery own(*m_conn);
            own.setSql("select count(*) from TELS where TEL_NO starting with '0399'");
            own.open();
            QCOMPARE(own.field(0).asInt(), 2); // its own statements see each other
            own.close();
            FbQuery longRead(*m_conn);
            longRead.setLongRead(true);
            longRead.setSql("select count(*) from TELS where TEL_NO starting with '0399'");
            longRead.open();
            // A long read runs in a transaction of its own, so the two rows inserted under work
            // are not yet visible to it.
            QCOMPARE(longRead.field(0).asInt(), 0);
            longRead.close();
            QCOMPARE(rowsSeen(), 0);
            if (end == "commit")
                work.commit();
            else if (end == "close")
                m_conn->close();
        }
        // Committed gives 2, and the two other endings give 0.
        QCOMPARE(rowsSeen(), seen);
        // The connection works as before afterwards, a transaction per statement.
        FbQuery after(*m_conn);
        after.setSql("insert into TELS (TEL_NO, CALLER) values ('03990009', 'x')");
        // This insert commits on its own, so each ending sees exactly one row more.
        after.exec();
        QCOMPARE(rowsSeen(), seen + 1);
    }

    void parameterCountMismatchIsRefused()
    {
        FbQuery q(*m_conn);
        q.setSql("select * from TELS where TEL_NO = ? and CALLER = ?");
        // Two placeholders but one bound value: open throws FbError.
        q.bind("1");
        QVERIFY_THROWS_EXCEPTION(FbError, q.open());
    }

    void logTextListsValuesAndHidesSecrets()
    {
        FbQuery q(*m_conn);
        q.setSql("update USER_M set PASSWD = ? where USERID = ?");
        q.bindSecret("hunter2").bind(QString("a'b"));
        // A secret is logged as *** and a text value is shown quoted with its single quote
        // doubled, as in an SQL literal.
        QCOMPARE(q.logText(),
                 QString("update USER_M set PASSWD = ? where USERID = ? [***, 'a''b']"));
    }

    // Two processes share the file: isql-fb (another process, same Firebird root and lock
    // folder) writes while this process holds the database open.
    void secondProcessSharesTheFile()
    {
        FbQuery q(*m_conn);
        q.setSql("insert into TELS (TEL_NO) values ('first')");
        q.exec();
        // The first connection stays open while isql-fb writes the same file.
        QVERIFY(m_conn->connected());

        QProcess isql;
        // isql-fb is given the user and no password; -q keeps its output short.
        isql.start("isql-fb", {"-user", "SYSDBA", "-q", m_db->path()});
        QVERIFY(isql.waitForStarted(5000));
        isql.write("insert into TELS (TEL_NO) values ('second'); commit; "
                   "select count(*) from TELS; quit;\n");
        // Closing the write channel gives isql-fb an end of input, so it can finish even if the
        // quit is not read.
        isql.closeWriteChannel();
        QVERIFY(isql.waitForFinished(20000));
        const QString out =
            QString::fromLocal8Bit(isql.readAllStandardOutput() + isql.readAllStandardError());
        QVERIFY2(isql.exitCode() == 0 && !out.contains("Statement failed"), qPrintable(out));
        // Both inserts are counted: the row from this process and the one isql-fb committed.
        QVERIFY2(out.contains(QRegularExpression("\\b2\\b")), qPrintable(out));

        q.setSql("select count(*) from TELS");
        q.open();
        // The row committed by the other process is visible to this connection without reopening
        // it.
        QCOMPARE(q.field(0).asInt(), 2);
        QVERIFY(QFile::exists(FbEnv::rootFolder() + "/firebird.conf"));
        struct stat lockInfo;
        // lstat checks the folder entry itself and not what a link might point to; it must exist
        // with mode 0700 and belong to the effective user.
        QCOMPARE(::lstat(QFile::encodeName(FbEnv::lockFolder()).constData(), &lockInfo), 0);
        QCOMPARE(lockInfo.st_mode & 07777, 0700u);
        QCOMPARE(lockInfo.st_uid, ::geteuid());
        QCOMPARE(FbEnv::lockFolder(),
                 qEnvironmentVariable("XDG_RUNTIME_DIR") + "/ringmate-firebird");
    }
};

RINGMATE_TEST_MAIN_CORE(TstFbClient)
#include "tst_fb_client.moc"
