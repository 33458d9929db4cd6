// The start-up schema upgrade against real embedded databases: a database with only the base
// tables gains everything, a second start changes nothing, older shapes are widened.
#include "dm_cmn_u.h"
#include "fb_client.h"
#include "folders.h"
#include "ini_file.h"
#include "msg_box.h"
#include "settings.h"
#include "temp_database.h"
#include "test_env.h"

#include <QFile>

namespace {

// The exact question text the upgrade is expected to show before it sets gSettings().useAccept; it
// is compared verbatim, CRLF included, so any change to the upgrade's wording must be copied here.
const char kQuestion[] =
    "Information: 対応内容登録（お客様ごとの対応内容の記録）を利用しますか？利用すると"
    "「対応履歴」のページと登録画面が加わります。\r\n後で環境設定画面で変更することもできます。";

// A SchemaUpgradeNotice that only counts calls, so a test can check how often the index alert
// opened, how often events were pumped while indexes were made, and that each show was matched by
// a hide.
class CountingNotice : public SchemaUpgradeNotice
{
public:
    // The counters only rise, so reusing one notice across several InitTables calls gives running
    // totals, which the missing-index test relies on.
    int shown = 0;
    int events = 0;
    int hidden = 0;
    void showIndexAlert() override { ++shown; }
    void processEvents() override { ++events; }
    void hideIndexAlert() override { ++hidden; }
};

} // namespace

class TstSchemaUpgrade : public QObject
{
    Q_OBJECT

private:
    // Runs sql on dm's shared work query and returns one string per row, its fields trimmed and
    // joined by '|'; trimming matters because names read from the Firebird system tables come back
    // space-padded.
    QStringList column(TdmCmn& dm, const QString& sql)
    {
        QStringList values;
        FbQuery& q = dm.sqlWork2();
        q.setSql(sql);
        for (q.open(); !q.eof(); q.next()) {
            QStringList row;
            for (int i = 0; i < q.fieldCount(); ++i)
                row << q.field(i).asString().trimmed();
            values << row.join('|');
        }
        q.close();
        return values;
    }

    // What the system tables say about the schema, and the rows the upgrade seeds.
    QStringList snapshot(TdmCmn& dm)
    {
        QStringList all;
        // Type code, length, not-null flag and position are all captured, so a second start that
        // altered any column in any way changes the snapshot.
        all << column(dm, "select r.RDB$RELATION_NAME, r.RDB$FIELD_NAME, f.RDB$FIELD_TYPE, "
                          "f.RDB$FIELD_LENGTH, r.RDB$NULL_FLAG, r.RDB$FIELD_POSITION from "
                          "RDB$RELATION_FIELDS r join RDB$FIELDS f on f.RDB$FIELD_NAME = "
                          "r.RDB$FIELD_SOURCE where r.RDB$SYSTEM_FLAG = 0 order by 1, 2");
        all << column(dm, "select RDB$INDEX_NAME, RDB$RELATION_NAME, RDB$UNIQUE_FLAG from "
                          "RDB$INDICES where RDB$SYSTEM_FLAG = 0 order by 1");
        all << column(dm, "select RDB$GENERATOR_NAME from RDB$GENERATORS where "
                          "RDB$SYSTEM_FLAG = 0 order by 1");
        // gen_id with step 0 reads each generator's current value without moving it, so the
        // snapshot shows whether a second start reset or advanced the sequences.
        all << column(dm, "select gen_id(SEQ_ACCEPT_NO, 0), gen_id(SEQ_LOG_NO, 0) from "
                          "RDB$DATABASE");
        // Row counts of the tables the upgrade seeds; seeding twice would change these.
        for (const char* table : {"USER_M", "ACCEPT_TYPE", "ACCEPT_RESULT", "CTRL_T", "PORT_T"})
            all << column(dm, QString("select count(*) from %1").arg(table));
        return all;
    }

