// The data export run against a real embedded database: path rules, the text file byte for
// byte, the spreadsheet's cells and formats, the customer batches and the row limits.
#include "codec.h"
#include "dm_cmn_export.h"
#include "dm_cmn_u.h"
#include "fb_client.h"
#include "folders.h"
#include "log_export_run.h"
#include "msg_box.h"
#include "settings.h"
#include "temp_database.h"
#include "test_env.h"
#include "xlsx_cells.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using LogExport::Kind;
using LogExport::Outcome;
using LogExport::PathCheck;

namespace {

// Every request carries this fixed time, so the sheet title in A1, which ends with the creation
// time, can be compared exactly, as in sheetFile and customerSheet.
const QDateTime kCreated(QDate(2026, 3, 5), QTime(14, 7, 9));

// Joins with CR LF and adds one more at the end, the text export's line ending: {"a","b"} gives
// "a\r\nb\r\n".
QString csv(const QStringList& lines)
{
    return lines.join("\r\n") + "\r\n";
}

// A missing or unreadable file gives an empty array, so the comparisons fail on content instead of
// erroring.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Files in `dir` other than those named.
QStringList strayFiles(const QString& dir, const QStringList& expected)
{
    // Hidden files are listed too, so a temporary file left beside the output shows up as stray.
    QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : expected)
        names.removeAll(name);
    return names;
}

} // namespace

