// "履歴削除" in the program's own TfrmMain: the deletion window removes the calls of whole
// months after a confirmation, refuses bad bounds, keeps every other record, and the main
// window refreshes its call list, announces the change and empties the number box.
#include "clock.h"
#include "db_reads.h"
#include "dm_cmn_u.h"
#include "fb_client.h"
#include "folders.h"
#include "index_statistics.h"
#include "logdel_u.h"
#include "main_window_fixture.h"
#include "modal_driver.h"
#include "msg_box.h"
#include "pty_device.h"
#include "ringmate_u.h"
#include "settings.h"
#include "test_env.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>

#include <memory>

namespace {

// The stored calls: a number each, at the edges of the months the cases name.
struct StoredCall
{
    // The last digit of each number, 1 to 7, is how the test tells the calls apart;
    // `remainingNumbers` and the `remaining` column both use only that digit.
    const char* number;
    // Calls 1 to 6 sit either on the last second of a month or on the first second of the next
    // one. Each month bound is therefore checked on both sides.
    QDateTime at;
};

// Calls 1 and 2 straddle March/April, 3 and 4 straddle June/July, and 5 and 6 straddle the new
// year. Call 7 is one minute before now, so it falls in the current month and heads the main
// window's day list.
QList<StoredCall> storedCalls()
{
    // Builds a local date-time from its six parts.
    const auto at = [](int y, int mo, int d, int h, int mi, int s) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
    };
    // Example: "april to june" must take call 2 at 2011-04-01 00:00:00 and call 3 at 2011-06-30
    // 23:59:59. It must leave call 1 one second earlier and call 4 one second later.
    return {
        {"0300000001", at(2011, 3, 31, 23, 59, 59)},  {"0300000002", at(2011, 4, 1, 0, 0, 0)},
        {"0300000003", at(2011, 6, 30, 23, 59, 59)},  {"0300000004", at(2011, 7, 1, 0, 0, 0)},
        {"0300000005", at(2011, 12, 31, 23, 59, 59)}, {"0300000006", at(2012, 1, 1, 0, 0, 0)},
        {"0300000007", Clock::now().addSecs(-60)},
    };
}

} // namespace

// The fixture is inherited privately. It provides the main window, the lookup of its children, the
// handling of modal dialogs and the preparation that `initTestCase` runs once.
class TestHistoryDelete : public QObject, private MainWindowFixture
{
    Q_OBJECT

private:
    // All numbers share the prefix "030000000", so ordering by TEL_NO orders by the last digit.
    // The result, for example "1","4","5","6","7", joins into the "14567" that the data rows name.
    QStringList remainingNumbers()
    {
        QStringList numbers;
        for (const QVariantList& row :
             DbReads::rows(m_dm->sqlWork2(), "select TEL_NO from LOG order by TEL_NO"))
            numbers << row.at(0).toString().right(1);
        return numbers;
    }

private Q_SLOTS:
    // Runs once before any case.
    void initTestCase() { prepareOnce(); }

    // Each case starts with no shown boxes, with useAccept off and with the four tables empty. It
    // then seeds its own calls, customer and support record.
    void init()
    {
        MsgBox::clearShown();
        gSettings().useAccept = false;
        for (const char* table : {"ACCEPT_T", "LOG", "TELS", "CUSTOMER"})
            m_dm->DeleteTable(QLatin1String(table));
    }

    // Drops the window so every case opens a fresh one. LAN mode is turned off again because
    // `deletesWholeMonths` switches it on.
    void cleanup()
    {
        m_window.reset();
        gSettings().lan = false;
    }

    // Releases the shared `m_dm` only after every case has run.
    void cleanupTestCase() { m_dm.reset(); }

