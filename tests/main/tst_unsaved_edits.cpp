// Nothing typed goes without one question: the program's close (閉じる, the close box, 終了 of
// the notification-area menu), a card's 取消, the close icon of its page and a support
// record's 取消, each with a card or a support record edited and not saved. Cancel keeps the
// program, the page and the text; OK drops them. Pages opened but not typed into close at
// once. Also: a representative number another customer holds is refused on a stored
// customer as on a new one.
#include "db_reads.h"
#include "fra_accept_u.h"
#include "fra_cust_u.h"
#include "main_window_fixture.h"
#include "test_env.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QToolButton>

namespace {

const QString kDropOnEnd = QStringLiteral("Confirmation: 保存していない編集中のデータがあります。"
                                          "保存せずに終了してよろしいですか？");
const QString kDropOnClose = QStringLiteral("Confirmation: 保存していない編集中のデータがあります。"
                                            "保存せずに閉じてよろしいですか？");

template<typename W>
W* inside(QWidget* parent, const char* name)
{
    W* widget = parent->findChild<W*>(QLatin1String(name));
    if (!widget)
        qFatal("no control %s", name);
    return widget;
}

} // namespace

class TestUnsavedEdits : public QObject, private MainWindowFixture
{
    Q_OBJECT

private:
    // Opens the stored customer's card and types into it: its name ("card") or the subject of
    // a new support record ("support"); "none" opens both without typing.
    TfraCust* openAndType(const QString& what)
    {
        TfraCust* card = m_window->custCard(m_window->OpenCustTab("0311112222"));
        if (what == "card" || what == "none")
            inside<QToolButton>(card, "btnEdit")->click();
        if (what == "support" || what == "none")
            card->btnActAddClick();
        if (what == "card")
            inside<QLineEdit>(card, "edtCustName")->insert(QStringLiteral("本店"));
        if (what == "support")
            subject(card)->insert(QStringLiteral("見積の件"));
        return card;
    }

    static QLineEdit* subject(TfraCust* card)
    {
        auto* frame = card->findChild<TfraAccept*>("fraAccept");
        return frame ? inside<QLineEdit>(frame, "edtTitle") : nullptr;
    }

    static QString typedText(TfraCust* card, const QString& what)
    {
        return what == "card" ? inside<QLineEdit>(card, "edtCustName")->text()
                              : subject(card)->text();
    }

    static QString typedExpected(const QString& what)
    {
        return what == "card" ? QStringLiteral("山田商店本店") : QStringLiteral("見積の件");
    }

private Q_SLOTS:
    void initTestCase() { prepareOnce(); }

    void init()
    {
        MsgBox::clearShown();
        gSettings().useAccept = true;
        gSettings().jouchu = false;
        for (const char* table : {"ACCEPT_T", "LOG", "TELS", "CUSTOMER"})
            m_dm->DeleteTable(QLatin1String(table));
        addCustomer("0311112222", QStringLiteral("山田商店"));
        openWindow();
    }

    void cleanup() { m_window.reset(); }

    void cleanupTestCase() { m_dm.reset(); }

