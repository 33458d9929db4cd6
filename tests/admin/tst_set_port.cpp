/*
 * Tests the port dialog TfrmSetPort end to end. Each test points COM1 to COM6 in the settings file
 * at pseudo-terminal slave paths, or at paths with no device. It seeds PORT_T and the line set
 * through setPortTable, builds the dialog over the shared TdmCmn and TLineSet, ticks list items by
 * port name and clicks OK. Results are read back from PORT_T, from the line set's port strings and
 * active flags, from the RS232C settings keys and from the messages MsgBox recorded, whose answers
 * are queued beforehand with setNextAnswer. init restores standalone mode and all six ports before
 * every test, and cleanup closes the lines before the pseudo-terminals go.
 */
#include "TelComMain.h"
#include "dm_cmn_u.h"
#include "fb_client.h"
#include "folders.h"
#include "ini_file.h"
#include "line_set.h"
#include "msg_box.h"
#include "pty_device.h"
#include "set_port_u.h"
#include "settings.h"
#include "test_env.h"

#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// Turns a mode word into the global settings. "standalone" clears lan, "client" sets lan and
// client, and any other word such as "server" sets lan only. Every call also resets the display
// targets to all ports with no explicit list.
void setMode(const QString& mode)
{
    AppSettings& s = gSettings();
    s.lan = mode != "standalone";
    s.client = mode == "client";
    s.targetAll = true;
    s.targetPorts.clear();
}

// An item's port name ("COM3"), whatever device its caption shows beside it.
QString portName(const QListWidgetItem* item)
{
    return item->data(Qt::UserRole).toString();
}

// Searches by the stored port name rather than the caption, since the caption also carries the
// device path. Returns nullptr when the port is not offered, which the tests use to prove that a
// port is absent.
QListWidgetItem* itemNamed(QListWidget* list, const QString& name)
{
    for (int i = 0; i < list->count(); ++i) {
        if (portName(list->item(i)) == name)
            return list->item(i);
    }
    return nullptr;
}

// Returns the port names of the checked items, in the list's order.
QStringList checkedNames(QListWidget* list)
{
    QStringList names;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->checkState() == Qt::Checked)
            names << portName(list->item(i));
    }
    return names;
}

} // namespace

// The port dialog against pseudo-terminals and a real embedded database: which ports it
// offers, what OK stores in PORT_T and the settings file, and which lines it reopens.
class TestSetPort : public QObject
{
    Q_OBJECT

private:
    // Made once in initTestCase and shared by every test until cleanupTestCase.
    std::unique_ptr<TdmCmn> m_dm;
    // Holds the pseudo-terminals whose slave paths the COM_PORTS keys point at. They are kept for
    // the whole test and cleared only after the lines are closed.
    std::vector<std::unique_ptr<PtyDevice>> m_devices;
    // Recreated for every test in init.
    std::unique_ptr<TLineSet> m_lines;

    // COM1 to COM6 lead to pseudo-terminals except the numbers in `missing`.
    void mapPorts(const QList<int>& missing = {})
    {
        // Drops the previous mapping's pseudo-terminals first, so a remap starts from none.
        m_devices.clear();
        for (int comNo = 1; comNo <= 6; ++comNo) {
            // A path under the test root where no device is created; it is kept only for numbers
            // in `missing`. For example, mapPorts({5}) writes root + "/gone5" for COM5 and slave
            // paths for the other ports, so m_devices ends with five entries.
            QString device = TestEnv::root() + "/gone" + QString::number(comNo);
            if (!missing.contains(comNo)) {
                m_devices.push_back(std::make_unique<PtyDevice>());
                device = m_devices.back()->slavePath();
            }
            // Written for all six numbers, so a missing port still has a key that leads nowhere.
            IniWrite("COM_PORTS", "COM" + QString::number(comNo), device);
        }
    }

    // Reads PORT_T through the shared work query, ordered by PORT_NO, so the result compares
    // directly with the ascending lists the tests expect. The query is closed afterwards because
    // other helpers reuse the same sqlWork object.
    QList<int> portTable()
    {
        FbQuery& query = m_dm->sqlWork();
        query.setSql("select PORT_NO from PORT_T order by PORT_NO");
        query.open();
        QList<int> ports;
        for (; !query.eof(); query.next())
            ports << query.field(0).asInt();
        query.close();
        return ports;
    }

    // Sets PORT_T and the line set's port-number strings together. For example, {2, 3} gives rows
    // 2 and 3 and the strings "2" and "3".
    void setPortTable(const QList<int>& ports)
    {
        m_dm->ReplacePorts(ports);
        QStringList portNos;
        for (int port : ports)
            portNos << QString::number(port);
        m_lines->setPortNos(portNos);
    }

