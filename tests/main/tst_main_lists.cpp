// The main window's lists and controls as a user meets them: the call list after the port
// dialog, the support list's saved width, the caller panel's colour, an empty day, the memo
// button, the double-clicks of the call list, and what every button does.
#include "clock.h"
#include "cust_lists.h"
#include "dm_cmn_u.h"
#include "elided_label.h"
#include "folders.h"
#include "fra_cust_u.h"
#include "main_registry.h"
#include "main_window_fixture.h"
#include "msg_box.h"
#include "pty_device.h"
#include "ringmate_u.h"
#include "set_port_u.h"
#include "settings.h"
#include "test_env.h"
#include "window_colours.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

QColor panelColour(QWidget* panel)
{
    // A few pixels inside the frame, where no text is drawn.
    return panel->grab().toImage().pixelColor(4, 4);
}

} // namespace

class TestMainLists : public QObject, private MainWindowFixture
{
    Q_OBJECT

private:
    QStringList gridColumn(QTableWidget* grid, int column)
    {
        QStringList texts;
        for (int row = 0; row < grid->rowCount(); ++row)
            texts << (grid->item(row, column) ? grid->item(row, column)->text() : QString());
        return texts;
    }

private Q_SLOTS:
    void initTestCase() { prepareOnce(); }

    void init()
    {
        MsgBox::clearShown();
        gSettings().useAccept = false;
        for (const char* table : {"ACCEPT_T", "LOG", "TELS", "CUSTOMER"})
            m_dm->DeleteTable(QLatin1String(table));
    }

    void cleanup() { m_window.reset(); }

    void cleanupTestCase() { m_dm.reset(); }

    // OK in the port dialog rebuilds the columns of the call list; the calls stay listed.
    void portDialogKeepsTheCalls()
    {
        storeCall("0311112222", QStringLiteral("一件目"));
        storeCall("0322223333");
        openWindow();
        auto* log = child<QTableWidget>("sgdLog");
        QCOMPARE(log->rowCount(), 2);
        bool pressed = false;
        QTimer::singleShot(0, this, [&pressed] {
            auto* dialog = qobject_cast<TfrmSetPort*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->findChild<QPushButton*>("btnOK")->click();
            pressed = true;
        });
        m_window->btnPortClick();
        QVERIFY(pressed);
        QVERIFY2(MsgBox::shownSoFar().isEmpty(), qPrintable(MsgBox::shownSoFar().join('|')));
        QCOMPARE(log->rowCount(), 2);
        QCOMPARE(gridColumn(log, CustLists::LogTelNo), (QStringList{"0322223333", "0311112222"}));
        QCOMPARE(gridColumn(log, CustLists::LogMemo), (QStringList{"", "一件目"}));
        QCOMPARE(log->horizontalHeaderItem(CustLists::LogMemo)->text(), QStringLiteral("メモ"));
    }

    // The support list's width is stored only from a run that showed it; a run that never
    // opened the page keeps the width stored before.
    void supportListWidthStoredOnlyWhenShown_data()
    {
        QTest::addColumn<bool>("showPage");
        QTest::newRow("page never shown") << false;
        QTest::newRow("page shown") << true;
    }

    void supportListWidthStoredOnlyWhenShown()
    {
        QFETCH(bool, showPage);
        gSettings().useAccept = true;
        MainRegistry stored = MainRegistry::read(TfrmMain::kDesignWidth, TfrmMain::kDesignHeight);
        stored.actWidth = 420;
        stored.write();
        openWindow();
        auto* pages = child<QTabWidget>("PageMain");
        auto* accept = child<QTableWidget>("sgdAccept");
        int shownWidth = 0;
        if (showPage) {
            pages->setCurrentWidget(child<QWidget>("tabAccept"));
            QTRY_VERIFY(accept->isVisible());
            shownWidth = accept->width();
            pages->setCurrentIndex(0);
        }
        m_window.reset();
        const int saved =
            MainRegistry::read(TfrmMain::kDesignWidth, TfrmMain::kDesignHeight).actWidth;
        QCOMPARE(saved, showPage ? shownWidth : 420);
        QVERIFY(saved > 100);
    }

