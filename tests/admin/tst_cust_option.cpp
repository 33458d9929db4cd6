// The editor of the supplementary customer fields against a real embedded database: the slot
// list, defining, renaming, deleting and reviving a slot, and the choice lists of a slot of
// kind "m".
#include "accept_master_u.h"
#include "clock.h"
#include "codec.h"
#include "cust_opt_edt_u.h"
#include "cust_opt_u.h"
#include "cust_options.h"
#include "db_reads.h"
#include "dm_cmn_u.h"
#include "fb_client.h"
#include "folders.h"
#include "modal_driver.h"
#include "msg_box.h"
#include "settings.h"
#include "test_env.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include <memory>

namespace {

// The clock is fixed to this time in init and released in cleanup.
const QDateTime kNoon(QDate(2025, 6, 10), QTime(12, 0, 5, 250));

// Finds a named descendant of type T and ends the whole run through qFatal if there is none, so a
// renamed control stops the tests at once rather than crashing on a null pointer later.
template<typename T>
T* child(QWidget* parent, const char* name)
{
    T* found = parent->findChild<T*>(QLatin1String(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

} // namespace

class TestCustOption : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TdmCmn> m_dm;

    // The slot's row: name, kind, LIST_NO, whether deleted; empty without a row.
    QVariantList slotRow(int id)
    {
        // The name is decoded with Sjis::decode from the stored bytes, the kind is trimmed of
        // spaces before comparing, and DEL_DT is reduced to a flag, true when not null.
        const auto found =
            DbReads::rows(m_dm->sqlWork2(),
                          "select DESP_NAME, FIELD_TYPE, LIST_NO, DEL_DT from OPTION_M where "
                          "OPTION_ID = ?",
                          {id});
        // An empty list means no row at all, which fieldDialogWarnings compares against to prove
        // nothing was stored.
        if (found.isEmpty())
            return {};
        const QVariantList& r = found.first();
        return {Sjis::decode(r[0].toByteArray()), r[1].toString().trimmed(), r[2].toInt(),
                !r[3].isNull()};
    }

    // The texts of the slot list, top to bottom.
    static QStringList listTexts(TfrmCustOption& dialog)
    {
        auto* list = child<QListWidget>(&dialog, "lbxOptionName");
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text();
        return texts;
    }

    // Opens the field dialog for the selected slot, fills it and presses OK (or Cancel, whose
    // question about the typed entry is asked and answered OK).
    static void editSlot(TfrmCustOption& dialog, const QString& name, const QString& kindName,
                         bool ok = true)
    {
        // Registered before the click below because the field dialog runs modally; the callback
        // fills it while it is open. An empty kind selects index 0, the blank entry. Cancel must
        // add exactly one message (the question, answered Ok), OK none, and the dialog must be
        // closed either way.
        whenModal<TfrmCustOptEdt>([name, kindName, ok](TfrmCustOptEdt* edt) {
            child<QLineEdit>(edt, "edtOptName")->setText(name);
            auto* kinds = child<QComboBox>(edt, "cbxOptType");
            kinds->setCurrentIndex(kindName.isEmpty() ? 0 : kinds->findText(kindName));
            const int asked = MsgBox::shownSoFar().size();
            if (!ok)
                MsgBox::setNextAnswer(MsgBox::Ok);
            child<QPushButton>(edt, ok ? "BtnOk" : "BtnCancel")->click();
            QCOMPARE(MsgBox::shownSoFar().size(), ok ? asked : asked + 1);
            QVERIFY(!edt->isVisible());
        });
        child<QPushButton>(&dialog, "btnOptEdit")->click();
    }

    static void select(TfrmCustOption& dialog, int position)
    {
        child<QListWidget>(&dialog, "lbxOptionName")->setCurrentRow(position);
    }

private Q_SLOTS:
    void initTestCase()
    {
        Folders::createAtStart();
        ReadInifile();
        m_dm = std::make_unique<TdmCmn>();
        MsgBox::setNextAnswer(MsgBox::No);
        m_dm->EnsureDatabaseFile();
        m_dm->InitTables();
    }

    // Slots, their choices and customers are cleared so each test starts with every slot
    // undefined.
    void init()
    {
        Clock::setFixed(kNoon);
        MsgBox::clearShown();
        for (const char* table : {"OPTION_M", "OPTION_D_M", "CUSTOMER"})
            m_dm->DeleteTable(QLatin1String(table));
    }

    void cleanup() { Clock::reset(); }

    void cleanupTestCase() { m_dm.reset(); }

    // Define, rename, delete (the placeholder returns, the row stays) and revive a slot; the
    // customers' values of the slot are never touched.
    void lifeOfASlot()
    {
        // OPTION[4] belongs to slot 5: list position 4 is OPTION_ID 5, as the select(dialog, 4)
        // and slotRow(5) below show, so the slot's deletion and revival must leave this value as
        // it is.
        TCust cust;
        cust.CUST_TEL = cust.CUST_TEL_NON = "0311112222";
        cust.CUST_NAME = QStringLiteral("山田商店");
        cust.OPTION[4] = QStringLiteral("値");
        m_dm->InsertCustData(cust);

        TfrmCustOption dialog(*m_dm);
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("顧客補足登録"));
        QStringList placeholders;
        // Twenty placeholders, numbered with two zero-padded digits, from "(予備01)" to "(予備20)".
        for (int i = 1; i <= 20; ++i)
            placeholders << QStringLiteral("(予備%1)").arg(i, 2, 10, QLatin1Char('0'));
        QCOMPARE(listTexts(dialog), placeholders);
        // On opening, the first row is selected; editing is enabled but deleting is not, as that
        // slot is undefined.
        QCOMPARE(child<QListWidget>(&dialog, "lbxOptionName")->currentRow(), 0);
        QVERIFY(child<QPushButton>(&dialog, "btnOptEdit")->isEnabled());
        QVERIFY(!child<QPushButton>(&dialog, "btnOptDel")->isEnabled());

        // Position 4 is slot 5; the kind "全角文字" is stored as "s" with LIST_NO 5, and the list,
        // selection and labels show the new slot.
        select(dialog, 4);
        editSlot(dialog, QStringLiteral("紹介者"), QStringLiteral("全角文字"));
        QCOMPARE(slotRow(5), (QVariantList{QStringLiteral("紹介者"), "s", 5, false}));
        QCOMPARE(listTexts(dialog).at(4), QStringLiteral("紹介者"));
        QCOMPARE(child<QListWidget>(&dialog, "lbxOptionName")->currentRow(), 4);
        QCOMPARE(child<QLabel>(&dialog, "pnlEdtOptName")->text(), QStringLiteral("紹介者"));
        QCOMPARE(child<QLabel>(&dialog, "pnlEdtOptType")->text(), QStringLiteral("全角文字"));
        QVERIFY(child<QPushButton>(&dialog, "btnOptDel")->isEnabled());

        // Renaming keeps the same row; the quote in the name must be stored intact, and "日付＋時刻" is
        // stored as "e".
        editSlot(dialog, QStringLiteral("紹介元 'A'"), QStringLiteral("日付＋時刻"));
        QCOMPARE(slotRow(5), (QVariantList{QStringLiteral("紹介元 'A'"), "e", 5, false}));

        // Cancel at the question leaves DEL_DT null; Ok sets it but keeps the row, brings the
        // placeholder back, keeps the selection, disables deleting and clears the kind label.
        MsgBox::setNextAnswer(MsgBox::Cancel);
        child<QPushButton>(&dialog, "btnOptDel")->click();
        QCOMPARE(slotRow(5).value(3), QVariant(false));
        MsgBox::setNextAnswer(MsgBox::Ok);
        child<QPushButton>(&dialog, "btnOptDel")->click();
        QCOMPARE(slotRow(5).value(3), QVariant(true));
        QCOMPARE(listTexts(dialog).at(4), QStringLiteral("(予備05)"));
        QCOMPARE(child<QListWidget>(&dialog, "lbxOptionName")->currentRow(), 4);
        QVERIFY(!child<QPushButton>(&dialog, "btnOptDel")->isEnabled());
        QCOMPARE(child<QLabel>(&dialog, "pnlEdtOptType")->text(), QString());

        // A cancelled dialog stores nothing; defining the slot again revives its row.
        editSlot(dialog, QStringLiteral("取消"), QStringLiteral("日付"), false);
        QCOMPARE(slotRow(5).value(3), QVariant(true));
        // Defining the deleted slot again clears its deletion flag, stores "半角文字" as "n", and
        // leaves the customer's value for the slot unchanged.
        editSlot(dialog, QStringLiteral("紹介者"), QStringLiteral("半角文字"));
        QCOMPARE(slotRow(5), (QVariantList{QStringLiteral("紹介者"), "n", 5, false}));
        TCust again;
        QVERIFY(m_dm->GetCustData("0311112222", again));
        QCOMPARE(again.OPTION[4], QStringLiteral("値"));
    }

    // Each row leaves one box empty or blank and names the message expected and the control that
    // must then have the focus.
    void fieldDialogWarnings_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focused");
        QTest::newRow("no name") << QString() << QStringLiteral("日付")
                                 << QStringLiteral("項目名を入力してください。") << "edtOptName";
        QTest::newRow("blank name") << "  " << QStringLiteral("時刻")
                                    << QStringLiteral("項目名を入力してください。") << "edtOptName";
        QTest::newRow("no kind") << QStringLiteral("契約日") << QString()
                                 << QStringLiteral("入力値の種類を入力してください。")
                                 << "cbxOptType";
    }