    // Returns 0 when no such column exists, since value(0) on an empty list is an empty string and
    // its toInt is 0; table and field are pasted into the SQL, so they must be written as stored
    // in the system tables.
    int fieldType(TdmCmn& dm, const QString& table, const QString& field)
    {
        return column(dm, "select f.RDB$FIELD_TYPE from RDB$RELATION_FIELDS r join RDB$FIELDS f "
                          "on f.RDB$FIELD_NAME = r.RDB$FIELD_SOURCE where r.RDB$RELATION_NAME = '" +
                              table + "' and r.RDB$FIELD_NAME = '" + field + "'")
            .value(0)
            .toInt();
    }

private Q_SLOTS:
    // Runs once for the whole run, before any test writes settings or databases.
    void initTestCase() { Folders::createAtStart(); }

    // Runs before every test function and every data row, so settings, recorded message boxes and
    // the settings file never carry over from one case to the next.
    void init()
    {
        gSettings() = AppSettings();
        MsgBox::clearShown();
        QFile::remove(Folders::settingsFile());
    }

    void baseDatabaseGainsEverythingOnce()
    {
        TempDatabase db;
        db.useInSettings();
        QStringList before, after;
        {
            // Kept in its own scope so this connection is closed before the second start opens a
            // new one on the same file.
            TdmCmn dm;
            MsgBox::setNextAnswer(MsgBox::Yes);
            CountingNotice notice;
            // With no PORT_NO keys in the settings the slots come back as "1" and four empties, as
            // the "defaults" row of portSeeding also expects.
            const QStringList ports = dm.InitTables(&notice);
            QCOMPARE(ports, (QStringList{"1", "", "", "", ""}));
            QCOMPARE(MsgBox::shownSoFar(), QStringList{kQuestion});
            QVERIFY(gSettings().useAccept);
            // The history indexes, then the lookup indexes: the notice for each group.
            QCOMPARE(notice.shown, 2);
            // Eight event pumps in each of the two index groups, and each group opens and closes
            // the alert once.
            QCOMPARE(notice.events, 8 + 8);
            QCOMPARE(notice.hidden, 2);
            // Each table must appear exactly once in RDB$RELATIONS; QVERIFY2 prints the table's
            // name on failure.
            for (const char* table :
                 {"OUT_PLAN_T", "OUT_FILE_M", "CTRL_T", "ACCOUNT", "ACCEPT_TYPE", "ACCEPT_RESULT",
                  "ACCEPT_T", "OPTION_D_M", "PORT_T"})
                QVERIFY2(column(dm, QString("select count(*) from RDB$RELATIONS where "
                                            "RDB$RELATION_NAME = '%1'")
                                        .arg(table)) == QStringList{"1"},
                         table);
            QCOMPARE(column(dm, "select CH_NUM from CTRL_T"), QStringList{"0"});
            QCOMPARE(column(dm, "select TYPE_ID, TYPE_NAME, LIST_ID from ACCEPT_TYPE order by 1"),
                     (QStringList{"0001|区分１(ﾀﾞﾐｰ)|0001", "0002|区分２(ﾀﾞﾐｰ)|0002"}));
            QCOMPARE(column(dm, "select RESULT_NAME from ACCEPT_RESULT order by 1"),
                     (QStringList{"結果１(ﾀﾞﾐｰ)", "結果２(ﾀﾞﾐｰ)"}));
            QCOMPARE(column(dm, "select USERID, USERNM, AUTH from USER_M"),
                     QStringList{"admin|管理者|9999"});
            QCOMPARE(column(dm, "select count(*) from RDB$INDICES where RDB$INDEX_NAME starting "
                                "with 'IDX_' and RDB$RELATION_NAME <> 'CUSTOMER'"),
                     QStringList{"11"});
            QCOMPARE(column(dm, "select count(*) from RDB$GENERATORS where RDB$GENERATOR_NAME in "
                                "('SEQ_PLAN_ID', 'SEQ_FILE_ID', 'SEQ_ACCEPT_NO')"),
                     QStringList{"3"});
            QCOMPARE(dm.GetFieldLength("CUSTOMER", "MAP_URL"), 600);
            QCOMPARE(column(dm, "select count(*) from RDB$RELATION_FIELDS where "
                                "RDB$RELATION_NAME = 'PORT_T'"),
                     QStringList{"8"});
            before = snapshot(dm);
        }
        // With no answer queued and useAccept forced off, a question asked again would show up in
        // shownSoFar, and useAccept must stay false afterwards.
        MsgBox::clearShown();
        gSettings().useAccept = false;
        {
            TdmCmn dm;
            CountingNotice notice;
            dm.InitTables(&notice);
            after = snapshot(dm);
            // Nothing is missing on the second start, so the index alert never opens.
            QCOMPARE(notice.shown, 0);
        }
        // Equal snapshots mean the second start changed no column, index, generator value or
        // seeded row count.
        QCOMPARE(after, before);
        QCOMPARE(MsgBox::shownSoFar(), QStringList());
        QVERIFY(!gSettings().useAccept);
    }

