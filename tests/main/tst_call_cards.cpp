// Customer pages that incoming calls open by themselves (着信時に顧客情報を開く): the number
// box is shown before the card, a number whose page is open reuses it, and pages that calls
// opened and nobody touched do not pile up, while a page the user typed in or that holds
// edits not saved always stays.
#include "call_card_pages.h"
#include "dm_cmn_u.h"
#include "folders.h"
#include "fra_cust_u.h"
#include "main_window_fixture.h"
#include "msg_box.h"
#include "ringmate_u.h"
#include "settings.h"
#include "test_env.h"

#include <QLineEdit>
#include <QTabWidget>
#include <QtTest>

class TestCallCards : public QObject, private MainWindowFixture
{
    Q_OBJECT

private:
    QTabWidget* pages() { return child<QTabWidget>("PageMain"); }

    // The page of the card opened for `number`, -1 when none.
    int pageOf(const QString& number) { return m_window->FindCustPageIndex(number); }

    // A call from `number`, displayed and its card opened.
    void ring(const QString& number)
    {
        QSignalSpy displayed(m_window.get(), &TfrmMain::callDisplayed);
        m_window->queueIncomingCall({number, QString(), 1, QString()});
        QVERIFY(displayed.wait(10000));
        QTRY_VERIFY(m_window->callsSettled());
        QVERIFY(pageOf(number) > 0);
    }

    static QString unknown(int i) { return QStringLiteral("0501000%1").arg(i, 4, 10, QChar('0')); }

    int customerPages()
    {
        int count = 0;
        for (int i = 0; i < pages()->count(); ++i)
            count += m_window->custCard(i) ? 1 : 0;
        return count;
    }

private Q_SLOTS:
    void initTestCase() { prepareOnce(); }

    void init()
    {
        gSettings().autoCustInfo = true;
        gSettings().useAccept = false;
        openWindow();
    }

    void cleanup() { m_window.reset(); }

    void cleanupTestCase() { m_dm.reset(); }

    // When the window shows the call, the number box and the caller panel hold it and the
    // card is not built yet; it follows.
    void numberBoxComesBeforeTheCard()
    {
        const int before = pages()->count();
        bool checked = false;
        connect(m_window.get(), &TfrmMain::callDisplayed, this, [&](const TRecordedCall& call) {
            QCOMPARE(child<QLineEdit>("edtCall")->text(), call.telNo);
            QCOMPARE(pages()->count(), before);
            checked = true;
        });
        ring(unknown(1));
        QVERIFY(checked);
        QCOMPARE(pages()->count(), before + 1);
        QCOMPARE(pages()->currentIndex(), pageOf(unknown(1)));
    }

    // A second call from a number whose card is open (a customer's, or a number that is no
    // customer's yet) activates that page instead of opening another.
    void sameNumberReusesItsPage_data()
    {
        QTest::addColumn<bool>("customer");
        QTest::newRow("unknown number") << false;
        QTest::newRow("customer") << true;
    }

    void sameNumberReusesItsPage()
    {
        QFETCH(bool, customer);
        const QString number = customer ? QStringLiteral("0344440001") : unknown(2);
        if (customer)
            addCustomer(number, QStringLiteral("顧客一郎"));
        ring(number);
        const int page = pageOf(number);
        ring(unknown(3));
        QVERIFY(pages()->currentIndex() != page);
        ring(number);
        QCOMPARE(pages()->currentIndex(), page);
        QCOMPARE(customerPages(), 2);
    }

    // One call from a new number more than the limit: the page of the first goes, the newest
    // stay, the last call's page is shown.
    void pageBeyondTheLimitClosesTheOldest()
    {
        const int limit = TCallCardPages::kUntouchedLimit;
        for (int i = 0; i < limit; ++i)
            ring(unknown(100 + i));
        QCOMPARE(customerPages(), limit);
        ring(unknown(100 + limit));
        QTRY_COMPARE(customerPages(), limit);
        QCOMPARE(pageOf(unknown(100)), -1);
        for (int i = 1; i <= limit; ++i)
            QVERIFY(pageOf(unknown(100 + i)) > 0);
        QCOMPARE(pages()->currentIndex(), pageOf(unknown(100 + limit)));
    }

    // A call that reuses an old page makes it the newest: the next page to go is another.
    void reusedPageBecomesTheNewest()
    {
        const int limit = TCallCardPages::kUntouchedLimit;
        for (int i = 0; i < limit; ++i)
            ring(unknown(200 + i));
        ring(unknown(200));
        ring(unknown(200 + limit));
        QTRY_COMPARE(customerPages(), limit);
        QVERIFY(pageOf(unknown(200)) > 0);
        QCOMPARE(pageOf(unknown(201)), -1);
    }

    // The page the user typed in and the page that holds edits not saved stay, however many
    // calls come; the untouched ones are still limited.
    void touchedOrEditedPagesStay()
    {
        const int limit = TCallCardPages::kUntouchedLimit;
        ring(unknown(300));
        TfraCust* typed = m_window->custCard(pageOf(unknown(300)));
        // A key that changes nothing: nothing to save, but the user has been here.
        QTest::keyClick(typed->findChild<QLineEdit*>("edtCustName"), Qt::Key_End);
        QVERIFY(!typed->HasUnsavedEdits());
        ring(unknown(301));
        TfraCust* edited = m_window->custCard(pageOf(unknown(301)));
        edited->findChild<QLineEdit*>("edtCustName")->setText(QStringLiteral("佐藤"));
        QVERIFY(edited->HasUnsavedEdits());
        for (int i = 0; i < limit + 3; ++i)
            ring(unknown(310 + i));
        QTRY_COMPARE(customerPages(), limit + 2);
        QVERIFY(pageOf(unknown(300)) > 0);
        QVERIFY(pageOf(unknown(301)) > 0);
        QCOMPARE(pageOf(unknown(310)), -1);
        QCOMPARE(edited->findChild<QLineEdit*>("edtCustName")->text(), QStringLiteral("佐藤"));
    }

    // A page the user opened (the customer button) is never closed for calls.
    void pageTheUserOpenedStays()
    {
        child<QLineEdit>("edtCall")->setText(unknown(400));
        m_window->btnCustInfoClick();
        QVERIFY(pageOf(unknown(400)) > 0);
        for (int i = 0; i < TCallCardPages::kUntouchedLimit + 2; ++i)
            ring(unknown(410 + i));
        QTRY_COMPARE(customerPages(), TCallCardPages::kUntouchedLimit + 1);
        QVERIFY(pageOf(unknown(400)) > 0);
    }
};

RINGMATE_TEST_MAIN_WIDGETS(TestCallCards)
#include "tst_call_cards.moc"