    // Unchecks every item first, so the checked set ends up exactly `ports` whatever the dialog
    // pre-checked. A port that is not offered fails with its name as the message.
    void check(TfrmSetPort& dialog, const QList<int>& ports)
    {
        auto* list = dialog.findChild<QListWidget*>("lbxPortName");
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setCheckState(Qt::Unchecked);
        for (int port : ports) {
            QListWidgetItem* item = itemNamed(list, "COM" + QString::number(port));
            QVERIFY2(item, qPrintable("COM" + QString::number(port)));
            item->setCheckState(Qt::Checked);
        }
    }

    // Clicks the real button, so the dialog's own OK handler runs, including any message boxes it
    // raises.
    void pressOk(TfrmSetPort& dialog) { dialog.findChild<QPushButton*>("btnOK")->click(); }

private Q_SLOTS:
    // Folders and the settings file are set up before the database module is made. The answer is
    // queued before EnsureDatabaseFile can ask its question.
    void initTestCase()
    {
        Folders::createAtStart();
        ReadInifile();
        m_dm = std::make_unique<TdmCmn>();
        MsgBox::setNextAnswer(MsgBox::No); // the support-records question of a new database
        m_dm->EnsureDatabaseFile();
        m_dm->InitTables();
    }

    // Per test: clears the recorded messages, sets standalone mode, makes a fresh line set and
    // maps all six ports to devices.
    void init()
    {
        MsgBox::clearShown();
        setMode("standalone");
        m_lines = std::make_unique<TLineSet>();
        mapPorts();
    }

    // Closes the lines before dropping the line set and the pseudo-terminals behind them.
    void cleanup()
    {
        m_lines->closeAll();
        m_lines.reset();
        m_devices.clear();
    }

    void cleanupTestCase() { m_dm.reset(); }

    // Checked ports become PORT_T and the port list, in ascending order, each with its line.
    void okStoresCheckedPortsAndOpensLines_data()
    {
        QTest::addColumn<QList<int>>("ports");
        QTest::newRow("one") << QList<int>{2};
        QTest::newRow("1, 3 and 4") << QList<int>{1, 3, 4};
        // Five is the maximum, and this row leaves out COM5, so the pre-checked port must also be
        // dropped.
        QTest::newRow("five") << QList<int>{1, 2, 3, 4, 6};
    }

    void okStoresCheckedPortsAndOpensLines()
    {
        QFETCH(QList<int>, ports);
        // PORT_T starts as {5}, so both the pre-check and its replacement are checked.
        setPortTable({5});
        TfrmSetPort dialog(*m_dm, *m_lines);
        QSignalSpy changed(&dialog, &TfrmSetPort::portsChanged);
        // Standalone hides the display-port group.
        QVERIFY(!dialog.findChild<QGroupBox*>("pnlChakuPort")->isVisibleTo(&dialog));
        QCOMPARE(checkedNames(dialog.findChild<QListWidget*>("lbxPortName")), QStringList{"COM5"});
        check(dialog, ports);
        pressOk(dialog);

        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(portTable(), ports);
        QCOMPARE(changed.count(), 1);
        for (int i = 0; i < TLineSet::kLineCount; ++i) {
            const bool used = i < ports.size();
            QCOMPARE(m_lines->GstrCommXPortNos()[i], used ? QString::number(ports[i]) : QString());
            QCOMPARE(m_lines->lineActive(i), used);
            if (used)
                QCOMPARE(m_lines->linePortNo(i), ports[i]);
        }
        QVERIFY(MsgBox::shownSoFar().isEmpty());
        // Standalone never writes the display-port keys.
        QVERIFY(!IniFile(Folders::settingsFile()).contains("RS232C", "TARGET_ALL"));
        QVERIFY(!IniFile(Folders::settingsFile()).contains("RS232C", "TARGET_PORTS"));
    }

    // Each port offered names the device behind it; the help texts promise what the dialog
    // does (five ports at most) and nothing of editions.
    void portsNameTheirDevices()
    {
        // COM5 has no device here; the other five must each be offered.
        mapPorts({5});
        TfrmSetPort dialog(*m_dm, *m_lines);
        auto* list = dialog.findChild<QListWidget*>("lbxPortName");
        for (int comNo : {1, 2, 3, 4, 6}) {
            const QString name = "COM" + QString::number(comNo);
            QListWidgetItem* item = itemNamed(list, name);
            QVERIFY2(item, qPrintable(name));
            const QString device = IniRead("COM_PORTS", name);
            // The caption is the port name, two spaces and the device path read back from the
            // settings file; the tooltip is the path alone.
            QCOMPARE(item->text(), name + "  " + device);
            QCOMPARE(item->toolTip(), device);
        }
        // Every label in the dialog is scanned, hidden ones included.
        for (const QLabel* label : dialog.findChildren<QLabel*>()) {
            QVERIFY2(!label->text().contains(QStringLiteral("版")), qPrintable(label->text()));
            QVERIFY(!label->text().contains(QStringLiteral("３つ")));
        }
        // Ties the maximum the help texts describe to the constant itself.
        QCOMPARE(TfrmSetPort::kMaxPorts, 5);
    }

