// The registration dialog of external programs on a real embedded database: browsing and
// editing states, the fields each link type uses, saving, the field rules, deleting and
// closing while a row is edited.
#include "dm_cmn_u.h"
#include "folders.h"
#include "interface_u.h"
#include "modal_driver.h"
#include "msg_box.h"
#include "search_u.h"
#include "settings.h"
#include "temp_database.h"
#include "test_env.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>

#include <memory>

namespace {

// Builds an EXE row in which only the number and the name vary, so each test can insert distinct
// rows. Path, command, caption and request numbers 1 and 2 are fixed, and the three flags are the
// strings "0", as the table stores them.
TInterfaceInfo sampleRow(int ifNo, const QString& name)
{
    TInterfaceInfo info;
    info.IF_NO = ifNo;
    info.IF_NAME = name;
    info.IF_TYPE = "EXE";
    info.EXEC_PATH = "/opt/crm/bin/crm";
    info.COMMAND = "/tel=";
    info.CAPTION = "CRM";
    info.START_REQ = 1;
    info.END_REQ = 2;
    info.EVERY_CLOSE = "0";
    info.TEXT_PORT = "0";
    info.TEXT_DT = "0";
    return info;
}

} // namespace

// Each test builds its own dialog on the shared data module. init empties INTERFACE and the
// recorded message boxes, so no test sees rows or boxes left by another.
class TestInterface : public QObject
{
    Q_OBJECT

private:
    // Declared before m_dm, so when the object is destroyed the data module goes before the
    // database it uses; cleanupTestCase releases the data module earlier still.
    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<TdmCmn> m_dm;
    // Holds the program files written by executable(); a repeated name reuses the same file, since
    // opening for writing truncates it.
    QTemporaryDir m_programs;

    // A program file in the test's folder, runnable or not.
    QString executable(const QString& name, bool runnable = true)
    {
        // Writes a one-line shell script and gives it owner-only permissions; the execute bit is
        // added only when runnable, which gives the not-executable case. A failed write calls
        // qFatal and stops the whole run rather than one test.
        const QString path = m_programs.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write("#!/bin/sh\n") < 0)
            qFatal("cannot write %s", qPrintable(path));
        file.close();
        QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
        if (runnable)
            permissions |= QFile::ExeOwner;
        file.setPermissions(permissions);
        return path;
    }

    // Finds a control by object name anywhere below the dialog. A missing name calls qFatal, so a
    // renamed control stops the run with its name instead of crashing on a null pointer.
    template<typename T>
    static T* child(QWidget& dialog, const char* name)
    {
        T* found = dialog.findChild<T*>(name);
        if (!found)
            qFatal("no control %s", name);
        return found;
    }

    // isEnabledTo counts a disabled parent below the dialog, such as the pnlFields group, but
    // ignores the dialog's own state, so it also works on a dialog that was never shown.
    static bool enabled(QWidget& dialog, const char* name)
    {
        return child<QWidget>(dialog, name)->isEnabledTo(&dialog);
    }