    // OK with a box left empty warns, puts the focus on it and stores nothing.
    void fieldDialogWarnings()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QFETCH(QString, focused);
        TfrmCustOptEdt edt(*m_dm, 2, 0, QString(), QString());
        edt.show();
        // The dialog must be the active window, or focusWidget below would not report the control
        // that got the focus.
        QVERIFY(QTest::qWaitForWindowActive(&edt));
        QCOMPARE(edt.windowTitle(), QStringLiteral("顧客補足項目編集"));
        auto* kinds = child<QComboBox>(&edt, "cbxOptType");
        // Seven kinds are offered, the first of them blank, which the "no kind" row selects.
        QCOMPARE(kinds->count(), 7);
        QCOMPARE(kinds->itemText(0), QString());
        child<QLineEdit>(&edt, "edtOptName")->setText(name);
        kinds->setCurrentIndex(kind.isEmpty() ? 0 : kinds->findText(kind));
        child<QPushButton>(&edt, "BtnOk")->click();
        QCOMPARE(MsgBox::shownSoFar().size(), 1);
        QVERIFY(MsgBox::shownSoFar().first().endsWith(message));
        QCOMPARE(QApplication::focusWidget()->objectName(), focused);
        QVERIFY(edt.isVisible());
        QCOMPARE(slotRow(3), QVariantList());
    }

    // A slot of kind "m" shows its choice list; each slot has its own list, so the same code
    // may serve two slots; deleting greys a choice, registering it again revives it.
    void choiceLists()
    {
        // Slots 3 and 4 take choice lists (kind "m"), slot 6 is of another kind; list positions 2,
        // 3 and 5 select them.
        CustOptions::saveSlot(*m_dm, {3, QStringLiteral("ランク"), "m"});
        CustOptions::saveSlot(*m_dm, {4, QStringLiteral("地区"), "m"});
        CustOptions::saveSlot(*m_dm, {6, QStringLiteral("備考"), "s"});
        TfrmCustOption dialog(*m_dm);
        dialog.show();
        auto* panel = child<QWidget>(&dialog, "pnlMst");
        QVERIFY(!panel->isVisible());
        // The choice editor is embedded in the dialog, so it has no close button of its own.
        auto* choices = child<TfrmAcceptMaster>(&dialog, "frmOptionMaster");
        QVERIFY(!choices->findChild<QPushButton*>("btnClose"));
        const auto enter = [choices](const QString& id, const QString& name, const QString& order) {
            child<QLineEdit>(choices, "edtId")->setText(id);
            child<QLineEdit>(choices, "edtName")->setText(name);
            child<QLineEdit>(choices, "edtListId")->setText(order);
            child<QPushButton>(choices, "btnInsert")->click();
        };
        // Column 1 of each grid row, an empty string where a row has no item, so a grid with one
        // blank row reads as a list holding one empty string.
        const auto gridTexts = [choices] {
            auto* grid = child<QTableWidget>(choices, "sgdMain");
            QStringList texts;
            for (int r = 0; r < grid->rowCount(); ++r)
                texts << (grid->item(r, 1) ? grid->item(r, 1)->text() : QString());
            return texts;
        };

        select(dialog, 2);
        QVERIFY(panel->isVisible());
        QCOMPARE(choices->slot(), 3);
        // The grid is ordered by the order field: B with 1 comes before A with 2.
        enter("A", QStringLiteral("ゴールド"), "2");
        enter("B", QStringLiteral("シルバー"), "1");
        QCOMPARE(gridTexts(),
                 (QStringList{QStringLiteral("シルバー"), QStringLiteral("ゴールド")}));
        // Slot 4 starts without choices though slot 3 has two, and code A can be used again there.
        select(dialog, 3);
        QCOMPARE(gridTexts(), QStringList{QString()});
        enter("A", QStringLiteral("北"), "1");
        QCOMPARE(gridTexts(), QStringList{QStringLiteral("北")});

        // Back on slot 3, deleting B hides it from the grid until the deleted view is checked;
        // entering B again asks whether to register the deleted ID again, answered Ok.
        select(dialog, 2);
        child<QLineEdit>(choices, "edtId")->setText("B");
        MsgBox::setNextAnswer(MsgBox::Ok);
        child<QPushButton>(choices, "btnDelete")->click();
        QCOMPARE(gridTexts(), QStringList{QStringLiteral("ゴールド")});
        child<QCheckBox>(choices, "cbxDeleteView")->setChecked(true);
        QCOMPARE(gridTexts().size(), 2);
        MsgBox::clearShown();
        MsgBox::setNextAnswer(MsgBox::Ok);
        enter("B", QStringLiteral("シルバー"), "1");
        QVERIFY(MsgBox::shownSoFar().value(0).endsWith(
            QStringLiteral("既に削除されたIDですが再登録してよろしいですか？")));

        // Each stored choice as slot|code|order|state; all three must be live, with B revived in
        // place rather than added twice.
        QStringList stored;
        for (const QVariantList& r :
             DbReads::rows(m_dm->sqlWork2(), "select OPTION_ID, DID, LIST_ID, DEL_DT from "
                                             "OPTION_D_M order by OPTION_ID, DID"))
            stored << QStringLiteral("%1|%2|%3|%4")
                          .arg(r[0].toInt())
                          .arg(Sjis::decode(r[1].toByteArray()), Sjis::decode(r[2].toByteArray()),
                               r[3].isNull() ? "live" : "deleted");
        QCOMPARE(stored, (QStringList{"3|A|2|live", "3|B|1|live", "4|A|1|live"}));

        // Another kind hides the panel; an undefined slot offers nothing to register into.
        select(dialog, 5);
        QVERIFY(!panel->isVisible());
        QCOMPARE(choices->slot(), 0);
        // The editor's slot is 0 here, so this entry must store nothing and the count stays at 3.
        enter("Z", QStringLiteral("無効"), "1");
        QCOMPARE(DbReads::count(m_dm->sqlWork2(), "select count(*) from OPTION_D_M"), 3);
    }
};

RINGMATE_TEST_MAIN_WIDGETS(TestCustOption)
#include "tst_cust_option.moc"