    // The question is expected only while linkEnabled is false; in the rows with the link on,
    // answer 0 queues nothing and useAccept must keep whatever value it had.
    void questionOnlyWhenTheProgramLinkIsOff_data()
    {
        QTest::addColumn<bool>("linkEnabled");
        QTest::addColumn<bool>("useAcceptBefore");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("useAcceptAfter");
        QTest::newRow("off, answered no") << false << true << int(MsgBox::No) << true << false;
        QTest::newRow("off, answered yes") << false << false << int(MsgBox::Yes) << true << true;
        QTest::newRow("on keeps the setting") << true << true << 0 << false << true;
        QTest::newRow("on keeps it off") << true << false << 0 << false << false;
    }

    void questionOnlyWhenTheProgramLinkIsOff()
    {
        QFETCH(bool, linkEnabled);
        QFETCH(bool, useAcceptBefore);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(bool, useAcceptAfter);
        TempDatabase db;
        db.useInSettings();
        gSettings().linkEnabled = linkEnabled;
        gSettings().useAccept = useAcceptBefore;
        // An answer of 0 leaves the message box with no queued reply.
        if (answer)
            MsgBox::setNextAnswer(answer);
        TdmCmn dm;
        dm.InitTables();
        QCOMPARE(MsgBox::shownSoFar().size(), asked ? 1 : 0);
        QCOMPARE(gSettings().useAccept, useAcceptAfter);
        // The answer is kept where the settings dialog keeps it; no answer writes nothing.
        QCOMPARE(IniRead("BASIC", "USE_ACCEPT"),
                 asked ? QString(useAcceptAfter ? "1" : "0") : QString());
    }

    // settings holds PORT_NO_1 to PORT_NO_3, "-" meaning the key is not written; portSlots is the
    // five-slot result, filled from the valid port numbers in ascending order and padded with
    // empties, falling back to "1" when none is valid.
    void portSeeding_data()
    {
        QTest::addColumn<QStringList>("settings"); // PORT_NO_1..3, "-" for a missing key
        QTest::addColumn<QStringList>("portSlots");
        QTest::newRow("defaults") << QStringList{"-", "-", "-"} << QStringList{"1", "", "", "", ""};
        QTest::newRow("second empty, third not a number")
            << QStringList{"-", "", "x3"} << QStringList{"1", "", "", "", ""};
        // Numeric order: 7, 2, 12 gives 2, 7, 12, where text order would put 12 before 2.
        QTest::newRow("three ports, sorted")
            << QStringList{"7", "2", "12"} << QStringList{"2", "7", "12", "", ""};
        QTest::newRow("first not a number")
            << QStringList{"COM1", "4", "-"} << QStringList{"4", "", "", "", ""};
        QTest::newRow("zero is stored, not loaded")
            << QStringList{"0", "5", "-"} << QStringList{"5", "", "", "", ""};
    }

    void portSeeding()
    {
        QFETCH(QStringList, settings);
        QFETCH(QStringList, portSlots);
        // The keys are written before the database and TdmCmn exist, so the first InitTables reads
        // them.
        for (int i = 0; i < 3; ++i) {
            if (settings.at(i) != "-")
                IniWrite("RS232C", QString("PORT_NO_%1").arg(i + 1), settings.at(i));
        }
        TempDatabase db;
        db.useInSettings();
        MsgBox::setNextAnswer(MsgBox::No);
        TdmCmn dm;
        QCOMPARE(dm.InitTables(), portSlots);
    }

