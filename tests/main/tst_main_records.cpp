// The main window's openers of the phone-book editor, the call memo and the customer lookup,
// in the program's own TfrmMain: its buttons, the call list's double-clicks and a customer
// card's lists and "(S)" button. Each change is stored, the lists show it and the change is
// announced once for the other stations.
#include "clock.h"
#include "cust_lists.h"
#include "db_reads.h"
#include "dm_cmn_u.h"
#include "fb_client.h"
#include "folders.h"
#include "fra_cust_u.h"
#include "main_window_fixture.h"
#include "memo_u.h"
#include "modal_driver.h"
#include "msg_box.h"
#include "pty_device.h"
#include "ringmate_u.h"
#include "search_u.h"
#include "settings.h"
#include "tels_u.h"
#include "test_env.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

#include <memory>

class TestMainRecords : public QObject, private MainWindowFixture
{
    Q_OBJECT

private:
    QString storedMemo(int logNo)
    {
        FbQuery& q = m_dm->sqlWork2();
        q.setSql("select TEL_MEMO from LOG where LOG_NO = ?");
        q.bind(logNo);
        q.open();
        const QString memo = q.field(0).asString();
        q.close();
        return memo;
    }

    // Renames the number shown in the phone-book editor and saves it.
    static void renameInTelBook(TfrmTels* tels, const QString& expectedNumber, const QString& name)
    {
        QCOMPARE(tels->Values().TEL_NO, expectedNumber);
        tels->findChild<QPushButton*>("btnEdit")->click();
        tels->findChild<QLineEdit*>("edtCaller")->setText(name);
        tels->findChild<QPushButton*>("btnOk")->click();
        tels->findChild<QPushButton*>("btnClose")->click();
    }

    static void writeMemo(TfrmMemo* memo, const QString& text)
    {
        memo->findChild<QPlainTextEdit*>("memMemo")->setPlainText(text);
        memo->findChild<QPushButton*>("BtnOk")->click();
    }

private Q_SLOTS:
    void initTestCase() { prepareOnce(); }

    void init()
    {
        MsgBox::clearShown();
        gSettings().useAccept = false;
        gSettings().lan = false;
        gSettings().client = false;
        for (const char* table : {"ACCEPT_T", "LOG", "TELS", "CUSTOMER"})
            m_dm->DeleteTable(QLatin1String(table));
    }

    void cleanup()
    {
        m_window.reset();
        gSettings().lan = false;
    }

    void cleanupTestCase() { m_dm.reset(); }

    // "電話帳(&T)" and a double-click on a call's number: the editor for that number; a saved
    // change refreshes the list, is announced, and the number box shows what the editor
    // ended on.
    void telBookOpeners_data()
    {
        QTest::addColumn<bool>("fromList");
        QTest::newRow("button") << false;
        QTest::newRow("call list number") << true;
    }

    void telBookOpeners()
    {
        QFETCH(bool, fromList);
        addCustomer("0311112222", QStringLiteral("山田商店"));
        storeCall("0311112222");
        openWindow();
        gSettings().lan = true; // a server announces changes to its clients
        auto* log = child<QTableWidget>("sgdLog");
        log->selectRow(0);
        whenModal<TfrmTels>([](TfrmTels* tels) {
            renameInTelBook(tels, "0311112222", QStringLiteral("山田本店"));
        });
        if (fromList)
            Q_EMIT log->cellDoubleClicked(0, CustLists::LogTelNo);
        else
            child<QPushButton>("btnTelBook")->click();
        TTels stored;
        QVERIFY(m_dm->GetTels("0311112222", stored));
        QCOMPARE(stored.CALLER, QStringLiteral("山田本店"));
        QCOMPARE(m_window->lastAnnouncement(), QString("OTH010000000"));
        QCOMPARE(child<QLineEdit>("edtCall")->text(), QString("0311112222"));
        QCOMPARE(child<QLabel>("pnlCallName")->text(), QStringLiteral("山田本店"));
        QCOMPARE(m_window->focusWidget(), static_cast<QWidget*>(child<QLineEdit>("edtCall")));
    }

    // Closing the editor without a change announces nothing.
    void telBookWithoutChange()
    {
        openWindow();
        gSettings().lan = true;
        child<QLineEdit>("edtCall")->setText("0399998888");
        whenModal<TfrmTels>([](TfrmTels* tels) {
            QCOMPARE(tels->Values().TEL_NO, QString());
            tels->findChild<QPushButton*>("btnClose")->click();
        });
        child<QPushButton>("btnTelBook")->click();
        QCOMPARE(m_window->lastAnnouncement(), QString());
        QCOMPARE(child<QLineEdit>("edtCall")->text(), QString());
    }

