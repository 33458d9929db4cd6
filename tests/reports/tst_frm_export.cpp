// The export window on the offscreen platform, against a real embedded database: pages,
// refusals, the questions and messages, the remembered values, the file dialog, the progress
// and the worker run.
#include "dm_cmn_u.h"
#include "fb_client.h"
#include "folders.h"
#include "logExport_u.h"
#include "msg_box.h"
#include "settings.h"
#include "temp_database.h"
#include "test_env.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

// Each test builds its own TfrmExport over the one temporary database made in initTestCase. Before
// every test, init resets useAccept to on and custDbLink to off, makes a fresh output folder and
// clears the message record.
class TestFrmExport : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<TdmCmn> m_dm;
    // Replaced in init, so the previous folder goes with its QTemporaryDir and the file counts in
    // refusals and cancelWhileRunning start from zero.
    std::unique_ptr<QTemporaryDir> m_out;

    template<typename T>
    static T* child(QObject* parent, const char* name)
    {
        // findChild searches the whole widget tree by object name, so the names passed in must
        // match the widgets' objectName values exactly.
        T* found = parent->findChild<T*>(QLatin1String(name));
        // qFatal stops the run at once and names the widget, instead of letting a test dereference
        // null.
        if (!found)
            qFatal("no child %s", name);
        return found;
    }

    // Titles come back in tab order, so pages checks both which pages exist and their order.
    QStringList tabTitles(TfrmExport& window)
    {
        auto* tabs = child<QTabWidget>(&window, "PageControl1");
        QStringList titles;
        for (int i = 0; i < tabs->count(); ++i)
            titles << tabs->tabText(i);
        return titles;
    }

