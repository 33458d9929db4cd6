// The front desk from the keyboard, on the program's own windows and a real database: every
// button and menu item shows the letter (or names the keys) that presses it; Alt+M writes the
// memo of the call in front, a card's too; Enter in a lookup's search box searches and Enter
// on a row chooses it; Tab leaves the birth date with the typed date taken. And where the
// windows open: the lookups and the memo leave the number box, the caller panel and the call
// in sight, and the memo names its call.
#include "act_search_u.h"
#include "cust_lists.h"
#include "cust_opt_u.h"
#include "fra_cust_u.h"
#include "ini_file.h"
#include "interface_u.h"
#include "logExport_u.h"
#include "logdel_u.h"
#include "main_window_fixture.h"
#include "memo_u.h"
#include "modal_driver.h"
#include "screen_place.h"
#include "search_u.h"
#include "search_user_u.h"
#include "set_port_u.h"
#include "set_u.h"
#include "tels_u.h"
#include "test_env.h"
#include "total_u.h"
#include "user_u.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

bool showsMnemonic(QString caption)
{
    caption.remove(QStringLiteral("&&"));
    static const QRegularExpression mnemonic(QStringLiteral("&[^&\\s]"));
    return mnemonic.match(caption).hasMatch();
}

// A part Qt builds into its own controls (a calendar's buttons and menus, a tab bar's
// scroll arrows), not a control of the window.
bool builtByQt(const QObject* object)
{
    if (qobject_cast<const QTabBar*>(object->parent()))
        return true;
    for (const QObject* o = object; o; o = o->parent()) {
        if (o->objectName().startsWith(QLatin1String("qt_")) ||
            qobject_cast<const QCalendarWidget*>(o))
            return true;
    }
    return false;
}

// The buttons and menu items of a window that no key presses: a button needs the letter of
// its caption or, where the caption holds no letter, a shortcut of its own. Buttons the
// window hides for good are no controls of the window.
QStringList withoutKey(const QWidget* window)
{
    QStringList missing;
    for (const QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (!qobject_cast<const QPushButton*>(button) && !qobject_cast<const QToolButton*>(button))
            continue;
        if (button->isHidden() || builtByQt(button))
            continue;
        // A caption's letter is the button's shortcut; a caption of signs (an arrow) has
        // keys of its own.
        const bool pressed = showsMnemonic(button->text()) || !button->shortcut().isEmpty();
        if (!pressed)
            missing << button->objectName() + " " + button->text();
    }
    for (const QMenu* menu : window->findChildren<QMenu*>()) {
        if (builtByQt(menu))
            continue;
        for (const QAction* item : menu->actions()) {
            if (!item->isSeparator() && !showsMnemonic(item->text()))
                missing << menu->objectName() + " " + item->text();
        }
    }
    return missing;
}

// Letters that press two buttons shown at the same moment (Qt would only move the focus
// between them).
QStringList sharedLetters(const QWidget* window)
{
    QMap<QChar, QStringList> byLetter;
    static const QRegularExpression mnemonic(QStringLiteral("&([^&\\s])"));
    for (const QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || builtByQt(button))
            continue;
        const QRegularExpressionMatch found =
            mnemonic.match(QString(button->text()).remove(QStringLiteral("&&")));
        if (found.hasMatch())
            byLetter[found.captured(1).at(0).toUpper()] << button->objectName();
    }
    QStringList shared;
    for (auto it = byLetter.cbegin(); it != byLetter.cend(); ++it) {
        if (it.value().size() > 1)
            shared << QString(it.key()) + ": " + it.value().join(',');
    }
    return shared;
}

} // namespace

class TestKeyboard : public QObject, private MainWindowFixture
{
    Q_OBJECT

private:
    // A card page for a customer with one call.
    TfraCust* openCardWithCall(int& logNo)
    {
        addCustomer("0311112222", QStringLiteral("山田商店"));
        logNo = storeCall("0311112222");
        const int page = m_window->OpenCustTab("0311112222");
        return m_window->custCard(page);
    }