    // "メモ(M)" and a double-click on a call's memo: the one memo window; OK stores the memo,
    // the list shows it, the change is announced. Cancel stores nothing.
    void memoOpeners_data()
    {
        QTest::addColumn<bool>("fromList");
        QTest::addColumn<bool>("ok");
        QTest::newRow("button, ok") << false << true;
        QTest::newRow("call list memo, ok") << true << true;
        QTest::newRow("call list memo, cancel") << true << false;
    }

    void memoOpeners()
    {
        QFETCH(bool, fromList);
        QFETCH(bool, ok);
        const int logNo = storeCall("0311112222", QStringLiteral("前のメモ"));
        openWindow();
        gSettings().lan = true;
        auto* log = child<QTableWidget>("sgdLog");
        log->selectRow(0);
        whenModal<TfrmMemo>([ok](TfrmMemo* memo) {
            QCOMPARE(memo->memo(), QStringLiteral("前のメモ\r\n"));
            if (ok)
                writeMemo(memo, QStringLiteral("折り返し電話\n午後3時"));
            else
                memo->findChild<QPushButton*>("BtnCancel")->click();
        });
        if (fromList)
            Q_EMIT log->cellDoubleClicked(0, CustLists::LogMemo);
        else
            child<QPushButton>("btnMemo")->click();
        QCOMPARE(m_window->memoWindow()->logNo(), logNo);
        const QString expected =
            ok ? QStringLiteral("折り返し電話\r\n午後3時\r\n") : QStringLiteral("前のメモ");
        QCOMPARE(storedMemo(logNo), expected);
        QCOMPARE(log->item(0, CustLists::LogMemo)->text(), expected);
        QCOMPARE(m_window->lastAnnouncement(), ok ? QString("OTH100000000") : QString());
    }

    // A customer card's related numbers and call list open the same editors; its "(S)" opens
    // the customer lookup and then the chosen customer's card.
    void cardOpeners()
    {
        addCustomer("0311112222", QStringLiteral("山田商店"));
        addCustomer("0322223333", QStringLiteral("鈴木工業"));
        const int logNo = storeCall("0311112222");
        openWindow();
        const int page = m_window->OpenCustTab("0311112222");
        TfraCust* card = m_window->custCard(page);
        QVERIFY(card);
        QTRY_VERIFY(!card->ListsLoading());

        auto* tels = card->findChild<QTableWidget*>("sgdTels");
        QCOMPARE(tels->item(0, CustLists::TelsTelNo)->text(), QString("0311112222"));
        whenModal<TfrmTels>(
            [](TfrmTels* t) { renameInTelBook(t, "0311112222", QStringLiteral("山田商店本社")); });
        Q_EMIT tels->cellDoubleClicked(0, CustLists::TelsTelNo);
        QTRY_VERIFY(!card->ListsLoading());
        QCOMPARE(tels->item(0, CustLists::TelsCaller)->text(), QStringLiteral("山田商店本社"));

        auto* calls = card->findChild<QTableView*>("sgdLog");
        whenModal<TfrmMemo>([](TfrmMemo* memo) { writeMemo(memo, QStringLiteral("カードから")); });
        Q_EMIT calls->doubleClicked(calls->model()->index(0, CustLists::LogMemo));
        QCOMPARE(storedMemo(logNo), QStringLiteral("カードから\r\n"));

        QTRY_VERIFY(!card->ListsLoading());
        calls->selectRow(0);
        whenModal<TfrmMemo>([](TfrmMemo* memo) {
            QCOMPARE(memo->memo(), QStringLiteral("カードから\r\n"));
            writeMemo(memo, QStringLiteral("ボタンから"));
        });
        child<QPushButton>("btnMemo")->click();
        QCOMPARE(storedMemo(logNo), QStringLiteral("ボタンから\r\n"));

        child<QLineEdit>("edtCall")->setText("0311112222");
        whenModal<TfrmSearch>([](TfrmSearch* search) {
            QCOMPARE(search->kind(), TSearchKind::Customers);
            search->findChild<QComboBox*>("cbxItem")->setCurrentIndex(1);
            search->findChild<QLineEdit*>("edtVal")->setText(QStringLiteral("鈴木"));
            search->findChild<QPushButton*>("btnSearch")->click();
            search->findChild<QPushButton*>("btnOk")->click();
        });
        card->findChild<QToolButton*>("btnSearch")->click();
        auto* pages = child<QTabWidget>("PageMain");
        QCOMPARE(pages->count(), 3);
        QCOMPARE(m_window->custCard(pages->currentIndex())->CustKey(), QString("0322223333"));
        QCOMPARE(child<QLineEdit>("edtCall")->text(), QString());
    }
};

RINGMATE_TEST_MAIN_WIDGETS(TestMainRecords)
#include "tst_main_records.moc"
