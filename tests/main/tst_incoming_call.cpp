// The incoming-call pipeline in the main window on a real embedded database: calls from a
// line on a pseudo-terminal, demo calls, the recording rules, the port filter, a call that
// meets a running refresh, and the number box.
#include "TelComMain.h"
#include "clock.h"
#include "codec.h"
#include "db_login.h"
#include "db_reads.h"
#include "dm_cmn_u.h"
#include "fb_client.h"
#include "folders.h"
#include "fra_cust_u.h"
#include "ini_file.h"
#include "line_set.h"
#include "loopback_udp.h"
#include "messenger.h"
#include "msg_box.h"
#include "pty_device.h"
#include "ringmate_u.h"
#include "settings.h"
#include "test_env.h"

#include <QApplication>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

#include <memory>
#include <tuple>

namespace {

// Framing and answer bytes of the line adapter: ASCII STX, ETX and ACK.
const QByteArray kStx("\x02");
const QByteArray kEtx("\x03");
const QByteArray kAck("\x06");
// The expected raw bytes of the TELS and LOG columns, which the names give as Shift-JIS. The
// checks compare bytes, so they test the stored encoding and not only the text read back.
const QByteArray kUnknownNameSjis("\x94\xad\x90\x4d\x8e\xd2\x95\x73\x96\xbe");
const QByteArray
    kUnknownKanaSjis("\x82\xcd\x82\xc1\x82\xb5\x82\xf1\x82\xb5\x82\xe1\x82\xd3\x82\xdf\x82\xa2");
const QByteArray kIncomingSjis("\x92\x85\x90\x4d");

// Example: "0312345678" gives STX, "A12345678", "0312345678", ETX. The fixed prefix is sent as it
// stands.
QByteArray adapterRecord(const QByteArray& number)
{
    return kStx + "A12345678" + number + kEtx;
}

// Tests count marker lines in the program's current log file. An unreadable file reads as empty
// text.
QString logText()
{
    QFile file(Folders::currentLogFile());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Example: "server" sets lan on and client off, and points dbPathSetting at the default database.
// "standalone" turns lan off and leaves dbPathSetting empty. In every mode dbPath is the default
// database file.
void useMode(const QString& mode)
{
    AppSettings& s = gSettings();
    s.lan = mode != "standalone";
    s.client = mode == "client";
    s.dbPathSetting = s.lan ? Folders::defaultDatabaseFile() : QString();
    s.dbPath = Folders::defaultDatabaseFile();
    LoopbackUdp::useInSettings();
}

} // namespace

class TestIncomingCall : public QObject
{
    Q_OBJECT

private:
    // The pseudo-terminal mapped as COM1 for the whole test case. It exists before the first
    // window opens.
    std::unique_ptr<PtyDevice> m_com1;
    std::unique_ptr<TdmCmn> m_dm;
    // A second connection, as another program would read the database.
    std::unique_ptr<FbConnection> m_peer;

    // Returns null when the window gives up during startup, which is why each caller checks the
    // result with QVERIFY.
    std::unique_ptr<TfrmMain> createWindow()
    {
        auto window = std::make_unique<TfrmMain>(*m_dm, QStringList());
        if (window->startupAbandoned())
            return nullptr;
        return window;
    }

    // Each call opens a new query on the second connection.
    QList<QVariantList> peerRows(const QString& sql, const QVariantList& values = {})
    {
        FbQuery q(*m_peer);
        return DbReads::rows(q, sql, values);
    }

    // Reads the single value of the count query for one number.
    int logCount(const QString& telNo)
    {
        return peerRows("select count(*) from LOG where TEL_NO = ?", {telNo})
            .first()
            .first()
            .toInt();
    }

    // Queues the call like an arriving one, then polls through the event loop until every queued
    // call has been handled.
    static void runCall(TfrmMain& window, const TCallRequest& call)
    {
        window.queueIncomingCall(call);
        QTRY_VERIFY(window.callsSettled());
    }

    static QString shownNumber(TfrmMain& window)
    {
        return window.findChild<QLineEdit*>("edtCall")->text();
    }

    static QString shownName(TfrmMain& window)
    {
        return window.findChild<QLabel*>("pnlCallName")->text();
    }

    // Adds a customer record only, with the given number, name and reading.
    void addCustomer(const QString& number, const QString& name, const QString& kana)
    {
        TCust cust;
        cust.CUST_TEL = number;
        cust.CUST_NAME = name;
        cust.CUST_KANA = kana;
        m_dm->InsertCustData(cust);
    }

    // Replaces the whole PORT_T content. Tests that change it put back the single port 1 when they
    // end.
    void setPorts(const QList<int>& ports)
    {
        m_dm->DeleteTable("PORT_T");
        for (int port : ports)
            m_dm->InsertPort(port);
    }

private Q_SLOTS:
    // The order matters: the folders and ini come first, then the COM1 mapping and mode. The data
    // module follows, then a first window that creates the database. The second connection is set
    // up only once that database exists.
    void initTestCase()
    {
        Folders::createAtStart();
        ReadInifile();
        m_com1 = std::make_unique<PtyDevice>();
        m_com1->mapToCom(1);
        useMode("standalone");
        m_dm = std::make_unique<TdmCmn>();
        // The first start creates and upgrades the database and asks about support records.
        MsgBox::setNextAnswer(MsgBox::No);
        // The window from this first start is dropped at once; each case opens its own.
        QVERIFY(createWindow());
        m_peer = std::make_unique<FbConnection>();
        m_peer->setDatabaseName(Folders::defaultDatabaseFile());
        m_peer->setLogin(DbLogin::user(), DbLogin::password());
    }