private Q_SLOTS:
    // Folders and the ini file come first, then the temporary database is put into the settings,
    // and only then is the data module built and its tables created.
    void initTestCase()
    {
        Folders::createAtStart();
        ReadInifile();
        m_db = std::make_unique<TempDatabase>();
        m_db->useInSettings();
        m_dm = std::make_unique<TdmCmn>();
        m_dm->InitTables();
    }

    // Clearing the shown boxes here means shownSoFar lists only the boxes raised by the current
    // test.
    void init()
    {
        MsgBox::clearShown();
        m_dm->DeleteTable("INTERFACE");
    }

    void cleanupTestCase() { m_dm.reset(); }

    // Browsing locks the fields; adding or editing unlocks them and allows only OK and
    // cancel. The number can be typed only while adding; edit and delete need a row.
    void browseAndEditStates()
    {
        // An empty table has no current row, so edit and delete start disabled, and OK is usable
        // only while a row is being edited.
        TfrmInterface dialog(*m_dm);
        QVERIFY(!enabled(dialog, "pnlFields"));
        QVERIFY(enabled(dialog, "btnAdd"));
        QVERIFY(!enabled(dialog, "btnEdit"));
        QVERIFY(!enabled(dialog, "btnDelete"));
        QVERIFY(!enabled(dialog, "btnOK"));
        QVERIFY(enabled(dialog, "btnSearch"));
        QVERIFY(!child<QPushButton>(dialog, "btnSearch")->toolTip().isEmpty());

        // In Insert every navigation, close and search button is disabled, so OK and cancel are
        // the only ways out of the edit.
        dialog.btnAddClick();
        QCOMPARE(dialog.state(), TfrmInterface::State::Insert);
        QVERIFY(enabled(dialog, "pnlFields"));
        QVERIFY(!child<QLineEdit>(dialog, "edtIfNo")->isReadOnly());
        for (const char* name :
             {"btnAdd", "btnEdit", "btnClose", "btnDelete", "btnNext", "btnSearch"})
            QVERIFY2(!enabled(dialog, name), name);
        QVERIFY(enabled(dialog, "btnOK"));
        QVERIFY(enabled(dialog, "btnCancel"));
        dialog.btnCancelClick();
        QCOMPARE(dialog.state(), TfrmInterface::State::Browse);

        // The rows exist before the second dialog is built. It opens on number 1, the first row,
        // where the prior button is disabled.
        m_dm->InsertInterface(sampleRow(1, "one"));
        m_dm->InsertInterface(sampleRow(2, "two"));
        TfrmInterface filled(*m_dm);
        QCOMPARE(filled.currentIfNo(), 1);
        QVERIFY(enabled(filled, "btnDelete"));
        QVERIFY(!enabled(filled, "btnPrior"));
        // Moving to the second row shows its name and the position as current / count, counted
        // from one.
        child<QPushButton>(filled, "btnNext")->click();
        QCOMPARE(filled.currentIfNo(), 2);
        QCOMPARE(child<QLineEdit>(filled, "edtIfName")->text(), QString("two"));
        QCOMPARE(child<QLabel>(filled, "lblPosition")->text(), QString("2 / 2"));
        // When an existing row is edited the number stays read-only, unlike in Insert above.
        filled.btnEditClick();
        QVERIFY(child<QLineEdit>(filled, "edtIfNo")->isReadOnly());
    }

    // The fields each link type uses; the request boxes only while the program is kept
    // running, and EXE hands the number over itself. The labels speak of the messenger's
    // numbers, and the start-request box stays in its place (disabled) when unused.
    void typeRules_data()
    {
        // enabledFields is a space-separated list. Every control in the checked set that is not
        // listed must be disabled, so each row pins both directions.
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("everyClose");
        QTest::addColumn<QString>("enabledFields");
        QTest::addColumn<bool>("startBoxShown");
        QTest::addColumn<QString>("startLabel");
        // copyData is the start-request caption only for EXE kept running; every other row expects
        // userMsg.
        const QString copyData = QStringLiteral("開始要求 = 電話番号を送信");
        const QString userMsg = QStringLiteral("開始要求の通知番号 = 1024 + ");
        // The only row in which the start-request box is disabled while the end request stays
        // enabled. startBoxShown is true in every row, so the box is never hidden, only disabled.
        QTest::newRow("EXE kept") << "EXE" << false
                                  << "edtCommand edtExecPath edtCaption chkEveryClose edtEndReq"
                                  << true << copyData;
        QTest::newRow("EXE restarted")
            << "EXE" << true << "edtCommand edtExecPath edtCaption chkEveryClose" << true
            << userMsg;
        // The only row that enables the text path, both text flags and both request boxes
        // together.
        QTest::newRow("TXT kept") << "TXT" << false
                                  << "edtCommand edtExecPath edtTextPath edtCaption chkEveryClose "
                                     "chkTextPort chkTextDt edtStartReq edtEndReq"
                                  << true << userMsg;
        QTest::newRow("TXT restarted")
            << "TXT" << true
            << "edtCommand edtExecPath edtTextPath edtCaption chkEveryClose chkTextPort chkTextDt"
            << true << userMsg;
        // A URL uses the command and path alone; even chkEveryClose is disabled.
        QTest::newRow("URL") << "URL" << false << "edtCommand edtExecPath" << true << userMsg;
    }

    void typeRules()
    {
        QFETCH(QString, type);
        QFETCH(bool, everyClose);
        QFETCH(QString, enabledFields);
        QFETCH(bool, startBoxShown);
        QFETCH(QString, startLabel);
        TfrmInterface dialog(*m_dm);
        dialog.btnAddClick();
        // The type and the restart box are changed after Add, so the rules are applied as the
        // controls change, not only when the dialog opens.
        child<QComboBox>(dialog, "cbxIfType")->setCurrentText(type);
        child<QCheckBox>(dialog, "chkEveryClose")->setChecked(everyClose);
        const QStringList expected = enabledFields.split(' ');
        for (const char* name :
             {"edtCommand", "edtExecPath", "edtTextPath", "edtCaption", "chkEveryClose",
              "chkTextPort", "chkTextDt", "edtStartReq", "edtEndReq"})
            QVERIFY2(enabled(dialog, name) == expected.contains(name), name);
        // isVisibleTo checks visibility relative to the dialog, which is never shown in this test.
        QCOMPARE(child<QLineEdit>(dialog, "edtStartReq")->isVisibleTo(&dialog), startBoxShown);
        QCOMPARE(child<QLabel>(dialog, "lblStartReq")->text(), startLabel);
        QCOMPARE(child<QLabel>(dialog, "lblEndReq")->text(),
                 QStringLiteral("終了要求の通知番号 = 1024 + "));
        // Every label in the dialog is scanned, so no caption anywhere may show text containing
        // "WM_".
        for (QLabel* label : dialog.findChildren<QLabel*>())
            QVERIFY2(!label->text().contains(QLatin1String("WM_")), qPrintable(label->text()));
    }

    // Switching the link type or the restart choice moves no field: every input keeps its
    // place and size in a shown dialog.
    void layoutStaysPut()
    {
        // The dialog is shown and exposed because the positions compared below are only laid out
        // for a shown window.
        TfrmInterface dialog(*m_dm);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.btnAddClick();
        // processEvents lets pending layout requests run before reading. Positions are mapped to
        // dialog coordinates, so a moved parent group shows up as well.
        const auto geometries = [&dialog] {
            QApplication::processEvents();
            QList<QRect> places;
            for (QWidget* field : child<QGroupBox>(dialog, "pnlFields")->findChildren<QWidget*>())
                places << QRect(field->mapTo(&dialog, QPoint()), field->size());
            return places;
        };
        const QList<QRect> first = geometries();
        // The sequence goes back and forth between types, and each type is combined with both
        // restart choices: ten snapshots, each compared with the one taken right after Add.
        for (const char* type : {"TXT", "URL", "EXE", "TXT", "EXE"}) {
            for (bool everyClose : {true, false}) {
                child<QComboBox>(dialog, "cbxIfType")->setCurrentText(type);
                child<QCheckBox>(dialog, "chkEveryClose")->setChecked(everyClose);
                QCOMPARE(geometries(), first);
            }
        }
    }

    // "検索" opens the lookup dialog over the registered links; the row chosen there becomes
    // the dialog's current row.
    void searchPicksTheRow()
    {
        // Row 7's name is the one the partial search text below matches. Row 1 does not match, so
        // the grid must end with exactly one row.
        m_dm->InsertInterface(sampleRow(1, "one"));
        m_dm->InsertInterface(sampleRow(7, QStringLiteral("販売管理")));
        TfrmInterface dialog(*m_dm);
        QCOMPARE(dialog.currentIfNo(), 1);
        // The callback is registered before the search button is clicked below and drives the
        // lookup dialog opened by that click.
        whenModal<TfrmSearch>([](TfrmSearch* search) {
            QCOMPARE(search->kind(), TSearchKind::Interfaces);
            search->findChild<QComboBox*>("cbxItem")->setCurrentIndex(1); // 外部接続名
            search->findChild<QLineEdit*>("edtVal")->setText(QStringLiteral("販売"));
            search->findChild<QPushButton*>("btnSearch")->click();
            auto* grid = search->findChild<QTableView*>("sgdMain");
            QCOMPARE(grid->model()->rowCount(), 1);
            // The current index is set and doubleClicked is emitted, as a user's double-click
            // would do; this choice then becomes the dialog's row 7.
            grid->setCurrentIndex(grid->model()->index(0, 1));
            Q_EMIT grid->doubleClicked(grid->model()->index(0, 1));
        });
        child<QPushButton>(dialog, "btnSearch")->click();
        QCOMPARE(dialog.currentIfNo(), 7);
        QCOMPARE(child<QLineEdit>(dialog, "edtIfName")->text(), QStringLiteral("販売管理"));
    }

    // "参照..." next to the program path picks a file; a cancelled choice keeps the path.
    void browseForTheProgram_data()
    {
        QTest::addColumn<bool>("chosen");
        QTest::newRow("file chosen") << true;
        QTest::newRow("cancelled") << false;
    }

    void browseForTheProgram()
    {
        QFETCH(bool, chosen);
        // The program file lives in its own folder. The path field is set to a nonexistent "old"
        // file in that same folder, and the file dialog must still open there.
        QTemporaryDir folder;
        const QString program = folder.filePath("crm-client");
        QFile file(program);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        TfrmInterface dialog(*m_dm);
        dialog.btnAddClick();
        QVERIFY(enabled(dialog, "btnExecPath"));
        child<QLineEdit>(dialog, "edtExecPath")->setText(folder.filePath("old"));
        whenModal<QFileDialog>([chosen, program](QFileDialog* files) {
            QCOMPARE(files->directory().absolutePath(), QFileInfo(program).absolutePath());
            if (!chosen) {
                // Rejecting leaves the path field at the "old" path.
                files->reject();
                return;
            }
            files->selectFile(program);
            QMetaObject::invokeMethod(files, "accept");
        });
        child<QPushButton>(dialog, "btnExecPath")->click();
        QCOMPARE(child<QLineEdit>(dialog, "edtExecPath")->text(),
                 chosen ? program : folder.filePath("old"));
    }

    // OK stores the row with its check boxes as "1"/"0" and shows it; edit changes it.
    void saveAndEdit()
    {
        // The spy counts interfacesChanged; exactly one emission is expected after the first OK.
        TfrmInterface dialog(*m_dm);
        QSignalSpy changed(&dialog, &TfrmInterface::interfacesChanged);
        dialog.btnAddClick();
        child<QLineEdit>(dialog, "edtIfNo")->setText("5");
        child<QLineEdit>(dialog, "edtIfName")->setText(QStringLiteral("販売管理"));
        // TXT enables the text path and both request boxes, so all of them are saved.
        // executable("sales") is runnable, so no warning box interrupts OK.
        child<QComboBox>(dialog, "cbxIfType")->setCurrentText("TXT");
        child<QLineEdit>(dialog, "edtExecPath")->setText(executable("sales"));
        child<QLineEdit>(dialog, "edtCommand")->setText("--watch");
        child<QLineEdit>(dialog, "edtTextPath")->setText("/tmp/sales/call.txt");
        child<QLineEdit>(dialog, "edtStartReq")->setText("10");
        child<QLineEdit>(dialog, "edtEndReq")->setText("11");
        child<QLineEdit>(dialog, "edtCaption")->setText(QStringLiteral("販売管理 - 顧客"));
        // Only chkTextPort is checked, so it is stored as "1" while EVERY_CLOSE and TEXT_DT stay
        // "0".
        child<QCheckBox>(dialog, "chkTextPort")->setChecked(true);
        QVERIFY(dialog.btnOKClick());
        QCOMPARE(changed.size(), 1);
        QCOMPARE(dialog.state(), TfrmInterface::State::Browse);
        QCOMPARE(dialog.currentIfNo(), 5);

        TInterfaceInfo stored;
        // GetInterfaceInfo takes the number as a string and fills the struct.
        QVERIFY(m_dm->GetInterfaceInfo("5", stored));
        QCOMPARE(stored.IF_NAME, QStringLiteral("販売管理"));
        QCOMPARE(stored.IF_TYPE, QString("TXT"));
        QCOMPARE(stored.TEXT_PATH, QString("/tmp/sales/call.txt"));
        QCOMPARE(stored.CAPTION, QStringLiteral("販売管理 - 顧客"));
        QCOMPARE(stored.START_REQ, 10);
        QCOMPARE(stored.END_REQ, 11);
        QCOMPARE(stored.EVERY_CLOSE, QString("0"));
        QCOMPARE(stored.TEXT_PORT, QString("1"));
        QCOMPARE(stored.TEXT_DT, QString("0"));

        // Editing keeps number 5. The second OK updates that row: the table still holds one row,
        // and no box was shown across both saves.
        dialog.btnEditClick();
        child<QLineEdit>(dialog, "edtIfName")->setText(QStringLiteral("販売管理2"));
        child<QCheckBox>(dialog, "chkTextDt")->setChecked(true);
        QVERIFY(dialog.btnOKClick());
        QVERIFY(m_dm->GetInterfaceInfo("5", stored));
        QCOMPARE(stored.IF_NAME, QStringLiteral("販売管理2"));
        QCOMPARE(stored.TEXT_DT, QString("1"));
        QCOMPARE(m_dm->GetInterfaces().size(), 1);
        QVERIFY(MsgBox::shownSoFar().isEmpty());
    }

    // A program that cannot be started is named with the reason; the administrator may
    // still register it (Yes) or go back to the path (No).
    void programThatCannotStart_data()
    {
        // The path column holds either a keyword, replaced in the test by a real path, or the
        // literal path to enter. "no-such-program-here" has no folder part, and the empty path
        // gives its own reason.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<int>("answer");
        QTest::newRow("missing, kept")
            << "EXE"
            << "missing" << QStringLiteral("ファイルがありません。") << int(MsgBox::Yes);
        QTest::newRow("missing, corrected")
            << "TXT"
            << "missing" << QStringLiteral("ファイルがありません。") << int(MsgBox::No);
        QTest::newRow("not executable")
            << "EXE"
            << "plain" << QStringLiteral("実行を許可されていないファイルです。") << int(MsgBox::No);
        // A folder is refused even for a URL link, which an empty path does not trouble.
        QTest::newRow("a folder") << "URL"
                                  << "folder" << QStringLiteral("ファイルではなくフォルダです。")
                                  << int(MsgBox::Yes);
        QTest::newRow("not on the PATH")
            << "EXE"
            << "no-such-program-here"
            << QStringLiteral("このPCで実行できるプログラムの中に見つかりません。")
            << int(MsgBox::No);
        QTest::newRow("no program")
            << "EXE"
            << "" << QStringLiteral("起動プログラムが設定されていません。") << int(MsgBox::No);
    }

    void programThatCannotStart()
    {
        QFETCH(QString, type);
        QFETCH(QString, path);
        QFETCH(QString, reason);
        QFETCH(int, answer);
        // "missing" names a file never created in m_programs, "plain" an existing file without the
        // execute bit, and "folder" the temporary folder itself.
        QString program = path;
        if (path == "missing")
            program = m_programs.filePath("missing");
        else if (path == "plain")
            program = executable("plain", false);
        else if (path == "folder")
            program = m_programs.path();
        TfrmInterface dialog(*m_dm);
        dialog.btnAddClick();
        child<QLineEdit>(dialog, "edtIfNo")->setText("3");
        child<QLineEdit>(dialog, "edtIfName")->setText(QStringLiteral("顧客台帳"));
        child<QComboBox>(dialog, "cbxIfType")->setCurrentText(type);
        child<QLineEdit>(dialog, "edtExecPath")->setText(program);
        // The answer is queued before OK so that the question raised during OK receives it.
        MsgBox::setNextAnswer(answer);
        // OK reports success only when Yes registers the program anyway. The single box's text
        // carries the entered path and the row's reason through arg().
        QCOMPARE(dialog.btnOKClick(), answer == MsgBox::Yes);
        QCOMPARE(MsgBox::shownSoFar(),
                 QStringList{QStringLiteral("Warning: 起動プログラム「%1」を起動できません。\r\n"
                                            "理由: %2\r\nこのまま登録しますか？")
                                 .arg(program, reason)});
        // Yes stores the row and returns to Browse. No stores nothing and stays in Insert, so the
        // path can be corrected.
        QCOMPARE(m_dm->GetInterfaces().size(), answer == MsgBox::Yes ? 1 : 0);
        QCOMPARE(dialog.state(), answer == MsgBox::Yes ? TfrmInterface::State::Browse
                                                       : TfrmInterface::State::Insert);
    }

    // A program that runs, and a URL opened by the browser, are registered without a word.
    void runnableProgramOrBrowserAsksNothing_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("withProgram");
        QTest::newRow("EXE") << "EXE" << true;
        // A URL with an empty program path raises no question, unlike the EXE row of the same kind
        // above.
        QTest::newRow("URL in the browser") << "URL" << false;
    }

    void runnableProgramOrBrowserAsksNothing()
    {
        QFETCH(QString, type);
        QFETCH(bool, withProgram);
        TfrmInterface dialog(*m_dm);
        dialog.btnAddClick();
        child<QLineEdit>(dialog, "edtIfNo")->setText("4");
        child<QLineEdit>(dialog, "edtIfName")->setText(QStringLiteral("地図"));
        child<QComboBox>(dialog, "cbxIfType")->setCurrentText(type);
        child<QLineEdit>(dialog, "edtExecPath")
            ->setText(withProgram ? executable("crm") : QString());
        QVERIFY(dialog.btnOKClick());
        QVERIFY(MsgBox::shownSoFar().isEmpty());
    }

    // A wrong field is named in a warning; the row stays in edit and nothing is stored.
    void fieldRules_data()
    {
        // Each row breaks one field after the number was set to a valid "2"; rows on edtIfNo
        // replace that number.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("no number") << "edtIfNo"
                                   << "" << QStringLiteral("外部接続番号を入力してください。");
        QTest::newRow("number with letters")
            << "edtIfNo"
            << "1a" << QStringLiteral("外部接続番号は0以上の数字で入力してください。");
        // Number 1 is taken because fieldRules inserts sampleRow(1) first.
        QTest::newRow("number taken")
            << "edtIfNo"
            << "1" << QStringLiteral("この外部接続番号は既に登録されています。");
        // Thirty-three copies of one full-width character, one over the 32 named in the message.
        QTest::newRow("name too long")
            << "edtIfName" << QString(33, QChar(u'名'))
            << QStringLiteral(
                   "外部接続名が長すぎます。全角32文字（半角64文字）以内で入力してください。");
        // The emoji is outside Shift-JIS, and the message quotes the offending character back.
        QTest::newRow("name with a character Shift-JIS cannot hold")
            << "edtIfName" << QStringLiteral("会計😀")
            << QStringLiteral("外部接続名に保存できない文字「😀」が含まれています。"
                              "この文字を削除するか、別の文字に置き換えてください。");
        QTest::newRow("request not a number")
            << "edtEndReq"
            << "x" << QStringLiteral("リクエストの番号は数字で入力してください。");
    }

    void fieldRules()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        // Exactly one box is expected, with its "Warning: " prefix. The row count stays at the one
        // inserted row, and the dialog stays in Insert.
        m_dm->InsertInterface(sampleRow(1, "one"));
        TfrmInterface dialog(*m_dm);
        dialog.btnAddClick();
        child<QLineEdit>(dialog, "edtIfNo")->setText("2");
        child<QLineEdit>(dialog, qPrintable(field))->setText(value);
        QVERIFY(!dialog.btnOKClick());
        QCOMPARE(MsgBox::shownSoFar(), QStringList{"Warning: " + message});
        QCOMPARE(dialog.state(), TfrmInterface::State::Insert);
        QCOMPARE(m_dm->GetInterfaces().size(), 1);
    }

    void deleteAsks_data()
    {
        // rowsLeft is the count after answering, and it also chooses the expected current row.
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("rowsLeft");
        QTest::newRow("yes") << int(MsgBox::Yes) << 1;
        QTest::newRow("no") << int(MsgBox::No) << 2;
    }

    void deleteAsks()
    {
        QFETCH(int, answer);
        QFETCH(int, rowsLeft);
        m_dm->InsertInterface(sampleRow(1, "one"));
        m_dm->InsertInterface(sampleRow(2, "two"));
        TfrmInterface dialog(*m_dm);
        // The answer is queued before delete so the confirmation takes it. After deleting row 1
        // the dialog moves to row 2; after No it stays on row 1.
        MsgBox::setNextAnswer(answer);
        dialog.btnDeleteClick();
        QCOMPARE(
            MsgBox::shownSoFar(),
            QStringList{QStringLiteral("Confirmation: このデータを削除してもよろしいですか？")});
        QCOMPARE(m_dm->GetInterfaces().size(), rowsLeft);
        QCOMPARE(dialog.currentIfNo(), rowsLeft == 1 ? 2 : 1);
    }

    // Closing while a row is edited asks; yes drops the edit and closes, no keeps editing.
    void closeWhileEditing_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closed");
        QTest::newRow("yes") << int(MsgBox::Yes) << true;
        QTest::newRow("no") << int(MsgBox::No) << false;
    }

    void closeWhileEditing()
    {
        QFETCH(int, answer);
        QFETCH(bool, closed);
        // The dialog is shown so that close() goes through the close event, where the edit state
        // is checked.
        TfrmInterface dialog(*m_dm);
        dialog.show();
        dialog.btnAddClick();
        child<QLineEdit>(dialog, "edtIfNo")->setText("3");
        MsgBox::setNextAnswer(answer);
        dialog.close();
        QCOMPARE(MsgBox::shownSoFar().size(), 1);
        // Only the phrase about the edit state is checked, not the whole text. Yes hides the
        // dialog and drops back to Browse; No keeps it open in Insert. Number 3 is never stored
        // either way.
        QVERIFY(MsgBox::shownSoFar().first().contains(QStringLiteral("データが編集状態です。")));
        QCOMPARE(!dialog.isVisible(), closed);
        QCOMPARE(dialog.state(),
                 closed ? TfrmInterface::State::Browse : TfrmInterface::State::Insert);
        QVERIFY(m_dm->GetInterfaces().isEmpty());
    }

    // Enter moves to the next field and never closes the dialog.
    void enterMovesToNextField()
    {
        // The window must be active for focus to land on the fields and for key clicks to reach
        // them; QTRY_COMPARE waits until Add has moved the focus to the number field.
        TfrmInterface dialog(*m_dm);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        dialog.btnAddClick();
        QTRY_COMPARE(QApplication::focusWidget(), child<QWidget>(dialog, "edtIfNo"));
        // Return on the number field moves the focus to the name field. The dialog still being
        // visible shows that Return did not trigger a default button.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), child<QWidget>(dialog, "edtIfName"));
        QVERIFY(dialog.isVisible());
    }
};

// The moc include that follows is needed because the Q_OBJECT class is declared in this .cpp file.
RINGMATE_TEST_MAIN_WIDGETS(TestInterface)

#include "tst_interface.moc"
