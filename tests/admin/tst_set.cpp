#include "dm_cmn_u.h"
#include "folders.h"
#include "ini_file.h"
#include "msg_box.h"
#include "password_hash.h"
#include "set_u.h"
#include "settings.h"
#include "startup_entry.h"
#include "test_env.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

using Step = std::function<void(TfrmSet&)>;

// Looks the control up by name below parent. A missing one calls qFatal and ends the whole run, so
// a renamed control is reported by name.
template<typename T>
T* child(QWidget& parent, const char* name)
{
    T* found = parent.findChild<T*>(QLatin1String(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

QCheckBox* box(QWidget& dialog, const char* name)
{
    return child<QCheckBox>(dialog, name);
}

QString stored(const QString& section, const QString& key)
{
    IniFile ini(Folders::settingsFile());
    return ini.contains(section, key) ? ini.read(section, key) : QStringLiteral("<none>");
}

// The restart question exactly as MsgBox records it, with its type prefix; rows that change a
// restart-bound setting expect it as their only box.
const QString kRestart =
    QStringLiteral("Warning: この変更には再起動が必要です。当ソフトを再起動してよろしいですか？");

} // namespace

// The metatype declaration lets Step be a column type in the data-driven tests. A
// default-constructed Step is empty and means "change nothing".
Q_DECLARE_METATYPE(Step)

// The settings dialog against a real database (the link-program list) and the real settings
// file: what it shows, how its controls depend on each other, what OK writes and applies.
class TestSet : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TdmCmn> m_dm;

    // Clicking the button runs the dialog's own OK handler, with all its checks, rather than
    // accepting the dialog directly.
    void pressOk(TfrmSet& dialog) { child<QPushButton>(dialog, "btnOK")->click(); }

private Q_SLOTS:
    void initTestCase()
    {
        Folders::createAtStart();
        ReadInifile();
        m_dm = std::make_unique<TdmCmn>();
        // Queued before EnsureDatabaseFile, because creating a new database asks that question.
        MsgBox::setNextAnswer(MsgBox::No); // the support-records question of a new database
        m_dm->EnsureDatabaseFile();
        m_dm->InitTables();
        // An office that switches the login on has given its administrator a password.
        m_dm->ExecSql("update USER_M set PASSWD = ? where USERID = 'admin'",
                      {PasswordHash::make("secret")});
        // The table is emptied and given rows 3 and 7, so the link-program combo lists 3 at index
        // 0; okWrites relies on that order.
        m_dm->ExecSql("delete from INTERFACE");
        m_dm->ExecSql(
            "insert into INTERFACE (IF_NO, IF_NAME, IF_TYPE) values (3, '顧客台帳', '1')");
        m_dm->ExecSql(
            "insert into INTERFACE (IF_NO, IF_NAME, IF_TYPE) values (7, '販売管理', '1')");
    }

    void init()
    {
        // The settings path can be a folder, as unwritableSettingsFileLosesNothing creates one;
        // removing it as a folder first lets the file removal and later writes work.
        QDir(Folders::settingsFile()).removeRecursively(); // left by a failed case
        QFile::remove(Folders::settingsFile());
        QFile::remove(Folders::bannerPicture());
        // Removing the entry makes StartupEntry::exists() start false in every test.
        StartupEntry::remove();
        ReadInifile();
        MsgBox::clearShown();
    }

    void cleanupTestCase() { m_dm.reset(); }

    // Each box shows its setting, and the dependent boxes follow the rules of their owners.
    void opensWithSettingsAndDependentControls()
    {
        // The values are set before the dialog is built because it reads them when constructed.
        // Speech off disables the slider but still shows 200, and link program 7 selects its name
        // in the combo.
        AppSettings& s = gSettings();
        s.jouchu = true;
        s.jouchuOpen = true;
        s.speakEnabled = false;
        s.speakSpeed = 200;
        s.linkEnabled = true;
        s.linkIfNo = 7;
        s.custDbLink = true;
        s.custDbPath = "DSN=cust";
        TfrmSet dialog(*m_dm);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("環境設定"));
        QVERIFY(box(dialog, "chkJouchuOpen")->isChecked());
        QVERIFY(box(dialog, "chkJouchuKidou")->isEnabled());
        QVERIFY(!box(dialog, "chkShowBalloon")->isEnabled()); // shown anyway when the window opens
        QVERIFY(!child<QSlider>(dialog, "TrackBarSpeed")->isEnabled());
        QCOMPARE(child<QSlider>(dialog, "TrackBarSpeed")->value(), 200);
        // cbxName1 stays disabled even after speech is switched on below, so it depends on more
        // than the speech box.
        QVERIFY(!child<QComboBox>(dialog, "cbxName1")->isEnabled());
        QVERIFY(!child<QLineEdit>(dialog, "edtRead2")->isVisibleTo(&dialog));
        QCOMPARE(child<QComboBox>(dialog, "cbxCustProgName")->currentText(), QString("販売管理"));
        QVERIFY(box(dialog, "cbxCustDbLink")->isChecked());
        QVERIFY(child<QLineEdit>(dialog, "edtCustDbLinkPath")->isEnabled());
        QCOMPARE(child<QLineEdit>(dialog, "edtCustDbLinkPath")->text(), QString("DSN=cust"));

        // Unchecking the open option frees the balloon box. Unchecking the resident box then
        // disables both boxes that depend on it.
        box(dialog, "chkJouchuOpen")->setChecked(false);
        QVERIFY(box(dialog, "chkShowBalloon")->isEnabled());
        box(dialog, "chkJouchu")->setChecked(false);
        QVERIFY(!box(dialog, "chkJouchuOpen")->isEnabled());
        QVERIFY(!box(dialog, "chkShowBalloon")->isEnabled());
        box(dialog, "chkSoundCall")->setChecked(true);
        QVERIFY(child<QSlider>(dialog, "TrackBarSpeed")->isEnabled());
        QVERIFY(!child<QComboBox>(dialog, "cbxName1")->isEnabled());
        // Turning the link off disables the automatic start and the external-database path.
        box(dialog, "chkCustLink")->setChecked(false);
        QVERIFY(!box(dialog, "chkAutoKido")->isEnabled());
        QVERIFY(!child<QLineEdit>(dialog, "edtCustDbLinkPath")->isEnabled());
    }

    // Opening the own card and naming callers from the external database exclude each other.
    void autoCustInfoAndExternalDatabaseExclude()
    {
        // The link is on so that both boxes can be used. Turning on the external database unchecks
        // the card option without a word; the reverse unchecks the database and warns once.
        gSettings().linkEnabled = true;
        TfrmSet dialog(*m_dm);
        box(dialog, "chkAutoCustInfo")->setChecked(true);
        box(dialog, "cbxCustDbLink")->setChecked(true);
        QVERIFY(!box(dialog, "chkAutoCustInfo")->isChecked());
        QVERIFY(MsgBox::shownSoFar().isEmpty());
        box(dialog, "chkAutoCustInfo")->setChecked(true);
        QVERIFY(!box(dialog, "cbxCustDbLink")->isChecked());
        QCOMPARE(MsgBox::shownSoFar(),
                 QStringList{"Warning: 外部顧客データベースの参照は無効にしました。"});
    }

    // What OK writes for each situation; "<none>" means the key is not written at all.
    void okWrites_data()
    {
        // answers are queued in order, "ok" for Ok and anything else for Cancel; boxes is the
        // exact list expected during OK, and a non-empty list also means a restart was requested.
        QTest::addColumn<Step>("step");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("boxes");

        // OK writes SHOW_BALLOON even when nothing was touched, and asks nothing.
        QTest::newRow("nothing changed: no question") << Step() << QStringList() << "BASIC"
                                                      << "SHOW_BALLOON"
                                                      << "1" << QStringList();
        QTest::newRow("link off: no automatic start") << Step([](TfrmSet& d) {
            box(d, "chkCustLink")->setChecked(true);
            box(d, "chkAutoKido")->setChecked(true);
            box(d, "chkCustLink")->setChecked(false);
        }) << QStringList() << "LINK"
                                                      << "AUTO_LAUNCH"
                                                      << "0" << QStringList();
        // Unlike the automatic-start row, touching the database box brings the restart question,
        // even though switching the link off leaves it unchecked.
        QTest::newRow("link off: no external database") << Step([](TfrmSet& d) {
            box(d, "chkCustLink")->setChecked(true);
            box(d, "cbxCustDbLink")->setChecked(true);
            box(d, "chkCustLink")->setChecked(false);
        }) << QStringList{"ok"} << "LINK"
                                                        << "CUST_DB_LINK"
                                                        << "0" << QStringList{kRestart};
        QTest::newRow("link on with automatic start") << Step([](TfrmSet& d) {
            box(d, "chkCustLink")->setChecked(true);
            box(d, "chkAutoKido")->setChecked(true);
        }) << QStringList() << "LINK"
                                                      << "AUTO_LAUNCH"
                                                      << "1" << QStringList();
        // With no link program chosen, IF_NO is written as -1.
        QTest::newRow("no link program chosen") << Step() << QStringList() << "LINK"
                                                << "IF_NO"
                                                << "-1" << QStringList();
        QTest::newRow("link program chosen") << Step([](TfrmSet& d) {
            box(d, "chkCustLink")->setChecked(true);
            child<QComboBox>(d, "cbxCustProgName")->setCurrentIndex(0);
        }) << QStringList() << "LINK"
                                             << "IF_NO"
                                             << "3" << QStringList();
        // With speech off, the speed key is left out of the file altogether, not written as 250.
        QTest::newRow("speech off: speed not written")
            << Step([](TfrmSet& d) { child<QSlider>(d, "TrackBarSpeed")->setValue(250); })
            << QStringList() << "SPEAK"
            << "SPEED"
            << "<none>" << QStringList();
        QTest::newRow("speech on: speed written") << Step([](TfrmSet& d) {
            box(d, "chkSoundCall")->setChecked(true);
            child<QSlider>(d, "TrackBarSpeed")->setValue(250);
        }) << QStringList() << "SPEAK"
                                                  << "SPEED"
                                                  << "250" << QStringList();
        // The backup folder is checked only while backup is on; okStops has the same folder
        // refused when backup is on.
        QTest::newRow("missing backup folder accepted while backup is off")
            << Step([](TfrmSet& d) {
                   child<QLineEdit>(d, "editBackup")->setText(TestEnv::root() + "/nowhere");
               })
            << QStringList() << "BASIC"
            << "AUTO_BACKUP_PATH" << TestEnv::root() + "/nowhere" << QStringList();
        QTest::newRow("login screen on")
            << Step([](TfrmSet& d) { box(d, "cbxLoginAuth")->setChecked(true); }) << QStringList()
            << "BASIC"
            << "LOGIN_AUTH"
            << "1" << QStringList();
        QTest::newRow("kana style")
            << Step([](TfrmSet& d) { child<QComboBox>(d, "cbxKanaType")->setCurrentIndex(2); })
            << QStringList() << "COMMON"
            << "KANA_TYPE"
            << "2" << QStringList();
        // Toggling twice restores the look, yet the question still comes, so it follows the clicks
        // rather than the final value.
        QTest::newRow("stretch toggled twice: asks all the same") << Step([](TfrmSet& d) {
            child<QPushButton>(d, "btnAvaterStrech")->click();
            child<QPushButton>(d, "btnAvaterStrech")->click();
        }) << QStringList{"ok"} << "BANNER"
                                                                  << "STRETCH"
                                                                  << "1" << QStringList{kRestart};
        QTest::newRow("support records switched: asks")
            << Step([](TfrmSet& d) { box(d, "cbxUseAccept")->setChecked(true); })
            << QStringList{"ok"} << "BASIC"
            << "USE_ACCEPT"
            << "1" << QStringList{kRestart};
    }

    // Queues each row's answers, presses OK, then compares the boxes shown, the restart request,
    // the stored key and that the OK button is still usable.
    void okWrites()
    {
        QFETCH(Step, step);
        QFETCH(QStringList, answers);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QStringList, boxes);
        TfrmSet dialog(*m_dm);
        if (step)
            step(dialog);
        // Clearing after the step keeps boxes raised while setting controls out of the comparison,
        // so only OK's boxes count.
        MsgBox::clearShown();
        for (const QString& answer : answers)
            MsgBox::setNextAnswer(answer == "ok" ? MsgBox::Ok : MsgBox::Cancel);
        pressOk(dialog);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(MsgBox::shownSoFar(), boxes);
        QCOMPARE(dialog.restartRequested(), !boxes.isEmpty());
        QCOMPARE(stored(section, key), value);
        QVERIFY(child<QPushButton>(dialog, "btnOK")->isEnabled());
    }

    // Checks that stop OK, and Cancel of the restart question: nothing written, still open.
    void okStops_data()
    {
        // Every row gives its exact box text; the Cancel queued in okStops answers the restart
        // question in the refused row.
        QTest::addColumn<Step>("step");
        QTest::addColumn<QString>("message");
        QTest::newRow("backup folder missing") << Step([](TfrmSet& d) {
            box(d, "cbxBackup")->setChecked(true);
            child<QLineEdit>(d, "editBackup")->setText(TestEnv::root() + "/nowhere");
        }) << "Warning: バックアップ先が無効です。バックアップ先を指定してください。";
        QTest::newRow("restart refused")
            << Step([](TfrmSet& d) { box(d, "cbxUseAccept")->setChecked(true); }) << kRestart;
        QTest::newRow("web board address that is no address")
            << Step([](TfrmSet& d) {
                   box(d, "chkWebEnabled")->setChecked(true);
                   // The last part, 300, is above 255, so this is no IPv4 address.
                   child<QLineEdit>(d, "edtWebBind")->setText("192.168.1.300");
               })
            << QStringLiteral("Warning: Web着信ボードの待ち受けアドレスが正しくありません。"
                              "IPアドレス（例: 192.168.1.10）で入力するか、空欄にしてください。");
        QTest::newRow("reading phrase with a character Shift-JIS cannot hold")
            << Step([](TfrmSet& d) {
                   child<QLineEdit>(d, "edtRead1")->setText(QStringLiteral("からお電話です😀"));
               })
            << QStringLiteral("Warning: 読み上げに保存できない文字「😀」が含まれています。"
                              "この文字を削除するか、別の文字に置き換えてください。");
    }

    // After each stop the dialog is not accepted and no settings file exists. The support-records
    // setting in memory is still off, which matters for the refused restart.
    void okStops()
    {
        QFETCH(Step, step);
        QFETCH(QString, message);
        TfrmSet dialog(*m_dm);
        step(dialog);
        MsgBox::clearShown();
        MsgBox::setNextAnswer(MsgBox::Cancel);
        pressOk(dialog);
        QCOMPARE(MsgBox::shownSoFar(), QStringList{message});
        QCOMPARE(dialog.result(), 0);
        QVERIFY(!QFile::exists(Folders::settingsFile()));
        QVERIFY(!gSettings().useAccept);
        QVERIFY(child<QPushButton>(dialog, "btnOK")->isEnabled());
    }

    // The frame's close box, Esc and 取消 are Cancel: after changes they ask first. Cancel
    // keeps the dialog open with the choices made; OK closes it: nothing written, nothing
    // applied. Nothing changed: no question.
    void closingByTheFrameChangesNothing_data()
    {
        // answer 0 in the unchanged row means nothing is queued, since no question is expected
        // there.
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<int>("answer");
        QTest::newRow("close box, changed, ok") << "close" << true << int(MsgBox::Ok);
        QTest::newRow("Esc, changed, cancel") << "Esc" << true << int(MsgBox::Cancel);
        QTest::newRow("取消, changed, cancel") << "btnCancel" << true << int(MsgBox::Cancel);
        QTest::newRow("close box, unchanged") << "close" << false << 0;
    }

    void closingByTheFrameChangesNothing()
    {
        QFETCH(QString, how);
        QFETCH(bool, changed);
        QFETCH(int, answer);
        TfrmSet dialog(*m_dm);
        QSignalSpy jouchu(&dialog, &TfrmSet::jouchuChanged);
        // Showing the dialog makes close() and Esc go through its real close and key handling.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        if (changed) {
            // Both boxes would have visible effects if applied: the jouchuChanged signal, the
            // in-memory value and the autostart entry.
            box(dialog, "chkJouchu")->setChecked(true);
            box(dialog, "cbxStartup")->setChecked(true);
        }
        if (answer)
            MsgBox::setNextAnswer(answer);
        if (how == "close")
            dialog.close();
        else if (how == "Esc")
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            child<QPushButton>(dialog, "btnCancel")->click();
        QCOMPARE(MsgBox::shownSoFar(),
                 changed ? QStringList{QStringLiteral(
                               "Confirmation: 保存していない編集中のデータがあります。"
                               "保存せずに閉じてよろしいですか？")}
                         : QStringList());
        // Cancel keeps the dialog open with the choice still checked, and the test ends there.
        if (answer == MsgBox::Cancel) {
            QVERIFY(dialog.isVisible());
            QVERIFY(box(dialog, "chkJouchu")->isChecked());
            return;
        }
        // Otherwise the dialog is rejected, and none of the effects exist: no file, no in-memory
        // change, no autostart entry, no signal.
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!QFile::exists(Folders::settingsFile()));
        QVERIFY(!gSettings().jouchu);
        QVERIFY(!StartupEntry::exists());
        QCOMPARE(jouchu.count(), 0);
    }

    // A settings file that cannot be written: the user is told, nothing is applied and the
    // dialog stays open with the choices made; once the file can be written OK stores them.
    void unwritableSettingsFileLosesNothing()
    {
        TfrmSet dialog(*m_dm);
        QSignalSpy jouchu(&dialog, &TfrmSet::jouchuChanged);
        box(dialog, "chkJouchu")->setChecked(true);
        box(dialog, "cbxStartup")->setChecked(true);
        const QString settings = Folders::settingsFile();
        // A folder at the file's path makes the settings write fail. The error box starts with
        // fixed text and ends with that path.
        QVERIFY(QDir().mkpath(settings)); // a folder where the file should be
        pressOk(dialog);
        QCOMPARE(MsgBox::shownSoFar().size(), 1);
        QVERIFY(MsgBox::shownSoFar()[0].startsWith("Error: 設定ファイル"));
        QVERIFY(MsgBox::shownSoFar()[0].endsWith(settings));
        QCOMPARE(dialog.result(), 0);
        QVERIFY(!gSettings().jouchu);
        QVERIFY(!StartupEntry::exists());
        QCOMPARE(jouchu.count(), 0);
        QVERIFY(box(dialog, "chkJouchu")->isChecked());
        QVERIFY(child<QPushButton>(dialog, "btnOK")->isEnabled());

        // With the folder gone, the same dialog's OK now writes the file and applies the values,
        // emitting jouchuChanged once.
        QVERIFY(QDir(settings).removeRecursively());
        pressOk(dialog);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(stored("BASIC", "JOUCHU"), QString("1"));
        QVERIFY(gSettings().jouchu);
        QCOMPARE(jouchu.count(), 1);
    }

    // Applied at once: the desktop autostart entry, the in-memory values, the signals.
    void okAppliesAtOnce()
    {
        // Each signal carries its new value as a bool. useAcceptChanged is emitted with false
        // although its box was never touched.
        TfrmSet dialog(*m_dm);
        QSignalSpy jouchu(&dialog, &TfrmSet::jouchuChanged);
        QSignalSpy useAccept(&dialog, &TfrmSet::useAcceptChanged);
        box(dialog, "cbxStartup")->setChecked(true);
        box(dialog, "chkJouchu")->setChecked(true);
        box(dialog, "chkAutoCustInfo")->setChecked(true);
        pressOk(dialog);
        QVERIFY(StartupEntry::exists());
        QVERIFY(gSettings().startup);
        QVERIFY(gSettings().autoCustInfo);
        QCOMPARE(jouchu.takeFirst().at(0).toBool(), true);
        QCOMPARE(useAccept.takeFirst().at(0).toBool(), false);

        // A second dialog shows startup as checked. Unchecking it and pressing OK removes the
        // entry and writes "0".
        TfrmSet again(*m_dm);
        QVERIFY(box(again, "cbxStartup")->isChecked());
        box(again, "cbxStartup")->setChecked(false);
        pressOk(again);
        QVERIFY(!StartupEntry::exists());
        QCOMPARE(stored("BASIC", "STARTUP"), QString("0"));
    }

    // The logo: a loaded picture is saved as the banner bitmap, "クリア" deletes it; both ask
    // for the restart.
    void logoSavedAndCleared()
    {
        // A 120×40 JPEG is written into the test root as the picture to load.
        const QString source = TestEnv::root() + "/logo.jpg";
        QImage picture(120, 40, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QVERIFY(picture.save(source, "JPEG"));

        TfrmSet dialog(*m_dm);
        QVERIFY(dialog.LoadPictureFile(source));
        // Ok answers the restart question that saving the picture raises.
        MsgBox::setNextAnswer(MsgBox::Ok);
        pressOk(dialog);
        QVERIFY(dialog.restartRequested());
        QImage banner(Folders::bannerPicture(), "BMP");
        QCOMPARE(banner.size(), picture.size());
        // Owner and others: the picture is its owner's alone.
        QCOMPARE(int(QFileInfo(Folders::bannerPicture()).permissions() & 0x7077), 0x6000);

        TfrmSet again(*m_dm);
        // The second dialog shows the saved banner. Clearing it and pressing OK, with the restart
        // accepted, deletes the file.
        QVERIFY(!child<QLabel>(again, "imgCustAvater")->pixmap().isNull());
        again.btnClearClick();
        MsgBox::setNextAnswer(MsgBox::Ok);
        pressOk(again);
        QVERIFY(!QFile::exists(Folders::bannerPicture()));

        TfrmSet bad(*m_dm);
        // The settings file, written by the OKs above, is no picture, so loading it fails.
        QVERIFY(!bad.LoadPictureFile(Folders::settingsFile()));
    }

    // On a LAN client the backup is the server's business: the controls are disabled and their
    // values written back unchanged.
    void lanClientKeepsBackupSettings()
    {
        // These values are set before the dialog is built. The backup path does not exist, yet OK
        // accepts it, because the folder check is skipped on a client.
        AppSettings& s = gSettings();
        s.lan = true;
        s.client = true;
        s.autoBackup = true;
        s.autoBackupPath = TestEnv::root() + "/gone";
        TfrmSet dialog(*m_dm);
        QVERIFY(!box(dialog, "cbxBackup")->isEnabled());
        QVERIFY(!child<QLineEdit>(dialog, "editBackup")->isEnabled());
        QVERIFY(!child<QPushButton>(dialog, "btnBackup")->isEnabled());
        pressOk(dialog);
        // The folder check belongs to the PC that backs up.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(stored("BASIC", "AUTO_BACKUP"), QString("1"));
        QCOMPARE(stored("BASIC", "AUTO_BACKUP_PATH"), TestEnv::root() + "/gone");
        // The LAN flags are set back by hand so they do not reach the tests that follow.
        s.lan = false;
        s.client = false;
    }

    // The web call board's keys are written with the others; a change tells the owner, which
    // starts the board again. Off by default: the controls below the switch wait for it.
    void webBoardKeysWrittenAndAnnounced()
    {
        {
            // The first dialog lives in its own block, so it is destroyed before the second. An
            // untouched OK emits no webBoardChanged.
            TfrmSet dialog(*m_dm);
            QVERIFY(!box(dialog, "chkWebEnabled")->isChecked());
            QVERIFY(!child<QSpinBox>(dialog, "spnWebPort")->isEnabled());
            QSignalSpy changed(&dialog, &TfrmSet::webBoardChanged);
            pressOk(dialog);
            QCOMPARE(changed.size(), 0);
        }
        TfrmSet dialog(*m_dm);
        QSignalSpy changed(&dialog, &TfrmSet::webBoardChanged);
        box(dialog, "chkWebEnabled")->setChecked(true);
        QVERIFY(child<QSpinBox>(dialog, "spnWebPort")->isEnabled());
        child<QSpinBox>(dialog, "spnWebPort")->setValue(8080);
        // The spaces around the address are trimmed before it is written.
        child<QLineEdit>(dialog, "edtWebBind")->setText(" 192.168.1.10 ");
        box(dialog, "chkWebAllowHttp")->setChecked(true);
        pressOk(dialog);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(stored("WEB", "ENABLED"), QString("1"));
        QCOMPARE(stored("WEB", "PORT"), QString("8080"));
        QCOMPARE(stored("WEB", "BIND_ADDRESS"), QString("192.168.1.10"));
        QCOMPARE(stored("WEB", "ALLOW_HTTP"), QString("1"));

        // A new dialog reads the stored values back: the switch is on and the port is 8080.
        TfrmSet again(*m_dm);
        QVERIFY(box(again, "chkWebEnabled")->isChecked());
        QCOMPARE(child<QSpinBox>(again, "spnWebPort")->value(), 8080);
    }

    void lanClientDoesNotServeTheWebBoard()
    {
        // On a LAN client the whole web group is disabled and carries a tooltip; the flags are
        // reset by hand afterwards.
        AppSettings& s = gSettings();
        s.lan = true;
        s.client = true;
        TfrmSet dialog(*m_dm);
        QVERIFY(!child<QGroupBox>(dialog, "grpWeb")->isEnabled());
        QVERIFY(!child<QGroupBox>(dialog, "grpWeb")->toolTip().isEmpty());
        s.lan = false;
        s.client = false;
    }
};

// The moc include that follows is needed because the Q_OBJECT class is declared in this .cpp file.
RINGMATE_TEST_MAIN_WIDGETS(TestSet)
#include "tst_set.moc"
