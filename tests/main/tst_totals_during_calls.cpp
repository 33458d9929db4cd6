// 集計 in the program's own TfrmMain while calls ring on a line: a call that comes while the
// totals window opens, while a list of 400,000 calls is read (long enough for the progress
// window to show) and while its preview is shown is answered and recorded within a second.
#include "clock.h"
#include "db_reads.h"
#include "dm_cmn_u.h"
#include "fb_client.h"
#include "main_window_fixture.h"
#include "modal_driver.h"
#include "msg_box.h"
#include "pty_device.h"
#include "report_preview.h"
#include "ringmate_u.h"
#include "test_env.h"
#include "total_u.h"

#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

namespace {

const QByteArray kAck("\x06");

QByteArray adapterRecord(const QByteArray& number)
{
    return "\x02"
           "A12345678" +
           number + "\x03";
}

constexpr int kListCalls = 400000;
constexpr int kOnTimeMs = 1000;

} // namespace

class TestTotalsDuringCalls : public QObject, private MainWindowFixture
{
    Q_OBJECT

    int m_rung = 0;
    QStringList m_late;

    // The day of the long list: yesterday, so that the main window's own list of today stays
    // short and only the totals read the 100,000 calls.
    static QDate listDay() { return Clock::now().date().addDays(-1); }

    int stored(const QByteArray& number)
    {
        return DbReads::count(m_dm->sqlWork2(), "select count(*) from LOG where TEL_NO = '" +
                                                    QString::fromLatin1(number) + "'");
    }

    // Rings one call on COM1 and notes the moment if its answer or its LOG row came late.
    void ringAndWatch(const QString& moment)
    {
        const QByteArray number = "0390000" + QByteArray::number(100 + ++m_rung);
        m_com1->takeReceived();
        QElapsedTimer since;
        since.start();
        QVERIFY(m_com1->write(adapterRecord(number)));
        QVERIFY2(m_com1->waitForReceived(1, 10000), qPrintable(moment + ": no answer"));
        const qint64 answered = since.elapsed();
        QCOMPARE(m_com1->takeReceived(), kAck);
        QTRY_VERIFY_WITH_TIMEOUT(stored(number) == 1, 10000);
        const qint64 recorded = since.elapsed();
        qInfo("%s: answered after %lld ms, recorded after %lld ms", qPrintable(moment), answered,
              recorded);
        if (answered > kOnTimeMs || recorded > kOnTimeMs)
            m_late << QString("%1 (%2 ms, %3 ms)").arg(moment).arg(answered).arg(recorded);
    }

private Q_SLOTS:
    void initTestCase()
    {
        prepareOnce();
        m_dm->InsertTels({"0311110001", "", QStringLiteral("山田商店"), QString()});
        m_dm->IBDatabase1().executeImmediate(
            QString("execute block as declare i integer = 0; begin while (i < %1) do begin "
                    "insert into LOG (LOG_NO, DT_FROM, TEL_NO, PORT_NO) values (gen_id(SEQ_LOG_NO, "
                    "1), dateadd(:i * 200 millisecond to timestamp '%2 00:00:00'), '0311110001', "
                    "1); i = i + 1; end end")
                .arg(kListCalls)
                .arg(listDay().toString("yyyy-MM-dd")));
        openWindow();
    }

    void cleanupTestCase()
    {
        m_window.reset();
        m_dm.reset();
    }

    void callsAreRecordedWhileTotalsRun()
    {
        MsgBox::clearShown();
        bool sawProgress = false;
        bool sawPreview = false;
        whenModal<TfrmTotal>([&](TfrmTotal* totals) {
            ringAndWatch("totals window open");
            totals->setDates(listDay());
            totals->findChild<QComboBox*>("cbxValue")->setCurrentIndex(0);
            totals->findChild<QRadioButton*>("rbKubunAll")->setChecked(true);
            whenModal<QProgressDialog>([&](QProgressDialog*) {
                sawProgress = true;
                ringAndWatch("list being read");
            });
            whenModal<TReportPreview>(
                [&](TReportPreview* preview) {
                    sawPreview = true;
                    ringAndWatch("preview shown");
                    preview->showPage(2000);
                    ringAndWatch("preview turned to page 2001");
                    preview->findChild<QAction*>("actClose")->trigger();
                },
                120000);
            totals->findChild<QPushButton*>("btnPrint")->click();
            totals->findChild<QPushButton*>("BtnClose")->click();
        });
        child<QPushButton>("btnPrint")->click();
        QCOMPARE(MsgBox::shownSoFar(), QStringList());
        QVERIFY(sawProgress);
        QVERIFY(sawPreview);
        QCOMPARE(m_rung, 4);
        QVERIFY2(m_late.isEmpty(), qPrintable("late: " + m_late.join(", ")));
    }
};

RINGMATE_TEST_MAIN_WIDGETS(TestTotalsDuringCalls)
#include "tst_totals_during_calls.moc"