    // The program's three ways to end, with a card or a support record typed into: one
    // question, showing the page that holds the edits. Cancel keeps the program running with
    // the text; OK ends it. Nothing typed: no question.
    void endingAsksFirst_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("answer");
        for (const char* how : {"閉じる", "close box", "終了"}) {
            QTest::addRow("card, %s, cancel", how) << "card" << how << int(MsgBox::Cancel);
            QTest::addRow("support, %s, cancel", how) << "support" << how << int(MsgBox::Cancel);
            QTest::addRow("card, %s, ok", how) << "card" << how << int(MsgBox::Ok);
        }
        QTest::newRow("nothing typed, 閉じる") << "none"
                                               << "閉じる" << 0;
    }

    void endingAsksFirst()
    {
        QFETCH(QString, what);
        QFETCH(QString, how);
        QFETCH(int, answer);
        TfraCust* card = openAndType(what);
        auto* pages = child<QTabWidget>("PageMain");
        pages->setCurrentIndex(0);
        QSignalSpy closed(m_window.get(), &TfrmMain::closed);
        if (answer)
            MsgBox::setNextAnswer(answer);
        if (how == "閉じる")
            child<QPushButton>("btnClose")->click();
        else if (how == "close box")
            m_window->close();
        else
            m_window->endProgram();
        if (!answer) {
            QCOMPARE(MsgBox::shownSoFar(), QStringList());
            QCOMPARE(closed.count(), 1);
            return;
        }
        QCOMPARE(MsgBox::shownSoFar(), QStringList{kDropOnEnd});
        QCOMPARE(pages->currentWidget(), card->parentWidget());
        if (answer == MsgBox::Ok) {
            QCOMPARE(closed.count(), 1);
            return;
        }
        QCOMPARE(closed.count(), 0);
        QVERIFY(m_window->isVisible());
        QCOMPARE(typedText(card, what), typedExpected(what));
        // Asked again at the next close: nothing was agreed for good.
        MsgBox::setNextAnswer(MsgBox::Ok);
        m_window->close();
        QCOMPARE(closed.count(), 1);
    }

    // The ways one page drops its typing: the card's 取消 (a stored customer reloads, a new
    // card closes together with its support records), the close icon of the card's page,
    // a support record's 取消.
    void droppingAPageAsksFirst_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("answer");
        for (int answer : {int(MsgBox::Cancel), int(MsgBox::Ok)}) {
            const char* name = answer == MsgBox::Ok ? "ok" : "cancel";
            QTest::addRow("card 取消, %s", name) << "card"
                                                 << "card 取消" << answer;
            QTest::addRow("new card 取消, %s", name) << "new card"
                                                     << "card 取消" << answer;
            QTest::addRow("page icon, %s", name) << "support"
                                                 << "page icon" << answer;
            QTest::addRow("support 取消, %s", name) << "support"
                                                    << "support 取消" << answer;
        }
        QTest::newRow("page icon, nothing typed") << "none"
                                                  << "page icon" << 0;
    }

    void droppingAPageAsksFirst()
    {
        QFETCH(QString, what);
        QFETCH(QString, how);
        QFETCH(int, answer);
        auto* pages = child<QTabWidget>("PageMain");
        TfraCust* card = nullptr;
        if (what == "new card") {
            card = m_window->custCard(m_window->OpenCustTab(QString()));
            inside<QLineEdit>(card, "edtCustName")->insert(QStringLiteral("新しい客"));
        } else {
            card = openAndType(what);
            if (what == "none")
                inside<QPushButton>(card, "btnCancel")->click(); // back to browsing
        }
        const int count = pages->count();
        if (answer)
            MsgBox::setNextAnswer(answer);
        if (how == "card 取消")
            inside<QPushButton>(card, "btnCancel")->click();
        else if (how == "page icon")
            m_window->closeCustPageByIcon(pages->indexOf(card->parentWidget()));
        else
            inside<QPushButton>(card->findChild<TfraAccept*>("fraAccept"), "btnCancel")->click();
        QCOMPARE(MsgBox::shownSoFar(), answer ? QStringList{kDropOnClose} : QStringList());
        if (answer == MsgBox::Cancel) {
            QTest::qWait(0);
            QCOMPARE(pages->count(), count);
            const QString expected =
                what == "new card" ? QStringLiteral("新しい客") : typedExpected(what);
            QCOMPARE(what == "new card" ? inside<QLineEdit>(card, "edtCustName")->text()
                                        : typedText(card, what),
                     expected);
            return;
        }
        const bool pageGoes = how == "page icon" || what == "new card";
        QTRY_COMPARE(pages->count(), pageGoes ? count - 1 : count);
        if (how == "support 取消")
            QTRY_VERIFY(!card->findChild<TfraAccept*>("fraAccept"));
        if (what == "card")
            QCOMPARE(inside<QLineEdit>(card, "edtCustName")->text(), QStringLiteral("山田商店"));
    }

    // Changing a stored customer's representative number to one another customer holds is
    // refused with the warning a new customer gets; Yes opens that customer. Neither customer
    // nor the other's phone-book entry changes.
    void takenNumberRefusedOnAStoredCustomer_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("no: the card stays editing") << int(MsgBox::No);
        QTest::newRow("yes: the other customer opens") << int(MsgBox::Yes);
    }

    void takenNumberRefusedOnAStoredCustomer()
    {
        QFETCH(int, answer);
        addCustomer("0333334444", QStringLiteral("鈴木工務店"));
        TfraCust* card = m_window->custCard(m_window->OpenCustTab("0311112222"));
        inside<QToolButton>(card, "btnEdit")->click();
        auto* tel = inside<QLineEdit>(card, "edtTel");
        tel->clear();
        QTest::keyClicks(tel, "03-3333-4444");
        MsgBox::setNextAnswer(answer);
        inside<QPushButton>(card, "btnOk")->click();
        QCOMPARE(MsgBox::shownSoFar(), QStringList{QStringLiteral(
                                           "Warning: 既に同じ代表電話番号が存在するため登録できませ"
                                           "ん。\r\n登録済みの顧客情報を開いて確認しますか？")});
        QCOMPARE(card->Mode(), TfraCust::TCustMode::Edit);
        const int other = m_window->FindCustPageIndex("0333334444");
        QCOMPARE(other > 0, answer == MsgBox::Yes);
        QCOMPARE(DbReads::count(m_dm->sqlWork2(),
                                "select count(*) from CUSTOMER where CUST_TEL_NON = ?",
                                {"0333334444"}),
                 1);
        TCust stored;
        QVERIFY(m_dm->GetCustData("0311112222", stored));
        QCOMPARE(stored.CUST_NAME, QStringLiteral("山田商店"));
        TTels tels;
        QVERIFY(m_dm->GetTels("0333334444", tels));
        QCOMPARE(tels.CALLER, QStringLiteral("鈴木工務店"));
    }
};

RINGMATE_TEST_MAIN_WIDGETS(TestUnsavedEdits)
#include "tst_unsaved_edits.moc"
