// Calls that ring while the login dialog waits: the line on a pseudo-terminal answers each
// one and the database records it before anybody has logged in; the window shows them once
// someone does, and a refused login still leaves them recorded.
#include "db_login.h"
#include "db_reads.h"
#include "dm_cmn_u.h"
#include "fb_client.h"
#include "folders.h"
#include "login_u.h"
#include "msg_box.h"
#include "password_hash.h"
#include "pty_device.h"
#include "ringmate_u.h"
#include "settings.h"
#include "test_env.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

const QByteArray kAck("\x06");
const QStringList kNumbers{"0311110001", "0311110002", "0311110003", "0311110004", "0311110005"};

QByteArray adapterRecord(const QString& number)
{
    return QByteArray("\x02") + "A12345678" + number.toLatin1() + QByteArray("\x03");
}

} // namespace

class TestLoginStart : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PtyDevice> m_com1;
    std::unique_ptr<TdmCmn> m_dm;
    std::unique_ptr<FbConnection> m_peer;

    int loggedCalls()
    {
        FbQuery q(*m_peer);
        return DbReads::count(q, "select count(*) from LOG where TEL_NO starting with '031111'");
    }

    // Rings every number while the dialog is open and waits for each answer and LOG row;
    // true when all of them came.
    bool ringAll()
    {
        m_com1->takeReceived();
        for (const QString& number : kNumbers) {
            if (!m_com1->write(adapterRecord(number)) || !m_com1->waitForReceived(1))
                return false;
            if (m_com1->takeReceived() != kAck)
                return false;
        }
        QElapsedTimer waited;
        waited.start();
        while (loggedCalls() < int(kNumbers.size()) && waited.elapsed() < 10000)
            QTest::qWait(50);
        return loggedCalls() == int(kNumbers.size());
    }

    // The login dialog of the start: the calls ring while it is open, then `password` is
    // typed for admin (a null one closes the dialog).
    void loginAfterCalls(const QString& password, bool* allRecorded)
    {
        TfrmMain::setLoginDialog([this, password, allRecorded](TdmCmn& dm, QWidget* parent) {
            TfrmLogin dialog(dm, parent);
            QTimer::singleShot(0, &dialog, [this, &dialog, password, allRecorded] {
                *allRecorded = ringAll();
                if (password.isNull()) {
                    dialog.close();
                    return;
                }
                dialog.findChild<QLineEdit*>("edtUserId")->setText("admin");
                dialog.findChild<QLineEdit*>("edtPwd")->setText(password);
                dialog.findChild<QPushButton*>("btnOk")->click();
            });
            return dialog.exec() == QDialog::Accepted;
        });
    }

private Q_SLOTS:
    void initTestCase()
    {
        Folders::createAtStart();
        ReadInifile();
        m_com1 = std::make_unique<PtyDevice>();
        m_com1->mapToCom(1);
        m_dm = std::make_unique<TdmCmn>();
        // The first start creates the database and asks about support records.
        MsgBox::setNextAnswer(MsgBox::No);
        QVERIFY(!TfrmMain(*m_dm, QStringList()).startupAbandoned());
        m_dm->ExecSql("update USER_M set PASSWD = ? where USERID = 'admin'",
                      {PasswordHash::make("secret")});
        m_peer = std::make_unique<FbConnection>();
        m_peer->setDatabaseName(Folders::defaultDatabaseFile());
        m_peer->setLogin(DbLogin::user(), DbLogin::password());
        gSettings().loginAuth = true;
    }

    void init()
    {
        m_dm->DeleteTable("LOG");
        MsgBox::clearShown();
    }

    void cleanupTestCase()
    {
        TfrmMain::setLoginDialog({});
        gSettings().loginAuth = false;
        m_peer.reset();
        m_dm.reset();
    }

    // Five calls while the dialog waits: all answered and recorded; after the login the day
    // list holds each of them once and the number box the newest.
    void callsRingingDuringLoginAreShownAfterIt()
    {
        bool allRecorded = false;
        loginAfterCalls("secret", &allRecorded);
        TfrmMain window(*m_dm, QStringList());
        QVERIFY(allRecorded);
        QVERIFY(!window.startupAbandoned());
        window.showAtStart();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QTRY_COMPARE(window.findChild<QLineEdit*>("edtCall")->text(), kNumbers.last());
        QTRY_VERIFY(window.callsSettled());
        auto* grid = window.findChild<QTableWidget*>("sgdLog");
        QStringList listed;
        for (int r = 0; r < grid->rowCount(); ++r)
            if (const QTableWidgetItem* number = grid->item(r, 1))
                listed << number->text();
        listed.sort();
        QCOMPARE(listed, kNumbers);
        QCOMPARE(loggedCalls(), int(kNumbers.size()));
    }

    // Nobody logs in: the calls stay recorded, and the program ends without a window.
    void refusedLoginKeepsTheCalls()
    {
        bool allRecorded = false;
        loginAfterCalls(QString(), &allRecorded);
        TfrmMain window(*m_dm, QStringList());
        QVERIFY(allRecorded);
        QVERIFY(window.startupAbandoned());
        QCOMPARE(loggedCalls(), int(kNumbers.size()));
    }
};

RINGMATE_TEST_MAIN_WIDGETS(TestLoginStart)
#include "tst_login_start.moc"