    std::unique_ptr<QWidget> dialogNamed(const QString& name)
    {
        TdmCmn& dm = *m_dm;
        if (name == "電話帳検索")
            return std::make_unique<TfrmSearch>(dm, TSearchKind::Tels, m_window.get());
        if (name == "外部接続検索")
            return std::make_unique<TfrmSearch>(dm, TSearchKind::Interfaces, m_window.get());
        if (name == "顧客情報検索")
            return std::make_unique<TfrmSearch>(dm, TSearchKind::Customers, m_window.get());
        if (name == "発着信メモ")
            return std::make_unique<TfrmMemo>(m_window.get());
        if (name == "電話帳登録")
            return std::make_unique<TfrmTels>(dm, m_window.get());
        if (name == "環境設定")
            return std::make_unique<TfrmSet>(dm, m_window.get());
        if (name == "外部接続登録")
            return std::make_unique<TfrmInterface>(dm, m_window.get());
        if (name == "データ出力")
            return std::make_unique<TfrmExport>(dm.databasePath(), m_exportMemory, m_window.get());
        if (name == "履歴削除")
            return std::make_unique<TfrmDelete>(dm, m_window.get());
        if (name == "ポート設定")
            return std::make_unique<TfrmSetPort>(dm, m_window->lines(), m_window.get());
        if (name == "担当者登録")
            return std::make_unique<TfrmUser>(dm, m_window.get());
        if (name == "ユーザ検索")
            return std::make_unique<TfrmSearchUser>(dm, m_window.get());
        if (name == "顧客補足登録")
            return std::make_unique<TfrmCustOption>(dm, m_window.get());
        if (name == "集計")
            return std::make_unique<TfrmTotal>(dm, m_window.get());
        if (name == "対応履歴検索")
            return std::make_unique<TfrmActSearch>(dm, m_window->masterCache(), m_window.get());
        return nullptr;
    }

    TfrmExport::Memory m_exportMemory;

private Q_SLOTS:
    void initTestCase() { prepareOnce(); }

    void init()
    {
        gSettings().useAccept = true;
        MsgBox::clearShown();
    }

    void cleanup()
    {
        m_window.reset();
        m_dm->DeleteTable("LOG");
        m_dm->DeleteTable("TELS");
        m_dm->DeleteTable("CUSTOMER");
        gSettings().useAccept = false;
    }