    // Undoes any fixed clock and empties the call, phone-book and customer tables. PORT_T keeps
    // its single port.
    void init()
    {
        Clock::reset();
        MsgBox::clearShown();
        for (const char* table : {"LOG", "TELS", "CUSTOMER"})
            m_dm->DeleteTable(table);
    }

    // Restores every setting and test hook that single cases change, so the next case starts in
    // standalone mode with all ports shown.
    void cleanup()
    {
        useMode("standalone");
        gSettings().targetAll = true;
        gSettings().targetPorts.clear();
        gSettings().jouchu = gSettings().jouchuOpen = gSettings().autoCustInfo = false;
        gSettings().showBalloon = true;
        TfrmMain::setTrayAvailabilityForTest(-1);
        TfrmMain::setRefreshCheckpointForTest({});
    }

    // The second connection is closed before the data module that owns the database.
    void cleanupTestCase()
    {
        m_peer.reset();
        m_dm.reset();
    }

    // A framed record on COM1 is answered, recorded as the unknown caller on port 1 and
    // shown; the same number again within four seconds records nothing more.
    void lineCallIsRecordedShownAndRepeatDropped()
    {
        auto window = createWindow();
        QVERIFY(window);
        window->show();
        // Discards anything COM1 received during startup, so the next read holds only the answer
        // to this record.
        m_com1->takeReceived();

        QVERIFY(m_com1->write(adapterRecord("0312345678")));
        // Waits for the adapter's answer before reading it.
        QVERIFY(m_com1->waitForReceived(1));
        QCOMPARE(m_com1->takeReceived(), kAck);
        // The number reaches the box through the event loop, so the check is retried.
        QTRY_COMPARE(shownNumber(*window), QStringLiteral("0312345678"));
        QCOMPARE(shownName(*window), QStringLiteral("発信者不明"));

        const auto tels = peerRows("select CUST_TEL_NON, CALLER, READ_NAME from TELS where "
                                   "TEL_NO = ?",
                                   {QStringLiteral("0312345678")});
        QCOMPARE(tels.size(), 1);
        // The stored number without any separators.
        QCOMPARE(tels[0][0].toByteArray(), QByteArray("0312345678"));
        QCOMPARE(tels[0][1].toByteArray(), kUnknownNameSjis);
        QCOMPARE(tels[0][2].toByteArray(), kUnknownKanaSjis);
        const auto log = peerRows("select TEL_TYPE, PORT_NO, DT_TO, TEL_TERM from LOG where "
                                  "TEL_NO = ?",
                                  {QStringLiteral("0312345678")});
        QCOMPARE(log.size(), 1);
        QCOMPARE(log[0][0].toByteArray(), kIncomingSjis);
        QCOMPARE(log[0][1].toInt(), 1);
        // A fresh incoming call has no end time and a zero duration.
        QVERIFY(log[0][2].isNull());
        QCOMPARE(log[0][3].toByteArray(), QByteArray("0:00:00"));
        // Column 1 of the day list shows the number and column 4 the caller.
        auto* grid = window->findChild<QTableWidget*>("sgdLog");
        QCOMPARE(grid->item(0, 1)->text(), QStringLiteral("0312345678"));
        QCOMPARE(grid->item(0, 4)->text(), QStringLiteral("発信者不明"));

        // The repeat is answered but not recorded; a following new number shows that the
        // line has handled it.
        QVERIFY(m_com1->write(adapterRecord("0312345678")));
        QVERIFY(m_com1->waitForReceived(1));
        QCOMPARE(m_com1->takeReceived(), kAck);
        // A second, new number is shown only after the line has handled the repeat. So the count
        // of 1 for the repeated number is final.
        QVERIFY(m_com1->write(adapterRecord("0399990000")));
        QTRY_COMPARE(shownNumber(*window), QStringLiteral("0399990000"));
        QCOMPARE(logCount("0312345678"), 1);
        QCOMPARE(logCount("0399990000"), 1);
        // A shown call brings the window forward.
        QVERIFY(window->bringRunning());
    }

    // Five lines ringing in the same moment: each call is recorded once, on its own port.
    void fiveLinesAtOnceAreEachRecordedOnce()
    {
        // COM2 to COM5 join COM1, one pseudo-terminal each.
        std::vector<std::unique_ptr<PtyDevice>> others;
        for (int com = 2; com <= 5; ++com) {
            others.push_back(std::make_unique<PtyDevice>());
            others.back()->mapToCom(com);
        }
        setPorts({1, 2, 3, 4, 5});
        auto window = createWindow();
        QVERIFY(window);
        QVERIFY(m_com1->write(adapterRecord("0311110001")));
        // For i = 0 the record "0311110002" goes to COM2, and so on up to "0311110005" on COM5.
        // Each line's number therefore ends with its COM number.
        for (int i = 0; i < 4; ++i)
            QVERIFY(
                others[size_t(i)]->write(adapterRecord("031111000" + QByteArray::number(i + 2))));
        // All five rows must arrive before the per-port check.
        QTRY_COMPARE(peerRows("select count(*) from LOG").first().first().toInt(), 5);
        QTRY_VERIFY(window->callsSettled());
        for (int port = 1; port <= 5; ++port) {
            const auto rows = peerRows("select TEL_NO from LOG where PORT_NO = ?", {port});
            QCOMPARE(rows.size(), 1);
            // Port N holds only the number ending in N, so no call was recorded twice or on
            // another line's port.
            QCOMPARE(rows[0][0].toByteArray(), "031111000" + QByteArray::number(port));
        }
        // The window goes before the ports are reset to the single port 1 that the other cases
        // expect.
        window.reset();
        setPorts({1});
    }