    // The window opens on the current month in all four fields, focus on the start year.
    void opensOnTheCurrentMonth()
    {
        // Taken from the program's clock, the same one the dialog uses for its defaults.
        const QDate today = Clock::now().date();
        // The dialog is built directly, without the main window, to check its opening state alone.
        TfrmDelete dialog(*m_dm);
        dialog.show();
        // Waiting for the window to be exposed lets the focus checks below see real focus.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("発着信履歴データ削除"));
        for (const char* year : {"EdtFromYear", "EdtToYear"})
            QCOMPARE(dialog.findChild<QLineEdit*>(year)->text(), today.toString("yyyy"));
        for (const char* month : {"BoxFromMon", "BoxToMon"}) {
            auto* box = dialog.findChild<QComboBox*>(month);
            QCOMPARE(box->currentText(), today.toString("MM"));
            // Twelve two-digit items, "01" to "12", so the current month is matched as two digits.
            QCOMPARE(box->count(), 12);
            QCOMPARE(box->itemText(0), QString("01"));
            QCOMPARE(box->itemText(11), QString("12"));
        }
        // Focus may arrive through the event loop after showing, so the check is retried until it
        // holds.
        QTRY_COMPARE(dialog.focusWidget(),
                     static_cast<QWidget*>(dialog.findChild<QLineEdit*>("EdtFromYear")));
        // Enter moves on through the bounds instead of pressing a button.
        QTest::keyClick(dialog.focusWidget(), Qt::Key_Return);
        // The first Return moves focus from the start year to the start month.
        QCOMPARE(dialog.focusWidget(),
                 static_cast<QWidget*>(dialog.findChild<QComboBox*>("BoxFromMon")));
        QTest::keyClick(dialog.focusWidget(), Qt::Key_Return);
        // The second Return reaches the end year, still without any action.
        QCOMPARE(dialog.focusWidget(),
                 static_cast<QWidget*>(dialog.findChild<QLineEdit*>("EdtToYear")));
        // Return never triggered the OK validation, so no box was shown.
        QVERIFY(MsgBox::shownSoFar().isEmpty());
    }

