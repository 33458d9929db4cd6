// The supplementary-field editor in the program's own TfrmMain: its master-menu item opens it,
// what it stores reaches the window's caches and the other stations, and the customer cards
// opened afterwards; a card already open keeps the definitions it was opened with.
#include "accept_master_u.h"
#include "cust_opt_edt_u.h"
#include "cust_opt_u.h"
#include "dm_cmn_u.h"
#include "folders.h"
#include "fra_cust_u.h"
#include "main_window_fixture.h"
#include "modal_driver.h"
#include "msg_box.h"
#include "pty_device.h"
#include "ringmate_u.h"
#include "settings.h"
#include "test_env.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>

// Each case opens the real main window through openWindow and drops it again in cleanup, so every
// case starts without a window; m_dm outlives the cases and is released only in cleanupTestCase.
class TestMainCustOptions : public QObject, private MainWindowFixture
{
    Q_OBJECT

private:
    // Stores a customer whose first supplementary value is always the same department text and
    // whose second is `rank`; the name ends in the number's last two digits, so "0311110001" gives
    // a name ending in "01".
    void storeCustomer(const QString& number, const QString& rank)
    {
        TCust cust;
        cust.CUST_TEL = cust.CUST_TEL_NON = number;
        cust.CUST_NAME = QStringLiteral("顧客") + number.right(2);
        cust.OPTION[0] = QStringLiteral("営業部");
        cust.OPTION[1] = rank;
        m_dm->InsertCustData(cust);
    }

    // A cell with no item and an empty cell both read as an empty string, so an undefined row
    // compares equal to QString().
    static QString cell(TfraCust* card, int row, int column)
    {
        const QTableWidgetItem* item =
            card->findChild<QTableWidget*>("sgdOption10")->item(row, column);
        return item ? item->text() : QString();
    }

    // In the open editor: names the selected slot and gives it a kind.
    static void defineSlot(TfrmCustOption* dialog, int position, const QString& name,
                           const QString& kind)
    {
        dialog->findChild<QListWidget*>("lbxOptionName")->setCurrentRow(position);
        // The handler is registered before the click below opens the editor; it types the name,
        // picks the kind by its shown text and confirms. If `kind` is not listed, findText gives
        // -1 and the combo box is left with no selection.
        whenModal<TfrmCustOptEdt>([name, kind](TfrmCustOptEdt* edt) {
            edt->findChild<QLineEdit*>("edtOptName")->setText(name);
            auto* kinds = edt->findChild<QComboBox*>("cbxOptType");
            kinds->setCurrentIndex(kinds->findText(kind));
            edt->findChild<QPushButton*>("BtnOk")->click();
        });
        dialog->findChild<QPushButton*>("btnOptEdit")->click();
    }

private Q_SLOTS:
    void initTestCase() { prepareOnce(); }

    void cleanup()
    {
        m_window.reset();
        // `lan` is switched on inside the case, so it is turned off here even when the case fails,
        // and later cases send no announcements.
        gSettings().lan = false;
    }

    void cleanupTestCase() { m_dm.reset(); }

    void menuItemOpensTheEditor()
    {
        storeCustomer("0311110001", "A");
        storeCustomer("0311110002", "A");
        openWindow();
        // Set after the window is open and before the editor stores anything, so the stores below
        // are what produce the announcement checked at the end.
        gSettings().lan = true; // a server announces changes to its clients
        TfraCust* openBefore = m_window->custCard(m_window->OpenCustTab("0311110001"));
        // Before any slot is defined, the open card's grid shows neither a label nor a value.
        QCOMPARE(cell(openBefore, 0, 0), QString());
        QCOMPARE(cell(openBefore, 0, 1), QString());

        QAction* item = child<QMenu>("PopMaster")->findChild<QAction*>("itemCustOption");
        QVERIFY(item->isEnabled());
        QCOMPARE(item->toolTip(), QString(item->text()).remove('&'));
        bool opened = false;
        // Runs once trigger() below opens the editor. It defines slot 0 as text and slot 1 as
        // master data, adds choice "A" with its name to slot 1's list, then closes the editor.
        whenModal<TfrmCustOption>([&opened](TfrmCustOption* dialog) {
            opened = dialog->parentWidget() != nullptr;
            defineSlot(dialog, 0, QStringLiteral("部署"), QStringLiteral("全角文字"));
            defineSlot(dialog, 1, QStringLiteral("ランク"), QStringLiteral("マスタデータ"));
            auto* choices = dialog->findChild<TfrmAcceptMaster*>("frmOptionMaster");
            choices->findChild<QLineEdit*>("edtId")->setText("A");
            choices->findChild<QLineEdit*>("edtName")->setText(QStringLiteral("ゴールド"));
            choices->findChild<QLineEdit*>("edtListId")->setText("1");
            choices->findChild<QPushButton*>("btnInsert")->click();
            dialog->findChild<QPushButton*>("btnClose")->click();
        });
        item->trigger();
        QVERIFY(opened);

        const TMasterCache& cache = m_window->masterCache();
        QCOMPARE(cache.optionLabels[0], QStringLiteral("部署"));
        QCOMPARE(cache.optionKinds[1], QStringLiteral("m"));
        // Each choice list begins with an empty entry, so "A" is at index 1 behind the blank
        // choice.
        QCOMPARE(cache.choiceIds[1], (QStringList{QString(), "A"}));
        QCOMPARE(cache.choiceNames[1], (QStringList{QString(), QStringLiteral("ゴールド")}));
        QCOMPARE(m_window->lastAnnouncement(), QString("OTH000000110"));

        // The open card keeps what it was opened with; a card opened now shows the fields.
        QCOMPARE(cell(openBefore, 0, 0), QString());
        // A different customer gets a new card, which reads the definitions stored above, unlike
        // openBefore.
        TfraCust* openAfter = m_window->custCard(m_window->OpenCustTab("0311110002"));
        QVERIFY(openAfter != openBefore);
        QCOMPARE(cell(openAfter, 0, 0), QStringLiteral("部署"));
        QCOMPARE(cell(openAfter, 0, 1), QStringLiteral("営業部"));
        QCOMPARE(cell(openAfter, 1, 0), QStringLiteral("ランク"));
        QCOMPARE(cell(openAfter, 1, 1), QStringLiteral("ゴールド"));
        // For a master-data slot, column 1 shows the choice's name and column 2 its id.
        QCOMPARE(cell(openAfter, 1, 2), QString("A"));
    }
};

RINGMATE_TEST_MAIN_WIDGETS(TestMainCustOptions)
#include "tst_main_cust_options.moc"