// All tests share one database filled by fillFixture. Each test writes into a fresh temporary
// folder, and tests that replace the customers call fillFixture again at their end so later tests
// see the fixture.
class TestLogExport : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<TdmCmn> m_dm;
    std::unique_ptr<QTemporaryDir> m_out;

    void exec(const QString& sql, const QVariantList& values = {}) { m_dm->ExecSql(sql, values); }

    QDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
    {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
    }

    // Every table is emptied first, so the fixture can be rebuilt after the bulk customer tests.
    // The calls sit on the range edges: call 1 one second before 2026-03-01, call 3 at that day's
    // last second, and call 4 at midnight of the next day.
    void fillFixture()
    {
        for (const char* table : {"ACCEPT_T", "LOG", "TELS", "CUSTOMER", "OPTION_M", "OPTION_D_M",
                                  "USER_M", "ACCEPT_TYPE", "ACCEPT_RESULT"})
            m_dm->DeleteTable(QLatin1String(table));
        // The caller name holds double quotes, which the text export doubles inside a quoted
        // field. Call 2's number matches it, so that row gets a 顧客名.
        exec("insert into TELS (TEL_NO, CALLER) values (?, ?)",
             {"0312345678", QStringLiteral("山田 \"太郎\"")});
        const QString logSql = "insert into LOG (LOG_NO, DT_FROM, TEL_NO, TEL_TYPE, PORT_NO, "
                               "DT_TO, TEL_MEMO) values (?, ?, ?, ?, ?, ?, ?)";
        exec(logSql, {1, at(2026, 2, 28, 23, 59, 59), "0399999999", QStringLiteral("着信"), 1,
                      QVariant(), QVariant()});
        exec(logSql, {2, at(2026, 3, 1, 9, 0, 0), "0312345678", QStringLiteral("着信"), 1,
                      at(2026, 3, 1, 9, 5, 30), QStringLiteral("一行目\r\n二行目")});
        exec(logSql, {3, at(2026, 3, 1, 23, 59, 59), "09011112222", QStringLiteral("着信"),
                      QVariant(), QVariant(), QVariant()});
        exec(logSql, {4, at(2026, 3, 2), "0451234567", QStringLiteral("発信"), 2, QVariant(), "x"});
        exec("insert into USER_M (USERID, USERNM) values ('U1', ?)", {QStringLiteral("佐藤")});
        exec("insert into ACCEPT_TYPE (TYPE_ID, TYPE_NAME) values ('T1', ?)",
             {QStringLiteral("電話")});
        exec("insert into ACCEPT_RESULT (RESULT_ID, RESULT_NAME) values ('R1', ?)",
             {QStringLiteral("完了")});
        // Option 1 is the only one with a detail value, 01 as ゴールド. Options 2 and 21 never reach
        // the customer header, and option 3 has no name and comes out as 項目03.
        exec("insert into OPTION_M (OPTION_ID, DESP_NAME, FIELD_TYPE, DEL_DT) values (?, ?, ?, ?)",
             {1, QStringLiteral("会員種別"), "m", QVariant()});
        exec("insert into OPTION_M (OPTION_ID, DESP_NAME, FIELD_TYPE, DEL_DT) values (?, ?, ?, ?)",
             {2, QStringLiteral("旧項目"), "t", at(2025, 1, 1)});
        exec("insert into OPTION_M (OPTION_ID, DESP_NAME, FIELD_TYPE, DEL_DT) values (?, ?, ?, ?)",
             {3, QVariant(), "t", QVariant()});
        exec("insert into OPTION_M (OPTION_ID, DESP_NAME, FIELD_TYPE, DEL_DT) values (?, ?, ?, ?)",
             {21, QStringLiteral("範囲外"), "t", QVariant()});
        exec("insert into OPTION_D_M (OPTION_ID, DID, DNAME) values (1, '01', ?)",
             {QStringLiteral("ゴールド")});
        // Customer 1 fills every exported field, with a line break in OTHERS. Customer 2 is
        // deleted and never exported. Customer 3 has only a name and SEX 3, which yields an empty
        // 性別.
        exec(
            "insert into CUSTOMER (CUST_NO, CUST_NAME, CUST_KANA, BIRTH_DT, SEX, CUST_TEL, FAX_NO, "
            "ZIP_CD, ADDRESS, EMAIL, USERID, OTHERS, OPTION_01, OPTION_02, OPTION_03) values "
            "(1, ?, ?, ?, 1, '03-1234-5678', '0312345679', '1000001', ?, 'a@example.jp', 'U1', ?, "
            "'01', 'hidden', 'abc')",
            {QStringLiteral("株式会社テスト"), QStringLiteral("ｶﾌﾞｼｷｶﾞｲｼｬﾃｽﾄ"), at(1980, 5, 6),
             QStringLiteral("東京都千代田区"), QStringLiteral("備考\r\n2行目")});
        exec("insert into CUSTOMER (CUST_NO, CUST_NAME, DEL_DT) values (2, ?, ?)",
             {QStringLiteral("削除済み"), at(2025, 1, 1)});
        exec("insert into CUSTOMER (CUST_NO, CUST_NAME, SEX) values (3, ?, 3)",
             {QStringLiteral("不明顧客")});
        const QString actSql =
            "insert into ACCEPT_T (ACT_NO, ACT_DT, USERID, TYPE_ID, RESULT_ID, "
            "TITLE, CONTENT, LOG_NO, CUST_NO) values (?, ?, ?, ?, ?, ?, ?, ?, ?)";
        // Record 1 links call 2 and customer 1 and holds quotes and a line break. Record 2 has
        // only a date and customer 3, so its other columns come out empty.
        exec(actSql, {1, at(2026, 3, 1, 10, 0, 0), "U1", "T1", "R1",
                      QStringLiteral("件名 \"重要\""), QStringLiteral("内容1\r\n内容2"), 2, 1});
        exec(actSql, {2, at(2026, 3, 3, 8, 30, 0), QVariant(), QVariant(), QVariant(), QVariant(),
                      QVariant(), QVariant(), 3});
    }

    // Customers 1..count named "C<n>", every number in use, through one statement.
    void fillCustomers(int count)
    {
        // OPTION_M is emptied too, so only the fixed customer columns remain and column E is the
        // phone. Callers run fillFixture afterwards to restore both tables.
        m_dm->DeleteTable("CUSTOMER");
        m_dm->DeleteTable("OPTION_M");
        m_dm->IBDatabase1().executeImmediate(
            QString("execute block as declare i integer = 1; begin while (i <= %1) do begin "
                    "insert into CUSTOMER (CUST_NO, CUST_NAME, CUST_TEL) values (:i, 'C' || :i, "
                    "'0' || :i); i = i + 1; end end")
                .arg(count));
    }

    // Every request writes into the test's output folder, carries kCreated and points at the
    // temporary database. The dates stay null unless given, as for the customer rows.
    LogExport::Request request(Kind kind, const QString& name, QDate from = {}, QDate to = {},
                               bool drop = false)
    {
        LogExport::Request r;
        r.kind = kind;
        r.path = m_out->filePath(name);
        r.from = from;
        r.to = to;
        r.dropLineBreaks = drop;
        r.createdAt = kCreated;
        r.databasePath = m_db->path();
        return r;
    }