    // Each case: the four fields, the answer to the confirmation, which calls remain (the
    // last digit of their numbers), the boxes shown and the field focused after a refusal.
    // The input is checked first; the question names the range and the number of calls.
    void deletesWholeMonths_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("remaining");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QString>("focus");
        // An accepted deletion shows two boxes in order: the question, then the report with the
        // count. Each text is prefixed with the kind of box it is.
        const auto asked = [](const QString& question, const QString& done) {
            return QStringList{"Confirmation: " + question, "Information: " + done};
        };
        // The only box shown when the range holds no calls. No question comes before it.
        const QString none =
            QStringLiteral("Information: 指定された期間の発着信履歴データはありません。");
        // Call 3 holds a memo and call 2 has a support record: a range with them says what
        // becomes of both.
        const auto withMemoAndSupport = [](const QString& what) {
            // The memo clause and the support clause come before the closing question. Ranges
            // without calls 2 and 3 put the question straight after the first sentence.
            return what + QStringLiteral("\r\nこのうち 1件の履歴に入力されたメモも削除されます。"
                                         "\r\nこれらの履歴に関連付けられた対応履歴 1件は削除"
                                         "されずに残り、発着信履歴との関連付けだけが解除されます。"
                                         "\r\nよろしいですか？");
        };
        // Calls 2 and 3 fall in April–June and are deleted, so 1, 4, 5, 6 and 7 stay. Both extra
        // clauses appear because call 3 has the memo and call 2 the support record.
        QTest::newRow("april to june")
            << QStringList{"2011", "04", "2011", "06"} << int(MsgBox::Yes) << "14567"
            << asked(withMemoAndSupport(QStringLiteral("2011/04～2011/06 の 2件を削除します。")),
                     QStringLiteral("発着信履歴データを2件削除しました。"))
            << "";
        // Calls 4 and 5 go. Call 6, at 2012-01-01 00:00:00, stays, so the range ends on the last
        // second of December.
        QTest::newRow("to december: up to the new year")
            << QStringList{"2011", "07", "2011", "12"} << int(MsgBox::Yes) << "12367"
            << asked(QStringLiteral("2011/07～2011/12 の 2件を削除します。よろしいですか？"),
                     QStringLiteral("発着信履歴データを2件削除しました。"))
            << "";
        // "11" is read as 2011 and "4" as April, which gives the same range and result as the
        // first row.
        QTest::newRow("single-digit month, short year")
            << QStringList{"11", "4", "11", "6"} << int(MsgBox::Yes) << "14567"
            << asked(withMemoAndSupport(QStringLiteral("2011/04～2011/06 の 2件を削除します。")),
                     QStringLiteral("発着信履歴データを2件削除しました。"))
            << "";
        // Full-width and half-width digits are accepted alike, even mixed within one case.
        QTest::newRow("full-width digits")
            << QStringList{"２０１１", "０４", "２０１１", "６"} << int(MsgBox::Yes) << "14567"
            << asked(withMemoAndSupport(QStringLiteral("2011/04～2011/06 の 2件を削除します。")),
                     QStringLiteral("発着信履歴データを2件削除しました。"))
            << "";
        // From July 2011 with no end: calls 4 to 7, including today's call 7, are deleted, leaving
        // "123". The question leaves the end of the range empty.
        QTest::newRow("start only")
            << QStringList{"2011", "07", "", ""} << int(MsgBox::Yes) << "123"
            << asked(QStringLiteral("2011/07～ の 4件を削除します。よろしいですか？"),
                     QStringLiteral("発着信履歴データを4件削除しました。"))
            << "";
        // Up to June 2011 with no start: calls 1, 2 and 3 go, and the memo and support clauses
        // apply.
        QTest::newRow("end only") << QStringList{"", "", "2011", "06"} << int(MsgBox::Yes) << "4567"
                                  << asked(withMemoAndSupport(
                                               QStringLiteral("～2011/06 の 3件を削除します。")),
                                           QStringLiteral("発着信履歴データを3件削除しました。"))
                                  << "";
        // With all four fields empty, the question speaks of the whole history and all seven calls
        // go.
        QTest::newRow("all empty: the whole history, said so")
            << QStringList{"", "", "", ""} << int(MsgBox::Yes) << ""
            << asked(withMemoAndSupport(QStringLiteral("すべての発着信履歴 7件を削除します。")),
                     QStringLiteral("発着信履歴データを7件削除しました。"))
            << "";
        // A start after the end matches no call. Only the "none" box appears and nothing is
        // deleted.
        QTest::newRow("start after end: none, nothing asked")
            << QStringList{"2012", "01", "2011", "04"} << int(MsgBox::Yes) << "1234567"
            << QStringList{none} << "";
        // Month 13 is refused before any count or question, and focus goes back to the start year.
        QTest::newRow("month 13 refused before any question")
            << QStringList{"2011", "13", "2011", "06"} << int(MsgBox::Yes) << "1234567"
            << QStringList{QStringLiteral("Warning: 開始期間を正しく入力してください。")}
            << "EdtFromYear";
        // A month without a year is refused for the end bound, and focus goes to the end year.
        QTest::newRow("month without a year refused")
            << QStringList{"2011", "04", "", "06"} << int(MsgBox::Yes) << "1234567"
            << QStringList{QStringLiteral("Warning: 終了期間を正しく入力してください。")}
            << "EdtToYear";
        // A full-width letter inside the year makes it no number, so the start bound is refused.
        QTest::newRow("year that is no number refused")
            << QStringList{"２０１Ｘ", "04", "2011", "06"} << int(MsgBox::Yes) << "1234567"
            << QStringList{QStringLiteral("Warning: 開始期間を正しく入力してください。")}
            << "EdtFromYear";
        // Answering No shows only the question: no report follows and all seven calls remain.
        QTest::newRow("no to the question")
            << QStringList{"", "", "", ""} << int(MsgBox::No) << "1234567"
            << QStringList{"Confirmation: " + withMemoAndSupport(QStringLiteral(
                                                  "すべての発着信履歴 7件を削除します。"))}
            << "";
    }

    void deletesWholeMonths()
    {
        QFETCH(QStringList, fields);
        QFETCH(int, answer);
        QFETCH(QString, remaining);
        QFETCH(QStringList, boxes);
        QFETCH(QString, focus);
        // The customer carries call 2's number. The checks at the end expect exactly one TELS row
        // and one CUSTOMER row to survive every case.
        addCustomer("0300000002", QStringLiteral("山田商店"));
        // Keeps the LOG_NO that `InsertLog` returns for call 2, so the support record can point at
        // that call.
        int logNo2 = 0;
        for (const StoredCall& call : storedCalls()) {
            TLog log;
            log.DT_FROM = call.at;
            log.TEL_NO = QLatin1String(call.number);
            log.TEL_TYPE = QStringLiteral("着信");
            log.PORT_NO = 1;
            // Only call 3 gets a memo, which gives the "1件" in the memo clause.
            if (log.TEL_NO.endsWith('3'))
                log.TEL_MEMO = QStringLiteral("折り返し希望");
            const int logNo = m_dm->InsertLog(log);
            if (log.TEL_NO.endsWith('2'))
                logNo2 = logNo;
        }
        // One support record, linked to call 2 and to the customer. Deleting call 2 must unlink
        // this record but keep it.
        TAccept accept;
        accept.ACT_DT = Clock::now();
        accept.TITLE = QStringLiteral("問い合わせ");
        accept.LOG_NO = QString::number(logNo2);
        // The query yields a single value, the highest CUST_NO, which is the customer just added.
        accept.CUST_NO =
            QString::number(DbReads::count(m_dm->sqlWork2(), "select max(CUST_NO) from CUSTOMER"));
        m_dm->InsertAccept(accept);

        openWindow();
        gSettings().lan = true; // a server announces the change to its clients
        // The number box is filled so the test can see whether a deletion empties it.
        child<QLineEdit>("edtCall")->setText("0300000007");
        auto* log = child<QTableWidget>("sgdLog");
        // Call 7, one minute old, is today's only call and heads the list before the deletion.
        QCOMPARE(log->item(0, 1)->text(), QString("0300000007"));

        // Boxes shown while the window opened are dropped, so only the dialog's boxes are
        // compared.
        MsgBox::clearShown();
        QSignalSpy recomputed(m_window->indexStatistics(), &TIndexStatsKeeper::recomputed);
        bool stillOpen = false;
        // The handler runs while the deletion dialog is modal. The dialog is opened by the button
        // click below, and this handler ends the modal loop by closing it.
        whenModal<TfrmDelete>([&](TfrmDelete* dialog) {
            dialog->findChild<QLineEdit*>("EdtFromYear")->setText(fields[0]);
            dialog->findChild<QComboBox*>("BoxFromMon")->setCurrentText(fields[1]);
            dialog->findChild<QLineEdit*>("EdtToYear")->setText(fields[2]);
            dialog->findChild<QComboBox*>("BoxToMon")->setCurrentText(fields[3]);
            // One answer is queued per expected box, in order: the case's answer for the question
            // and Ok for the rest. The queue must be full before the click because the boxes
            // appear inside it.
            for (const QString& box : boxes)
                MsgBox::setNextAnswer(box.startsWith("Confirmation") ? answer : int(MsgBox::Ok));
            dialog->findChild<QPushButton*>("btnOk")->click();
            // Read right after OK: the dialog is expected to stay open whether it deleted, refused
            // or found nothing.
            stillOpen = dialog->isVisible();
            if (!focus.isEmpty())
                QCOMPARE(dialog->focusWidget(),
                         static_cast<QWidget*>(dialog->findChild<QLineEdit*>(focus)));
            // Closing ends the modal loop, so the click on "BitDelete" returns.
            dialog->findChild<QPushButton*>("btnClose")->click();
        });
        child<QPushButton>("BitDelete")->click();
        QVERIFY(stillOpen);

        // The boxes must match exactly and in order, which also proves nothing was asked after a
        // refusal.
        QCOMPARE(MsgBox::shownSoFar(), boxes);
        QCOMPARE(remainingNumbers().join(QString()), remaining);
        // Only calls go: the phone book, the customer and the support record stay.
        QCOMPARE(DbReads::count(m_dm->sqlWork2(), "select count(*) from TELS"), 1);
        QCOMPARE(DbReads::count(m_dm->sqlWork2(), "select count(*) from CUSTOMER"), 1);
        QCOMPARE(DbReads::count(m_dm->sqlWork2(), "select count(*) from ACCEPT_T"), 1);
        // The support record of a deleted call keeps no link to it.
        QCOMPARE(
            DbReads::count(m_dm->sqlWork2(), "select count(*) from ACCEPT_T where LOG_NO is null"),
            remaining.contains('2') ? 0 : 1);

        // A deletion happened only if the last box is the report. Refusals, "none" and a No answer
        // leave this false.
        const bool deleted = boxes.last().contains(QStringLiteral("件削除しました。"));
        // Only a completed deletion is announced, as OTH followed by nine flags with the first one
        // set.
        QCOMPARE(m_window->lastAnnouncement(), deleted ? QString("OTH100000000") : QString());
        // A deletion is followed by a recompute of the index statistics.
        const auto afterDeletion = [&] {
            // Each spy entry holds the signal's arguments; the first one names the reason for the
            // recompute.
            for (const QList<QVariant>& signal : std::as_const(recomputed)) {
                if (signal.at(0).toString() == QStringLiteral("着信履歴の削除"))
                    return true;
            }
            return false;
        };
        // Polled for up to 30 seconds, because the recompute is awaited after the click has
        // returned.
        if (deleted)
            QTRY_VERIFY_WITH_TIMEOUT(afterDeletion(), 30000);
        else
            QVERIFY(!afterDeletion());
        // The number box is emptied only when calls were deleted.
        QCOMPARE(child<QLineEdit>("edtCall")->text(), deleted ? QString() : QString("0300000007"));
        // When call 7 went (the "start only" and "all empty" rows), the day list no longer has a
        // number in its first row. The item may even be absent.
        const bool todayGone = !remaining.contains('7');
        const QTableWidgetItem* first = log->item(0, 1);
        QCOMPARE(first ? first->text() : QString(), todayGone ? QString() : QString("0300000007"));
    }

    // The button acts in the real window, with its own hint.
    void buttonIsWired()
    {
        // Opens the real main window rather than the dialog alone.
        openWindow();
        auto* button = child<QPushButton>("BitDelete");
        QVERIFY(button->isEnabled());
        QCOMPARE(button->toolTip(), QStringLiteral("古い履歴を削除します。"));
    }
};

RINGMATE_TEST_MAIN_WIDGETS(TestHistoryDelete)
#include "tst_history_delete.moc"