    // The main window with a customer card (and a support record) open, both button pages;
    // no letter presses two buttons shown together.
    void mainWindowButtonsAndMenus()
    {
        openWindow();
        int logNo = 0;
        TfraCust* card = openCardWithCall(logNo);
        QVERIFY(card);
        QTRY_VERIFY_WITH_TIMEOUT(!card->ListsLoading(), 10000);
        const QStringList shared = sharedLetters(m_window.get());
        QVERIFY2(shared.isEmpty(), qPrintable(shared.join(" | ")));
        child<QTabWidget>("PageMenu")->setCurrentIndex(1);
        const QStringList sharedOnMaintenance = sharedLetters(m_window.get());
        QVERIFY2(sharedOnMaintenance.isEmpty(), qPrintable(sharedOnMaintenance.join(" | ")));
        card->OpenAcceptTab(-1, QString::number(logNo), false);
        const QStringList missing = withoutKey(m_window.get());
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(" | ")));
    }

    void dialogButtons_data()
    {
        QTest::addColumn<QString>("dialog");
        for (const char* name :
             {"電話帳検索", "外部接続検索", "顧客情報検索", "発着信メモ", "電話帳登録", "環境設定",
              "外部接続登録", "データ出力", "履歴削除", "ポート設定", "担当者登録", "ユーザ検索",
              "顧客補足登録", "集計", "対応履歴検索"})
            QTest::newRow(name) << QString::fromUtf8(name);
    }

    void dialogButtons()
    {
        QFETCH(QString, dialog);
        openWindow();
        std::unique_ptr<QWidget> window = dialogNamed(dialog);
        QVERIFY(window);
        const QStringList missing = withoutKey(window.get());
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(" | ")));
    }

    // Alt+M on the call list, on a card whose call page is in front and on a card showing its
    // support records: the memo of the selected call opens, naming the call; without a
    // selected call the user is told what to do.
    void altMWritesTheMemoOfTheCallInFront_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("selected");
        QTest::newRow("call list") << "calls" << true;
        QTest::newRow("call list, nothing selected") << "calls" << false;
        QTest::newRow("card, call page") << "card calls" << true;
        QTest::newRow("card, support page in front") << "card support" << true;
        QTest::newRow("card, nothing selected") << "card calls" << false;
    }

    void altMWritesTheMemoOfTheCallInFront()
    {
        QFETCH(QString, page);
        QFETCH(bool, selected);
        Clock::setFixed(QDateTime(QDate(2026, 12, 14), QTime(9, 5, 12)));
        openWindow();
        int logNo = 0;
        TfraCust* card = openCardWithCall(logNo);
        QVERIFY(card);
        QTRY_VERIFY_WITH_TIMEOUT(!card->ListsLoading(), 10000);
        auto* pages = child<QTabWidget>("PageMain");
        auto* history = card->findChild<QTabWidget*>("PageHistory");
        auto* cardCalls = card->findChild<QTableView*>("sgdLog");
        if (page == "calls") {
            pages->setCurrentWidget(child<QWidget>("tabLog"));
            TUpTable calls;
            calls.callHistory = true;
            m_window->RefreshTables(calls);
            auto* list = child<QTableWidget>("sgdLog");
            list->clearSelection();
            if (selected)
                list->selectRow(0);
        } else {
            cardCalls->clearSelection();
            if (selected)
                cardCalls->selectRow(0);
            if (page == "card support")
                history->setCurrentIndex(1);
        }
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        MsgBox::clearShown();
        // The button presses itself a moment after its key, as a click it can be seen doing.
        auto named = std::make_shared<QString>();
        if (selected)
            whenModal<TfrmMemo>([named](TfrmMemo* memo) {
                *named = memo->findChild<QLabel*>("lblCall")->text();
                memo->findChild<QPushButton*>("BtnCancel")->click();
            });
        QTest::keyClick(m_window.get(), Qt::Key_M, Qt::AltModifier);
        if (selected) {
            QTRY_COMPARE(*named, QStringLiteral("2026/12/14 9:04:12　0311112222　山田商店"));
            QCOMPARE(MsgBox::shownSoFar(), QStringList());
        } else {
            QTRY_COMPARE(
                MsgBox::shownSoFar(),
                QStringList{"Warning: メモを付ける着信を電話履歴の一覧で選択してください。"});
        }
        if (page != "calls")
            QCOMPARE(history->currentWidget(), static_cast<QWidget*>(cardCalls));
        Clock::reset();
    }

    // Enter in the search box searches and hands the keyboard to the rows; Enter on a row
    // chooses it.
    void enterSearchesThenChooses()
    {
        openWindow();
        addCustomer("0311112222", QStringLiteral("山田商店"));
        addCustomer("0322223333", QStringLiteral("鈴木工業"));
        TfrmSearch search(*m_dm, TSearchKind::Tels, m_window.get());
        search.show();
        search.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&search));
        search.findChild<QComboBox*>("cbxItem")->setCurrentIndex(0);
        auto* value = search.findChild<QLineEdit*>("edtVal");
        value->setFocus();
        QTest::keyClicks(value, "0322");
        QTest::keyClick(value, Qt::Key_Return);
        QCOMPARE(search.findChild<QLabel*>("lblCount")->text(), QStringLiteral("1 件"));
        auto* grid = search.findChild<QTableView*>("sgdMain");
        QCOMPARE(search.focusWidget(), static_cast<QWidget*>(grid));
        QVERIFY(search.isVisible());
        QTest::keyClick(grid, Qt::Key_Return);
        QCOMPARE(search.result(), int(QDialog::Accepted));
        QCOMPARE(search.chosenRow().value(0), QString("0322223333"));
    }

    // Enter in the user lookup's name box searches.
    void enterSearchesUsers()
    {
        openWindow();
        TfrmSearchUser search(*m_dm, m_window.get());
        search.show();
        search.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&search));
        auto* name = search.findChild<QLineEdit*>("edtName");
        name->setFocus();
        QTest::keyClicks(name, "zzz-nobody");
        QVERIFY(search.findChild<QPushButton*>("btnSearch")->isEnabled());
        QTest::keyClick(name, Qt::Key_Return);
        QCOMPARE(search.findChild<QListWidget*>("lboxMain")->count(), 0);
        QVERIFY(!search.findChild<QPushButton*>("btnSearch")->isEnabled());
        QVERIFY(search.isVisible());
    }

    // Tab leaves the birth date for the next field with the date typed taken.
    void tabLeavesTheBirthDate()
    {
        Clock::setFixed(QDateTime(QDate(2026, 7, 20), QTime(10, 0)));
        openWindow();
        const int page = m_window->OpenCustTab("0399998888");
        TfraCust* card = m_window->custCard(page);
        QVERIFY(card);
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        auto* birth = card->findChild<QDateEdit*>("dtpCustBirth");
        QTRY_VERIFY(birth->isVisible());
        birth->setFocus();
        QTest::keyClicks(birth, "19750401");
        QTest::keyClick(birth, Qt::Key_Tab);
        QVERIFY(m_window->focusWidget() != birth);
        QVERIFY(card->isAncestorOf(m_window->focusWidget()));
        QCOMPARE(birth->date(), QDate(1975, 4, 1));
        QCOMPARE(birth->text(), QStringLiteral("1975/04/01"));
        QVERIFY(card->BirthDateSet());
        Clock::reset();
    }

    // The lookups open clear of the number box and caller panel, wherever they were
    // remembered; the memo also leaves its call's row in sight.
    void lookupAndMemoLeaveTheCallInSight_data()
    {
        QTest::addColumn<QString>("remembered");
        QTest::newRow("no place remembered") << QString();
        QTest::newRow("remembered over the number box") << "number box";
    }

    void lookupAndMemoLeaveTheCallInSight()
    {
        QFETCH(QString, remembered);
        openWindow();
        m_window->move(0, 0);
        auto* row = child<QWidget>("pnlCall");
        QTRY_VERIFY(row->isVisible());
        const QRect number(row->mapToGlobal(QPoint(0, 0)), row->size());
        if (remembered.isEmpty()) {
            IniWrite("SEARCH", "LEFT", QString());
            IniWrite("SEARCH", "TOP", QString());
        } else {
            IniWrite("SEARCH", "LEFT", QString::number(number.left() + 10));
            IniWrite("SEARCH", "TOP", QString::number(number.top()));
        }
        IniWrite("SEARCH", "WIDTH", "400");
        IniWrite("SEARCH", "HEIGHT", "200");
        for (TSearchKind kind : {TSearchKind::Tels, TSearchKind::Customers}) {
            TfrmSearch search(*m_dm, kind, m_window.get());
            const QRect placed = search.geometry().adjusted(0, -ScreenPlace::kTitleRoom, 0, 0);
            QVERIFY2(!placed.intersects(number),
                     qPrintable(QString("%1,%2").arg(placed.left()).arg(placed.top())));
        }

        const int logNo = storeCall("0311112222");
        TUpTable calls;
        calls.callHistory = true;
        m_window->RefreshTables(calls);
        auto* list = child<QTableWidget>("sgdLog");
        list->selectRow(0);
        const QRect cell = list->visualRect(list->model()->index(0, 0));
        const QRect callRow(list->viewport()->mapToGlobal(QPoint(0, cell.top())),
                            QSize(list->viewport()->width(), cell.height()));
        QRect memoPlace;
        whenModal<TfrmMemo>([&memoPlace](TfrmMemo* memo) {
            memoPlace = memo->frameGeometry();
            memo->findChild<QPushButton*>("BtnCancel")->click();
        });
        m_window->OpenMemo(QString::number(logNo), QString());
        QVERIFY(!memoPlace.isNull());
        const QRect outer = memoPlace.adjusted(0, -ScreenPlace::kTitleRoom, 0, 0);
        QVERIFY(!outer.intersects(number));
        QVERIFY(!outer.intersects(callRow));
    }
};

RINGMATE_TEST_MAIN_WIDGETS(TestKeyboard)
#include "tst_keyboard.moc"