    // After the first start the port table holds 1; adding 9, 3, 30, 4, 2 and 6 gives seven ports,
    // and only the five lowest in ascending order (1, 2, 3, 4, 6) come back, whatever order they
    // were inserted in.
    void onlyTheFiveLowestPortsAreLoaded()
    {
        TempDatabase db;
        db.useInSettings();
        MsgBox::setNextAnswer(MsgBox::No);
        TdmCmn dm;
        dm.InitTables();
        for (int port : {9, 3, 30, 4, 2, 6})
            dm.InsertPort(port);
        QCOMPARE(dm.InitTables(), (QStringList{"1", "2", "3", "4", "6"}));
    }

    void olderShapesAreWidened_data()
    {
        QTest::addColumn<QString>("portNoType");
        QTest::addColumn<QString>("memoType");
        QTest::addColumn<int>("portNoTypeAfter");
        QTest::addColumn<int>("memoLengthAfter");
        QTest::newRow("SMALLINT port, short memo") << "SMALLINT"
                                                   << "VARCHAR(250)" << 8 << 4000;
        QTest::newRow("already INTEGER, longer memo kept") << "INTEGER"
                                                           << "VARCHAR(5000)" << 8 << 5000;
    }

    void olderShapesAreWidened()
    {
        QFETCH(QString, portNoType);
        QFETCH(QString, memoType);
        QFETCH(int, portNoTypeAfter);
        QFETCH(int, memoLengthAfter);
        // Rewrites the base creation SQL into the older shapes; the match strings include the
        // script's exact spacing, so if that text changes, replace silently does nothing and the
        // older shapes are not produced.
        TempDatabase db([&](const QString& sql) {
            QString s = sql;
            s.replace("PORT_NO    INTEGER", "PORT_NO    " + portNoType);
            s.replace("TEL_MEMO   VARCHAR(4000)", "TEL_MEMO   " + memoType);
            s.replace("PASSWD   VARCHAR(128)", "PASSWD   VARCHAR(8)");
            return s;
        });
        db.useInSettings();
        {
            // Old rows go in through a separate connection that closes at the end of this block,
            // so the upgrade has to carry existing data across its type changes; the memo ends in
            // a quote so that character is checked as well.
            FbConnection c;
            c.setDatabaseName(db.path());
            FbQuery q(c);
            q.setSql("insert into LOG (LOG_NO, TEL_NO, TEL_MEMO, PORT_NO) values (100, ?, ?, 3)");
            q.bind("0312").bind(QString("古いメモ'")).exec();
            q.setSql(
                "insert into USER_M (USERID, USERNM, PASSWD, AUTH) values ('old', ?, 'pw', 1)");
            q.bind(QString("旧")).exec();
        }
        MsgBox::setNextAnswer(MsgBox::No);
        TdmCmn dm;
        dm.InitTables();
        QCOMPARE(fieldType(dm, "LOG", "PORT_NO"), portNoTypeAfter);
        QCOMPARE(dm.GetFieldLength("LOG", "TEL_MEMO"), memoLengthAfter);
        QCOMPARE(column(dm, "select TEL_MEMO, PORT_NO from LOG"), QStringList{"古いメモ'|3"});

        TLog log;
        log.DT_FROM = QDateTime::currentDateTime();
        // 40000 is beyond the SMALLINT range and 1500 characters overflow a VARCHAR(250), so this
        // insert succeeds only if both columns were widened.
        log.PORT_NO = 40000;
        log.TEL_MEMO = QString(1500, QChar(0x3042));
        QVERIFY(dm.InsertLog(log) > 0);

        // The carried-over user logs in with the old password, which is then kept as a hash.
        TUser user;
        // The first login matches the stored plain password; the second must then succeed against
        // the hash that replaced it in the widened PASSWD column.
        QVERIFY(dm.CheckUserLogin("old", "pw", user));
        QVERIFY(dm.CheckUserLogin("old", "pw", user));
        QVERIFY(column(dm, "select PASSWD from USER_M where USERID = 'old'")
                    .value(0)
                    .startsWith("$argon2id$"));
    }