private Q_SLOTS:
    void initTestCase()
    {
        Folders::createAtStart();
        m_db = std::make_unique<TempDatabase>();
        m_db->useInSettings();
        m_dm = std::make_unique<TdmCmn>();
        MsgBox::setNextAnswer(MsgBox::No);
        m_dm->InitTables();
        fillFixture();
    }

    // A fresh folder per test, so strayFiles sees only this test's output.
    void init() { m_out = std::make_unique<QTemporaryDir>(); }

    void cleanupTestCase()
    {
        m_dm.reset();
        m_db.reset();
    }

    // A path that fails a check passes through writtenPath unchanged. Only an .xls ending, in any
    // case, is rewritten to lower-case .xlsx, while .xlsx keeps its case. A bare name counts as
    // NoDirectory, a trailing dot as NoExtension, and .dat as text.
    void paths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("check");
        QTest::addColumn<bool>("sheet");
        QTest::addColumn<QString>("written");
        const QString dir = QDir::tempPath();
        QTest::newRow("empty") << "" << int(PathCheck::Empty) << false << "";
        QTest::newRow("missing folder") << "/no-such-folder/x.csv" << int(PathCheck::NoDirectory)
                                        << false << "/no-such-folder/x.csv";
        QTest::newRow("no folder given")
            << "x.csv" << int(PathCheck::NoDirectory) << false << "x.csv";
        QTest::newRow("ends in a separator")
            << dir + "/" << int(PathCheck::NoFileName) << false << dir + "/";
        QTest::newRow("name without extension")
            << dir + "/out" << int(PathCheck::NoExtension) << false << dir + "/out";
        QTest::newRow("name ending in a dot")
            << dir + "/out." << int(PathCheck::NoExtension) << false << dir + "/out.";
        QTest::newRow("dat is text")
            << dir + "/out.dat" << int(PathCheck::Ok) << false << dir + "/out.dat";
        QTest::newRow("xls becomes xlsx")
            << dir + "/out.Xls" << int(PathCheck::Ok) << true << dir + "/out.xlsx";
        QTest::newRow("xlsx") << "/out.XLSX" << int(PathCheck::Ok) << true << "/out.XLSX";
    }

    void paths()
    {
        QFETCH(QString, path);
        QFETCH(int, check);
        QFETCH(bool, sheet);
        QFETCH(QString, written);
        // The three functions are checked on the same path, so their rules must agree: out.Xls is
        // Ok, a sheet, and written as out.xlsx.
        QCOMPARE(int(LogExport::checkPath(path)), check);
        QCOMPARE(LogExport::isSheetPath(path), sheet);
        QCOMPARE(LogExport::writtenPath(path), written);
    }

    // Call 1 never appears and call 3 does, so a one-day range covers that whole day up to
    // 23:59:59. Call 4 joins only when the range reaches 2 March, and an end before the start
    // leaves just the header.
    void textFile_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<QString>("expected");
        const QDate d1(2026, 3, 1), d2(2026, 3, 2), d3(2026, 3, 3);
        const QString calls =
            QStringLiteral("発着信日時,電話番号,発着信区分,ポート,顧客名,通話終了日時,メモ");
        // Null values come out as empty quoted fields. call2a stops before the memo so each row
        // can append its own form of the line break.
        const QString call2a = QStringLiteral(
            "\"2026/03/01 09:00:00\",\"0312345678\",\"着信\",\"1\",\"山田 \"\"太郎\"\"\","
            "\"2026/03/01 09:05:30\",");
        const QString call3 = QStringLiteral("\"2026/03/01 23:59:59\",\"09011112222\",\"着信\","
                                             "\"\",\"\",\"\",\"\"");
        const QString call4 =
            QStringLiteral("\"2026/03/02 00:00:00\",\"0451234567\",\"発信\",\"2\",\"\",\"\",\"x\"");
        QTest::newRow("one day, line breaks removed")
            << int(Kind::Calls) << d1 << d1 << true
            << csv({calls, call2a + QStringLiteral("\"一行目二行目\""), call3});
        QTest::newRow("one day, line breaks kept")
            << int(Kind::Calls) << d1 << d1 << false
            << csv({calls, call2a + QStringLiteral("\"一行目\r\n二行目\""), call3});
        QTest::newRow("two days in call order")
            << int(Kind::Calls) << d1 << d2 << true
            << csv({calls, call2a + QStringLiteral("\"一行目二行目\""), call3, call4});
        QTest::newRow("end before start: header only")
            << int(Kind::Calls) << d2 << d1 << true << csv({calls});

        const QString accepts =
            QStringLiteral("顧客名,代表番号,着信番号,日時,区分,結果,対応者,件名,内容");
        const QString act1 = QStringLiteral(
            "\"株式会社テスト\",\"03-1234-5678\",\"0312345678\",\"2026/03/01 10:00:00\",\"電話\","
            "\"完了\",\"佐藤\",\"件名 \"\"重要\"\"\",");
        const QString act2 = QStringLiteral(
            "\"不明顧客\",\"\",\"\",\"2026/03/03 08:30:00\",\"\",\"\",\"\",\"\",\"\"");
        // Record 2 falls on 3 March, so only the d1..d3 row includes it.
        QTest::newRow("support records, removed")
            << int(Kind::Accepts) << d1 << d3 << true
            << csv({accepts, act1 + QStringLiteral("\"内容1内容2\""), act2});
        QTest::newRow("support records, kept")
            << int(Kind::Accepts) << d1 << d1 << false
            << csv({accepts, act1 + QStringLiteral("\"内容1\r\n内容2\"")});

        const QString customers = QStringLiteral(
            "顧客名,顧客カナ,生年月日,性別,代表番号,FAX番号,郵便番号,住所,地図URL,電子メール,"
            "ＨＰ,担当,備考,会員種別,項目03");
        const QString cust1 =
            QStringLiteral("\"株式会社テスト\",\"ｶﾌﾞｼｷｶﾞｲｼｬﾃｽﾄ\",\"1980/05/06 00:00:00\",\"男\","
                           "\"03-1234-5678\",\"0312345679\",\"1000001\",\"東京都千代田区\",\"\","
                           "\"a@example.jp\",\"\",\"佐藤\",");
        const QString cust3 = QStringLiteral(
            "\"不明顧客\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\"");
        // Customer 2 is deleted and absent, and the header's last two columns come from options 1
        // and 3.
        QTest::newRow("customers with fields, removed")
            << int(Kind::Customers) << QDate() << QDate() << true
            << csv({customers, cust1 + QStringLiteral("\"備考2行目\",\"ゴールド\",\"abc\""),
                    cust3});
        QTest::newRow("customers with fields, kept")
            << int(Kind::Customers) << QDate() << QDate() << false
            << csv({customers, cust1 + QStringLiteral("\"備考\r\n2行目\",\"ゴールド\",\"abc\""),
                    cust3});
    }

    // Every kind is written to a .dat path, so the text writer is chosen. The result is compared
    // with Sjis::encode of the expected text, progress must reach its maximum, and the file may
    // have no group or other permission bits, Qt's 0x0077.
    void textFile()
    {
        QFETCH(int, kind);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(bool, drop);
        QFETCH(QString, expected);
        LogExport::Progress progress;
        const auto r = request(Kind(kind), "out.dat", from, to, drop);
        QCOMPARE(LogExport::run(r, progress), Outcome::Done);
        const QByteArray bytes = readAll(r.path);
        QCOMPARE(bytes, Sjis::encode(expected));
        QCOMPARE(progress.done.load(), progress.maximum.load());
        QCOMPARE(strayFiles(m_out->path(), {"out.dat"}), QStringList());
        // A new file holds names and numbers: its owner's only.
        QCOMPARE(QFile::permissions(r.path) & 0x0077, QFileDevice::Permissions());
    }

    // The title is in A1, row 2 is empty, the headers are in row 3 and the data starts in row 4.
    // The one-day range holds calls 2 and 3, so lastRow is 5.
    void sheetFile()
    {
        LogExport::Progress progress;
        const auto r =
            request(Kind::Calls, "calls.xls", QDate(2026, 3, 1), QDate(2026, 3, 1), true);
        QCOMPARE(LogExport::run(r, progress), Outcome::Done);
        QVERIFY(!QFile::exists(r.path));
        const XlsxCells::Sheet sheet = XlsxCells::readFirstSheet(m_out->filePath("calls.xlsx"));
        QVERIFY(sheet.ok);
        QCOMPARE(sheet.cells.value("A1").value,
                 QStringLiteral("発着信履歴データ（2026年03月01日～2026年03月01日）   "
                                "作成日時：2026/03/05 14:07:09"));
        QVERIFY(!sheet.cells.contains("A2"));
        QCOMPARE(sheet.cells.value("A3").value, QStringLiteral("発着信日時"));
        QCOMPARE(sheet.cells.value("G3").value, QStringLiteral("メモ"));
        // Typed cells: a date-time value, text with its leading zero, a number, nothing for
        // null; spreadsheets keep line breaks whatever the check box says.
        const XlsxCells::Cell when = sheet.cells.value("A4");
        QCOMPARE(when.type, QString());
        QCOMPARE(when.value.toDouble(), 46082.375); // 2026/03/01 09:00
        // Seconds shown, as the text export writes them.
        QCOMPARE(sheet.styleFormats.value(when.style), QStringLiteral("yyyy/m/d h:mm:ss"));
        QCOMPARE(sheet.cells.value("B4").value, QStringLiteral("0312345678"));
        QCOMPARE(sheet.cells.value("B4").type, QStringLiteral("inlineStr"));
        QCOMPARE(sheet.styleFormats.value(sheet.cells.value("B4").style), QStringLiteral("@"));
        QCOMPARE(sheet.cells.value("D4").type, QString());
        QCOMPARE(sheet.cells.value("D4").value, QStringLiteral("1"));
        QCOMPARE(sheet.cells.value("E4").value, QStringLiteral("山田 \"太郎\""));
        QCOMPARE(sheet.cells.value("G4").value, QStringLiteral("一行目\n二行目"));
        // Call 3 has no port and no caller, and a null produces no cell at all rather than an
        // empty one.
        QVERIFY(!sheet.cells.contains("D5"));
        QVERIFY(!sheet.cells.contains("E5"));
        QCOMPARE(sheet.lastRow, 5);
        // Column widths and the text format of the number column.
        QVERIFY(qAbs(sheet.widths.value(1) - 16.71) < 0.01);
        QVERIFY(qAbs(sheet.widths.value(2) - 14.71) < 0.01);
        QVERIFY(qAbs(sheet.widths.value(5) - 20.71) < 0.01);
        QVERIFY(qAbs(sheet.widths.value(7) - 30.71) < 0.01);
        // Column 2, the phone number, carries the text format on the column itself as well as on
        // its cells.
        QCOMPARE(sheet.styleFormats.value(sheet.columnStyles.value(2)), QStringLiteral("@"));
        QCOMPARE(strayFiles(m_out->path(), {"calls.xlsx"}), QStringList());
    }

    // Customer 1 is in row 4, customer 3 in row 5, and the deleted customer 2 is skipped; N3 and
    // O3 come from options 1 and 3.
    void customerSheet()
    {
        LogExport::Progress progress;
        const auto r = request(Kind::Customers, "customers.xlsx");
        QCOMPARE(LogExport::run(r, progress), Outcome::Done);
        const XlsxCells::Sheet sheet = XlsxCells::readFirstSheet(r.path);
        QVERIFY(sheet.ok);
        QCOMPARE(sheet.cells.value("A1").value,
                 QStringLiteral("顧客リスト  作成日時：2026/03/05 14:07:09"));
        QCOMPARE(sheet.cells.value("N3").value, QStringLiteral("会員種別"));
        QCOMPARE(sheet.cells.value("O3").value, QStringLiteral("項目03"));
        QCOMPARE(sheet.cells.value("C4").value.toDouble(), 29347.0); // 1980/05/06
        QCOMPARE(sheet.styleFormats.value(sheet.cells.value("C4").style),
                 QStringLiteral("yyyy/m/d"));
        // SEX 1 becomes 男, while customer 3's SEX 3 leaves no D5 cell.
        QCOMPARE(sheet.cells.value("D4").value, QStringLiteral("男"));
        QCOMPARE(sheet.cells.value("F4").value, QStringLiteral("0312345679"));
        QCOMPARE(sheet.styleFormats.value(sheet.cells.value("F4").style), QStringLiteral("@"));
        // The zip code stays an inline string so its digits are not stored as a number.
        QCOMPARE(sheet.cells.value("G4").value, QStringLiteral("1000001"));
        QCOMPARE(sheet.cells.value("G4").type, QStringLiteral("inlineStr"));
        QCOMPARE(sheet.cells.value("N4").value, QStringLiteral("ゴールド"));
        QCOMPARE(sheet.cells.value("A5").value, QStringLiteral("不明顧客"));
        QVERIFY(!sheet.cells.contains("D5"));
        QCOMPARE(sheet.lastRow, 5);
        // Column 13 is 備考.
        QVERIFY(qAbs(sheet.widths.value(13) - 80.71) < 0.01);
    }

    // Batches cover 10000 numbers each, starting at 0. A maximum of 1 to 10000 gives one whole
    // batch, and 0 gives none. Anything above gives ranges whose last one has no upper end, so
    // 25000 gives 0-9999, 10000-19999, 20000-.
    void customerBatches_data()
    {
        QTest::addColumn<int>("maxCustNo");
        QTest::addColumn<QString>("batches");
        QTest::newRow("no customers") << 0 << "";
        QTest::newRow("one") << 1 << "all";
        QTest::newRow("exactly 10000") << 10000 << "all";
        QTest::newRow("10001") << 10001 << "0-9999,10000-";
        QTest::newRow("25000") << 25000 << "0-9999,10000-19999,20000-";
    }

    void customerBatches()
    {
        QFETCH(int, maxCustNo);
        QFETCH(QString, batches);
        QStringList parts;
        for (const TCustomerBatch& b : TExportReader::CustomerBatches(maxCustNo)) {
            if (b.whole)
                parts << "all";
            else
                parts << QString("%1-%2").arg(b.low).arg(b.high ? QString::number(*b.high) : "");
        }
        QCOMPARE(parts.join(','), batches);
    }

    // 25,000 customers come out in three batches: every customer once, in number order.
    void customersInBatches()
    {
        fillCustomers(25000);
        // 10000 and 20000 are deleted, the first numbers of the second and third batches, which
        // leaves 24998 customers. The loop below skips both while counting.
        m_dm->ExecSql("update CUSTOMER set DEL_DT = ? where CUST_NO in (10000, 20000)",
                      {at(2025, 1, 1)});
        LogExport::Progress progress;
        const auto r = request(Kind::Customers, "all.csv");
        QCOMPARE(LogExport::run(r, progress), Outcome::Done);
        const QList<QByteArray> lines = readAll(r.path).split('\n');
        // Splitting on LF leaves one empty piece after the final CR LF.
        QCOMPARE(lines.size(), 1 + 24998 + 1); // header, customers, nothing after the last CR LF
        QVERIFY(lines.last().isEmpty());
        int expected = 1;
        for (int i = 1; i <= 24998; ++i, ++expected) {
            if (expected == 10000 || expected == 20000)
                ++expected;
            const QByteArray want = QString("\"C%1\"").arg(expected).toLatin1();
            if (!lines.at(i).startsWith(want))
                QFAIL(qPrintable(QString("line %1: %2").arg(i).arg(QString(lines.at(i)))));
        }
        // The maximum counts only the customers actually exported.
        QCOMPARE(progress.maximum.load(), 24998);
        fillFixture();
    }

    void customerRowLimit_data()
    {
        QTest::addColumn<int>("customers");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("outcome");
        // Each .xls name is written as .xlsx, so every row checks c.xlsx.
        QTest::newRow("65533 fit a .xls sheet") << 65533 << "c.xls" << int(Outcome::Done);
        QTest::newRow("65534 too: a .xls path is written as Office Open XML")
            << 65534 << "c.xls" << int(Outcome::Done);
        QTest::newRow("65534 fit a .xlsx sheet") << 65534 << "c.xlsx" << int(Outcome::Done);
    }

    void customerRowLimit()
    {
        QFETCH(int, customers);
        QFETCH(QString, name);
        QFETCH(int, outcome);
        fillCustomers(customers);
        LogExport::Progress progress;
        const auto r = request(Kind::Customers, name);
        QCOMPARE(int(LogExport::run(r, progress)), outcome);
        const QString written = m_out->filePath("c.xlsx");
        if (outcome == int(Outcome::TooManyRows)) {
            QVERIFY(!QFile::exists(written));
            QCOMPARE(strayFiles(m_out->path(), {}), QStringList());
        } else {
            const XlsxCells::Sheet sheet = XlsxCells::readFirstSheet(written);
            QVERIFY(sheet.ok);
            // lastRow is customers + 3 because the title, the empty row and the header come first,
            // so 65534 customers end on row 65537. fillCustomers sets each phone to '0' || n, so
            // the last row's column E holds 0 followed by the count.
            QCOMPARE(sheet.lastRow, customers + 3);
            // Phone numbers keep their leading zero.
            QCOMPARE(sheet.cells.value(QString("E%1").arg(customers + 3)).value,
                     QString("0%1").arg(customers));
        }
        // Restores the fixture that fillCustomers replaced.
        fillFixture();
    }

    // A cancelled or failed run leaves the existing file as it was and nothing beside it.
    void oldFileKept_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("cancel");
        QTest::newRow("text, cancelled") << "old.csv" << true;
        QTest::newRow("sheet, cancelled") << "old.xlsx" << true;
        QTest::newRow("text, database unreachable") << "old.csv" << false;
        QTest::newRow("sheet, database unreachable") << "old.xlsx" << false;
    }

    // In the cancel rows, cancel is requested before the run starts. In the other rows the
    // database file does not exist and run must throw FbError. Either way the old file keeps its
    // bytes and nothing new sits beside it.
    void oldFileKept()
    {
        QFETCH(QString, name);
        QFETCH(bool, cancel);
        const QString path = m_out->filePath(name);
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old content");
        }
        auto r = request(Kind::Calls, name, QDate(2026, 3, 1), QDate(2026, 3, 2));
        LogExport::Progress progress;
        if (cancel) {
            progress.cancel.store(true);
            QCOMPARE(LogExport::run(r, progress), Outcome::Cancelled);
        } else {
            r.databasePath = m_out->filePath("missing.fdb");
            QVERIFY_THROWS_EXCEPTION(FbError, LogExport::run(r, progress));
        }
        QCOMPARE(readAll(path), QByteArray("old content"));
        QCOMPARE(strayFiles(m_out->path(), {name}), QStringList());
    }

    // 中止 at every phase, up to the moment the finished file would take the old one's place:
    // the existing file stays byte for byte and nothing is left beside it.
    void cancelAtEveryPhaseKeepsTheOldFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("phase");
        QTest::addColumn<int>("afterRows");
        // March holds calls 2, 3 and 4, so afterRows 3 is the last row written. Both names pass
        // the same four phases, through the text writer and the sheet writer.
        for (const char* name : {"old.csv", "old.xlsx"}) {
            QTest::addRow("%s, counted", name) << name << int(LogExport::Phase::Counted) << 0;
            QTest::addRow("%s, first row", name) << name << int(LogExport::Phase::RowWritten) << 1;
            QTest::addRow("%s, last row", name) << name << int(LogExport::Phase::RowWritten) << 3;
            QTest::addRow("%s, file assembled", name)
                << name << int(LogExport::Phase::Assembled) << 0;
        }
    }

    void cancelAtEveryPhaseKeepsTheOldFile()
    {
        QFETCH(QString, name);
        QFETCH(int, phase);
        QFETCH(int, afterRows);
        const QString path = m_out->filePath(name);
        const QByteArray old("old content\r\n\x82\xa0");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(old);
        }
        bool reached = false;
        // The hook is called at each phase. It cancels once, at the first call of the chosen phase
        // with at least afterRows rows done, and reached records that it fired.
        LogExport::setPhaseHookForTest([&](LogExport::Phase at, LogExport::Progress& progress) {
            if (int(at) != phase || progress.done.load() < afterRows || reached)
                return;
            reached = true;
            progress.cancel.store(true);
        });
        auto r = request(Kind::Calls, name, QDate(2026, 3, 1), QDate(2026, 3, 31));
        LogExport::Progress progress;
        const Outcome outcome = LogExport::run(r, progress);
        // Cleared before any check, because a failing QVERIFY returns from the test and would
        // leave the hook active for later tests.
        LogExport::setPhaseHookForTest({});
        QVERIFY(reached);
        QCOMPARE(outcome, Outcome::Cancelled);
        QCOMPARE(readAll(path), old);
        QCOMPARE(strayFiles(m_out->path(), {name}), QStringList());
    }
};

RINGMATE_TEST_MAIN_CORE(TestLogExport)
#include "tst_log_export.moc"
