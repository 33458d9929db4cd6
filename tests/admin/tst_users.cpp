/*
 * Tests the login, user-search and user-master dialogs against a real database. Each test inserts
 * USER_M rows through addUser, drives controls by object name through child, and checks the dialog
 * result, gLoginUser, the stored rows and the messages MsgBox recorded. Time comes from a clock
 * fixed at kNoon in init and advanced by hand for the login wait. init also clears the throttle
 * with a recorded success, resets the logged-in user and deletes every user except admin, whose
 * password is emptied and deletion mark cleared. Each test therefore starts with admin alone and
 * an empty admin password.
 */
#include "clock.h"
#include "codec.h"
#include "db_reads.h"
#include "dm_cmn_u.h"
#include "fb_client.h"
#include "folders.h"
#include "login_throttle.h"
#include "login_u.h"
#include "msg_box.h"
#include "password_hash.h"
#include "search_user_u.h"
#include "settings.h"
#include "test_env.h"
#include "user_u.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// The fixed "now" of every test; the validity boundaries such as "until today" and "deleted
// yesterday" are measured from it.
const QDateTime kNoon(QDate(2025, 6, 10), QTime(12, 0));
// The one message every refused login shows, whatever the reason.
const QString kRefused =
    QStringLiteral("Warning: ユーザIDかパスワードが無効です。もしくは有効期限が過ぎています。");

