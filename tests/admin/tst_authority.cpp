// Authority with the login on, against a real embedded database: every administrator-only
// operation refused to a 一般 user and done for a 管理者, and the user master keeping the
// office out of a lock-out (the last administrator, the logged-in user, validity ranges).
#include "authority.h"
#include "clock.h"
#include "cust_options.h"
#include "db_reads.h"
#include "dm_cmn_u.h"
#include "folders.h"
#include "msg_box.h"
#include "password_hash.h"
#include "set_u.h"
#include "settings.h"
#include "support_masters.h"
#include "test_env.h"
#include "user_u.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

const QDateTime kNoon(QDate(2026, 6, 10), QTime(12, 0));

using Operation = std::function<void(TdmCmn&)>;

TUserRow userRow(const QString& id, int auth, const QDateTime& from = {}, const QDateTime& to = {})
{
    TUserRow row;
    row.USERID = id;
    row.USERNM = id;
    row.AUTH = auth;
    row.FROMDT = from;
    row.TODT = to;
    return row;
}

} // namespace

Q_DECLARE_METATYPE(Operation)

class TestAuthority : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TdmCmn> m_dm;

    // Inserts the row straight through SQL rather than through SaveUser, so no authority or
    // lock-out check is applied; the password is stored as PasswordHash::make of the given text
    // and LISTID is always '5'.
    void addUser(const QString& id, int auth, const QString& password = QString())
    {
        m_dm->ExecSql("insert into USER_M (USERID, USERNM, PASSWD, AUTH, LISTID) "
                      "values (?, ?, ?, ?, '5')",
                      {id, id, PasswordHash::make(password), auth});
    }

    // Replaces the global login user with `id` as both ID and name, an empty third field and the
    // given authority; the operations under test are run with this user logged in.
    void logInAs(const QString& id, int auth) { gLoginUser() = TUser{id, id, QString(), auth}; }

    // Runs a count query on the data module's sqlWork connection and returns the number it yields.
    int count(const QString& sql, const QVariantList& values = {})
    {
        return DbReads::count(m_dm->sqlWork(), sql, values);
    }