    void postalTablesAreOptional_data()
    {
        QTest::addColumn<bool>("withPrefM");
        QTest::newRow("without PREF_M") << false;
        QTest::newRow("with PREF_M") << true;
    }

    void postalTablesAreOptional()
    {
        QFETCH(bool, withPrefM);
        TempDatabase db;
        db.useInSettings();
        if (withPrefM) {
            FbConnection c;
            c.setDatabaseName(db.path());
            c.executeImmediate("create table PREF_M (PREF_CD INTEGER, PREF_NAME VARCHAR(20))");
        }
        MsgBox::setNextAnswer(MsgBox::No);
        TdmCmn dm;
        // HasPostTables is false before InitTables in both rows, even when PREF_M already exists,
        // so its answer is only known after the upgrade has run.
        QVERIFY(!dm.HasPostTables());
        dm.InitTables();
        QCOMPARE(dm.HasPostTables(), withPrefM);
        // Without the postal tables, GetZipAddress raises FbError instead of returning an empty
        // result.
        if (!withPrefM)
            QVERIFY_THROWS_EXCEPTION(FbError, dm.GetZipAddress("1000001"));
    }

    // Each index is probed on its own: indexes missing after an index step that was cut short
    // are made at the next start (with the notice), and a complete set is left alone.
    void missingIndexesAreMadeAgain()
    {
        TempDatabase db;
        db.useInSettings();
        MsgBox::setNextAnswer(MsgBox::No);
        TdmCmn dm;
        dm.InitTables();
        const QStringList all = column(dm, "select RDB$INDEX_NAME from RDB$INDICES where "
                                           "RDB$INDEX_NAME starting with 'IDX_' order by 1");
        // Seven indexes over several tables are dropped at once, as an index step cut short might
        // leave them.
        for (const char* index : {"IDX_LOG_TEL_NO", "IDX_TELS_CUST_TEL_NON", "IDX_ACCEPT_T_ACT_DT",
                                  "IDX_ACCEPT_T_CUST_NO", "IDX_ACCEPT_T_RESULT_ID",
                                  "IDX_ACCEPT_T_TYPE_ID", "IDX_ACCEPT_T_USERID"})
            dm.IBDatabase1().executeImmediate(QString("drop index %1").arg(index));
        CountingNotice notice;
        // The rerun must open the alert once and restore exactly the names listed before the
        // drops.
        dm.InitTables(&notice);
        QCOMPARE(notice.shown, 1);
        QCOMPARE(column(dm, "select RDB$INDEX_NAME from RDB$INDICES where RDB$INDEX_NAME "
                            "starting with 'IDX_' order by 1"),
                 all);
        // Nothing is missing now, so the cumulative count stays at 1.
        dm.InitTables(&notice);
        QCOMPARE(notice.shown, 1);
    }