// Stops the whole run with qFatal when a control is missing, instead of handing back null to be
// dereferenced.
template<typename T>
T* child(QWidget& parent, const char* name)
{
    T* found = parent.findChild<T*>(QLatin1String(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

// Returns the whole current log as UTF-8, or an empty string when the file cannot be opened.
QString logText()
{
    QFile file(Folders::currentLogFile());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// The users dialogs against a real embedded database: logging in (validity, the password
// hash, the wait after wrong tries), picking a user by name, and keeping the user master.
class TestUsers : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TdmCmn> m_dm;

    // Inserts a row with authority 1 and `stored` written as given, whether a hash or clear text.
    // Empty QVariants leave FROMDT, TODT and DEL_DT null, and LISTID defaults to "5".
    void addUser(const QString& id, const QString& name, const QString& stored,
                 const QVariant& from = {}, const QVariant& to = {}, const QVariant& deleted = {},
                 const QString& listId = "5")
    {
        m_dm->ExecSql("insert into USER_M (USERID, USERNM, PASSWD, AUTH, LISTID, FROMDT, TODT, "
                      "DEL_DT) values (?, ?, ?, 1, ?, ?, ?, ?)",
                      {id, name, stored, listId, from, to, deleted});
    }

    // Reads PASSWD as bytes and returns them as Latin-1 text; returns an empty string when the
    // user does not exist.
    QString storedPassword(const QString& id)
    {
        const QList<QVariantList> rows =
            DbReads::rows(m_dm->sqlWork(), "select PASSWD from USER_M where USERID = ?", {id});
        return rows.isEmpty() ? QString() : QString::fromLatin1(rows[0][0].toByteArray());
    }

    // A dialog that was not accepted reports result 0, so a refused try returns false.
    bool tryLogin(TfrmLogin& dialog, const QString& id, const QString& password)
    {
        child<QLineEdit>(dialog, "edtUserId")->setText(id);
        child<QLineEdit>(dialog, "edtPwd")->setText(password);
        child<QPushButton>(dialog, "btnOk")->click();
        return dialog.result() == QDialog::Accepted;
    }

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

    void init()
    {
        Clock::setFixed(kNoon);
        MsgBox::clearShown();
        // A success clears any wrong-try count left by an earlier test, so each test starts
        // without a wait.
        LoginThrottle::recordSuccess();
        gLoginUser() = TUser();
        m_dm->ExecSql("delete from USER_M where USERID <> 'admin'");
        // admin remains the only user, with an empty password and no deletion;
        // wrongTriesSlowTheNextOne logs it in with "".
        m_dm->ExecSql("update USER_M set PASSWD = '', DEL_DT = null where USERID = 'admin'");
    }

    // Stops the fixed clock from carrying into the next test.
    void cleanup() { Clock::reset(); }

    void cleanupTestCase() { m_dm.reset(); }

    // Each kind of refused user gets the same message and leaves no logged-in user.
    void loginByDialog_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariant>("from");
        QTest::addColumn<QVariant>("to");
        QTest::addColumn<QVariant>("deleted");
        QTest::addColumn<bool>("accepted");
        const QVariant none;
        const QDate today = kNoon.date();
        QTest::newRow("right password") << "pw" << none << none << none << true;
        QTest::newRow("wrong password") << "px" << none << none << none << false;
        // A TODT equal to today counts as expired at noon, while tomorrow's date is still valid.
        QTest::newRow("valid until today: expired")
            << "pw" << none << QVariant(today) << none << false;
        QTest::newRow("valid until tomorrow")
            << "pw" << none << QVariant(today.addDays(1)) << none << true;
        QTest::newRow("valid from tomorrow")
            << "pw" << QVariant(today.addDays(1)) << none << none << false;
        // DEL_DT is a time a day before kNoon, so the user is already deleted.
        QTest::newRow("deleted") << "pw" << none << none << QVariant(kNoon.addDays(-1)) << false;
    }

    void loginByDialog()
    {
        QFETCH(QString, typed);
        QFETCH(QVariant, from);
        QFETCH(QVariant, to);
        QFETCH(QVariant, deleted);
        QFETCH(bool, accepted);
        // The stored value is a hash of "pw", so the typed text is checked against a hash.
        addUser("sato", "佐藤", PasswordHash::make("pw"), from, to, deleted);
        TfrmLogin dialog(*m_dm);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("ログイン認証"));
        QCOMPARE(child<QLineEdit>(dialog, "edtPwd")->echoMode(), QLineEdit::Password);
        QCOMPARE(tryLogin(dialog, "sato", typed), accepted);
        QCOMPARE(gLoginUser().USERID, accepted ? QString("sato") : QString());
        QCOMPARE(MsgBox::shownSoFar(), accepted ? QStringList() : QStringList{kRefused});
    }

    // Enter moves to the next input and never presses a button; the focused input is light
    // red.
    void enterMovesOnWithoutPressing()
    {
        TfrmLogin dialog(*m_dm);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* id = child<QLineEdit>(dialog, "edtUserId");
        auto* password = child<QLineEdit>(dialog, "edtPwd");
        id->setFocus();
        // The focused input gets the light red base colour (255, 200, 200).
        QCOMPARE(id->palette().color(QPalette::Base), QColor(255, 200, 200));
        id->setText("admin");
        QTest::keyClick(id, Qt::Key_Return);
        QCOMPARE(dialog.focusWidget(), password);
        QTest::keyClick(password, Qt::Key_Return);
        // The third Return goes to whatever widget holds focus at that point, and still nothing is
        // accepted.
        QTest::keyClick(dialog.focusWidget(), Qt::Key_Return);
        QCOMPARE(dialog.result(), 0);
        QVERIFY(dialog.isVisible());
        QCOMPARE(gLoginUser().USERID, QString());
    }

    // A password still kept in the clear is accepted once and replaced by its hash.
    void clearPasswordUpgradedAtFirstLogin()
    {
        // The password is stored in the clear, as a row from before hashing would be.
        addUser("old", "古い", "secret");
        TfrmLogin dialog(*m_dm);
        QVERIFY(tryLogin(dialog, "old", "secret"));
        const QString stored = storedPassword("old");
        QVERIFY(PasswordHash::isHash(stored));
        QVERIFY(PasswordHash::verify(stored, "secret"));
        // The second login succeeds against the hash that replaced the clear text.
        TfrmLogin again(*m_dm);
        QVERIFY(tryLogin(again, "old", "secret"));
    }

    // Leaving the ID field names the user, or says there is none.
    void userNameShownWhenIdIsLeft_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::newRow("known") << "sato"
                               << "佐藤";
        QTest::newRow("unknown") << "nobody"
                                 << "該当者なし";
        // An empty ID gives the same no-match text as an unknown one.
        QTest::newRow("empty") << ""
                               << "該当者なし";
    }

    void userNameShownWhenIdIsLeft()
    {
        QFETCH(QString, id);
        QFETCH(QString, name);
        addUser("sato", "佐藤", PasswordHash::make("pw"));
        TfrmLogin dialog(*m_dm);
        // Before any ID is entered, the name box already shows the no-match text.
        QCOMPARE(child<QLineEdit>(dialog, "edtUserName")->text(), QStringLiteral("該当者なし"));
        child<QLineEdit>(dialog, "edtUserId")->setText(id);
        // Emits editingFinished by name, which acts like leaving the field without moving focus.
        QMetaObject::invokeMethod(child<QLineEdit>(dialog, "edtUserId"), "editingFinished");
        QCOMPARE(child<QLineEdit>(dialog, "edtUserName")->text(), name);
    }

    // Five wrong tries cost nothing; then each try waits, shown in the dialog, and once the
    // wait is over the right password still logs the administrator in.
    void wrongTriesSlowTheNextOne()
    {
        TfrmLogin dialog(*m_dm);
        auto* ok = child<QPushButton>(dialog, "btnOk");
        // OK is enabled before each of the free tries, and each try shows the refusal message.
        for (int i = 0; i < LoginThrottle::kFreeTries; ++i) {
            QVERIFY(ok->isEnabled());
            QVERIFY(!tryLogin(dialog, "admin", "guess" + QString::number(i)));
        }
        QCOMPARE(MsgBox::shownSoFar().size(), LoginThrottle::kFreeTries);
        QVERIFY(!ok->isEnabled());
        QCOMPARE(LoginThrottle::secondsToWait(), LoginThrottle::kFirstWaitSeconds);
        QVERIFY(child<QLabel>(dialog, "lblWait")->text().contains("5 秒"));

        // A try during the wait is not even checked, even with the right password.
        child<QLineEdit>(dialog, "edtPwd")->setText("");
        // Calls the handler directly because OK is disabled during the wait, and click() does
        // nothing on a disabled button.
        dialog.btnOkClick();
        QCOMPARE(dialog.result(), 0);
        QCOMPARE(MsgBox::shownSoFar().size(), LoginThrottle::kFreeTries);

        // Moves the fixed clock past the whole wait, then polls for up to 3 s until the dialog
        // re-enables OK.
        Clock::advanceMs(LoginThrottle::kFirstWaitSeconds * 1000);
        QTRY_VERIFY_WITH_TIMEOUT(ok->isEnabled(), 3000);
        QVERIFY(child<QLabel>(dialog, "lblWait")->text().isEmpty());

        // One more wrong try waits twice as long.
        QVERIFY(!tryLogin(dialog, "admin", "guess"));
        QCOMPARE(LoginThrottle::secondsToWait(), 2 * LoginThrottle::kFirstWaitSeconds);
        // 2000 ms times kFirstWaitSeconds is twice the first wait, the doubled wait expressed in
        // milliseconds.
        Clock::advanceMs(2000 * LoginThrottle::kFirstWaitSeconds);
        QTRY_VERIFY_WITH_TIMEOUT(ok->isEnabled(), 3000);
        // admin's password is empty after init, and its authority reads 9999.
        QVERIFY(tryLogin(dialog, "admin", ""));
        QCOMPARE(gLoginUser().AUTH, 9999);
        QCOMPARE(LoginThrottle::secondsToWait(), 0);

        // A new dialog after a success starts without a wait.
        TfrmLogin next(*m_dm);
        QVERIFY(child<QPushButton>(next, "btnOk")->isEnabled());
    }

    // The wait text has a line of its own, wide enough for the longest wait, clear of the
    // buttons.
    void waitTextIsNeverCut()
    {
        // The label must be at least as wide as the longest wait text in its own font. Neither
        // button's rectangle, mapped into dialog coordinates, may overlap it.
        TfrmLogin dialog(*m_dm);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* wait = child<QLabel>(dialog, "lblWait");
        const QString longest =
            QStringLiteral("ログインの失敗が続いたため、あと 60 秒お待ちください。");
        QVERIFY(wait->width() >= wait->fontMetrics().horizontalAdvance(longest));
        for (const char* button : {"btnOk", "btnClose"}) {
            const QWidget* b = child<QPushButton>(dialog, button);
            const QRect buttonArea(b->mapTo(&dialog, QPoint(0, 0)), b->size());
            const QRect waitArea(wait->mapTo(&dialog, QPoint(0, 0)), wait->size());
            QVERIFY(!buttonArea.intersects(waitArea));
        }
    }

    // The search lists users valid at this moment whose name contains the text.
    void searchListsValidUsers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        // The expected order matches the LISTIDs 1, 2 and 3 that the test gives admin, sato and
        // suzuki.
        QTest::newRow("all") << "" << QStringList{"管理者", "佐藤一郎", "鈴木"};
        QTest::newRow("part of a name") << "一" << QStringList{"佐藤一郎"};
        QTest::newRow("no match") << "山" << QStringList{};
    }

    void searchListsValidUsers()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        m_dm->ExecSql("update USER_M set LISTID = '1' where USERID = 'admin'");
        // sato is valid until tomorrow's noon and suzuki since a minute ago. ended, later and gone
        // are excluded by their TODT of today, FROMDT of tomorrow and DEL_DT of yesterday. All
        // three excluded names contain "一", so "part of a name" proves that validity filters them
        // and not the text alone.
        addUser("sato", "佐藤一郎", "", {}, QVariant(kNoon.addDays(1)), {}, "2");
        addUser("suzuki", "鈴木", "", QVariant(kNoon.addSecs(-60)), {}, {}, "3");
        addUser("ended", "終了一", "", {}, QVariant(kNoon.date()), {});
        addUser("later", "未来一", "", QVariant(kNoon.date().addDays(1)), {}, {});
        addUser("gone", "削除一", "", {}, {}, QVariant(kNoon.addDays(-1)));
        TfrmSearchUser search(*m_dm);
        QCOMPARE(search.windowTitle(), QStringLiteral("ユーザ検索"));
        child<QLineEdit>(search, "edtName")->setText(text);
        // The search button is enabled before the search and disabled once the list is built.
        QVERIFY(child<QPushButton>(search, "btnSearch")->isEnabled());
        search.MakeMainList();
        QVERIFY(!child<QPushButton>(search, "btnSearch")->isEnabled());
        auto* list = child<QListWidget>(search, "lboxMain");
        QStringList listed;
        for (int i = 0; i < list->count(); ++i)
            listed << list->item(i)->text();
        QCOMPARE(listed, names);
        // Building the list selects nobody.
        QCOMPARE(search.selectedUserId(), QString());
    }

    // Before anybody has logged in the dialog lists nobody: no user search, and a password
    // of 64 characters fits.
    void loginDialogListsNoUsers()
    {
        const QString longPassword(64, QLatin1Char('p'));
        // A 64-character password is hashed and stored, then must log in unchanged.
        addUser("suzuki", "鈴木", PasswordHash::make(longPassword));
        TfrmLogin dialog(*m_dm);
        QVERIFY(dialog.findChildren<QPushButton*>("btnSearch").isEmpty());
        QVERIFY(dialog.findChildren<QListWidget*>().isEmpty());
        QVERIFY(tryLogin(dialog, "suzuki", longPassword));
    }

    // Validation: the first missing field is named and gets the focus; nothing is stored.
    void registerValidates_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("auth");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("field");
        // An ID or name made only of spaces counts as missing.
        QTest::newRow("no ID") << "  "
                               << "名前" << 0 << "ユーザIDを入力してください。"
                               << "edtId";
        QTest::newRow("no name") << "u1"
                                 << " " << 0 << "ユーザ名を入力してください。"
                                 << "edtName";
        // Index -1 leaves the authority box with no selection.
        QTest::newRow("no authority") << "u1"
                                      << "名前" << -1 << "権限を選択してください。"
                                      << "cbxAuth";
        // Ten kanji encode to 20 bytes in tenKanjiNameIsStored, so eleven give 22, which exceeds
        // the name column.
        QTest::newRow("eleven kanji for twenty bytes")
            << "u1" << QStringLiteral("一二三四五六七八九十壱") << 0
            << QStringLiteral(
                   "ユーザ名が長すぎます。全角10文字（半角20文字）以内で入力してください。")
            << "edtName";
        // Five kana encode to 10 bytes, beyond the ID's 8.
        QTest::newRow("kana ID beyond eight bytes")
            << QStringLiteral("あいうえお") << "名前" << 0
            << QStringLiteral(
                   "ユーザIDが長すぎます。全角4文字（半角8文字）以内で入力してください。")
            << "edtId";
        // The emoji cannot be encoded, and the message quotes it.
        QTest::newRow("emoji in the name")
            << "u1" << QStringLiteral("山田😀") << 0
            << QStringLiteral("ユーザ名に保存できない文字「😀」が含まれています。"
                              "この文字を削除するか、別の文字に置き換えてください。")
            << "edtName";
    }

    // A name of ten kanji fills the twenty bytes of its column exactly and is stored.
    void tenKanjiNameIsStored()
    {
        // Ten kanji take exactly 20 bytes, so the name is stored without a message as its Sjis
        // encoding.
        TfrmUser dialog(*m_dm);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QString name = QStringLiteral("一二三四五六七八九十");
        child<QLineEdit>(dialog, "edtId")->setText("u10");
        child<QLineEdit>(dialog, "edtName")->setText(name);
        child<QComboBox>(dialog, "cbxAuth")->setCurrentIndex(0);
        child<QPushButton>(dialog, "btnInsert")->click();
        QCOMPARE(MsgBox::shownSoFar(), QStringList());
        const QList<QVariantList> rows =
            DbReads::rows(m_dm->sqlWork(), "select USERNM from USER_M where USERID = 'u10'", {});
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][0].toByteArray(), Sjis::encode(name));
        QCOMPARE(rows[0][0].toByteArray().size(), 20);
    }

    void registerValidates()
    {
        QFETCH(QString, id);
        QFETCH(QString, name);
        QFETCH(int, auth);
        QFETCH(QString, message);
        QFETCH(QString, field);
        TfrmUser dialog(*m_dm);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        child<QLineEdit>(dialog, "edtId")->setText(id);
        child<QLineEdit>(dialog, "edtName")->setText(name);
        child<QComboBox>(dialog, "cbxAuth")->setCurrentIndex(auth);
        // Ok answers the warning box.
        MsgBox::setNextAnswer(MsgBox::Ok);
        child<QPushButton>(dialog, "btnInsert")->click();
        QCOMPARE(MsgBox::shownSoFar(), QStringList{"Warning: " + message});
        QVERIFY(dialog.focusWidget());
        QCOMPARE(dialog.focusWidget()->objectName(), field);
        // Only admin is in USER_M, so nothing was inserted.
        QCOMPARE(DbReads::count(m_dm->sqlWork(), "select count(*) from USER_M"), 1);
    }

    // Register, update without a question, delete (the row stays and is listed grey with
    // its time when asked for), register again after the question: the row is revived.
    void userLifecycle()
    {
        TfrmUser dialog(*m_dm);
        // Counts every change the dialog reports; the total is checked at the end.
        QSignalSpy changed(&dialog, &TfrmUser::usersChanged);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* grid = child<QTableWidget>(dialog, "sgdMain");
        QCOMPARE(grid->rowCount(), 1); // the administrator

        child<QLineEdit>(dialog, "edtId")->setText("tanaka");
        child<QLineEdit>(dialog, "edtName")->setText("田中");
        child<QLineEdit>(dialog, "edtPwd")->setText("pw1");
        child<QComboBox>(dialog, "cbxAuth")->setCurrentIndex(0);
        child<QLineEdit>(dialog, "edtListId")->setText("2");
        child<QCheckBox>(dialog, "chkTo")->setChecked(true);
        child<QDateEdit>(dialog, "dtpTo")->setDate(QDate(2025, 7, 1));
        child<QPushButton>(dialog, "btnInsert")->click();
        QVERIFY(MsgBox::shownSoFar().isEmpty());
        QCOMPARE(grid->rowCount(), 2);
        QCOMPARE(grid->item(1, 0)->text(), QString("tanaka"));
        // Authority index 0 is shown by its text in column 2, and the TODT appears in column 5
        // formatted as yyyy/MM/dd.
        QCOMPARE(grid->item(1, 2)->text(), QString("一般"));
        QCOMPARE(grid->item(1, 5)->text(), QString("2025/07/01"));
        QCOMPARE(grid->item(1, 4)->text(), QString());
        QVERIFY(grid->item(1, 0)->isSelected());
        // The password is stored only as a hash of "pw1", and the clear text is never written to
        // the log.
        const QString hash = storedPassword("tanaka");
        QVERIFY(PasswordHash::verify(hash, "pw1"));
        QVERIFY(!logText().contains("pw1"));

        // The saved user stays marked but the inputs are empty for the next one; a click on
        // the row takes it in again. Its password is never shown; an empty box keeps it.
        QCOMPARE(child<QLineEdit>(dialog, "edtId")->text(), QString());
        QVERIFY(!child<QCheckBox>(dialog, "chkTo")->isChecked());
        // A click in the centre of the row's first cell loads that user into the inputs.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualItemRect(grid->item(1, 0)).center());
        QCOMPARE(child<QLineEdit>(dialog, "edtId")->text(), QString("tanaka"));
        QCOMPARE(child<QLineEdit>(dialog, "edtPwd")->text(), QString());
        child<QLineEdit>(dialog, "edtName")->setText("田中次郎");
        child<QComboBox>(dialog, "cbxAuth")->setCurrentIndex(1);
        child<QPushButton>(dialog, "btnInsert")->click();
        QVERIFY(MsgBox::shownSoFar().isEmpty());
        QCOMPARE(grid->item(1, 1)->text(), QString("田中次郎"));
        QCOMPARE(grid->item(1, 2)->text(), QString("管理者"));
        // An empty password box on update keeps the earlier hash unchanged.
        QCOMPARE(storedPassword("tanaka"), hash);

        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualItemRect(grid->item(1, 0)).center());
        // Ok confirms the deletion. The row leaves the grid but stays in USER_M with DEL_DT set.
        MsgBox::setNextAnswer(MsgBox::Ok);
        child<QPushButton>(dialog, "btnDelete")->click();
        QCOMPARE(MsgBox::shownSoFar(), QStringList{"Confirmation: 削除してよろしいですか？"});
        QCOMPARE(grid->rowCount(), 1);
        QCOMPARE(DbReads::count(m_dm->sqlWork(),
                                "select count(*) from USER_M where USERID = 'tanaka' and "
                                "DEL_DT is not null"),
                 1);
        // Listing deleted users brings the row back, with the fixed clock's time in column 6 and a
        // grey background.
        child<QCheckBox>(dialog, "cbxDeleteView")->setChecked(true);
        QCOMPARE(grid->rowCount(), 2);
        QCOMPARE(grid->item(1, 6)->text(), kNoon.toString("yyyy/MM/dd HH:mm"));
        QCOMPARE(grid->item(1, 0)->background().color(), QColor(128, 128, 128));

        // Registering the deleted ID again asks first; Cancel changes nothing, OK revives.
        MsgBox::clearShown();
        child<QLineEdit>(dialog, "edtId")->setText("tanaka");
        child<QLineEdit>(dialog, "edtName")->setText("田中");
        child<QComboBox>(dialog, "cbxAuth")->setCurrentIndex(0);
        // Cancel leaves the deletion time in place.
        MsgBox::setNextAnswer(MsgBox::Cancel);
        child<QPushButton>(dialog, "btnInsert")->click();
        QCOMPARE(grid->item(1, 6)->text(), kNoon.toString("yyyy/MM/dd HH:mm"));
        child<QLineEdit>(dialog, "edtId")->setText("tanaka");
        child<QLineEdit>(dialog, "edtName")->setText("田中");
        child<QComboBox>(dialog, "cbxAuth")->setCurrentIndex(0);
        MsgBox::setNextAnswer(MsgBox::Ok);
        child<QPushButton>(dialog, "btnInsert")->click();
        const QString question = "Warning: 既に削除されたIDですが再登録してよろしいですか？";
        // The question was asked once for each registration attempt, two in all.
        QCOMPARE(MsgBox::shownSoFar(), (QStringList{question, question}));
        QCOMPARE(grid->item(1, 6)->text(), QString());
        // Four changes are counted: register, update, delete and revive; the cancelled
        // registration adds none.
        QCOMPARE(changed.count(), 4);

        // The revived user logs in with the password kept.
        TfrmLogin login(*m_dm);
        // The revived user logs in with the hash of "pw1" kept from the first registration.
        QVERIFY(tryLogin(login, "tanaka", "pw1"));
    }
};

// The moc include that follows is needed because TestUsers is declared with Q_OBJECT in this
// source file rather than in a header.
RINGMATE_TEST_MAIN_WIDGETS(TestUsers)
#include "tst_users.moc"
