// The supplementary pages of the customer card against a real embedded database: the
// definitions and choices as the main window caches them, each kind's editor over its value
// cell, and what a save stores.
#include "clock.h"
#include "codec.h"
#include "cust_options.h"
#include "db_reads.h"
#include "dm_cmn_u.h"
#include "fb_client.h"
#include "folders.h"
#include "fra_cust_u.h"
#include "master_cache.h"
#include "msg_box.h"
#include "settings.h"
#include "support_masters.h"
#include "temp_database.h"
#include "test_env.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeEdit>
#include <QToolButton>

namespace {

// Fixed time for every case, installed by init through Clock::setFixed; an empty date or time
// field opens its pickers on this moment, so eachKindEditsAndSaves can compare the date picker
// with kNow.date().
const QDateTime kNow(QDate(2025, 6, 10), QTime(9, 15, 30));
// The customer's number, stored as both CUST_TEL and CUST_TEL_NON; openCard opens the card by it
// and stored() finds the row by CUST_TEL_NON.
const QString kTel = QStringLiteral("0311112222");

// Slot, label and kind of the fields the cases use; slot 6 stays undefined.
const struct
{
    int slot;
    const char* label;
    // One letter per kind; the cases expect "s" and "n" to get the line editor, "d", "t" and "e"
    // the date and time panel, and "m" the choice box.
    const char* kind;
} kFields[] = {{1, "担当部署", "s"}, {2, "社員番号", "n"}, {3, "契約日", "d"},
               {4, "訪問時刻", "t"}, {5, "次回訪問", "e"}, {11, "ランク", "m"}};

} // namespace

// Each case starts from init's state (one set of definitions, three choices for slot 11, no
// customer), stores a customer with storeCustomer, opens a card and works its editors through the
// named child controls.
class TstCustOptions : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<TdmCmn> m_dm;
    std::unique_ptr<QWidget> m_sheet;
    // Kept across cases and reloaded by init; openCard copies its lists into the setup, so a card
    // sees the definitions as they were when it opened, not later reloads.
    TMasterCache m_cache;

    // qFatal ends the whole run, not just the case, when a control of that name and type is
    // missing.
    template<typename W>
    static W* child(QWidget* parent, const char* name)
    {
        W* w = parent->findChild<W*>(QLatin1String(name));
        if (!w)
            qFatal("no control %s", name);
        return w;
    }

    // A cell with no item reads as an empty string, so comparisons with QString() also pass for
    // cells never filled.
    static QString cell(QTableWidget* grid, int row, int column)
    {
        const QTableWidgetItem* item = grid->item(row, column);
        return item ? item->text() : QString();
    }

    // A card as the main window opens it: with the definitions of its cache at that moment.
    TfraCust* openCard()
    {
        // Replacing the sheet destroys the previous card with it, so a pointer to an earlier card
        // must not be used after the next openCard.
        m_sheet = std::make_unique<QWidget>();
        m_sheet->resize(900, 700);
        TCustCardSetup setup;
        setup.placeholder = QPixmap(8, 8);
        setup.optionLabels = m_cache.optionLabels;
        setup.optionKinds = m_cache.optionKinds;
        setup.choiceIds = m_cache.choiceIds;
        setup.choiceNames = m_cache.choiceNames;
        auto* card = new TfraCust(m_sheet.get(), setup, m_dm.get(), kTel);
        // Only warns after ten seconds; a case then goes on with lists that may still be reading.
        if (!QTest::qWaitFor([card] { return !card->ListsLoading(); }, 10000))
            qWarning("the card's lists were not read in time");
        card->disableUnhandledRequests();
        m_sheet->show();
        // An active window lets the editors take focus, which eachKindEditsAndSaves checks with
        // hasFocus and enterMovesToLabelledRows needs for focusWidget.
        m_sheet->activateWindow();
        if (!QTest::qWaitForWindowActive(m_sheet.get()))
            qWarning("the card's window did not become active");
        return card;
    }

    void storeCustomer(int slot, const QString& value)
    {
        TCust c;
        c.CUST_TEL = kTel;
        c.CUST_TEL_NON = kTel;
        c.CUST_NAME = QStringLiteral("山田商店");
        c.SEX = 1;
        // Slot 0 stores no option value; slot n goes into OPTION[n - 1], so slot 11 fills
        // OPTION[10].
        if (slot > 0)
            c.OPTION[size_t(slot - 1)] = value;
        m_dm->InsertCustData(c);
    }

    // The stored value of a slot, as text.
    QString stored(int slot)
    {
        // Slot 1 reads column OPTION_01 and slot 11 OPTION_11; with no matching row,
        // value(0).value(0) is an invalid QVariant, which decodes to an empty string.
        const QVariant value =
            DbReads::rows(m_dm->sqlWork2(),
                          QStringLiteral("select OPTION_%1 from CUSTOMER where CUST_TEL_NON = ?")
                              .arg(slot, 2, 10, QLatin1Char('0')),
                          {kTel})
                .value(0)
                .value(0);
        return Sjis::decode(value.toByteArray());
    }

    // The grid of a slot, with its page shown; the card goes into editing.
    static QTableWidget* gridOf(TfraCust* card, int slot)
    {
        auto* pages = child<QTabWidget>(card, "PageCust");
        // Slots 1 to 10 are on page 3 in sgdOption10, slots 11 to 20 on page 4 in sgdOption20;
        // within a grid the row is (slot - 1) % 10, so slot 11 is row 0 of the second grid.
        pages->setCurrentIndex(slot <= 10 ? 3 : 4);
        return child<QTableWidget>(card, slot <= 10 ? "sgdOption10" : "sgdOption20");
    }

    static void edit(TfraCust* card)
    {
        child<QToolButton>(card, "btnEdit")->click();
        // A failing QCOMPARE here returns only from this helper, not from the case that called it.
        QCOMPARE(card->Mode(), TfraCust::TCustMode::Edit);
    }

    static void save(TfraCust* card)
    {
        // btnOk saves and should leave editing; overlongTextRefused clicks it directly because
        // there the card must stay in Edit.
        child<QPushButton>(card, "btnOk")->click();
        QCOMPARE(card->Mode(), TfraCust::TCustMode::Browse);
    }