    // A recorded call joins the day list as one row, without the whole day being read again;
    // calls of the same second stay in arrival order, in the list and when it is read anew.
    // A call on another day than the one shown brings the list to the call's day.
    void callJoinsTheDayListAsOneRow()
    {
        // The fixed clock makes "today" and the three earlier calls independent of the real date.
        const QDateTime now(QDate(2026, 6, 7), QTime(10, 0, 0));
        Clock::setFixed(now);
        // Three calls an hour earlier, one second apart, stored before the window opens.
        for (int i = 0; i < 3; ++i) {
            TLog log =
                IncomingCall::callLog("030000000" + QString::number(i), 1, now.addSecs(-3600 + i));
            m_dm->InsertLog(log);
        }
        auto window = createWindow();
        QVERIFY(window);
        auto* grid = window->findChild<QTableWidget*>("sgdLog");
        // Reads column 1 of every row; a row without an item counts as empty text.
        auto numbers = [grid] {
            QStringList shown;
            for (int row = 0; row < grid->rowCount(); ++row)
                shown << (grid->item(row, 1) ? grid->item(row, 1)->text() : QString());
            return shown;
        };
        // Newest first: the call one second later sits above.
        const QStringList earlier{"0300000002", "0300000001", "0300000000"};
        QCOMPARE(numbers(), earlier);
        // Each full read of the day list writes this marker. An unchanged count after two calls
        // shows each one was added as a single row.
        const qsizetype readsBefore = logText().count("TfraCust.MakeLogGrid begin");
        runCall(*window, {"0311110001", QString(), 1, QString()});
        runCall(*window, {"0311110002", QString(), 1, QString()});
        const QStringList expected = QStringList{"0311110002", "0311110001"} + earlier;
        QCOMPARE(numbers(), expected);
        QCOMPARE(logText().count("TfraCust.MakeLogGrid begin"), readsBefore);
        // Reading the whole day anew keeps the same order for calls of the same second.
        window->MakeLogGrid();
        QCOMPARE(numbers(), expected);

        // The previous day has no calls, which shows as one empty row.
        window->findChild<QDateEdit*>("DateTimePicker1")->setDate(now.date().addDays(-1));
        QCOMPARE(numbers(), QStringList{QString()});
        runCall(*window, {"0311110003", QString(), 1, QString()});
        // The call's day is today, so the picker is moved back to it.
        QCOMPARE(window->findChild<QDateEdit*>("DateTimePicker1")->date(), now.date());
        QCOMPARE(numbers().first(), QStringLiteral("0311110003"));
        // Three earlier calls, two new ones and this one: six rows.
        QCOMPARE(numbers().size(), expected.size() + 1);
    }

    // What the pipeline stores, shows and announces, by what the phone book and the
    // customer records already hold.
    void recordingRules_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("telsName"); // existing phone-book name, empty for none
        QTest::addColumn<QString>("customer"); // existing customer name, empty for none
        QTest::addColumn<QString>("storedNumber");
        QTest::addColumn<QString>("caller");
        QTest::addColumn<QString>("reading");

        // Example: a number in neither table is stored with the unknown caller's name and reading.
        QTest::newRow("new number, found nowhere") << "0311112222"
                                                   << ""
                                                   << ""
                                                   << "0311112222"
                                                   << "発信者不明"
                                                   << "はっしんしゃふめい";
        QTest::newRow("new number of a customer") << "0322223333"
                                                  << ""
                                                  << "顧客一郎"
                                                  << "0322223333"
                                                  << "顧客一郎"
                                                  << "こきゃく";
        // An existing unknown entry takes the customer's name and reading once the customer
        // exists.
        QTest::newRow("unknown entry named once the customer exists") << "0333334444"
                                                                      << "発信者不明"
                                                                      << "顧客一郎"
                                                                      << "0333334444"
                                                                      << "顧客一郎"
                                                                      << "こきゃく";
        // The entry is kept as stored, so its empty reading stays empty.
        QTest::newRow("unknown entry without a customer stays") << "0344445555"
                                                                << "発信者不明"
                                                                << ""
                                                                << "0344445555"
                                                                << "発信者不明"
                                                                << "";
        // A phone-book name wins over the customer's name.
        QTest::newRow("named entry is never overwritten") << "0355556666"
                                                          << "山田商店"
                                                          << "顧客一郎"
                                                          << "0355556666"
                                                          << "山田商店"
                                                          << "";
        // Text with a quote and SQL comment marks is stored and looked up unchanged, and LOG still
        // exists to count its row.
        QTest::newRow("hostile text as a number") << "03'; drop table LOG; --"
                                                  << ""
                                                  << ""
                                                  << "03'; drop table LOG; --"
                                                  << "発信者不明"
                                                  << "はっしんしゃふめい";
    }