private Q_SLOTS:
    void initTestCase()
    {
        Folders::createAtStart();
        m_db = std::make_unique<TempDatabase>();
        m_db->useInSettings();
        m_dm = std::make_unique<TdmCmn>();
        // An answer is queued before InitTables, so any question it shows gets No instead of
        // waiting for a user.
        MsgBox::setNextAnswer(MsgBox::No);
        m_dm->InitTables();
        // The single call is dated 2026-03-01, the date exportsAndNamesTheFile passes to setDates,
        // so that export has a row to write.
        m_dm->ExecSql("insert into LOG (LOG_NO, DT_FROM, TEL_NO, TEL_TYPE, PORT_NO) values "
                      "(1, ?, '0312345678', ?, 1)",
                      {QDateTime(QDate(2026, 3, 1), QTime(9, 0)), QStringLiteral("着信")});
        // Twenty thousand customers are inserted by one server-side loop rather than 20000 round
        // trips. They keep the customer export in cancelWhileRunning busy long enough for Escape
        // to arrive mid-run.
        m_dm->IBDatabase1().executeImmediate(
            "execute block as declare i integer = 1; begin while (i <= 20000) do begin "
            "insert into CUSTOMER (CUST_NO, CUST_NAME, CUST_TEL) values (:i, 'C' || :i, "
            "'0' || :i); i = i + 1; end end");
    }

    // pages changes both settings, so they are put back here. Clearing the record makes shownSoFar
    // list only what the current test caused.
    void init()
    {
        gSettings().useAccept = true;
        gSettings().custDbLink = false;
        m_out = std::make_unique<QTemporaryDir>();
        MsgBox::clearShown();
    }

    void cleanupTestCase()
    {
        m_dm.reset();
        m_db.reset();
    }

    // Each setting removes one page: useAccept off drops 対応履歴 and custDbLink on drops 顧客リスト, while
    // 電話履歴 stays in every row.
    void pages_data()
    {
        QTest::addColumn<bool>("useAccept");
        QTest::addColumn<bool>("custDbLink");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("all three")
            << true << false << QStringList{"電話履歴", "対応履歴", "顧客リスト"};
        QTest::newRow("no support records")
            << false << false << QStringList{"電話履歴", "顧客リスト"};
        QTest::newRow("external customer database")
            << true << true << QStringList{"電話履歴", "対応履歴"};
    }

    // The settings are written before the window is built, because the tabs are checked straight
    // after construction without showing it.
    void pages()
    {
        QFETCH(bool, useAccept);
        QFETCH(bool, custDbLink);
        QFETCH(QStringList, titles);
        gSettings().useAccept = useAccept;
        gSettings().custDbLink = custDbLink;
        TfrmExport::Memory memory;
        TfrmExport window(m_db->path(), memory);
        QCOMPARE(tabTitles(window), titles);
        QCOMPARE(window.windowTitle(), QStringLiteral("データ出力"));
    }

    // "%1" is replaced by the test's output folder, so in those rows the folder exists and only
    // the file name is at fault. Each row also names the page index and the edit box that page
    // reads.
    void refusals_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << 0 << ""
                               << "EdtPath"
                               << "Warning: 出力先を入力してください。";
        QTest::newRow("missing folder") << 1 << "/no-such-folder/a.csv"
                                        << "EdtTaiPath"
                                        << "Warning: 出力先ディレクトリが見つかりません。";
        QTest::newRow("ends in a separator") << 2 << "%1/"
                                             << "EdtCustPath"
                                             << "Warning: ファイル名を入力してください。";
        QTest::newRow("no extension") << 0 << "%1/calls"
                                      << "EdtPath"
                                      << "Warning: 拡張子を入力してください。";
    }

    // A refused path ends the attempt at once. It emits exportFinished once with false, shows
    // exactly one warning, returns focus to the offending box, keeps both buttons usable, hides
    // the progress bar and writes nothing.
    void refusals()
    {
        QFETCH(int, page);
        QFETCH(QString, path);
        QFETCH(QString, box);
        QFETCH(QString, message);
        TfrmExport::Memory memory;
        TfrmExport window(m_db->path(), memory);
        // Shown and exposed first, because focus and visibility checks only mean something for a
        // window on screen.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        child<QTabWidget>(&window, "PageControl1")->setCurrentIndex(page);
        auto* edit = child<QLineEdit>(&window, qPrintable(box));
        edit->setText(path.contains("%1") ? path.arg(m_out->path()) : path);
        QSignalSpy finished(&window, &TfrmExport::exportFinished);
        // The counts are checked straight after the click with no wait, so a refusal must be
        // reported inside the click itself.
        child<QPushButton>(&window, "btnOk")->click();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toBool(), false);
        QCOMPARE(MsgBox::shownSoFar(), QStringList{message});
        QCOMPARE(window.focusWidget(), edit);
        QVERIFY(child<QPushButton>(&window, "btnOk")->isEnabled());
        QVERIFY(child<QPushButton>(&window, "btnClose")->isEnabled());
        QVERIFY(!child<QProgressBar>(&window, "ProgressBar1")->isVisible());
        // Hidden files are counted too, so a temporary file left by the refusal would fail the
        // test.
        QCOMPARE(QDir(m_out->path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
    }

    // An ".xls" path: the worker writes an ".xlsx" file and the message names it; the dates
    // come from the main window; the check boxes are remembered when the window goes.
    void exportsAndNamesTheFile()
    {
        // cbxDelCrlfTel starts ticked and cbxDelCrlfTai unticked, so the checks below prove the
        // window loads both from Memory.
        TfrmExport::Memory memory;
        memory.exportDelCrlfTel = true;
        memory.exportDelCrlfTai = false;
        QString written;
        {
            TfrmExport window(m_db->path(), memory);
            window.setDates(QDate(2026, 3, 1));
            QCOMPARE(child<QDateEdit>(&window, "dtFromTai")->date(), QDate(2026, 3, 1));
            window.show();
            QVERIFY(child<QCheckBox>(&window, "cbxDelCrlfTel")->isChecked());
            QVERIFY(!child<QCheckBox>(&window, "cbxDelCrlfTai")->isChecked());
            child<QLineEdit>(&window, "EdtPath")->setText(m_out->filePath("calls.xls"));
            QSignalSpy finished(&window, &TfrmExport::exportFinished);
            child<QPushButton>(&window, "btnOk")->click();
            // Right after the click the run is still going: both buttons stay disabled and the
            // progress bar shown until exportFinished arrives.
            QVERIFY(window.running());
            QVERIFY(!child<QPushButton>(&window, "btnOk")->isEnabled());
            QVERIFY(!child<QPushButton>(&window, "btnClose")->isEnabled());
            QVERIFY(child<QProgressBar>(&window, "ProgressBar1")->isVisible());
            QVERIFY(finished.wait(30000));
            QCOMPARE(finished.at(0).at(0).toBool(), true);
            // writtenFile reports the name actually written, with .xls replaced by .xlsx.
            written = m_out->filePath("calls.xlsx");
            QCOMPARE(window.writtenFile(), written);
            QCOMPARE(MsgBox::shownSoFar(),
                     QStringList{"Information: ファイル出力完了しました。\r\n" + written});
            QVERIFY(child<QPushButton>(&window, "btnOk")->isEnabled());
            QVERIFY(!child<QProgressBar>(&window, "ProgressBar1")->isVisible());
            // Both boxes are unticked here, so false in memory after the block can only come from
            // the write-back.
            child<QCheckBox>(&window, "cbxDelCrlfTel")->setChecked(false);
            child<QCheckBox>(&window, "cbxDelCrlfCust")->setChecked(false);
        }
        QVERIFY(QFile::exists(written));
        QVERIFY(!QFile::exists(m_out->filePath("calls.xls")));
        QCOMPARE(memory.exportDelCrlfTel, false);
        QCOMPARE(memory.exportDelCrlfTai, false);
        QCOMPARE(memory.exportDelCrlfCust, false);
        // A typed path is used but not remembered.
        QCOMPARE(memory.expPath, QString());
    }

    // The customer page asks before it replaces a file of the same name.
    void customerReplaceQuestion_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("cancel keeps the file") << int(MsgBox::Cancel) << false;
        QTest::newRow("ok replaces it") << int(MsgBox::Ok) << true;
    }

    void customerReplaceQuestion()
    {
        QFETCH(int, answer);
        QFETCH(bool, replaced);
        const QString path = m_out->filePath("customers.csv");
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        TfrmExport::Memory memory;
        TfrmExport window(m_db->path(), memory);
        window.show();
        auto* tabs = child<QTabWidget>(&window, "PageControl1");
        tabs->setCurrentWidget(child<QWidget>(&window, "tabCust"));
        child<QLineEdit>(&window, "EdtCustPath")->setText(path);
        QSignalSpy finished(&window, &TfrmExport::exportFinished);
        // Queued before the click, so the replace question is answered without a user.
        MsgBox::setNextAnswer(answer);
        window.btnOkClick();
        // A Cancel answer may already have reported inside btnOkClick, while an Ok answer starts
        // the worker, which is waited for.
        if (!finished.count())
            QVERIFY(finished.wait(30000));
        QCOMPARE(finished.at(0).at(0).toBool(), replaced);
        QCOMPARE(
            MsgBox::shownSoFar().value(0),
            QStringLiteral("Confirmation: 同名のファイルが存在します。削除してよろしいですか？"));
        // Ok gives the question plus the completion message; Cancel gives the question alone.
        QCOMPARE(MsgBox::shownSoFar().size(), replaced ? 2 : 1);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        if (replaced)
            QVERIFY(content.startsWith("\x8c\xda\x8b\x71\x96\xbc,")); // 顧客名 in Shift-JIS
        else
            QCOMPARE(content, QByteArray("old"));
    }

    // Cancel while the rows are being written: the window says so, the old file stays.
    void cancelWhileRunning()
    {
        // No file exists at this path beforehand, so after the cancel nothing may exist there.
        const QString path = m_out->filePath("big.xlsx");
        TfrmExport::Memory memory;
        TfrmExport window(m_db->path(), memory);
        window.show();
        child<QTabWidget>(&window, "PageControl1")
            ->setCurrentWidget(child<QWidget>(&window, "tabCust"));
        child<QLineEdit>(&window, "EdtCustPath")->setText(path);
        QSignalSpy finished(&window, &TfrmExport::exportFinished);
        window.btnOkClick();
        // The cancel button is visible only while a run is going.
        auto* cancel = child<QPushButton>(&window, "btnCancel");
        QVERIFY(cancel->isVisible());
        // Escape asks the run to stop; the window stays open until it has.
        QTest::keyClick(&window, Qt::Key_Escape);
        // Disabled once pressed, so a second stop cannot be requested while the first takes
        // effect.
        QVERIFY(!cancel->isEnabled());
        QVERIFY(window.isVisible());
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.at(0).at(0).toBool(), false);
        QCOMPARE(MsgBox::shownSoFar(), QStringList{"Information: 出力を中止しました。"});
        QVERIFY(!QFile::exists(path));
        // No partial or temporary output may remain after a cancelled run.
        QCOMPARE(QDir(m_out->path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
        QVERIFY(!cancel->isVisible());
        QVERIFY(window.isVisible());
    }

    // "参照...": the dialog opens on the page's path with its type, switching the type
    // changes the extension, and the chosen path is shown and remembered for that page.
    void browseRemembersThePath()
    {
        TfrmExport::Memory memory;
        // Only the tabTaiou page's path is seeded. Its box must show it, and expPath stays empty.
        memory.expTaiPath = m_out->filePath("support.csv");
        TfrmExport window(m_db->path(), memory);
        window.show();
        child<QTabWidget>(&window, "PageControl1")
            ->setCurrentWidget(child<QWidget>(&window, "tabTaiou"));
        QCOMPARE(child<QLineEdit>(&window, "EdtTaiPath")->text(), memory.expTaiPath);
        QString startFilter;
        QString afterTypeChange;
        // The click below does not return until the dialog closes, so the dialog is driven from a
        // zero-length timer that fires inside the dialog's own event loop.
        QTimer::singleShot(0, this, [&] {
            QFileDialog* dialog = window.saveDialog();
            QVERIFY(dialog);
            // The dialog may not be visible yet when the timer fires, so QTRY_VERIFY polls until
            // it is.
            QTRY_VERIFY(dialog->isVisible());
            startFilter = dialog->selectedNameFilter();
            // fileTypeCombo is the object name of the type box in Qt's widget-based QFileDialog.
            auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
            QVERIFY(types);
            // As the checks below show, entry 2 is the .xlsx type: support.csv must become
            // support.xlsx.
            types->setCurrentIndex(2);
            // setCurrentIndex does not emit activated, which fires only on a user's choice, so it
            // is emitted here to trigger the dialog's reaction.
            Q_EMIT types->activated(2);
            afterTypeChange = QFileInfo(dialog->selectedFiles().value(0)).fileName();
            dialog->selectFile(m_out->filePath("chosen.xlsx"));
            static_cast<QDialog*>(dialog)->accept();
        });
        child<QPushButton>(&window, "BtnTaiPath")->click();
        QCOMPARE(startFilter, QStringLiteral("CSV ファイル (*.csv)"));
        QCOMPARE(afterTypeChange, QStringLiteral("support.xlsx"));
        QCOMPARE(child<QLineEdit>(&window, "EdtTaiPath")->text(), m_out->filePath("chosen.xlsx"));
        QCOMPARE(memory.expTaiPath, m_out->filePath("chosen.xlsx"));
        // Memory keeps one path per page, so choosing on tabTaiou leaves expPath untouched.
        QCOMPARE(memory.expPath, QString());
    }

    // A path typed into the dialog in another folder keeps that folder when the type changes.
    void typeChangeKeepsTheTypedFolder()
    {
        TfrmExport::Memory memory;
        memory.expPath = m_out->filePath("calls.txt");
        // Created so that the typed path names a real folder different from the starting one.
        QVERIFY(QDir(m_out->path()).mkdir("other"));
        const QString typed = m_out->filePath("other/monthly");
        TfrmExport window(m_db->path(), memory);
        window.show();
        QTimer::singleShot(0, this, [&] {
            QFileDialog* dialog = window.saveDialog();
            QVERIFY(dialog);
            QTRY_VERIFY(dialog->isVisible());
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            QVERIFY(name);
            name->setText(typed + ".txt");
            // The user picks the type with the mouse: the name box no longer has the focus.
            auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
            QApplication::setActiveWindow(dialog);
            types->setFocus();
            QTRY_VERIFY(types->hasFocus());
            // Entry 1 is the .csv type, as the expected result shows. The switch must replace .txt
            // with .csv and keep the folder other.
            types->setCurrentIndex(1);
            Q_EMIT types->activated(1);
            static_cast<QDialog*>(dialog)->accept();
        });
        child<QPushButton>(&window, "BtnPath")->click();
        // The typed folder, not the starting one, ends up in both the box and memory.
        QCOMPARE(child<QLineEdit>(&window, "EdtPath")->text(), typed + ".csv");
        QCOMPARE(memory.expPath, typed + ".csv");
    }
};

RINGMATE_TEST_MAIN_WIDGETS(TestFrmExport)
#include "tst_frm_export.moc"
