// Customer pages of the main window: opening or activating a customer's card, the
// owner-drawn tabs with their close icon, and closing by the tab and by the card's request.
#include "clock.h"
#include "cust_tab_bar.h"
#include "dm_cmn_u.h"
#include "folders.h"
#include "fra_cust_u.h"
#include "msg_box.h"
#include "pty_device.h"
#include "ringmate_u.h"
#include "settings.h"
#include "test_env.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QtTest>

#include <memory>

// Drives the real main window against a database opened in this process; page 0 is always the call
// list and customer pages follow it.
class TestCustPages : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PtyDevice> m_com1;
    std::unique_ptr<TdmCmn> m_dm;
    std::unique_ptr<TfrmMain> m_window;
    QTabWidget* m_pages = nullptr;
    TCustTabBar* m_tabs = nullptr;

    // Stores the customer and, through InsertTels, the number under the same name; the tests open
    // cards by these two numbers.
    void addCustomer(const QString& number, const QString& name)
    {
        TCust cust;
        cust.CUST_TEL = number;
        cust.CUST_NAME = name;
        m_dm->InsertCustData(cust);
        m_dm->InsertTels({number, number, name, QString()});
    }

    // Moves the mouse to the close zone before clicking, as a real click would come after a hover,
    // at the zone's centre for the given tab.
    void clickCloseZone(int index)
    {
        const QPoint at = m_tabs->closeZone(index).center();
        QTest::mouseMove(m_tabs, at);
        QTest::mouseClick(m_tabs, Qt::LeftButton, Qt::NoModifier, at);
    }