    // The caller panel has the desktop's info-tip colour, read from what the widget draws,
    // before a call and again after its flashing.
    void callerPanelColour()
    {
        openWindow();
        auto* panel = child<QLabel>("pnlCallName");
        const QColor infoTip = QApplication::palette().color(QPalette::ToolTipBase);
        QCOMPARE(UiColours::infoTip(), infoTip);
        QCOMPARE(panelColour(panel), infoTip);
        m_window->queueIncomingCall({QStringLiteral("0311112222"), QString(), 1, QString()});
        QTRY_VERIFY(m_window->callsSettled());
        QVERIFY(m_window->bringRunning());
        QCOMPARE(panelColour(panel), UiColours::callFlash());
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->bringRunning(), 10000);
        QCOMPARE(panelColour(panel), infoTip);
    }

    // A long caller name ends in "…" in the caller panel, cut between whole characters; the
    // window keeps its width and the panel still holds the whole name.
    void longCallerNameEndsInAnEllipsis()
    {
        const QString name = QStringLiteral("株式会社山田商店東京本社営業第一部第二課第三係"
                                            "お客様相談窓口ご担当者様宛のお電話");
        m_dm->InsertTels({"0311112222", QString(), name, QString()});
        openWindow();
        const int width = m_window->width();
        auto* number = child<QLineEdit>("edtCall");
        number->setText("0311112222");
        number->setFocus();
        QTest::keyClick(number, Qt::Key_Return);
        auto* panel = qobject_cast<TElidedLabel*>(child<QLabel>("pnlCallName"));
        QVERIFY(panel);
        QCOMPARE(panel->text(), name);
        QCOMPARE(m_window->width(), width);
        const QString shown = panel->shownText();
        QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
        QVERIFY(name.startsWith(shown.chopped(1)));
    }

    // A day without calls shows one empty row that is not selected, not even when the list
    // has the keyboard and the user moves in it or clicks the row; the support list likewise.
    void emptyDayShowsNoSelection()
    {
        gSettings().useAccept = true;
        openWindow();
        auto* log = child<QTableWidget>("sgdLog");
        QCOMPARE(log->rowCount(), 1);
        QVERIFY(log->selectionModel()->selectedRows().isEmpty());
        QCOMPARE(child<QLineEdit>("edtCall")->text(), QString());
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        log->setFocus();
        QTest::keyClick(log, Qt::Key_Down);
        QTest::mouseClick(log->viewport(), Qt::LeftButton, {},
                          log->visualRect(log->model()->index(0, 1)).center());
        QVERIFY(log->selectionModel()->selectedRows().isEmpty());
        QVERIFY(!log->currentIndex().isValid());
        auto* accept = child<QTableWidget>("sgdAccept");
        child<QTabWidget>("PageMain")->setCurrentWidget(child<QWidget>("tabAccept"));
        accept->setFocus();
        QTest::keyClick(accept, Qt::Key_Down);
        QVERIFY(accept->selectionModel()->selectedRows().isEmpty());
        QCOMPARE(accept->currentRow(), -1);
    }

    // The memo button acts on the call list and on a card whose call history is shown.
    void memoButtonFollowsThePage()
    {
        gSettings().useAccept = true;
        addCustomer("0311112222", QStringLiteral("山田商店"));
        openWindow();
        QVERIFY(m_window->memoPageShown());
        auto* memo = child<QPushButton>("btnMemo");
        QVERIFY(memo->isEnabled());

        const int page = m_window->OpenCustTab("0311112222");
        QVERIFY(m_window->memoPageShown());
        auto* history = m_window->custCard(page)->findChild<QTabWidget*>("PageHistory");
        history->setCurrentIndex(1);
        QVERIFY(!m_window->memoPageShown());
        history->setCurrentIndex(0);
        QVERIFY(m_window->memoPageShown());
        child<QTabWidget>("PageMain")->setCurrentWidget(child<QWidget>("tabAccept"));
        QVERIFY(!m_window->memoPageShown());
    }

    // A double-click on the call list acts by its column (the memo and the phone book open
    // their editors: tst_main_records).
    void callListDoubleClicks_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("opensCard");
        QTest::newRow("customer name")
            << int(CustLists::LogCaller) << QStringLiteral("顧客情報検索します") << true;
        QTest::newRow("date") << int(CustLists::LogDateTime) << QString() << false;
    }

    void callListDoubleClicks()
    {
        QFETCH(int, column);
        QFETCH(QString, status);
        QFETCH(bool, opensCard);
        addCustomer("0311112222", QStringLiteral("山田商店"));
        storeCall("0311112222");
        openWindow();
        auto* log = child<QTableWidget>("sgdLog");
        log->selectRow(0);
        QCOMPARE(child<QLineEdit>("edtCall")->text(), QStringLiteral("0311112222"));
        m_window->statusBar()->findChild<QLabel*>("StatusBar1Panel0")->clear();
        Q_EMIT log->cellDoubleClicked(0, column);
        QCOMPARE(m_window->statusText(0), status);
        auto* pages = child<QTabWidget>("PageMain");
        QCOMPARE(pages->count(), opensCard ? 2 : 1);
        if (opensCard)
            QCOMPARE(m_window->custCard(1)->CustKey(), QStringLiteral("0311112222"));
    }

    // Every button of the main window and of a customer card acts, or is disabled only by
    // the mode or selection it follows; every item of the master menu acts.
    void everyControlActsOrSaysWhy()
    {
        gSettings().useAccept = true;
        addCustomer("0311112222", QStringLiteral("山田商店"));
        openWindow();
        const int page = m_window->OpenCustTab("0311112222");
        // Buttons that follow the card's mode or a list's selection.
        const QStringList byState{"btnOk",     "btnCancel",       "btnActDel",   "btnActEdit",
                                  "btnAvater", "btnAvaterStrech", "btnZipSearch"};
        const QRegularExpression controlName("^(btn|Btn|Bit)");
        QStringList pending;
        for (QAbstractButton* button : m_window->findChildren<QAbstractButton*>()) {
            if (button->isHidden() || !controlName.match(button->objectName()).hasMatch() ||
                button->isEnabled())
                continue;
            if (button->toolTip().contains(QStringLiteral("準備中")))
                pending << button->objectName();
            else
                QVERIFY2(byState.contains(button->objectName()), qPrintable(button->objectName()));
        }
        pending.sort();
        // Every window is there: nothing waits for one.
        QCOMPARE(pending, QStringList());
        for (QAction* item : child<QMenu>("PopMaster")->actions())
            QVERIFY2(item->isEnabled(), qPrintable(item->text()));
        TfraCust* card = m_window->custCard(page);
        QVERIFY(card);
        QVERIFY(card->findChild<QToolButton*>("btnSearch")->isEnabled());
        QCOMPARE(card->findChild<QTableWidget*>("sgdTels")->toolTip(), QString());
    }

    // At the window's design size a card's call history shows at least five calls.
    void cardCallHistoryAtDesignSize()
    {
        addCustomer("0311112222", QStringLiteral("山田商店"));
        for (int i = 0; i < 12; ++i)
            storeCall("0311112222");
        openWindow();
        m_window->resize(TfrmMain::kDesignWidth, TfrmMain::kDesignHeight);
        const int page = m_window->OpenCustTab("0311112222");
        auto* log = m_window->custCard(page)->findChild<QTableView*>("sgdLog");
        QTRY_VERIFY(log->isVisible());
        QTRY_COMPARE(log->model()->rowCount(), 12);
        QTRY_VERIFY2(log->viewport()->height() / log->rowHeight(0) >= 5,
                     qPrintable(QString::number(log->viewport()->height())));
    }

    // What a card asks of the main window is done there: a new card, closing after a
    // delete or a cancelled new card, the existing card for a taken number, and a changed
    // phone book reaching the window's call list.
    void cardRequestsReachTheWindow_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("pagesAfter");
        QTest::addColumn<int>("activeAfter");
        QTest::newRow("new card") << "add" << 3 << 2;
        QTest::newRow("delete closes") << "delete" << 1 << 0;
        QTest::newRow("cancel of a new card closes") << "cancel new" << 2 << 1;
        QTest::newRow("taken number opens its card") << "taken" << 3 << 1;
        QTest::newRow("renamed customer renames its calls") << "rename" << 2 << 1;
    }

    void cardRequestsReachTheWindow()
    {
        QFETCH(QString, action);
        QFETCH(int, pagesAfter);
        QFETCH(int, activeAfter);
        addCustomer("0311112222", QStringLiteral("山田商店"));
        storeCall("0311112222");
        openWindow();
        auto* pages = child<QTabWidget>("PageMain");
        const int page = m_window->OpenCustTab("0311112222");
        TfraCust* card = m_window->custCard(page);
        if (action == "add") {
            card->findChild<QToolButton*>("btnAdd")->click();
        } else if (action == "delete") {
            MsgBox::setNextAnswer(MsgBox::Yes);
            card->findChild<QToolButton*>("btnDelete")->click();
        } else if (action == "cancel new") {
            m_window->OpenCustTab(QString());
            m_window->custCard(2)->findChild<QPushButton*>("btnCancel")->click();
        } else if (action == "taken") {
            m_window->OpenCustTab(QString());
            TfraCust* fresh = m_window->custCard(2);
            fresh->findChild<QLineEdit*>("edtTel")->setText("0311112222");
            fresh->findChild<QLineEdit*>("edtCustName")->setText(QStringLiteral("二重"));
            MsgBox::setNextAnswer(MsgBox::Yes);
            fresh->findChild<QPushButton*>("btnOk")->click();
        } else if (action == "rename") {
            card->findChild<QToolButton*>("btnEdit")->click();
            card->findChild<QLineEdit*>("edtCustName")->setText(QStringLiteral("山田本店"));
            card->findChild<QPushButton*>("btnOk")->click();
            QCOMPARE(child<QTableWidget>("sgdLog")->item(0, CustLists::LogCaller)->text(),
                     QStringLiteral("山田本店"));
        }
        QTRY_COMPARE(pages->count(), pagesAfter);
        QCOMPARE(pages->currentIndex(), activeAfter);
    }

    // "顧客情報(&I)" opens the card for the number in the number box.
    void customerInfoButtonOpensTheCard()
    {
        addCustomer("0311112222", QStringLiteral("山田商店"));
        openWindow();
        child<QLineEdit>("edtCall")->setText("0311112222");
        child<QPushButton>("btnCustInfo")->click();
        auto* pages = child<QTabWidget>("PageMain");
        QCOMPARE(pages->count(), 2);
        QCOMPARE(pages->currentIndex(), 1);
        QCOMPARE(m_window->custCard(1)->CustKey(), QStringLiteral("0311112222"));
        QCOMPARE(m_window->statusText(0), QStringLiteral("顧客情報検索します"));
    }
};

RINGMATE_TEST_MAIN_WIDGETS(TestMainLists)
#include "tst_main_lists.moc"