    void recordingRules()
    {
        QFETCH(QString, number);
        QFETCH(QString, telsName);
        QFETCH(QString, customer);
        QFETCH(QString, storedNumber);
        QFETCH(QString, caller);
        QFETCH(QString, reading);

        // The entry is seeded with only its number and name.
        if (!telsName.isEmpty())
            m_dm->InsertTels({number, QString(), telsName, QString()});
        if (!customer.isEmpty())
            addCustomer(number, customer, QStringLiteral("こきゃく"));
        // Server mode makes the pipeline announce the call.
        useMode("server");
        auto window = createWindow();
        QVERIFY(window);
        runCall(*window, {number, QString(), 1, QString()});

        TTels tels;
        QVERIFY(m_dm->GetTels(storedNumber, tels));
        QCOMPARE(tels.CALLER, caller);
        QCOMPARE(tels.READ_NAME, reading);
        const auto log = peerRows("select LOG_NO from LOG where TEL_NO = ?", {storedNumber});
        QCOMPARE(log.size(), 1);
        QCOMPARE(shownNumber(*window), number);
        QCOMPARE(shownName(*window), caller);
        // Example: LOG_NO 15 gives "TEL0311112222,15,1".
        QCOMPARE(window->lastAnnouncement(),
                 "TEL" + number + "," + QString::number(log[0][0].toInt()) + ",1");
    }

    // A call whose history row cannot be written ends with the error, after the phone book
    // has been written; nothing is shown.
    void failedHistoryInsertEndsTheStep()
    {
        // The trigger makes every LOG insert fail, so the history step of the call cannot
        // complete.
        FbConnection& db = m_dm->IBDatabase1();
        db.executeImmediate("create exception E_NO_CALLS 'no calls'");
        db.executeImmediate("create trigger T_NO_CALLS for LOG before insert as begin "
                            "exception E_NO_CALLS; end");
        auto window = createWindow();
        QVERIFY(window);
        bool failed = false;
        try {
            // Called directly, without the queue, so the error reaches the test as an exception.
            window->TelReceiveProc({"0312300000", QString(), 1, QString()});
        } catch (const std::exception&) {
            failed = true;
        }
        // The trigger and exception are dropped before any check can stop the case, so later cases
        // can insert calls again.
        db.executeImmediate("drop trigger T_NO_CALLS");
        db.executeImmediate("drop exception E_NO_CALLS");
        QVERIFY(failed);
        TTels tels;
        // The phone-book entry exists, so it was written before the failed history insert.
        QVERIFY(m_dm->GetTels("0312300000", tels));
        QCOMPARE(logCount("0312300000"), 0);
        QVERIFY(shownNumber(*window).isEmpty());
    }