private Q_SLOTS:
    // The No answer is consumed by the first start's question; the window must be exposed before
    // tab geometry, and so closeZone(), is meaningful.
    void initTestCase()
    {
        Folders::createAtStart();
        ReadInifile();
        m_com1 = std::make_unique<PtyDevice>();
        m_com1->mapToCom(1);
        m_dm = std::make_unique<TdmCmn>();
        MsgBox::setNextAnswer(MsgBox::No);
        m_window = std::make_unique<TfrmMain>(*m_dm, QStringList());
        QVERIFY(!m_window->startupAbandoned());
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        m_pages = m_window->findChild<QTabWidget*>("PageMain");
        m_tabs = m_window->findChild<TCustTabBar*>("PageMainTabs");
        QVERIFY(m_pages && m_tabs);
        addCustomer("0311112222", QStringLiteral("山田商店"));
        addCustomer("0322223333", QStringLiteral("佐藤工務店"));
    }

    // Removes every page after the call list from the last one down; removeTab does not delete the
    // widget, so it is deleted here, and support records are switched off again for the next test.
    void cleanup()
    {
        gSettings().useAccept = false;
        while (m_pages->count() > 1) {
            QWidget* page = m_pages->widget(m_pages->count() - 1);
            m_pages->removeTab(m_pages->count() - 1);
            delete page;
        }
    }

    // The window goes first because it was built on *m_dm.
    void cleanupTestCase()
    {
        m_window.reset();
        m_dm.reset();
    }

    // A number that belongs to an open customer activates that page instead of opening a
    // second one; an empty number opens a new, empty card every time.
    void openCustTabActivatesAnOpenCard()
    {
        // Page 0 is the call list, so the first customer page gets index 1, the second 2, and
        // reopening the first returns 1 with the count still 3.
        const int first = m_window->OpenCustTab("0311112222");
        QCOMPARE(first, 1);
        QCOMPARE(m_pages->count(), 2);
        QCOMPARE(m_window->OpenCustTab("0322223333"), 2);
        QCOMPARE(m_window->OpenCustTab("0311112222"), first);
        QCOMPARE(m_pages->currentIndex(), first);
        QCOMPARE(m_pages->count(), 3);
        QCOMPARE(m_window->FindCustPageIndex("0322223333"), 2);
        QCOMPARE(m_window->FindCustPageIndex("0399999999"), -1);
        QCOMPARE(m_window->custCard(first)->objectName(), QStringLiteral("fraCust"));
        QCOMPARE(m_pages->tabText(first), m_window->custCard(first)->Caption());

        // Empty numbers are never matched to an open page: two calls give pages 3 and 4, and an
        // empty card has CustNo -1.
        QCOMPARE(m_window->OpenCustTab(QString()), 3);
        QCOMPARE(m_window->OpenCustTab(QString()), 4);
        QCOMPARE(m_window->custCard(4)->CustNo(), -1);
    }

    // The close icon of a browsed card closes its page; its left neighbour (or the call
    // list, for the only customer page) becomes active. An edited card cannot be closed by
    // its tab.
    void closingByTheTab_data()
    {
        QTest::addColumn<QStringList>("open");
        QTest::addColumn<bool>("edit");
        QTest::addColumn<int>("pagesAfter");
        QTest::addColumn<int>("activeAfter");
        // From two pages closing the only card leaves 1 with the call list active; from three
        // pages closing index 2 leaves 2 with index 1 active; an edited card at index 1 stays, so
        // 2 pages with 1 active.
        QTest::newRow("only customer page") << QStringList{"0311112222"} << false << 1 << 0;
        QTest::newRow("second customer page")
            << QStringList{"0311112222", "0322223333"} << false << 2 << 1;
        QTest::newRow("edited card") << QStringList{"0311112222"} << true << 2 << 1;
    }

    void closingByTheTab()
    {
        QFETCH(QStringList, open);
        QFETCH(bool, edit);
        QFETCH(int, pagesAfter);
        QFETCH(int, activeAfter);
        int index = -1;
        for (const QString& number : open)
            index = m_window->OpenCustTab(number);
        TfraCust* card = m_window->custCard(index);
        card->SetMode(edit ? TfraCust::TCustMode::Edit : TfraCust::TCustMode::Browse,
                      card->CustKey());
        // The caption ends with the mode letter, E for edit or B for browse; QTRY waits for it to
        // catch up with SetMode.
        QTRY_COMPARE(m_pages->tabText(index).right(1), QString(edit ? "E" : "B"));
        QCOMPARE(m_tabs->closable(index), !edit);

        clickCloseZone(index);
        QTRY_COMPARE(m_pages->count(), pagesAfter);
        QCOMPARE(m_pages->currentIndex(), activeAfter);
    }

    // A card asks, by a queued message, to have its page closed; the call list never goes.
    void closeRequestOfACard()
    {
        m_window->OpenCustTab("0311112222");
        const int index = m_window->OpenCustTab("0322223333");
        // The request is queued: the count is still 3 right after, and 2 once events run, with the
        // left neighbour (index - 1) active.
        m_window->PostCloseCustTab();
        QCOMPARE(m_pages->count(), 3);
        QTRY_COMPARE(m_pages->count(), 2);
        QCOMPARE(m_window->FindCustPageIndex("0322223333"), -1);
        QCOMPARE(m_pages->currentIndex(), index - 1);

        // With the call list current, a close request leaves every page in place.
        m_pages->setCurrentIndex(0);
        m_window->PostCloseCustTab();
        QCoreApplication::processEvents();
        QCOMPARE(m_pages->count(), 2);
    }

    // With support records in use: the support list of the day, the support mark in the
    // call list, selecting, opening the customer's card from the mark, and deleting.
    void supportRecordsInTheLists()
    {
        // Support records must be on before a window is built, so this test builds its own window;
        // m_window was built without them.
        gSettings().useAccept = true;
        TLog call;
        call.DT_FROM = Clock::now();
        call.TEL_NO = "0311112222";
        call.TEL_TYPE = QStringLiteral("着信");
        const int logNo = m_dm->InsertLog(call);
        QString custNo;
        {
            TCust cust;
            QVERIFY(m_dm->GetCustData("0311112222", cust));
            custNo = QString::number(cust.CUST_NO);
        }
        TAccept accept;
        accept.ACT_DT = Clock::now();
        accept.USERID = "admin";
        accept.TYPE_ID = "0001";
        accept.RESULT_ID = "0002";
        accept.TITLE = QStringLiteral("見積依頼");
        accept.CONTENT = QStringLiteral("来週訪問");
        accept.LOG_NO = QString::number(logNo);
        accept.CUST_NO = custNo;
        const int actNo = m_dm->InsertAccept(accept);

        MsgBox::setNextAnswer(MsgBox::No);
        TfrmMain window(*m_dm, QStringList());
        auto* pages = window.findChild<QTabWidget*>("PageMain");
        // The support page sits at index 1, which pushes the card opened from the mark below to
        // index 2.
        QCOMPARE(pages->indexOf(window.findChild<QWidget*>("tabAccept")), 1);
        auto* accepts = window.findChild<QTableWidget*>("sgdAccept");
        QCOMPARE(accepts->rowCount(), 1);
        // The list shows names looked up in the database, not the stored ids "0001", "0002" and
        // "admin".
        const QStringList expected{QStringLiteral("山田商店"), QStringLiteral("見積依頼"),
                                   QStringLiteral("区分１(ﾀﾞﾐｰ)"), QStringLiteral("結果２(ﾀﾞﾐｰ)"),
                                   QStringLiteral("管理者")};
        for (int column = 1; column <= 5; ++column)
            QCOMPARE(accepts->item(0, column)->text(), expected[column - 1]);
        accepts->selectRow(0);
        QCOMPARE(window.findChild<QTextEdit*>("richContent")->toPlainText(),
                 QStringLiteral("来週訪問"));
        QCOMPARE(window.findChild<QLineEdit*>("edtCall")->text(), QStringLiteral("0311112222"));

        auto* calls = window.findChild<QTableWidget*>("sgdLog");
        QVERIFY(!calls->isColumnHidden(6));
        // The mark column shows an icon only and keeps the support record's number under
        // Qt::UserRole, which the double-click uses to find the customer.
        QTableWidgetItem* mark = calls->item(0, 6);
        QVERIFY2(mark->text().isEmpty(), qPrintable(mark->text()));
        QVERIFY(!mark->icon().isNull());
        QCOMPARE(mark->data(Qt::UserRole).toString(), QString::number(actNo));
        calls->selectRow(0);
        window.sgdLogDblClick(6);
        QCOMPARE(pages->count(), 3);
        QCOMPARE(window.FindCustPageIndex("0311112222"), 2);

        // Ok confirms the deletion; afterwards the list keeps one empty row, editing is disabled
        // and the call loses its mark.
        MsgBox::setNextAnswer(MsgBox::Ok);
        window.findChild<QPushButton*>("btnActDel")->click();
        TAccept gone;
        QVERIFY(!m_dm->GetAcceptData(actNo, gone));
        QCOMPARE(accepts->rowCount(), 1);
        QVERIFY(!accepts->item(0, 1) || accepts->item(0, 1)->text().isEmpty());
        QVERIFY(!window.findChild<QPushButton*>("btnActEdit")->isEnabled());
        QVERIFY(calls->item(0, 6)->data(Qt::UserRole).toString().isEmpty());
        // Empties LOG so this call does not appear in the lists of later tests.
        m_dm->DeleteTable("LOG");
    }

    // Without support records the support page and the support column do not exist, and
    // double-clicking the column's place does nothing.
    void withoutSupportRecords()
    {
        // m_window was built while useAccept was false, so it has no support page and a hidden
        // column 6; the double-click there opens no page.
        QVERIFY(m_pages->indexOf(m_window->findChild<QWidget*>("tabAccept")) < 0);
        auto* calls = m_window->findChild<QTableWidget*>("sgdLog");
        QVERIFY(calls->isColumnHidden(6));
        m_window->sgdLogDblClick(6);
        QCOMPARE(m_pages->count(), 1);
    }
};

// Runs the tests under a widget application, since the window and its tab bar are real widgets.
RINGMATE_TEST_MAIN_WIDGETS(TestCustPages)
#include "tst_cust_pages.moc"
