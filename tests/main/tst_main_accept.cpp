// Support records reached from the real main window: the call list's support column, the
// support page's buttons and double-click, and the record started for a call whose card opens
// by itself. The records open on pages of the customer's card.
#include "act_search_u.h"
#include "call_lists.h"
#include "clock.h"
#include "cust_lists.h"
#include "cust_tab_bar.h"
#include "db_reads.h"
#include "dm_cmn_u.h"
#include "folders.h"
#include "fra_accept_u.h"
#include "fra_cust_u.h"
#include "main_window_fixture.h"
#include "msg_box.h"
#include "pty_device.h"
#include "ringmate_u.h"
#include "settings.h"
#include "test_env.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

class TestMainAccept : public QObject, private MainWindowFixture
{
    Q_OBJECT

private:
    int custNoOf(const QString& custTelNon)
    {
        TCust cust;
        m_dm->GetCustData(custTelNon, cust);
        return cust.CUST_NO;
    }

    int storeAccept(const QString& custTelNon, int logNo, const QString& title)
    {
        TAccept a;
        a.ACT_DT = Clock::now().addSecs(-30);
        a.TITLE = title;
        a.CONTENT = title + QStringLiteral("の内容");
        a.CUST_NO = QString::number(custNoOf(custTelNon));
        a.LOG_NO = logNo > 0 ? QString::number(logNo) : QString();
        return m_dm->InsertAccept(a);
    }

    // The support record shown on the active customer page, if any.
    TfraAccept* shownRecord()
    {
        TfraCust* card = m_window->custCard(child<QTabWidget>("PageMain")->currentIndex());
        if (!card)
            return nullptr;
        QWidget* page = card->findChild<QTabWidget*>("PageHistory")->currentWidget();
        return page ? page->findChild<TfraAccept*>("fraAccept") : nullptr;
    }

    QList<QVariantList> storedLinks()
    {
        return DbReads::rows(m_dm->sqlWork2(),
                             "select ACT_NO, LOG_NO, CUST_NO from ACCEPT_T order by ACT_NO");
    }

private Q_SLOTS:
    void initTestCase()
    {
        Folders::createAtStart();
        ReadInifile();
        m_com1 = std::make_unique<PtyDevice>();
        m_com1->mapToCom(1);
        m_dm = std::make_unique<TdmCmn>();
        MsgBox::setNextAnswer(MsgBox::Yes); // support records: in use
        openWindow();
        m_window.reset();
    }

    void init()
    {
        MsgBox::clearShown();
        gSettings().useAccept = true;
        gSettings().autoCustInfo = false;
        for (const char* table : {"ACCEPT_T", "LOG", "TELS", "CUSTOMER"})
            m_dm->DeleteTable(QLatin1String(table));
    }

    void cleanup() { m_window.reset(); }

    void cleanupTestCase() { m_dm.reset(); }

    // The call list's support column: an empty cell starts a record tied to the call, which
    // saving stores with the call's LOG_NO; a cell with a record opens that record to read.
    void supportColumnOfTheCallList_data()
    {
        QTest::addColumn<bool>("withRecord");
        QTest::newRow("empty cell: a new record for the call") << false;
        QTest::newRow("record: opened read only") << true;
    }

    void supportColumnOfTheCallList()
    {
        QFETCH(bool, withRecord);
        addCustomer("0311112222", QStringLiteral("山田商店"));
        const int logNo = storeCall("0311112222");
        const int actNo = withRecord ? storeAccept("0311112222", logNo, "前回") : -1;
        openWindow();
        auto* log = child<QTableWidget>("sgdLog");
        log->selectRow(0);
        Q_EMIT log->cellDoubleClicked(0, CustLists::LogActNo);
        TfraAccept* record = shownRecord();
        QVERIFY(record);
        QCOMPARE(m_window->custCard(child<QTabWidget>("PageMain")->currentIndex())->CustKey(),
                 QStringLiteral("0311112222"));
        QCOMPARE(record->ActNo(), actNo);
        QCOMPARE(record->ReadOnly(), withRecord);
        if (withRecord)
            return;
        QCOMPARE(record->LogNo(), QString::number(logNo));
        record->findChild<QLineEdit*>("edtTitle")->setText(QStringLiteral("折り返し"));
        record->findChild<QPushButton*>("btnSave")->click();
        const QList<QVariantList> links = storedLinks();
        QCOMPARE(links.size(), 1);
        QCOMPARE(links.constFirst().at(1).toInt(), logNo);
        QCOMPARE(links.constFirst().at(2).toInt(), custNoOf("0311112222"));
        // Both of the window's lists show the new record.
        QCOMPARE(log->item(0, CustLists::LogActNo)->data(Qt::UserRole).toString(),
                 links.constFirst().at(0).toString());
        QCOMPARE(child<QTableWidget>("sgdAccept")->item(0, CallLists::AcceptActNo)->text(),
                 links.constFirst().at(0).toString());
    }