    // Six ports are ticked against a maximum of five. The queued Ok answers the warning; the
    // dialog stays unresolved with result 0, and PORT_T keeps {1}.
    void sixthPortIsRefused()
    {
        setPortTable({1});
        TfrmSetPort dialog(*m_dm, *m_lines);
        check(dialog, {1, 2, 3, 4, 5, 6});
        MsgBox::setNextAnswer(MsgBox::Ok);
        pressOk(dialog);
        QCOMPARE(MsgBox::shownSoFar(), QStringList{"Warning: 上限数を超えて選択できません。"});
        QCOMPARE(dialog.result(), 0);
        QCOMPARE(portTable(), QList<int>{1});
    }

    // No port checked: every line closed, PORT_T emptied, and the user asked; "Yes" keeps
    // the dialog open.
    void noPortAsksAndKeepsDialogOnYes_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("result");
        // Result 0 means the dialog was neither accepted nor rejected.
        QTest::newRow("yes keeps the dialog") << int(MsgBox::Yes) << 0;
        QTest::newRow("no closes it") << int(MsgBox::No) << int(QDialog::Accepted);
    }

    void noPortAsksAndKeepsDialogOnYes()
    {
        QFETCH(int, answer);
        QFETCH(int, result);
        setPortTable({2, 3});
        m_lines->InitAryCommX();
        QVERIFY(m_lines->lineActive(0));
        TfrmSetPort dialog(*m_dm, *m_lines);
        check(dialog, {});
        MsgBox::setNextAnswer(answer);
        pressOk(dialog);
        QCOMPARE(MsgBox::shownSoFar(),
                 QStringList{"Error: ポートを１つ以上選択してください。電話着信できません。"});
        QCOMPARE(dialog.result(), result);
        QVERIFY(portTable().isEmpty());
        QVERIFY(!m_lines->lineActive(0));
        QVERIFY(!m_lines->lineActive(1));
    }

    // A configured port whose device has gone is not offered, so the next OK drops it; a
    // port that vanishes between listing and OK stays configured and is named.
    void missingPortsAreDroppedOrNamed()
    {
        // COM5 stays in PORT_T but has no device, so the dialog does not offer it and only COM1 is
        // pre-checked.
        mapPorts({5});
        setPortTable({1, 5});
        TfrmSetPort dialog(*m_dm, *m_lines);
        auto* list = dialog.findChild<QListWidget*>("lbxPortName");
        QVERIFY(!itemNamed(list, "COM5"));
        QCOMPARE(checkedNames(list), QStringList{"COM1"});
        check(dialog, {1, 4});
        // Points COM4 at a nonexistent path after the list was built, so opening it fails only at
        // OK.
        IniWrite("COM_PORTS", "COM4", TestEnv::root() + "/unplugged");
        // Answers the error box that names port 4.
        MsgBox::setNextAnswer(MsgBox::No);
        pressOk(dialog);
        QCOMPARE(
            MsgBox::shownSoFar(),
            QStringList{"Error: ポートをオープンできませんでした。\r\n通信ポート 4 の設定を見直"
                        "してください。"});
        QCOMPARE(portTable(), (QList<int>{1, 4}));
        QCOMPARE(m_lines->GstrCommXPortNos()[1], QStringLiteral("4"));
        QVERIFY(!m_lines->lineActive(1));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    // A LAN client only chooses its display ports: the listened ports stay as they are.
    void clientChoosesDisplayPortsOnly()
    {
        // In client mode the listened list is disabled and the display group is shown.
        setMode("client");
        setPortTable({2, 3});
        TfrmSetPort dialog(*m_dm, *m_lines);
        QVERIFY(dialog.findChild<QGroupBox*>("pnlChakuPort")->isVisibleTo(&dialog));
        QVERIFY(!dialog.findChild<QListWidget*>("lbxPortName")->isEnabled());
        auto* select = dialog.findChild<QListWidget*>("lbxSelectPortName");
        // The display list offers one item per configured port, here 2 and 3, and stays disabled
        // until the select radio button is on.
        QCOMPARE(select->count(), 2);
        QVERIFY(!select->isEnabled());
        dialog.findChild<QRadioButton*>("rbnPortSelect")->setChecked(true);
        QVERIFY(select->isEnabled());
        itemNamed(select, "COM3")->setCheckState(Qt::Checked);
        pressOk(dialog);

        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(portTable(), (QList<int>{2, 3}));
        // The choice reaches both the settings file and the in-memory settings, as TARGET_ALL "0"
        // with TARGET_PORTS "3".
        QCOMPARE(IniRead("RS232C", "TARGET_ALL"), QStringLiteral("0"));
        QCOMPARE(IniRead("RS232C", "TARGET_PORTS"), QStringLiteral("3"));
        QVERIFY(!gSettings().targetAll);
        QCOMPARE(gSettings().targetPorts, QList<int>{3});
        // A client opens no line, even for the ports in PORT_T.
        for (int i = 0; i < TLineSet::kLineCount; ++i)
            QVERIFY(!m_lines->lineActive(i));
    }

    // A client whose display choice shows nothing is asked before the dialog closes.
    void clientWithoutDisplayPortIsAsked()
    {
        // Select mode with no display port ticked triggers the error, and Yes keeps the dialog
        // open. TARGET_ALL "0" and an empty TARGET_PORTS are already written, while PORT_T keeps
        // {2}.
        setMode("client");
        setPortTable({2});
        TfrmSetPort dialog(*m_dm, *m_lines);
        dialog.findChild<QRadioButton*>("rbnPortSelect")->setChecked(true);
        MsgBox::setNextAnswer(MsgBox::Yes);
        pressOk(dialog);
        QCOMPARE(MsgBox::shownSoFar(),
                 QStringList{"Error: ポートを１つ以上選択してください。電話着信できません。"});
        QCOMPARE(dialog.result(), 0);
        QCOMPARE(IniRead("RS232C", "TARGET_ALL"), QStringLiteral("0"));
        QCOMPARE(IniRead("RS232C", "TARGET_PORTS"), QString());
        QCOMPARE(portTable(), QList<int>{2});
    }

    // On a LAN server the display-port list follows the listened ports as they are ticked.
    void serverDisplayListFollowsListenedPorts()
    {
        // Server mode keeps the listened list enabled and also maintains the display list.
        setMode("server");
        setPortTable({2});
        TfrmSetPort dialog(*m_dm, *m_lines);
        auto* listened = dialog.findChild<QListWidget*>("lbxPortName");
        auto* select = dialog.findChild<QListWidget*>("lbxSelectPortName");
        // A newly ticked listened port appears in the display list unchecked, and an unticked one
        // disappears from it.
        itemNamed(listened, "COM4")->setCheckState(Qt::Checked);
        QVERIFY(itemNamed(select, "COM4"));
        QCOMPARE(itemNamed(select, "COM4")->checkState(), Qt::Unchecked);
        itemNamed(listened, "COM2")->setCheckState(Qt::Unchecked);
        QVERIFY(!itemNamed(select, "COM2"));
        pressOk(dialog);
        QCOMPARE(portTable(), QList<int>{4});
        // setMode left targetAll true, and OK writes it as "1" with an empty TARGET_PORTS.
        QCOMPARE(IniRead("RS232C", "TARGET_ALL"), QStringLiteral("1"));
        QCOMPARE(IniRead("RS232C", "TARGET_PORTS"), QString());
    }

    void cancelChangesNothing()
    {
        setPortTable({3});
        TfrmSetPort dialog(*m_dm, *m_lines);
        check(dialog, {1});
        dialog.findChild<QPushButton*>("btnCancel")->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(portTable(), QList<int>{3});
        QCOMPARE(m_lines->GstrCommXPortNos()[0], QStringLiteral("3"));
    }

    // Return on the focused OK button leaves the dialog visible and unresolved. The test also pins
    // the dialog's fixed size and its title.
    void enterMovesFocusInsteadOfAccepting()
    {
        TfrmSetPort dialog(*m_dm, *m_lines);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* ok = dialog.findChild<QPushButton*>("btnOK");
        ok->setFocus();
        QTest::keyClick(ok, Qt::Key_Return);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), 0);
        QCOMPARE(dialog.size(), QSize(600, 383));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("ポート設定"));
    }
};

// The moc include that follows is needed because TestSetPort is declared with Q_OBJECT in this
// source file rather than in a header.
RINGMATE_TEST_MAIN_WIDGETS(TestSetPort)
#include "tst_set_port.moc"