    // The columns the lookup dialog searches by "begins with" get an index where no
    // ascending index begins with them; an index the office made itself counts.
    void lookupIndexesWhereMissing_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("created");
        // created is in name order because added comes from the sorted index query; MY_ indexes
        // fall outside the IDX_ filter, so they never appear in added.
        QTest::newRow("all present") << QStringList{} << QStringList{};
        QTest::newRow("two dropped")
            << QStringList{"drop index IDX_TELS_CALLER", "drop index IDX_CUSTOMER_CUST_TEL_NON"}
            << QStringList{"IDX_CUSTOMER_CUST_TEL_NON", "IDX_TELS_CALLER"};
        // MY_NAMES begins with CUST_NAME, so it counts and no IDX_ index is made for that column.
        QTest::newRow("own index, other name")
            << QStringList{"drop index IDX_CUSTOMER_CUST_NAME",
                           "create index MY_NAMES on CUSTOMER (CUST_NAME, CUST_KANA)"}
            << QStringList{};
        QTest::newRow("only a descending one")
            << QStringList{"drop index IDX_TELS_READ_NAME",
                           "create descending index MY_READINGS on TELS (READ_NAME)"}
            << QStringList{"IDX_TELS_READ_NAME"};
        QTest::newRow("only as a second column")
            << QStringList{"drop index IDX_CUSTOMER_ZIP_CD",
                           "create index MY_ZIPS on CUSTOMER (ADDRESS, ZIP_CD)"}
            << QStringList{"IDX_CUSTOMER_ZIP_CD"};
    }

    void lookupIndexesWhereMissing()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, created);
        TempDatabase db;
        db.useInSettings();
        MsgBox::setNextAnswer(MsgBox::No);
        TdmCmn dm;
        dm.InitTables();
        for (const QString& sql : before)
            dm.IBDatabase1().executeImmediate(sql);
        const QString names = "select RDB$INDEX_NAME from RDB$INDICES where RDB$INDEX_NAME "
                              "starting with 'IDX_' order by 1";
        const QStringList present = column(dm, names);
        CountingNotice notice;
        dm.CreateLookupIndexes(&notice);
        QStringList added = column(dm, names);
        // Removing each name that was present before leaves only the indexes CreateLookupIndexes
        // just made.
        for (const QString& name : present)
            added.removeOne(name);
        QCOMPARE(added, created);
        QCOMPARE(notice.shown, created.isEmpty() ? 0 : 1);
        // One event pump per index made, and the alert opens only when at least one index is made.
        QCOMPARE(notice.events, int(created.size()));
        QCOMPARE(notice.hidden, notice.shown);
    }

    void failingStepIsRaisedAndTheNoticeClosed()
    {
        // Replaces the base's TELS create statement with an empty one, so a later upgrade step
        // that needs TELS fails.
        TempDatabase db([](const QString& sql) {
            return sql.startsWith("CREATE TABLE TELS") ? QString() : sql;
        });
        db.useInSettings();
        MsgBox::setNextAnswer(MsgBox::No);
        TdmCmn dm;
        CountingNotice notice;
        QVERIFY_THROWS_EXCEPTION(FbError, dm.InitTables(&notice));
        // The FbError reaches the caller, yet the alert opened by the failing step is still closed
        // once.
        QCOMPARE(notice.shown, 1);
        QCOMPARE(notice.hidden, 1);
    }

    void standaloneStartCreatesTheMissingDefaultDatabase()
    {
        const QString path = Folders::defaultDatabaseFile();
        // The default file is removed first so this start has to create it; it is removed again at
        // the end so later tests never see it.
        QFile::remove(path);
        Folders::createAtStart();
        MsgBox::setNextAnswer(MsgBox::No);
        {
            TdmCmn dm;
            QCOMPARE(dm.databasePath(), path);
            // True only when it creates the file; once the file exists the second call returns
            // false.
            QVERIFY(dm.EnsureDatabaseFile());
            QVERIFY(QFile::exists(path));
            dm.InitTables();
            // The created database is expected to use SQL dialect 1.
            QCOMPARE(column(dm, "select MON$SQL_DIALECT from MON$DATABASE"), QStringList{"1"});
            QVERIFY(!dm.EnsureDatabaseFile());
        }
        QFile::remove(path);
    }

    void missingConfiguredDatabaseIsAnError_data()
    {
        QTest::addColumn<bool>("lan");
        QTest::newRow("standalone with a path") << false;
        QTest::newRow("lan") << true;
    }

    void missingConfiguredDatabaseIsAnError()
    {
        QFETCH(bool, lan);
        // A path in a folder that does not exist, in both the standalone and the lan row.
        const QString path = TestEnv::root() + "/nowhere/RINGMATEDB.FDB";
        gSettings().dbPathSetting = path;
        gSettings().lan = lan;
        TdmCmn dm;
        // A configured but missing database is never created: EnsureDatabaseFile refuses,
        // InitTables raises FbError, and no file appears.
        QVERIFY(!dm.EnsureDatabaseFile());
        QVERIFY_THROWS_EXCEPTION(FbError, dm.InitTables());
        QVERIFY(!QFile::exists(path));
    }
};

RINGMATE_TEST_MAIN_CORE(TstSchemaUpgrade)
#include "tst_schema_upgrade.moc"
