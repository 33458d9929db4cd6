// The front desk while calls come in, on the real main window: a notice a call brings up
// never takes the keyboard, a card a call opens never takes the shown page from the user's
// work, and a call without a number is recorded and shown under its reason and names nobody.
#include "call_card_pages.h"
#include "codec.h"
#include "cust_tab_bar.h"
#include "db_reads.h"
#include "fra_cust_u.h"
#include "main_window_fixture.h"
#include "memo_u.h"
#include "modal_driver.h"
#include "msg_box_ui.h"
#include "test_env.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

#include <set>

namespace {

// Types `text` as a keyboard does: every key goes to the widget that has the keyboard focus
// at that moment, whatever it is (a space would press a focused button), or to the active
// window when nothing in it has the focus.
void typeText(const QString& text)
{
    for (const QChar c : text) {
        // Without a focused field the active window itself gets the key.
        QWidget* target = QApplication::focusWidget();
        if (!target)
            target = QApplication::activeWindow();
        QVERIFY2(target, "no window has the keyboard");
        if (c == u' ')
            QTest::keyClick(target, Qt::Key_Space);
        else if (c.unicode() < 0x80)
            QTest::keyClick(target, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

QList<QMessageBox*> shownNotices();

// A call comes in while the user types: from the moment its notice shows, `after` follows
// straight on, one key per turn of the event loop.
void typeThroughCall(TfrmMain& window, const QString& number, int noticesBefore,
                     const QString& after)
{
    window.TelComReceivedTelNo(1, number);
    QElapsedTimer waited;
    waited.start();
    while (shownNotices().size() == noticesBefore && waited.elapsed() < 15000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QVERIFY2(shownNotices().size() == noticesBefore + 1, "no notice came up");
    for (const QChar c : after) {
        typeText(QString(c));
        QCoreApplication::processEvents();
    }
    QTRY_VERIFY(window.callsSettled());
}

QList<QMessageBox*> shownNotices()
{
    QList<QMessageBox*> notices;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            notices << box;
    return notices;
}

} // namespace

class TestFrontDesk : public QObject, private MainWindowFixture
{
    Q_OBJECT

private:
    QTabWidget* pages() { return child<QTabWidget>("PageMain"); }
    TCustTabBar* tabBar() { return static_cast<TCustTabBar*>(pages()->tabBar()); }

    // A call as a line hands it in, waited for until it is shown and its card (if any) is open.
    void ring(const QString& number)
    {
        QSignalSpy displayed(m_window.get(), &TfrmMain::callDisplayed);
        m_window->TelComReceivedTelNo(1, number);
        QVERIFY(displayed.wait(10000));
        QTRY_VERIFY(m_window->callsSettled());
    }

    int count(const QString& sql, const QVariantList& values = {})
    {
        return DbReads::count(m_dm->sqlWork2(), sql, values);
    }

    // A linked program that cannot start, so that every shown call brings up a notice.
    void linkToMissingProgram(const QString& name)
    {
        m_dm->DeleteTable("INTERFACE");
        TInterfaceInfo info;
        info.IF_NO = 1;
        info.IF_NAME = QStringLiteral("販売管理");
        info.IF_TYPE = "EXE";
        info.EXEC_PATH = TestEnv::root() + "/" + name;
        info.EVERY_CLOSE = info.TEXT_PORT = info.TEXT_DT = "0";
        m_dm->InsertInterface(info);
        gSettings().linkEnabled = gSettings().linkAutoLaunch = true;
        gSettings().linkIfNo = 1;
    }

    // The customer card the user opened and put in edit, the cursor at the end of its name.
    QLineEdit* editCustomerName(const QString& number)
    {
        const int page = m_window->OpenCustTab(number);
        TfraCust* card = m_window->custCard(page);
        if (!card)
            qFatal("no card for %s", qPrintable(number));
        card->findChild<QAbstractButton*>("btnEdit")->click();
        auto* name = card->findChild<QLineEdit*>("edtCustName");
        name->setFocus();
        name->end(false);
        return name;
    }

private Q_SLOTS:
    void initTestCase()
    {
        prepareOnce();
        // The notices as a desktop shows them, on this platform too; boxes that wait for an
        // answer stay answered by the test.
        MsgBoxUi::install();
        MsgBox::setHandler({});
    }

    void init()
    {
        MsgBox::clearShown();
        gSettings().autoCustInfo = false;
        gSettings().linkEnabled = gSettings().linkAutoLaunch = false;
        gSettings().useAccept = false;
        openWindow();
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    }

    void cleanup()
    {
        for (QMessageBox* notice : shownNotices())
            notice->close();
        m_window.reset();
    }

    void cleanupTestCase() { m_dm.reset(); }

    // A call while the user types into a customer card and then into a call's memo: each
    // brings up a notice (its linked program cannot start), which shows but takes nothing:
    // every character, spaces too, lands where it was typed and the active window stays. The
    // offscreen platform activates every window it shows, as some window systems do.
    void noticeNeverTakesTheKeyboard()
    {
        addCustomer("0311112222", QStringLiteral("山田"));
        linkToMissingProgram("no-such-program");
        QLineEdit* name = editCustomerName("0311112222");
        const int cardPage = pages()->currentIndex();
        QWidget* active = QApplication::activeWindow();
        typeText(QStringLiteral("やまだ たろう"));
        typeThroughCall(*m_window, "0355550001", 0, QStringLiteral(" やまだ はなこ abc"));
        QVERIFY(shownNotices().first()->text().contains("no-such-program"));
        QTRY_COMPARE(QApplication::activeWindow(), active);
        QCOMPARE(QApplication::focusWidget(), name);
        QCOMPARE(name->text(), QStringLiteral("山田やまだ たろう やまだ はなこ abc"));
        QCOMPARE(pages()->currentIndex(), cardPage);

        const int logNo = storeCall("0355550009");
        linkToMissingProgram("another-missing-program");
        QString memoText;
        bool memoWasActive = false;
        bool stayedActive = false;
        whenModal<TfrmMemo>([&](TfrmMemo* memo) {
            // The user starts once the memo has the keyboard.
            auto* text = memo->findChild<QPlainTextEdit*>("memMemo");
            memoWasActive = QTest::qWaitFor(
                [&] {
                    return QApplication::activeWindow() == memo &&
                           QApplication::focusWidget() == text;
                },
                10000);
            typeText(QStringLiteral("折り返し 午後"));
            typeThroughCall(*m_window, "0355550002", 1, QStringLiteral(" 3時 ok"));
            stayedActive = QTest::qWaitFor(
                [&] {
                    return QApplication::activeWindow() == memo &&
                           QApplication::focusWidget() == text;
                },
                5000);
            memoText = text->toPlainText();
            memo->findChild<QPushButton*>("BtnOk")->click();
        });
        m_window->OpenMemo(QString::number(logNo), QString());
        QVERIFY(memoWasActive);
        QVERIFY(stayedActive);
        QCOMPARE(memoText, QStringLiteral("折り返し 午後 3時 ok"));
        QCOMPARE(MsgBox::noticesSoFar().size(), 2);
        QVERIFY(MsgBox::shownSoFar().isEmpty());
    }

    // Every kind of call without a number the adapters send, from the line: a LOG row under
    // its reason, shown with its reason, no phone-book row, no card even with the card
    // setting on, and the reason is refused as a customer's number.
    void callWithoutNumber_data()
    {
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("reason");
        QTest::newRow("P") << "P" << QStringLiteral("非通知");
        QTest::newRow("O") << "O" << QStringLiteral("表示圏外");
        QTest::newRow("S") << "S" << QStringLiteral("表示圏外");
        QTest::newRow("C") << "C" << QStringLiteral("公衆電話");
        QTest::newRow("非通知") << QStringLiteral("非通知") << QStringLiteral("非通知");
        QTest::newRow("表示圏外") << QStringLiteral("表示圏外") << QStringLiteral("表示圏外");
        QTest::newRow("公衆電話") << QStringLiteral("公衆電話") << QStringLiteral("公衆電話");
        QTest::newRow("E (unreadable)") << "E" << QStringLiteral("番号受信エラー");
        QTest::newRow("empty") << "" << QStringLiteral("番号なし");
        QTest::newRow("letters only") << "ABC" << QStringLiteral("番号なし");
    }

    void callWithoutNumber()
    {
        QFETCH(QString, sent);
        QFETCH(QString, reason);
        gSettings().autoCustInfo = true;
        const int logRows = count("select count(*) from LOG where TEL_NO = ?", {reason});
        const int telsRows = count("select count(*) from TELS");
        const int pagesBefore = pages()->count();
        QSignalSpy displayed(m_window.get(), &TfrmMain::callDisplayed);
        QVERIFY(m_com1->write(PtyDevice::incomingCallRecord(Sjis::encode(sent))));
        QVERIFY(displayed.wait(10000));
        QTRY_VERIFY(m_window->callsSettled());
        QCoreApplication::processEvents();

        QCOMPARE(count("select count(*) from LOG where TEL_NO = ?", {reason}), logRows + 1);
        QCOMPARE(count("select count(*) from TELS"), telsRows);
        QCOMPARE(pages()->count(), pagesBefore);
        QCOMPARE(child<QLineEdit>("edtCall")->text(), reason);
        QCOMPARE(child<QLabel>("pnlCallName")->text(), reason);

        // The customer button gives a blank card; the reason typed as its number is refused.
        m_window->btnCustInfoClick();
        TfraCust* card = m_window->custCard(pages()->currentIndex());
        QVERIFY(card);
        card->findChild<QLineEdit*>("edtTel")->setText(reason);
        card->findChild<QLineEdit*>("edtCustName")->setText(QStringLiteral("名無し"));
        MsgBox::clearShown();
        card->findChild<QPushButton*>("btnOk")->click();
        QCOMPARE(MsgBox::shownSoFar(),
                 QStringList{QStringLiteral("Warning: 「%1」は電話番号ではないため、代表電話番号に"
                                            "登録できません。\r\n数字の電話番号を入力して"
                                            "ください。")
                                 .arg(reason)});
        QCOMPARE(count("select count(*) from CUSTOMER where CUST_TEL_NON = ?", {reason}), 0);
    }

    // Two withheld calls close together on the line are two calls.
    void twoWithheldCallsAreTwo()
    {
        const QString reason = QStringLiteral("非通知");
        const int before = count("select count(*) from LOG where TEL_NO = ?", {reason});
        QSignalSpy displayed(m_window.get(), &TfrmMain::callDisplayed);
        QVERIFY(m_com1->write(PtyDevice::incomingCallRecord("P")));
        QVERIFY(displayed.wait(10000));
        QVERIFY(m_com1->write(PtyDevice::incomingCallRecord("P")));
        QTRY_COMPARE_WITH_TIMEOUT(displayed.size(), 2, 10000);
        QTRY_VERIFY(m_window->callsSettled());
        QCOMPARE(count("select count(*) from LOG where TEL_NO = ?", {reason}), before + 2);
    }

    // A morning of 150 calls with the card setting on while the user edits a customer: the
    // name typed between the calls is whole, the user's page stays in front, the pages of
    // untouched calls stay within the limit, one page per number, and the tabs of the call
    // pages behind are marked until F9 brings up the newest.
    void morningOf150Calls()
    {
        gSettings().autoCustInfo = true;
        addCustomer("0322223333", QStringLiteral("田中"));
        for (int i = 0; i < 5; ++i)
            addCustomer(QStringLiteral("03444400%1").arg(i, 2, 10, QChar('0')),
                        QStringLiteral("顧客%1").arg(i));
        QLineEdit* name = editCustomerName("0322223333");
        QWidget* userPage = pages()->currentWidget();
        QString typed;
        QString last;
        for (int i = 0; i < 150; ++i) {
            QString number;
            if (i % 25 == 7)
                number = "P";
            else if (i % 10 == 3)
                number = QStringLiteral("03444400%1").arg(i / 10 % 5, 2, 10, QChar('0'));
            else if (i % 10 == 6)
                number = QStringLiteral("0501000%1").arg(i - 1, 4, 10, QChar('0'));
            else
                number = QStringLiteral("0501000%1").arg(i, 4, 10, QChar('0'));
            const QString keys = i % 2 ? QStringLiteral("あ") : QStringLiteral("い");
            typeText(keys);
            typed += keys;
            ring(number);
            QCOMPARE(pages()->currentWidget(), userPage);
            if (number != "P")
                last = number;
        }
        QCOMPARE(name->text(), QStringLiteral("田中") + typed);
        QCOMPARE(QApplication::focusWidget(), name);

        std::set<QString> keys;
        int untouched = 0;
        int marked = 0;
        for (int i = 0; i < pages()->count(); ++i) {
            TfraCust* card = m_window->custCard(i);
            if (!card)
                continue;
            QVERIFY2(keys.insert(card->CustKey()).second, qPrintable(card->CustKey()));
            untouched += m_window->untouchedCallPages().contains(i) ? 1 : 0;
            marked += tabBar()->callMarked(i) ? 1 : 0;
        }
        QVERIFY(untouched <= TCallCardPages::kUntouchedLimit);
        QVERIFY(marked > 0);
        QVERIFY(keys.size() <= size_t(TCallCardPages::kUntouchedLimit + 1));

        QTest::keyClick(m_window.get(), Qt::Key_F9);
        QCOMPARE(pages()->currentIndex(), m_window->FindCustPageIndex(last));
        QVERIFY(!tabBar()->callMarked(pages()->currentIndex()));
    }

    // The tabs' menu closes this page, the others or the untouched call pages; the page list
    // beside the tabs names every page and brings up the one chosen.
    void tabMenuAndPageList()
    {
        gSettings().autoCustInfo = true;
        addCustomer("0366667777", QStringLiteral("佐藤"));
        QLineEdit* name = editCustomerName("0366667777");
        typeText(QStringLiteral("さん"));
        for (const char* number : {"0501111", "0502222", "0503333"})
            ring(number);
        const QWidget* userPage = pages()->currentWidget();
        QCOMPARE(m_window->untouchedCallPages().size(), 3);

        QMenu* list = m_window->pageListMenu();
        QMetaObject::invokeMethod(list, "aboutToShow");
        QStringList captions;
        for (QAction* item : list->actions())
            captions << item->text();
        QCOMPARE(captions.size(), pages()->count());
        QVERIFY(captions.contains(QStringLiteral("0502222（着信）")));
        list->actions().at(m_window->FindCustPageIndex("0502222"))->trigger();
        QCOMPARE(pages()->currentIndex(), m_window->FindCustPageIndex("0502222"));
        pages()->setCurrentWidget(const_cast<QWidget*>(userPage));

        m_window->closeCustPages(m_window->untouchedCallPages());
        QCOMPARE(m_window->untouchedCallPages().size(), 0);
        QCOMPARE(pages()->currentWidget(), userPage);
        QCOMPARE(name->text(), QStringLiteral("佐藤さん"));

        // Closing the others keeps the page with edits unless the user agrees to drop them.
        ring("0504444");
        const int callPage = m_window->FindCustPageIndex("0504444");
        MsgBox::setNextAnswer(MsgBox::Cancel);
        QList<int> others;
        for (int i = 0; i < pages()->count(); ++i)
            if (m_window->custCard(i) && i != callPage)
                others << i;
        m_window->closeCustPages(others);
        QVERIFY(pages()->indexOf(const_cast<QWidget*>(userPage)) >= 0);
        m_window->closeCustPages({m_window->FindCustPageIndex("0504444")});
        QCOMPARE(m_window->FindCustPageIndex("0504444"), -1);
    }
};

RINGMATE_TEST_MAIN_WIDGETS(TestFrontDesk)
#include "tst_front_desk.moc"