    // A LAN installation that shows only ports 1 and 2: a call on port 3 is recorded and
    // announced but not shown; the lists are still refreshed.
    void portFilter_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("shown");
        QTest::newRow("port 2 is shown") << 2 << true;
        QTest::newRow("port 3 is not") << 3 << false;
    }

    void portFilter()
    {
        QFETCH(int, port);
        QFETCH(bool, shown);
        useMode("server");
        // Only ports 1 and 2 are shown.
        gSettings().targetAll = false;
        gSettings().targetPorts = {1, 2};
        auto window = createWindow();
        QVERIFY(window);
        runCall(*window, {"0366667777", QString(), port, QString()});

        QCOMPARE(logCount("0366667777"), 1);
        QVERIFY(window->lastAnnouncement().startsWith("TEL0366667777,"));
        QCOMPARE(shownNumber(*window), shown ? QStringLiteral("0366667777") : QString());
        // Only a shown call brings the window forward.
        QCOMPARE(window->bringRunning(), shown);
        QCOMPARE(logText().contains("着信対象外ポートのため着信表示処理しない"), !shown);
        // The day list is refreshed even for a call that is not shown.
        QCOMPARE(window->findChild<QTableWidget*>("sgdLog")->item(0, 1)->text(),
                 QStringLiteral("0366667777"));
    }

    // A client records nothing: it shows what the server stored.
    void clientRecordsNothing()
    {
        // The phone-book entry stands in for what the server stored before announcing the call.
        m_dm->InsertTels({"0377778888", QString(), QStringLiteral("山田商店"), QString()});
        useMode("client");
        auto window = createWindow();
        QVERIFY(window);
        runCall(*window, {"0377778888", "42", 2, QString()});
        QCOMPARE(logCount("0377778888"), 0);
        QCOMPARE(shownNumber(*window), QStringLiteral("0377778888"));
        QCOMPARE(shownName(*window), QStringLiteral("山田商店"));
        // A client announces nothing.
        QVERIFY(window->lastAnnouncement().isEmpty());
    }

    // A call the database cannot take yet is shown at once with the name this run knows for
    // the number, the status bar counts the waiting calls, and no message box appears.
    void waitingCallIsShownAndCounted()
    {
        auto window = createWindow();
        QVERIFY(window);
        MsgBox::clearShown();
        TRecordedCall call;
        call.telNo = "0312349999";
        call.caller = QStringLiteral("山田商店");
        call.portNo = 1;
        call.at = Clock::now();
        call.shown = true;
        // The signals are emitted directly, as if the pipeline could not reach the database yet.
        Q_EMIT window->callPipeline().callWaiting(call);
        Q_EMIT window->callPipeline().waitingCountChanged(3);
        QCOMPARE(shownNumber(*window), QStringLiteral("0312349999"));
        QCOMPARE(shownName(*window), QStringLiteral("山田商店"));
        QVERIFY(window->bringRunning());
        auto* count = window->findChild<QLabel*>("pnlWaitingCalls");
        QVERIFY(count);
        QVERIFY(count->isVisibleTo(window.get()));
        // The status bar shows the waiting count in its text.
        QCOMPARE(count->text(), QStringLiteral("記録待ちの着信: 3件"));
        QCOMPARE(MsgBox::shownSoFar(), QStringList());
        // In the window at its smallest, the count sits left of the line state and the version,
        // never over them.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // A five-digit count makes the label as wide as the test needs to check the layout.
        Q_EMIT window->callPipeline().waitingCountChanged(12345);
        QApplication::processEvents();
        auto* version = window->findChild<QLabel*>("StatusBar1Panel2");
        QVERIFY(!version->text().isEmpty());
        // The version label keeps at least its preferred width.
        QVERIFY(version->width() >= version->sizeHint().width());
        const QRect countPlace(count->mapTo(window.get(), QPoint()), count->size());
        const QRect versionPlace(version->mapTo(window.get(), QPoint()), version->size());
        QVERIFY(!countPlace.intersects(versionPlace));
        auto* lineState = window->findChild<QLabel*>("StatusBar1Panel1");
        // The count's right edge lies left of the line-state panel.
        QVERIFY(countPlace.right() < lineState->mapTo(window.get(), QPoint()).x());
        QVERIFY(count->width() >= count->sizeHint().width());
        // A count of zero hides the label.
        Q_EMIT window->callPipeline().waitingCountChanged(0);
        QVERIFY(!count->isVisibleTo(window.get()));
    }

    // A call that waited for the database gets its caller's name in the caller panel once it
    // is recorded, while the box still shows it; a later call on show keeps its own name.
    void waitingCallIsNamedWhenRecorded_data()
    {
        QTest::addColumn<bool>("laterCallShown");
        QTest::addColumn<QString>("name");
        QTest::newRow("still on show") << false << QStringLiteral("山田商店");
        QTest::newRow("another call shown since") << true << QStringLiteral("鈴木工務店");
    }

    void waitingCallIsNamedWhenRecorded()
    {
        QFETCH(bool, laterCallShown);
        QFETCH(QString, name);
        auto window = createWindow();
        QVERIFY(window);
        TRecordedCall call;
        call.telNo = "0312340001";
        call.portNo = 1;
        call.at = Clock::now();
        call.shown = true;
        Q_EMIT window->callPipeline().callWaiting(call);
        // The waiting call had no caller, so the panel shows empty text.
        QCOMPARE(shownName(*window), QString());
        if (laterCallShown) {
            // A later call, one second after, arrives with its own name.
            TRecordedCall later = call;
            later.telNo = "0312340002";
            later.caller = QStringLiteral("鈴木工務店");
            later.at = call.at.addSecs(1);
            Q_EMIT window->callPipeline().callWaiting(later);
        }
        // The recorded call now carries its name and log number, and is marked late.
        call.caller = QStringLiteral("山田商店");
        call.logNo = 1;
        call.late = true;
        QSignalSpy displayed(window.get(), &TfrmMain::callDisplayed);
        Q_EMIT window->callPipeline().callRecorded(call);
        // Waits until the window has displayed the recorded call once.
        QTRY_COMPARE(displayed.count(), 1);
        // The waiting call's name appears only if no later call has replaced it on show.
        QCOMPARE(shownName(*window), name);
    }

    // A call the adapter has answered but whose turn has not come when the program ends is
    // still stored (phone book and history), on a server or standalone; a client stores none.
    void waitingCallIsRecordedAtTheEnd_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("expectedRows");
        QTest::newRow("standalone") << "standalone" << 1;
        QTest::newRow("client") << "client" << 0;
    }

    void waitingCallIsRecordedAtTheEnd()
    {
        QFETCH(QString, mode);
        QFETCH(int, expectedRows);
        useMode(mode);
        auto window = createWindow();
        QVERIFY(window);
        // Queued on port 3 and checked at once, before it has been handled.
        window->queueIncomingCall({"0399990000", QString(), 3, QString()});
        QVERIFY(!window->callsSettled());
        // Destroying the window ends the program's run while the call is still waiting.
        window.reset();
        QCOMPARE(logCount("0399990000"), expectedRows);
        // The phone-book entry follows the same rule as the history row.
        QCOMPARE(peerRows("select count(*) from TELS where TEL_NO = ?", {"0399990000"})
                     .first()
                     .first()
                     .toInt(),
                 expectedRows);
    }

    // Demo calls arrive as copy-data message 1 and are handled like a call on line 1.
    void demoCalls_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("identifier");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("recorded");
        QTest::newRow("number") << "standalone" << 1 << "0388889999" << true;
        // The "RINGMATE:" prefix marks a link request in any letter case, and such text records no
        // call.
        QTest::newRow("link request") << "standalone" << 1 << "RINGMATE:0388889999" << false;
        QTest::newRow("link request, lower case") << "standalone" << 1 << "ringmate:x" << false;
        QTest::newRow("other identifier") << "standalone" << 2 << "0388889999" << false;
        QTest::newRow("on a client") << "client" << 1 << "0388889999" << false;
    }

    void demoCalls()
    {
        QFETCH(QString, mode);
        QFETCH(int, identifier);
        QFETCH(QString, text);
        QFETCH(bool, recorded);
        useMode(mode);
        auto window = createWindow();
        QVERIFY(window);
        // The text is packed as copy-data bytes with the given identifier.
        window->OnDemoActivate(identifier, Messenger::copyDataBytes(text));
        QTRY_VERIFY(window->callsSettled());
        const auto rows = peerRows("select TEL_NO, PORT_NO from LOG");
        QCOMPARE(rows.size(), recorded ? 1 : 0);
        if (recorded) {
            // The stored number is the text itself, on port 1.
            QCOMPARE(rows[0][0].toByteArray(), text.toLatin1());
            QCOMPARE(rows[0][1].toInt(), 1);
            QCOMPARE(shownName(*window), QStringLiteral("発信者不明"));
        }
    }

    // A call that comes in while a slow refresh runs is recorded at once, whatever the
    // window is doing; its display stops that refresh at its next checkpoint and comes once
    // the refresh has returned.
    void callDuringRefreshAbandonsIt()
    {
        auto window = createWindow();
        QVERIFY(window);
        int checkpoints = 0;
        bool shownInsideRefresh = false;
        int storedInsideRefresh = 0;
        // Called at each checkpoint of the refresh. Only the first call rings the line and takes
        // its readings.
        TfrmMain::setRefreshCheckpointForTest([&] {
            if (++checkpoints > 1)
                return;
            // The refresh is slow: the line rings before its first part is done.
            QVERIFY(m_com1->write(adapterRecord("0312121212")));
            // Waits until the line has handed the call over to the pipeline.
            QSignalSpy queued(&window->callHandOver(), &TCallHandOver::queued);
            QVERIFY(queued.wait(5000));
            // Read while the refresh is still inside its first checkpoint: the call is already
            // stored.
            storedInsideRefresh = logCount("0312121212");
            shownInsideRefresh = shownNumber(*window) == QStringLiteral("0312121212");
        });
        const qsizetype before = logText().size();
        // Returns only when the refresh has stopped.
        window->btnRefreshClick();
        // The hook is cleared at once, so later refreshes run without it.
        TfrmMain::setRefreshCheckpointForTest({});
        // A single checkpoint shows the refresh stopped at its next one after the call.
        QCOMPARE(checkpoints, 1);
        QCOMPARE(storedInsideRefresh, 1);
        QVERIFY(!shownInsideRefresh);
        QTRY_COMPARE(shownNumber(*window), QStringLiteral("0312121212"));
        // No end marker since the refresh began, so it did not run to completion.
        QVERIFY(!logText().mid(before).contains("TfrmMain.RefreshTables end"));
        QCOMPARE(logCount("0312121212"), 1);
    }

    // The lists follow the picked day and the direction; changing either clears the number
    // row.
    void dayNavigationAndDirection()
    {
        Clock::setFixed(QDateTime(QDate(2026, 3, 4), QTime(12, 0)));
        const QDateTime now = Clock::now();
        // Two calls today, one incoming a minute ago and one outgoing now, plus one incoming call
        // yesterday.
        for (const auto& [at, number, type] : {std::tuple{now.addSecs(-60), "0300000001", "着信"},
                                               std::tuple{now, "0300000002", "発信"},
                                               std::tuple{now.addDays(-1), "0300000003", "着信"}}) {
            TLog log;
            log.DT_FROM = at;
            log.TEL_NO = number;
            log.TEL_TYPE = QString::fromUtf8(type);
            m_dm->InsertLog(log);
        }
        auto window = createWindow();
        QVERIFY(window);
        auto* grid = window->findChild<QTableWidget*>("sgdLog");
        auto* box = window->findChild<QLineEdit*>("edtCall");
        auto numbers = [grid] {
            QStringList shown;
            for (int row = 0; row < grid->rowCount(); ++row)
                shown << (grid->item(row, 1) ? grid->item(row, 1)->text() : QString());
            return shown;
        };
        // The default shows both directions for today, newest first.
        QCOMPARE(numbers(), (QStringList{"0300000002", "0300000001"}));
        // The first item keeps incoming calls only and the second outgoing calls only.
        window->findChild<QRadioButton*>("RadioGroup1Item0")->click();
        QCOMPARE(numbers(), QStringList{"0300000001"});
        window->findChild<QRadioButton*>("RadioGroup1Item1")->click();
        QCOMPARE(numbers(), QStringList{"0300000002"});
        // The typed number is cleared by the change of direction.
        box->setText("0399");
        window->findChild<QRadioButton*>("RadioGroup1Item2")->click();
        QCOMPARE(numbers().size(), 2);
        QVERIFY(box->text().isEmpty());

        box->setText("0399");
        // This button goes back one day, where only yesterday's call is listed.
        window->findChild<QToolButton*>("BitBtn1")->click();
        QCOMPARE(numbers(), QStringList{"0300000003"});
        QVERIFY(box->text().isEmpty());
        // Forward again to today, both directions.
        window->findChild<QToolButton*>("BtnNextDay")->click();
        QCOMPARE(numbers().size(), 2);
        QCOMPARE(grid->item(0, 2)->text(), QStringLiteral("発信"));
        // Example: the call a minute before noon shows as "26/03/04 11:59:00".
        QCOMPARE(grid->item(1, 0)->text(), now.addSecs(-60).toString("yy/MM/dd H:mm:ss"));
    }

    // Changes of the masters reload the caches the flags name; the card's entry also
    // announces the change, which a LAN server sends as "OTH" and nine flags.
    void refreshReloadsCachesAndAnnounces()
    {
        // Server mode, so the change is announced.
        useMode("server");
        auto window = createWindow();
        QVERIFY(window);
        QVERIFY(!window->masterCache().typeNames.contains(QStringLiteral("訪問")));
        m_dm->ExecSql("insert into ACCEPT_TYPE (TYPE_ID, TYPE_NAME, LIST_ID) values (?, ?, ?)",
                      {"0009", QStringLiteral("訪問"), "0009"});
        // Only the support-type flag is set, so only that cache is reloaded.
        TUpTable flags;
        flags.supportTypes = true;
        window->RefreshTables(flags);
        // The list begins with an empty entry, and the new type comes last.
        QCOMPARE(window->masterCache().typeNames.first(), QString());
        QCOMPARE(window->masterCache().typeNames.last(), QStringLiteral("訪問"));
        QCOMPARE(window->masterCache().typeIds.last(), QStringLiteral("0009"));
        // Only the fifth of the nine flags is set.
        QCOMPARE(window->lastAnnouncement(), QStringLiteral("OTH000010000"));
        // The added type is removed so later cases see the usual list.
        m_dm->ExecSql("delete from ACCEPT_TYPE where TYPE_ID = ?", {"0009"});

        // The refresh button sets the title blinking until the refresh ends, within ten seconds
        // here.
        window->btnRefreshClick();
        QVERIFY(window->titleBlinking());
        QTRY_VERIFY_WITH_TIMEOUT(!window->titleBlinking(), 10000);
        QVERIFY(window->findChild<QLabel*>("ImgTitle2")->isHidden());
    }

    // Resident mode: a shown call opens the window, or shows the balloon while the window
    // is hidden.
    void residentModeShowsTheCall_data()
    {
        QTest::addColumn<bool>("jouchuOpen");
        QTest::addColumn<bool>("showBalloon");
        QTest::addColumn<bool>("visibleBefore");
        QTest::addColumn<bool>("visibleAfter");
        QTest::addColumn<QString>("balloon");
        QTest::newRow("hidden, balloon")
            << false << true << false << false << "0312345678 山田商店";
        QTest::newRow("hidden, no balloon") << false << false << false << false << "";
        QTest::newRow("visible, no balloon") << false << true << true << true << "";
        QTest::newRow("JOUCHU_OPEN shows the window") << true << true << false << true << "";
    }

    void residentModeShowsTheCall()
    {
        QFETCH(bool, jouchuOpen);
        QFETCH(bool, showBalloon);
        QFETCH(bool, visibleBefore);
        QFETCH(bool, visibleAfter);
        QFETCH(QString, balloon);
        m_dm->InsertTels({"0312345678", QString(), QStringLiteral("山田商店"), QString()});
        // Forces the tray to count as available, so the balloon can be shown.
        TfrmMain::setTrayAvailabilityForTest(1);
        gSettings().jouchu = true;
        gSettings().jouchuOpen = jouchuOpen;
        gSettings().showBalloon = showBalloon;
        auto window = createWindow();
        QVERIFY(window);
        if (visibleBefore)
            window->show();
        runCall(*window, {"0312345678", QString(), 1, QString()});
        QCOMPARE(window->isVisible(), visibleAfter);
        QCOMPARE(window->balloonText(), balloon);
        // Ends the program's run so the resident window does not stay behind.
        window->endProgram();
    }

    // With automatic opening, a shown call opens the caller's customer card.
    void automaticCardOpening()
    {
        TCust cust;
        cust.CUST_TEL = "0344440000";
        cust.CUST_NAME = QStringLiteral("顧客一郎");
        m_dm->InsertCustData(cust);
        gSettings().autoCustInfo = true;
        auto window = createWindow();
        QVERIFY(window);
        runCall(*window, {"0344440000", QString(), 1, QString()});
        // The card has its own page beyond the first.
        const int page = window->FindCustPageIndex("0344440000");
        QVERIFY(page > 0);
        QCOMPARE(window->findChild<QTabWidget*>("PageMain")->currentIndex(), page);
        // The same number again selects the existing card: the page count stays at page + 1.
        runCall(*window, {"0344440000", QString(), 1, QString()});
        QCOMPARE(window->findChild<QTabWidget*>("PageMain")->count(), page + 1);
    }

    // A call without a number is recorded under a blank, which never names a customer: no
    // card opens for it, the customer button gives a blank new card, and a card without a
    // representative number (blank, or dashes only) is refused with the warning of an empty
    // one, storing nothing.
    void withheldCallNeverBecomesACustomer_data()
    {
        QTest::addColumn<QString>("typedTel");
        QTest::newRow("number left blank") << " ";
        QTest::newRow("dashes only") << "--";
        QTest::newRow("full-width dashes") << QStringLiteral("－－");
    }

    void withheldCallNeverBecomesACustomer()
    {
        QFETCH(QString, typedTel);
        gSettings().autoCustInfo = true;
        auto window = createWindow();
        QVERIFY(window);
        auto* pages = window->findChild<QTabWidget*>("PageMain");
        const int before = pages->count();
        // A call without a number.
        runCall(*window, {QString(), QString(), 1, QString()});
        // A blank number opens no card even with automatic opening.
        QCOMPARE(pages->count(), before);
        // The customer button opens a blank new card at the end.
        window->btnCustInfoClick();
        QCOMPARE(pages->count(), before + 1);
        TfraCust* card = window->custCard(before);
        QVERIFY(card);
        QCOMPARE(card->CustKey(), QString());
        QVERIFY(card->Caption().startsWith(QStringLiteral(" 新 規")));
        card->findChild<QLineEdit*>("edtTel")->setText(typedTel);
        card->findChild<QLineEdit*>("edtCustName")->setText(QStringLiteral("非通知の人"));
        MsgBox::clearShown();
        // OK with a number that is blank or only dashes is refused with the empty-number warning.
        card->findChild<QPushButton*>("btnOk")->click();
        QCOMPARE(MsgBox::shownSoFar(),
                 QStringList{QStringLiteral("Warning: 代表電話番号を入力してください。")});
        // The card stays in edit mode, so the typed data is not lost.
        QCOMPARE(card->Mode(), TfraCust::TCustMode::Edit);
        // No customer row was stored.
        QCOMPARE(DbReads::count(m_dm->sqlWork2(), "select count(*) from CUSTOMER"), 0);
        window->endProgram();
    }

    void dayWithNoCallsShowsOneEmptyRow()
    {
        auto window = createWindow();
        QVERIFY(window);
        auto* picker = window->findChild<QDateEdit*>("DateTimePicker1");
        // A day long before any call in the tests.
        picker->setDate(QDate(2001, 2, 3));
        auto* grid = window->findChild<QTableWidget*>("sgdLog");
        QCOMPARE(grid->rowCount(), 1);
        // The one row either has no item or has an empty item that cannot be selected.
        QVERIFY(!grid->item(0, 1) || (grid->item(0, 1)->text().isEmpty() &&
                                      grid->item(0, 1)->flags() == Qt::NoItemFlags));
        window->findChild<QLineEdit*>("edtCall")->setText("0311");
        // Selecting that row leaves the number box as typed.
        grid->selectRow(0);
        QCOMPARE(shownNumber(*window), QStringLiteral("0311"));
    }

    void portColumnFollowsConfiguredPorts_data()
    {
        QTest::addColumn<QList<int>>("ports");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("one port") << QList<int>{1} << true;
        QTest::newRow("two ports") << QList<int>{1, 2} << false;
    }

    void portColumnFollowsConfiguredPorts()
    {
        QFETCH(QList<int>, ports);
        QFETCH(bool, hidden);
        // COM2 points at a path that does not exist, so only the database decides the port count.
        IniWrite("COM_PORTS", "COM2", TestEnv::root() + "/no-such-device");
        setPorts(ports);
        // The two-port start asks a question, which is answered No.
        if (ports.size() > 1)
            MsgBox::setNextAnswer(MsgBox::No);
        auto window = createWindow();
        QVERIFY(window);
        auto* grid = window->findChild<QTableWidget*>("sgdLog");
        // Column 3 is hidden with one port and 50 pixels wide with more.
        QCOMPARE(grid->isColumnHidden(3), hidden);
        if (!hidden)
            QCOMPARE(grid->columnWidth(3), 50);
        // Column 6 stays hidden in both cases.
        QVERIFY(grid->isColumnHidden(6));
        window.reset();
        setPorts({1});
    }

    // The number box names the number typed into it, and writes nothing.
    void numberBoxNamesTheNumber_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("byEnter");
        QTest::addColumn<QString>("name");
        QTest::newRow("phone book, Enter") << "0312340000" << true << "山田商店";
        QTest::newRow("customer, leaving") << "0322220000" << false << "顧客一郎";
        QTest::newRow("found nowhere, Enter") << "0399999999" << true << "発信者不明";
        QTest::newRow("cleared, leaving") << "" << false << "";
    }

    void numberBoxNamesTheNumber()
    {
        QFETCH(QString, typed);
        QFETCH(bool, byEnter);
        QFETCH(QString, name);
        m_dm->InsertTels({"0312340000", QString(), QStringLiteral("山田商店"), QString()});
        addCustomer("0322220000", QStringLiteral("顧客一郎"), QStringLiteral("こきゃく"));
        auto window = createWindow();
        QVERIFY(window);
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        auto* box = window->findChild<QLineEdit*>("edtCall");
        auto* label = window->findChild<QLabel*>("pnlCallName");
        // A preset text shows the label was really replaced, even by empty text in the cleared
        // case.
        label->setText("previous");
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
        box->setText(typed);
        // Enter, or focus leaving the box, triggers the lookup.
        if (byEnter)
            QTest::keyClick(box, Qt::Key_Return);
        else
            window->findChild<QTableWidget*>("sgdLog")->setFocus();
        QTRY_COMPARE(label->text(), name);
        // Only the seeded phone-book entry and no history row: the lookup wrote nothing.
        QCOMPARE(peerRows("select count(*) from TELS").first().first().toInt(), 1);
        QCOMPARE(peerRows("select count(*) from LOG").first().first().toInt(), 0);
    }
};

RINGMATE_TEST_MAIN_WIDGETS(TestIncomingCall)
#include "tst_incoming_call.moc"
