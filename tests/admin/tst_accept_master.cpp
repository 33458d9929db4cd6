/*
 * Tests the support-type and support-result master dialogs against the embedded database. The
 * tests drive the widgets by object name and check both the grid and the stored rows. initTestCase
 * builds one TdmCmn for the whole run. init fixes the clock at kNoon, clears the message log and
 * cuts both tables back to the IDs 0001 and 0002, undeleted, so every test starts from the same
 * rows. Questions are answered in advance with MsgBox::setNextAnswer, and the texts shown are read
 * back with shownSoFar.
 */
#include "accept_master_u.h"
#include "clock.h"
#include "dm_cmn_u.h"
#include "fb_client.h"
#include "folders.h"
#include "msg_box.h"
#include "settings.h"
#include "test_env.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include <memory>

// Lets TSupportMaster serve as a QTest data column and as a QFETCH target.
Q_DECLARE_METATYPE(TSupportMaster)

namespace {

// The fixed time carries seconds and 250 ms. This lets lifeOfAnId show that DEL_DT is stored to
// whole seconds (12:00:05) and shown in the grid to the minute.
const QDateTime kNoon(QDate(2025, 6, 10), QTime(12, 0, 5, 250));

// qFatal ends the whole run when a control name is missing, rather than letting a test dereference
// null.
template<typename T>
T* child(QWidget& parent, const char* name)
{
    T* found = parent.findChild<T*>(QLatin1String(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

struct Table
{
    QString table;
    QString key;
    QString name;
};

// Maps a master to its table and column names; only init's raw SQL uses it.
Table tableOf(TSupportMaster master)
{
    return master == TSupportMaster::Type ? Table{"ACCEPT_TYPE", "TYPE_ID", "TYPE_NAME"}
                                          : Table{"ACCEPT_RESULT", "RESULT_ID", "RESULT_NAME"};
}

} // namespace

// The support-type and support-result editors against a real embedded database: registering,
// renaming, soft deletion shown grey on request, and reviving a deleted ID.
class TestAcceptMaster : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TdmCmn> m_dm;

    // The stored name, deletion time and display order of an ID; empty when there is no row.
    QVariantList stored(TSupportMaster master, const QString& id)
    {
        // The true argument must let deleted rows through, because tests read back the DEL_DT of a
        // deleted ID. An invalid DEL_DT becomes a null QVariant, so it compares equal to
        // QVariant().
        for (const TSupportMasterRow& row : SupportMasters::rows(*m_dm, master, true)) {
            if (row.id == id)
                return {row.name, row.DEL_DT.isValid() ? QVariant(row.DEL_DT) : QVariant(),
                        row.listId};
        }
        return {};
    }

    static void type(TfrmAcceptMaster& dialog, const QString& id, const QString& name,
                     const QString& listId)
    {
        child<QLineEdit>(dialog, "edtId")->setText(id);
        child<QLineEdit>(dialog, "edtName")->setText(name);
        child<QLineEdit>(dialog, "edtListId")->setText(listId);
    }

    // A row with no item in column 0 still adds an empty string, so the list keeps one entry per
    // row.
    static QStringList gridIds(TfrmAcceptMaster& dialog)
    {
        auto* grid = child<QTableWidget>(dialog, "sgdMain");
        QStringList ids;
        for (int r = 0; r < grid->rowCount(); ++r)
            ids << (grid->item(r, 0) ? grid->item(r, 0)->text() : QString());
        return ids;
    }

private Q_SLOTS:
    void initTestCase()
    {
        Folders::createAtStart();
        ReadInifile();
        m_dm = std::make_unique<TdmCmn>();
        MsgBox::setNextAnswer(MsgBox::No); // the support-records question of a new database
        m_dm->EnsureDatabaseFile();
        m_dm->InitTables();
    }

    void init()
    {
        Clock::setFixed(kNoon);
        MsgBox::clearShown();
        // Deletes every ID except 0001 and 0002 and clears DEL_DT on those two. This undoes
        // earlier tests, including the 0'1 row that quotesStoredAsTyped leaves behind.
        for (TSupportMaster master : {TSupportMaster::Type, TSupportMaster::Result}) {
            const Table t = tableOf(master);
            m_dm->ExecSql(
                QString("delete from %1 where %2 not in ('0001', '0002')").arg(t.table, t.key));
            m_dm->ExecSql(QString("update %1 set DEL_DT = null").arg(t.table));
        }
    }

    // Resets the clock after each test, so the fixed time does not leak into later cases.
    void cleanup() { Clock::reset(); }

    void cleanupTestCase() { m_dm.reset(); }

    // Each row runs lifeOfAnId once for one master, with the window title that master must show.
    void lifeOfAnId_data()
    {
        QTest::addColumn<TSupportMaster>("master");
        QTest::addColumn<QString>("caption");
        QTest::newRow("types") << TSupportMaster::Type << QStringLiteral("対応区分登録");
        QTest::newRow("results") << TSupportMaster::Result << QStringLiteral("対応結果登録");
    }

    // Register, rename, delete (the row stays, grey and only on request), refuse and then
    // accept the re-registration, which revives the row under its new name.
    void lifeOfAnId()
    {
        QFETCH(TSupportMaster, master);
        QFETCH(QString, caption);
        TfrmAcceptMaster dialog(*m_dm, master);
        dialog.show();
        QCOMPARE(dialog.windowTitle(), caption);
        // The dialog opens with only the two kept IDs and no row selected.
        QCOMPARE(gridIds(dialog), (QStringList{"0001", "0002"}));
        auto* grid = child<QTableWidget>(dialog, "sgdMain");
        QVERIFY(grid->selectedItems().isEmpty());

        // Registering a new ID stores it undeleted with its order text and selects it. The grid
        // follows the order text: with "03" the ID comes last, and after the rename to "00" it
        // moves to the top.
        type(dialog, "0009", QStringLiteral("訪問"), "03");
        child<QPushButton>(dialog, "btnInsert")->click();
        QCOMPARE(stored(master, "0009"), (QVariantList{QStringLiteral("訪問"), QVariant(), "03"}));
        QCOMPARE(gridIds(dialog), (QStringList{"0001", "0002", "0009"}));
        QCOMPARE(grid->selectedItems().value(0)->text(), QString("0009"));

        // Inserting an ID that exists and is not deleted updates its name and order instead of
        // adding a second row.
        type(dialog, "0009", QStringLiteral("来社"), "00");
        child<QPushButton>(dialog, "btnInsert")->click();
        QCOMPARE(stored(master, "0009").value(0).toString(), QStringLiteral("来社"));
        QCOMPARE(gridIds(dialog), (QStringList{"0009", "0001", "0002"}));

        // Selecting a row loads it into the fields. Delete asks first; answered Ok, it stamps
        // DEL_DT with the fixed clock, with kNoon's 250 ms dropped.
        grid->selectRow(0);
        QCOMPARE(child<QLineEdit>(dialog, "edtName")->text(), QStringLiteral("来社"));
        MsgBox::setNextAnswer(MsgBox::Ok);
        child<QPushButton>(dialog, "btnDelete")->click();
        QCOMPARE(stored(master, "0009").value(1).toDateTime(),
                 QDateTime(kNoon.date(), QTime(12, 0, 5)));
        QCOMPARE(gridIds(dialog), (QStringList{"0001", "0002"}));

        // With deleted rows shown, 0009 returns in its place with its deletion time in column 3,
        // grey background and white text. A live row leaves column 3 empty.
        child<QCheckBox>(dialog, "cbxDeleteView")->setChecked(true);
        QCOMPARE(gridIds(dialog), (QStringList{"0009", "0001", "0002"}));
        QCOMPARE(grid->item(0, 3)->text(), QString("2025/06/10 12:00"));
        QCOMPARE(grid->item(0, 1)->background().color(), QColor(128, 128, 128));
        QCOMPARE(grid->item(0, 1)->foreground().color(), QColor(Qt::white));
        QCOMPARE(grid->item(1, 3)->text(), QString());

        // Inserting a deleted ID asks this question. Cancel leaves the row deleted. Ok revives it
        // with the new name and order and a null DEL_DT, so it stays listed once deleted rows are
        // hidden again.
        const QString revive =
            QStringLiteral("Warning: 既に削除されたIDですが再登録してよろしいですか？");
        type(dialog, "0009", QStringLiteral("電話"), "00");
        MsgBox::clearShown();
        MsgBox::setNextAnswer(MsgBox::Cancel);
        child<QPushButton>(dialog, "btnInsert")->click();
        QCOMPARE(MsgBox::shownSoFar(), QStringList{revive});
        QVERIFY(stored(master, "0009").value(1).toDateTime().isValid());

        MsgBox::clearShown();
        MsgBox::setNextAnswer(MsgBox::Ok);
        child<QPushButton>(dialog, "btnInsert")->click();
        QCOMPARE(MsgBox::shownSoFar(), QStringList{revive});
        QCOMPARE(stored(master, "0009"), (QVariantList{QStringLiteral("電話"), QVariant(), "00"}));
        child<QCheckBox>(dialog, "cbxDeleteView")->setChecked(false);
        QCOMPARE(gridIds(dialog), (QStringList{"0009", "0001", "0002"}));
    }

    void missingInputRefused_data()
    {
        QTest::addColumn<TSupportMaster>("master");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("message");
        // An ID of one blank and a name of two blanks count as missing, just like empty fields.
        QTest::newRow("type without ID")
            << TSupportMaster::Type << " "
            << "x"
            << "btnInsert" << QStringLiteral("対応区分IDを入力してください。");
        QTest::newRow("type without name")
            << TSupportMaster::Type << "0005"
            << "  "
            << "btnInsert" << QStringLiteral("対応区分名を入力してください。");
        QTest::newRow("result without ID")
            << TSupportMaster::Result << ""
            << "x"
            << "btnInsert" << QStringLiteral("対応結果IDを入力してください。");
        QTest::newRow("result without name")
            << TSupportMaster::Result << "0005"
            << ""
            << "btnInsert" << QStringLiteral("対応結果名を入力してください。");
        QTest::newRow("delete without ID")
            << TSupportMaster::Result << ""
            << ""
            << "btnDelete" << QStringLiteral("対応結果IDを入力してください。");
        // The message counts 10 full-width as 20 half-width characters, so each full-width
        // character counts as 2 bytes: 13 × 2 = 26, which is more than 20.
        QTest::newRow("name of 13 full-width characters for 20 bytes")
            << TSupportMaster::Type << "0005" << QString(13, QChar(u'あ')) << "btnInsert"
            << QStringLiteral(
                   "対応区分名が長すぎます。全角10文字（半角20文字）以内で入力してください。");
        // Three kana count as 3 × 2 = 6 bytes, beyond the ID's limit of 4.
        QTest::newRow("kana ID beyond four bytes")
            << TSupportMaster::Result << QStringLiteral("あいう") << "x"
            << "btnInsert"
            << QStringLiteral(
                   "対応結果IDが長すぎます。全角2文字（半角4文字）以内で入力してください。");
    }

    // A missing ID or name is named in a warning and nothing is written.
    void missingInputRefused()
    {
        QFETCH(TSupportMaster, master);
        QFETCH(QString, id);
        QFETCH(QString, name);
        QFETCH(QString, button);
        QFETCH(QString, message);
        TfrmAcceptMaster dialog(*m_dm, master);
        dialog.show();
        // The order text is "1" in every case. The grid check covers the rows whose ID is not
        // 0005, for which the stored check alone would prove nothing.
        type(dialog, id, name, "1");
        // The button's object name is turned back into a const char* for child.
        child<QPushButton>(dialog, button.toLatin1().constData())->click();
        QCOMPARE(MsgBox::shownSoFar(), QStringList{"Warning: " + message});
        QVERIFY(stored(master, "0005").isEmpty());
        QCOMPARE(gridIds(dialog), (QStringList{"0001", "0002"}));
    }

    // Closing with an entry typed and not registered asks first; Cancel keeps the dialog and
    // the entry. A row only chosen, or an entry registered, closes at once.
    void closingAsksForAnUnregisteredEntry_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("answer");
        QTest::newRow("typed, 閉じる, cancel") << "typed"
                                               << "btnClose" << int(MsgBox::Cancel);
        QTest::newRow("typed, Esc, ok") << "typed"
                                        << "Esc" << int(MsgBox::Ok);
        QTest::newRow("row chosen, 閉じる") << "row"
                                            << "btnClose" << 0;
        QTest::newRow("registered, close box") << "registered"
                                               << "close" << 0;
    }

    void closingAsksForAnUnregisteredEntry()
    {
        QFETCH(QString, entry);
        QFETCH(QString, how);
        QFETCH(int, answer);
        TfrmAcceptMaster dialog(*m_dm, TSupportMaster::Type);
        dialog.show();
        // Waits until the window is exposed, so the Esc key and the close act on a shown dialog.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        if (entry == "row") {
            child<QTableWidget>(dialog, "sgdMain")->selectRow(1);
        } else {
            type(dialog, "0010", QStringLiteral("電話"), "5");
            if (entry == "registered")
                child<QPushButton>(dialog, "btnInsert")->click();
        }
        MsgBox::clearShown();
        // An answer of 0 means no question is expected, so none is queued, and an unexpected
        // question would show up in shownSoFar.
        if (answer)
            MsgBox::setNextAnswer(answer);
        if (how == "Esc")
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else if (how == "close")
            dialog.close();
        else
            child<QPushButton>(dialog, "btnClose")->click();
        // Exactly one question is asked when an answer was queued. The dialog stays open, with the
        // typed name kept, only on Cancel. Only the registered entry reaches the database.
        QCOMPARE(MsgBox::shownSoFar().size(), answer ? 1 : 0);
        QCOMPARE(dialog.isVisible(), answer == MsgBox::Cancel);
        if (answer == MsgBox::Cancel)
            QCOMPARE(child<QLineEdit>(dialog, "edtName")->text(), QStringLiteral("電話"));
        QCOMPARE(stored(TSupportMaster::Type, "0010").isEmpty(), entry != "registered");
    }

    // Quotes in what the user types are stored as typed.
    void quotesStoredAsTyped()
    {
        TfrmAcceptMaster dialog(*m_dm, TSupportMaster::Type);
        dialog.show();
        // Both the ID and the name contain an apostrophe. Reading back by that exact ID must
        // return the name unchanged.
        type(dialog, "0'1", QStringLiteral("O'Brien様"), "9");
        child<QPushButton>(dialog, "btnInsert")->click();
        QCOMPARE(stored(TSupportMaster::Type, "0'1").value(0).toString(),
                 QStringLiteral("O'Brien様"));
    }
};

RINGMATE_TEST_MAIN_WIDGETS(TestAcceptMaster)
#include "tst_accept_master.moc"