private Q_SLOTS:
    void initTestCase()
    {
        Folders::createAtStart();
        m_db = std::make_unique<TempDatabase>();
        m_db->useInSettings();
        m_dm = std::make_unique<TdmCmn>();
        MsgBox::setNextAnswer(MsgBox::No);
        // The database and its tables are made once for the run; init empties the tables each case
        // uses.
        m_dm->InitTables();
    }

    void init()
    {
        // Resetting to defaults also drops what useInSettings set, which is why it is called again
        // next.
        gSettings() = AppSettings();
        m_db->useInSettings();
        gSettings().useAccept = false;
        Clock::setFixed(kNow);
        // Emptied so that each case sees only the messages it causes itself.
        MsgBox::clearShown();
        // Each case starts with no customer, no definitions and no choices before the ones below
        // are saved.
        for (const char* table : {"CUSTOMER", "OPTION_M", "OPTION_D_M"})
            m_dm->DeleteTable(QLatin1String(table));
        for (const auto& f : kFields)
            CustOptions::saveSlot(
                *m_dm, {f.slot, QString::fromUtf8(f.label), QString::fromLatin1(f.kind)});
        const struct
        {
            const char* id;
            const char* name;
            const char* order;
        } choices[] = {{"A", "ゴールド", "1"}, {"B", "シルバー", "2"}, {"C", "ブロンズ", "3"}};
        // The three choices belong to slot 11; the cache then lists them after a leading empty
        // entry, as labelsOnTheirPages checks.
        for (const auto& c : choices)
            SupportMasters::save(*m_dm, TSupportMaster::OptionChoice,
                                 {c.id, QString::fromUtf8(c.name), c.order, {}}, 11);
        // Built twice, as at start and after a change of the masters.
        for (int i = 0; i < 2; ++i) {
            // labelsOnTheirPages compares the exact choice list, so a second load that added to
            // the first instead of replacing it would show there.
            m_cache.loadOptionDefinitions(*m_dm);
            m_cache.loadOptionChoices(*m_dm);
        }
    }

    void cleanup()
    {
        m_sheet.reset();
        // Restores the real clock after each case.
        Clock::reset();
    }

    void cleanupTestCase()
    {
        // Destroyed in the reverse of their creation, the data module before the temporary
        // database it uses.
        m_dm.reset();
        m_db.reset();
    }

    // The labels sit in column 0 of their page; the kinds decide the editors.
    void labelsOnTheirPages()
    {
        storeCustomer(0, QString());
        TfraCust* card = openCard();
        auto* first = child<QTableWidget>(card, "sgdOption10");
        auto* second = child<QTableWidget>(card, "sgdOption20");
        QCOMPARE(cell(first, 0, 0), QStringLiteral("担当部署"));
        QCOMPARE(cell(first, 4, 0), QStringLiteral("次回訪問"));
        // Row 5 is slot 6, which kFields leaves undefined, so its label is empty.
        QCOMPARE(cell(first, 5, 0), QString());
        QCOMPARE(cell(second, 0, 0), QStringLiteral("ランク"));
        // Index 10 holds slot 11's choices; the empty first entry stands for no choice.
        QCOMPARE(m_cache.choiceIds[10], (QStringList{QString(), "A", "B", "C"}));
        QCOMPARE(first->columnWidth(0), 160);
        // Column 2 holds a choice's stored code, which eachKindEditsAndSaves reads for "m" fields.
        QVERIFY(first->isColumnHidden(2));
    }

    void eachKindEditsAndSaves_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("saved");
        // The quotes are stored and shown exactly as typed.
        QTest::newRow("s text") << 1 << "edtOptValue" << QStringLiteral("東京営業所 '2課'")
                                << QStringLiteral("東京営業所 '2課'")
                                << QStringLiteral("東京営業所 '2課'");
        QTest::newRow("n text") << 2 << "edtOptValue"
                                << "A-1234"
                                << "A-1234"
                                << "A-1234";
        QTest::newRow("d date") << 3 << "pnlOptDt"
                                << "2025/07/01"
                                << "2025/07/01"
                                << "2025/07/01";
        QTest::newRow("t time") << 4 << "pnlOptDt"
                                << "09:30"
                                << "09:30"
                                << "09:30";
        QTest::newRow("e date and time") << 5 << "pnlOptDt"
                                         << "2025/07/01 14:05"
                                         << "2025/07/01 14:05"
                                         << "2025/07/01 14:05";
        // The first real choice: the list's leading empty entry survived the rebuild.
        QTest::newRow("m first choice") << 11 << "cbxOptNames" << QStringLiteral("ゴールド")
                                        << QStringLiteral("ゴールド") << "A";
        QTest::newRow("m later choice") << 11 << "cbxOptNames" << QStringLiteral("ブロンズ")
                                        << QStringLiteral("ブロンズ") << "C";
    }

    // Click the value cell, use the editor placed over it, save: the stored text, and what a
    // card opened later shows.
    void eachKindEditsAndSaves()
    {
        QFETCH(int, slot);
        QFETCH(QString, editor);
        QFETCH(QString, input);
        QFETCH(QString, shown);
        QFETCH(QString, saved);
        storeCustomer(0, QString());
        TfraCust* card = openCard();
        edit(card);
        QTableWidget* grid = gridOf(card, slot);
        const int row = (slot - 1) % 10;
        grid->setCurrentCell(row, 1);
        // For "d", "t" and "e" the placed widget is the panel; the pickers and check boxes sit
        // inside it.
        auto* placed = child<QWidget>(card, editor.toLatin1().constData());
        QTRY_VERIFY(placed->isVisible());
        // The editor is a child of the grid's viewport and sits at the value cell's top-left
        // corner.
        QCOMPARE(placed->parentWidget(), grid->viewport());
        QCOMPARE(placed->geometry().topLeft(), grid->visualItemRect(grid->item(row, 1)).topLeft());
        const QString kind = m_cache.optionKinds[size_t(slot - 1)];
        if (kind == "s" || kind == "n") {
            auto* edt = static_cast<QLineEdit*>(placed);
            // Only an "n" field asks the input method to prefer Latin input.
            QCOMPARE(edt->inputMethodHints().testFlag(Qt::ImhPreferLatin), kind == "n");
            QVERIFY(edt->hasFocus());
            edt->setText(input);
        } else if (kind == "m") {
            auto* box = static_cast<QComboBox*>(placed);
            QCOMPARE(box->itemText(0), QString());
            // findText matches the visible name; index 0 is the empty entry.
            box->setCurrentIndex(box->findText(input));
        } else {
            auto* date = child<QDateEdit>(card, "dtpOptDate");
            auto* time = child<QTimeEdit>(card, "dtpOptTime");
            // An empty value: both pickers on now, unticked, and the cell stays empty.
            QVERIFY(!child<QCheckBox>(card, "chkOptDate")->isChecked());
            QCOMPARE(date->date(), kNow.date());
            QCOMPARE(cell(grid, row, 1), QString());
            // "d" shows only the date picker and "t" only the time picker, while "e" shows both;
            // only "t" shows its own time check box.
            QCOMPARE(date->isVisibleTo(placed), kind != "t");
            QCOMPARE(time->isVisibleTo(placed), kind != "d");
            QCOMPARE(child<QCheckBox>(card, "chkOptTime")->isVisibleTo(placed), kind == "t");
            if (kind == "t")
                QCOMPARE(time->width(), 81);
            if (kind == "e") {
                QCOMPARE(time->width(), 65);
                // For "e" the time picker stays disabled until the date is ticked.
                QVERIFY(!time->isEnabled());
            }
            // A five-character time such as "09:30" becomes "2000/01/01 09:30" and is read with
            // the date and time format; a ten-character date such as "2025/07/01" is read with the
            // date format at midnight.
            const QDateTime at =
                QDateTime::fromString(input.size() == 5 ? "2000/01/01 " + input : input,
                                      input.size() == 10 ? "yyyy/MM/dd" : "yyyy/MM/dd HH:mm");
            if (kind != "t")
                date->setDate(at.date());
            if (kind != "d")
                time->setTime(at.time());
        }
        // Setting a picker's value alone fills the cell, without ticking its check box by hand.
        QCOMPARE(cell(grid, row, 1), shown);
        save(card);
        // Saving hides the editor that was placed over the cell.
        QVERIFY(!placed->isVisible());
        QCOMPARE(stored(slot), saved);

        TfraCust* again = openCard();
        QTableWidget* shownGrid = gridOf(again, slot);
        QCOMPARE(cell(shownGrid, row, 1), shown);
        // Column 2 carries the choice's code for "m" fields and stays empty for the other kinds.
        QCOMPARE(cell(shownGrid, row, 2), kind == "m" ? saved : QString());
        // The editor opens on the stored value.
        edit(again);
        shownGrid->setCurrentCell(row, 1);
        if (kind == "m")
            QCOMPARE(child<QComboBox>(again, "cbxOptNames")->currentText(), shown);
        else if (kind != "s" && kind != "n")
            QCOMPARE(
                child<QCheckBox>(again, kind == "t" ? "chkOptTime" : "chkOptDate")->isChecked(),
                true);
        QCOMPARE(cell(shownGrid, row, 1), shown);
    }

    void storedValuesUnderTheDefinitions_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("savedUntouched");
        // Choice B is soft-deleted before every row, so its stored code shows nothing and an
        // untouched save writes nothing.
        QTest::newRow("choice whose entry was deleted") << 11 << "B" << QString() << QString();
        QTest::newRow("unknown choice") << 11 << "Z" << QString() << QString();
        QTest::newRow("live choice") << 11 << "A" << QStringLiteral("ゴールド") << "A";
        // Slot 6 has no definition: nothing shows, yet its stored value survives a save.
        QTest::newRow("undefined slot keeps its value")
            << 6 << QStringLiteral("残す値") << QString() << QStringLiteral("残す値");
        QTest::newRow("text as stored")
            << 1 << QStringLiteral("営業") << QStringLiteral("営業") << QStringLiteral("営業");
    }

    // A stored value shows only where the card's definitions allow; saving without touching
    // the field stores what is shown (a choice its code), an undefined slot keeps its value.
    void storedValuesUnderTheDefinitions()
    {
        QFETCH(int, slot);
        QFETCH(QString, value);
        QFETCH(QString, shown);
        QFETCH(QString, savedUntouched);
        // init saves the choices again, so B is live once more in the next case.
        SupportMasters::softDelete(*m_dm, TSupportMaster::OptionChoice, "B", 11);
        m_cache.loadOptionChoices(*m_dm);
        storeCustomer(slot, value);
        TfraCust* card = openCard();
        QTableWidget* grid = gridOf(card, slot);
        const int row = (slot - 1) % 10;
        QCOMPARE(cell(grid, row, 1), shown);
        edit(card);
        grid->setCurrentCell(row, 1);
        // Slot 1 is the only "s" field in this table; slot 11 gets the choice box and slot 6 no
        // editor at all.
        QCOMPARE(child<QLineEdit>(card, "edtOptValue")->isVisible(), slot == 1);
        if (slot == 11)
            QCOMPARE(child<QComboBox>(card, "cbxOptNames")->currentIndex(),
                     shown.isEmpty() ? 0 : 1);
        save(card);
        QCOMPARE(stored(slot), savedUntouched);
    }

    void dateAndTimeTicks_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("saved");
        QTest::newRow("d unticked") << 3 << "2024/12/31" << QString();
        QTest::newRow("t unticked") << 4 << "23:59" << QString();
        QTest::newRow("e unticked, time changed") << 5 << "2024/12/31 23:59" << QString();
        // Text that does not read as a date leaves the date box unticked, and the save then stores
        // nothing.
        QTest::newRow("unreadable text is rewritten") << 3 << "来月" << QString();
    }

    // A picker whose check box is cleared stores nothing, even with a time chosen after.
    void dateAndTimeTicks()
    {
        QFETCH(int, slot);
        QFETCH(QString, value);
        QFETCH(QString, saved);
        storeCustomer(slot, value);
        TfraCust* card = openCard();
        edit(card);
        QTableWidget* grid = gridOf(card, slot);
        // These slots are all below 11, so slot - 1 is their row on the first grid.
        grid->setCurrentCell(slot - 1, 1);
        auto* dateBox = child<QCheckBox>(card, "chkOptDate");
        auto* timeBox = child<QCheckBox>(card, "chkOptTime");
        auto* time = child<QTimeEdit>(card, "dtpOptTime");
        const bool readable = value != "来月";
        QCOMPARE((slot == 4 ? timeBox : dateBox)->isChecked(), readable);
        if (slot == 5)
            QVERIFY(time->isEnabled());
        (slot == 4 ? timeBox : dateBox)->setChecked(false);
        if (slot == 5) {
            QVERIFY(!time->isEnabled());
            // Changing the time after the date box is cleared still stores nothing.
            time->setTime(QTime(8, 0));
        }
        QCOMPARE(cell(grid, slot - 1, 1), QString());
        save(card);
        QCOMPARE(stored(slot), saved);
    }

    void enterMovesToLabelledRows_data()
    {
        QTest::addColumn<int>("slot");
        QTest::addColumn<int>("nextRow");
        QTest::newRow("to the row below") << 2 << 2;
        // Slot 5 is row 4; rows 5 to 9 carry no label, so Return wraps to row 0.
        QTest::newRow("past the unlabelled rows to the top") << 5 << 0;
        // Slot 11 is the only labelled row of the second grid, so Return leaves the current row at
        // 0.
        QTest::newRow("only labelled row stays") << 11 << 0;
    }

    void enterMovesToLabelledRows()
    {
        QFETCH(int, slot);
        QFETCH(int, nextRow);
        storeCustomer(0, QString());
        TfraCust* card = openCard();
        edit(card);
        QTableWidget* grid = gridOf(card, slot);
        grid->setCurrentCell((slot - 1) % 10, 1);
        // The focus sits on the editor placed over the cell, so the Return key goes to it.
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused);
        QTest::keyClick(focused, Qt::Key_Return);
        QCOMPARE(grid->currentRow(), nextRow);
        // The editor of the new row is placed over its value cell.
        const QRect target = grid->visualItemRect(grid->item(nextRow, 1));
        bool placed = false;
        // Whichever editor the next row's kind uses must be visible at that row's value cell.
        for (const char* name : {"edtOptValue", "cbxOptNames", "pnlOptDt"}) {
            auto* w = child<QWidget>(card, name);
            placed = placed || (w->isVisible() && w->geometry().topLeft() == target.topLeft());
        }
        QVERIFY(placed);
        // Another page hides the editors.
        child<QTabWidget>(card, "PageCust")->setCurrentIndex(0);
        for (const char* name : {"edtOptValue", "cbxOptNames", "pnlOptDt"})
            QVERIFY(!child<QWidget>(card, name)->isVisible());
    }

    // A text longer than its column is refused with the field's label; nothing is stored.
    void overlongTextRefused()
    {
        storeCustomer(1, QStringLiteral("前の値"));
        TfraCust* card = openCard();
        edit(card);
        QTableWidget* grid = gridOf(card, 1);
        grid->setCurrentCell(0, 1);
        const int width = m_dm->GetFieldLength("CUSTOMER", "OPTION_01");
        QVERIFY(width > 0);
        // With width 40 this is 21 characters; the count exceeds the column only if each 営 takes
        // at least two units of the field length.
        child<QLineEdit>(card, "edtOptValue")->setText(QString(width / 2 + 1, QChar(u'営')));
        // Emptied here so that the refusal is the first message shown.
        MsgBox::clearShown();
        child<QPushButton>(card, "btnOk")->click();
        // The refused save keeps the card in editing, with the old value stored and the editor
        // still shown.
        QCOMPARE(card->Mode(), TfraCust::TCustMode::Edit);
        QVERIFY(MsgBox::shownSoFar().value(0).contains(QStringLiteral("担当部署が長すぎます。")));
        QCOMPARE(stored(1), QStringLiteral("前の値"));
        QVERIFY(child<QLineEdit>(card, "edtOptValue")->isVisible());
    }
};

RINGMATE_TEST_MAIN_WIDGETS(TstCustOptions)
#include "tst_cust_options.moc"