    // The support page: a double-click opens the record to read, "&E" to edit, "&D" deletes
    // it and closes its open page; without a record each says to select one.
    void supportPageButtons_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("double-click reads") << "double-click" << true << "B" << QStringList();
        QTest::newRow("edit button edits") << "edit" << true << "E" << QStringList();
        QTest::newRow("delete closes the open record")
            << "delete" << true << QString()
            << QStringList{QStringLiteral(
                   "Confirmation: 選択されている対応履歴を削除してよろしいですか？")};
        QTest::newRow("edit without a selection")
            << "edit" << false << QString()
            << QStringList{QStringLiteral("Warning: 対応履歴を選択してください。")};
    }

    void supportPageButtons()
    {
        QFETCH(QString, action);
        QFETCH(bool, selected);
        QFETCH(QString, caption);
        QFETCH(QStringList, boxes);
        addCustomer("0311112222", QStringLiteral("山田商店"));
        const int actNo = storeAccept("0311112222", 0, "見積");
        openWindow();
        auto* pages = child<QTabWidget>("PageMain");
        pages->setCurrentWidget(child<QWidget>("tabAccept"));
        auto* list = child<QTableWidget>("sgdAccept");
        if (selected)
            list->selectRow(0);
        if (action == "double-click") {
            Q_EMIT list->cellDoubleClicked(0, 0);
        } else if (action == "edit") {
            // The window's own "&E" (the cards' are tool buttons).
            child<QPushButton>("btnActEdit")->click();
        } else {
            // The record is open on its card while it is deleted from the window's list.
            m_window->OpenCustForAccept("0311112222", QString::number(actNo), QString(), true);
            pages->setCurrentWidget(child<QWidget>("tabAccept"));
            list->selectRow(0);
            MsgBox::setNextAnswer(MsgBox::Ok);
            child<QPushButton>("btnActDel")->click();
        }
        QCOMPARE(MsgBox::shownSoFar(), boxes);
        if (action == "delete") {
            QCOMPARE(storedLinks().size(), 0);
            TfraCust* card = m_window->custCard(m_window->FindCustPageIndex("0311112222"));
            QVERIFY(card);
            QCOMPARE(card->FindActPageIndex(actNo), -1);
            const QTableWidgetItem* blank = list->item(0, CallLists::AcceptActNo);
            QVERIFY(!blank || blank->text().isEmpty());
            return;
        }
        TfraAccept* record = shownRecord();
        QCOMPARE(record != nullptr, selected);
        if (!record)
            return;
        QCOMPARE(record->ActNo(), actNo);
        QVERIFY(record->Caption().endsWith(caption));
    }

    // The close icon of a customer page asks first while a support record on the card is
    // being edited and typed into; a record only shown goes with the card without a question.
    void closingACardWithARecord_data()
    {
        QTest::addColumn<bool>("edited");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closes");
        QTest::newRow("edited, OK closes") << true << int(MsgBox::Ok) << true;
        QTest::newRow("edited, Cancel keeps") << true << int(MsgBox::Cancel) << false;
        QTest::newRow("read only closes") << false << int(MsgBox::Cancel) << true;
    }

    void closingACardWithARecord()
    {
        QFETCH(bool, edited);
        QFETCH(int, answer);
        QFETCH(bool, closes);
        addCustomer("0311112222", QStringLiteral("山田商店"));
        const int actNo = storeAccept("0311112222", 0, "見積");
        openWindow();
        m_window->OpenCustForAccept("0311112222", QString::number(actNo), QString(), !edited);
        if (edited) {
            auto* frame = m_window->findChild<TfraAccept*>("fraAccept");
            QVERIFY(frame);
            frame->findChild<QLineEdit*>("edtTitle")->insert(QStringLiteral("の続き"));
        }
        auto* pages = child<QTabWidget>("PageMain");
        auto* tabs = child<TCustTabBar>("PageMainTabs");
        const int index = pages->currentIndex();
        QVERIFY(tabs->closable(index));
        MsgBox::setNextAnswer(answer);
        QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->closeZone(index).center());
        QCOMPARE(MsgBox::shownSoFar().size(), edited ? 1 : 0);
        QTRY_COMPARE(pages->count(), closes ? 2 : 3);
        QCOMPARE(storedLinks().size(), 1);
    }

    // The card's "&S" shows the support search narrowed to the card's customer.
    void cardSearchButtonNarrowsTheSearch()
    {
        addCustomer("0311112222", QStringLiteral("山田商店"));
        openWindow();
        TfraCust* card = m_window->custCard(m_window->OpenCustTab("0311112222"));
        auto* search = card->findChild<QToolButton*>("btnHistorySearch");
        QVERIFY(search->isEnabled());
        search->click();
        TfrmActSearch* window = m_window->actSearchWindow();
        QVERIFY(window);
        QTRY_VERIFY(window->isVisible());
        QCOMPARE(window->customer(), custNoOf("0311112222"));
        window->close();
    }

    // A call whose card opens by itself starts a new support record tied to that call.
    void recordStartedForACall()
    {
        gSettings().autoCustInfo = true;
        addCustomer("0344440000", QStringLiteral("顧客一郎"));
        openWindow();
        m_window->queueIncomingCall({"0344440000", QString(), 1, QString()});
        QTRY_VERIFY(shownRecord() != nullptr);
        const int logNo =
            DbReads::count(m_dm->sqlWork2(), "select max(LOG_NO) from LOG where TEL_NO = ?",
                           {QStringLiteral("0344440000")});
        TfraAccept* record = shownRecord();
        QCOMPARE(record->ActNo(), -1);
        QCOMPARE(record->LogNo(), QString::number(logNo));
        QVERIFY(!record->ReadOnly());
        record->findChild<QPushButton*>("btnSave")->click();
        const QList<QVariantList> links = storedLinks();
        QCOMPARE(links.size(), 1);
        QCOMPARE(links.constFirst().at(1).toInt(), logNo);
    }
};

RINGMATE_TEST_MAIN_WIDGETS(TestMainAccept)
#include "tst_main_accept.moc"