private Q_SLOTS:
    // Folders and the ini file are set up before the data module is built, and the message-box
    // answer is queued before EnsureDatabaseFile so its question on a new database gets an answer;
    // the tables are initialised last.
    void initTestCase()
    {
        Folders::createAtStart();
        ReadInifile();
        m_dm = std::make_unique<TdmCmn>();
        MsgBox::setNextAnswer(MsgBox::No); // the support-records question of a new database
        m_dm->EnsureDatabaseFile();
        m_dm->InitTables();
    }

    // Each test starts from the same state: clock fixed at kNoon, no recorded messages, login on,
    // only 'admin' left with password "secret", AUTH 9999 and no deletion or validity limits, plus
    // a general clerk and an administrator boss, both with password "pw".
    void init()
    {
        Clock::setFixed(kNoon);
        MsgBox::clearShown();
        gSettings().loginAuth = true;
        m_dm->ExecSql("delete from USER_M where USERID <> 'admin'");
        m_dm->ExecSql("update USER_M set PASSWD = ?, AUTH = 9999, DEL_DT = null, FROMDT = null, "
                      "TODT = null where USERID = 'admin'",
                      {PasswordHash::make("secret")});
        addUser("clerk", Authority::kGeneral, "pw");
        addUser("boss", Authority::kAdministrator, "pw");
        // LOG is emptied and given exactly one incoming call, dated inside the range the
        // history-deletion row passes to DeleteCalls, so that row's count turns from 0 to 1 only
        // once this call is gone.
        m_dm->DeleteTable("LOG");
        TLog oldCall;
        oldCall.DT_FROM = QDateTime(QDate(2020, 1, 15), QTime(9, 0));
        oldCall.TEL_NO = "0312345678";
        oldCall.TEL_TYPE = QStringLiteral("着信");
        oldCall.PORT_NO = 1;
        m_dm->InsertLog(oldCall);
    }

    // Login, login user and clock are global state, so each is put back after every test to keep
    // later slots and tests unaffected.
    void cleanup()
    {
        gSettings().loginAuth = false;
        gLoginUser() = TUser();
        Clock::reset();
    }

    void cleanupTestCase() { m_dm.reset(); }

    // Each row pairs an operation with a count query that yields 0 before the operation has taken
    // effect and 1 after, so one query proves both the refusal and the success.
    void administratorOnlyOperations_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("done"); // counts 1 once the operation has been done

        QTest::newRow("user master")
            << Operation([](TdmCmn& dm) { dm.SaveUser(userRow("new1", 1), "pw", true); })
            << "select count(*) from USER_M where USERID = 'new1'";
        QTest::newRow("user deletion")
            << Operation([](TdmCmn& dm) { dm.DeleteUser("clerk"); })
            << "select count(*) from USER_M where USERID = 'clerk' and DEL_DT is not null";
        QTest::newRow("support type master") << Operation([](TdmCmn& dm) {
            SupportMasters::save(dm, TSupportMaster::Type, {"T9", "訪問", "9", {}});
        }) << "select count(*) from ACCEPT_TYPE where TYPE_ID = 'T9'";
        QTest::newRow("supplementary field") << Operation([](TdmCmn& dm) {
            CustOptions::saveSlot(dm, {20, "趣味", "s"});
        }) << "select count(*) from OPTION_M where OPTION_ID = 20 and DEL_DT is null";
        // RDB$DATABASE is the Firebird system table with a single row, so this query yields 1
        // exactly when LOG holds no rows and 0 otherwise.
        QTest::newRow("history deletion")
            << Operation([](TdmCmn& dm) { dm.DeleteCalls(QDate(2020, 1, 1), QDate(2020, 2, 1)); })
            << "select count(*) from RDB$DATABASE where not exists (select 1 from LOG)";
        QTest::newRow("external program") << Operation([](TdmCmn& dm) {
            TInterfaceInfo info;
            info.IF_NO = 77;
            info.IF_NAME = "販売管理";
            info.IF_TYPE = "EXE";
            dm.InsertInterface(info);
        }) << "select count(*) from INTERFACE where IF_NO = 77";
        QTest::newRow("port settings") << Operation([](TdmCmn& dm) { dm.ReplacePorts({2}); })
                                       << "select count(*) from PORT_T where PORT_NO = 2";
    }

    // The general user must get Authority::Refused with the count still 0; only then is the same
    // operation run as administrator, and the count must reach 1, so the refused attempt cannot
    // have done part of the work.
    void administratorOnlyOperations()
    {
        QFETCH(Operation, operation);
        QFETCH(QString, done);

        logInAs("clerk", Authority::kGeneral);
        QVERIFY_THROWS_EXCEPTION(Authority::Refused, operation(*m_dm));
        QCOMPARE(count(done), 0);

        logInAs("boss", Authority::kAdministrator);
        operation(*m_dm);
        QCOMPARE(count(done), 1);
    }

    // The settings dialog stores nothing for a 一般 user and says why.
    void settingsRefusedToGeneralUser()
    {
        // Both roles are tried, each with a fresh dialog and cleared messages: the administrator's
        // OK is accepted with no message, the general user's is rejected with one warning carrying
        // the Settings refusal text.
        for (const bool administrator : {false, true}) {
            logInAs(administrator ? "boss" : "clerk",
                    administrator ? Authority::kAdministrator : Authority::kGeneral);
            MsgBox::clearShown();
            TfrmSet dialog(*m_dm);
            dialog.show();
            dialog.findChild<QPushButton*>("btnOK")->click();
            QCOMPARE(dialog.result(),
                     administrator ? int(QDialog::Accepted) : int(QDialog::Rejected));
            QCOMPARE(MsgBox::shownSoFar(),
                     administrator
                         ? QStringList()
                         : QStringList{"Warning: " +
                                       Authority::refusal(Authority::Operation::Settings)});
        }
    }

    // Nobody locks the office out: each change refused leaves the user master as it was.
    void lockOutRefused_data()
    {
        // The user logged in (always with administrator authority) while the operation runs; every
        // row's operation must be refused.
        QTest::addColumn<QString>("loggedIn");
        QTest::addColumn<Operation>("operation");

        // One day after the fixed clock time, used both as a validity start still in the future
        // and as a start later than an end of kNoon.
        const auto tomorrow = kNoon.addDays(1);
        // boss is gone: admin is the last valid administrator.
        QTest::newRow("delete the last administrator")
            << "boss" << Operation([](TdmCmn& dm) { dm.DeleteUser("admin"); });
        QTest::newRow("demote the last administrator") << "boss" << Operation([](TdmCmn& dm) {
            dm.SaveUser(userRow("admin", Authority::kGeneral), QString(), false);
        });
        // TODT is the start of kNoon's own day, earlier than the fixed noon, so admin would
        // already be past his validity.
        QTest::newRow("invalidate the last administrator from today")
            << "boss" << Operation([](TdmCmn& dm) {
                   dm.SaveUser(
                       userRow("admin", Authority::kAdministrator, {}, kNoon.date().startOfDay()),
                       QString(), false);
               });
        QTest::newRow("last administrator valid only from tomorrow")
            << "boss" << Operation([tomorrow](TdmCmn& dm) {
                   dm.SaveUser(userRow("admin", Authority::kAdministrator, tomorrow), QString(),
                               false);
               });
        // boss is revived first so another valid administrator exists; the refusal can then come
        // only from deleting the logged-in user.
        QTest::newRow("delete oneself") << "admin" << Operation([](TdmCmn& dm) {
            dm.ExecSql("update USER_M set DEL_DT = null where USERID = 'boss'");
            dm.DeleteUser("admin");
        });
        QTest::newRow("demote oneself") << "admin" << Operation([](TdmCmn& dm) {
            dm.ExecSql("update USER_M set DEL_DT = null where USERID = 'boss'");
            dm.SaveUser(userRow("admin", Authority::kGeneral), QString(), false);
        });
        QTest::newRow("validity that ends before it starts")
            << "admin" << Operation([tomorrow](TdmCmn& dm) {
                   // Starts one day after kNoon but ends at kNoon, so the end comes before the
                   // start.
                   dm.SaveUser(userRow("new2", Authority::kGeneral, tomorrow, kNoon), "pw", true);
               });
    }

    // boss is marked deleted at kNoon, leaving admin the only valid administrator unless the
    // operation itself revives boss; boss is left out of both snapshots because the self rows
    // change his DEL_DT before the refused call, while every other row must be unchanged.
    void lockOutRefused()
    {
        QFETCH(QString, loggedIn);
        QFETCH(Operation, operation);

        m_dm->ExecSql("update USER_M set DEL_DT = ? where USERID = 'boss'", {kNoon});
        logInAs(loggedIn, Authority::kAdministrator);
        const QList<QVariantList> before = DbReads::rows(
            m_dm->sqlWork(), "select USERID, AUTH, FROMDT, TODT, DEL_DT from USER_M where "
                             "USERID <> 'boss' order by USERID");
        QVERIFY_THROWS_EXCEPTION(Authority::Refused, operation(*m_dm));
        QCOMPARE(DbReads::rows(m_dm->sqlWork(),
                               "select USERID, AUTH, FROMDT, TODT, DEL_DT from USER_M where "
                               "USERID <> 'boss' order by USERID"),
                 before);
        QVERIFY(m_dm->ValidAdministrators() >= 1);
    }

    // With a second administrator the first one may go, be demoted or end.
    void anotherAdministratorAllowsTheChange()
    {
        // With boss a valid administrator, admin is demoted, then restored as administrator but
        // ending a day before kNoon, then deleted; each change is allowed, and only boss remains
        // valid, giving 1.
        logInAs("boss", Authority::kAdministrator);
        m_dm->SaveUser(userRow("admin", Authority::kGeneral), QString(), false);
        m_dm->SaveUser(userRow("admin", Authority::kAdministrator, {}, kNoon.addDays(-1)),
                       QString(), false);
        m_dm->DeleteUser("admin");
        QCOMPARE(m_dm->ValidAdministrators(), 1);
    }

    // The dialog: the refusal is a warning, and a saved user leaves empty inputs for the
    // next one.
    void userDialogWarnsAndStartsTheNextUserEmpty()
    {
        // Ok is queued for any question the deletion asks; the last message must be the warning
        // that the logged-in user himself cannot be deleted.
        logInAs("admin", Authority::kAdministrator);
        TfrmUser dialog(*m_dm);
        dialog.show();
        auto* id = dialog.findChild<QLineEdit*>("edtId");
        id->setText("admin");
        MsgBox::setNextAnswer(MsgBox::Ok);
        dialog.findChild<QPushButton*>("btnDelete")->click();
        QCOMPARE(MsgBox::shownSoFar().last(),
                 QStringLiteral("Warning: ログイン中のユーザ自身は削除できません。"));

        // A new general user (combo index 0) with an end date 30 days after kNoon is inserted; the
        // row must hold that TODT, and the dialog must then show an empty ID and an unchecked end
        // box.
        id->setText("temp1");
        dialog.findChild<QLineEdit*>("edtName")->setText("臨時");
        dialog.findChild<QComboBox*>("cbxAuth")->setCurrentIndex(0);
        dialog.findChild<QCheckBox*>("chkTo")->setChecked(true);
        dialog.findChild<QDateEdit*>("dtpTo")->setDate(kNoon.date().addDays(30));
        dialog.findChild<QPushButton*>("btnInsert")->click();
        QCOMPARE(count("select count(*) from USER_M where USERID = 'temp1' and TODT = ?",
                       {kNoon.date().addDays(30)}),
                 1);
        QCOMPARE(id->text(), QString());
        QVERIFY(!dialog.findChild<QCheckBox*>("chkTo")->isChecked());
    }

    // Turning the login on asks for a password when an administrator has none.
    void loginNeedsAdministratorPasswords()
    {
        // Login is turned off so the dialog starts with it off, and boss gets the hash of an empty
        // password; OK must then be rejected with a message naming boss and leave login off.
        gSettings().loginAuth = false;
        m_dm->ExecSql("update USER_M set PASSWD = ? where USERID = 'boss'",
                      {PasswordHash::make(QString())});
        TfrmSet dialog(*m_dm);
        dialog.show();
        dialog.findChild<QCheckBox*>("cbxLoginAuth")->setChecked(true);
        dialog.findChild<QPushButton*>("btnOK")->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!gSettings().loginAuth);
        QVERIFY(MsgBox::shownSoFar().last().contains("管理者「boss」にパスワード"));

        // After boss gets a real password, OK on the same open dialog is accepted and login is
        // switched on.
        m_dm->ExecSql("update USER_M set PASSWD = ? where USERID = 'boss'",
                      {PasswordHash::make("pw")});
        dialog.findChild<QPushButton*>("btnOK")->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(gSettings().loginAuth);
    }
};

RINGMATE_TEST_MAIN_WIDGETS(TestAuthority)
#include "tst_authority.moc"
