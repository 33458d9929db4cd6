// A LAN client's main window on a real embedded database: a call datagram from its server
// shows the stored call without writing anything; a change datagram refreshes the lists its
// flags name; datagrams from other senders, and malformed ones, change nothing.
#include "db_reads.h"
#include "dm_cmn_u.h"
#include "fb_client.h"
#include "folders.h"
#include "fra_cust_u.h"
#include "incoming_call.h"
#include "lan_notify.h"
#include "loopback_udp.h"
#include "msg_box.h"
#include "pty_device.h"
#include "ringmate_u.h"
#include "settings.h"
#include "temp_database.h"
#include "test_env.h"

#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QUdpSocket>
#include <QtTest>

#include <memory>

class TestLanClient : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PtyDevice> m_com1;
    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<TdmCmn> m_dm;
    std::unique_ptr<TfrmMain> m_window;
    int m_serial = 0;

    // What the server does for a call: the phone-book row and the "着信" row; its LOG_NO.
    int serverRecords(const QString& number, const QString& caller)
    {
        m_dm->InsertTels({number, number, caller, QString()});
        return IncomingCall::insertCallLog(*m_dm, number, 2, QDateTime::currentDateTime());
    }

    int count(const QString& table)
    {
        return DbReads::rows(m_dm->sqlWork2(), "select count(*) from " + table)
            .first()
            .first()
            .toInt();
    }

    static void sendFrom(const QString& from, const QByteArray& bytes)
    {
        QUdpSocket socket;
        QVERIFY(socket.bind(QHostAddress(from), 0));
        QCOMPARE(
            socket.writeDatagram(bytes, QHostAddress::LocalHost, quint16(gSettings().serverPort)),
            qint64(bytes.size()));
    }

    // The main call list (the cards have grids of the same name).
    QWidget* callList() { return m_window->findChild<QWidget*>("tabLog"); }

    bool gridHas(QWidget* owner, const char* name, const QString& text)
    {
        auto* grid = owner->findChild<QTableWidget*>(name);
        if (!grid)
            return false;
        for (int r = 0; r < grid->rowCount(); ++r)
            for (int c = 0; c < grid->columnCount(); ++c)
                if (grid->item(r, c) && grid->item(r, c)->text() == text)
                    return true;
        return false;
    }

    QString nextNumber() { return QStringLiteral("03777%1").arg(++m_serial, 5, 10, QChar('0')); }

private Q_SLOTS:
    void initTestCase()
    {
        Folders::createAtStart();
        ReadInifile();
        m_com1 = std::make_unique<PtyDevice>();
        m_com1->mapToCom(1);
        AppSettings& s = gSettings();
        s.lan = true;
        s.client = true;
        // The database on this computer: its server is this computer.
        m_db = std::make_unique<TempDatabase>();
        s.dbPathSetting = m_db->path();
        s.dbPath = s.dbPathSetting;
        LoopbackUdp::useInSettings();
        m_dm = std::make_unique<TdmCmn>();
        MsgBox::setNextAnswer(MsgBox::No);
        m_window = std::make_unique<TfrmMain>(*m_dm, QStringList());
        QVERIFY2(!m_window->startupAbandoned(), qPrintable(MsgBox::shownSoFar().join('\n')));
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTRY_VERIFY(!m_window->lanNotify().resolving());
        TCust cust;
        cust.CUST_TEL = "0311112222";
        cust.CUST_NAME = QStringLiteral("山田商店");
        m_dm->InsertCustData(cust);
        m_dm->InsertTels({"0311112222", "0311112222", cust.CUST_NAME, QString()});
    }

    void cleanupTestCase()
    {
        m_window.reset();
        m_dm.reset();
    }

    // The client shows the number, the caller and the call-list row of the server's LOG_NO,
    // and writes nothing: no phone-book row, no call row, no journal.
    void callDatagramShowsTheStoredCall()
    {
        const QString number = nextNumber();
        const int logNo = serverRecords(number, QStringLiteral("川上様"));
        const int tels = count("TELS");
        const int logs = count("LOG");
        QSignalSpy shown(m_window.get(), &TfrmMain::callDisplayed);
        sendFrom("127.0.0.1", "TEL" + number.toLatin1() + "," + QByteArray::number(logNo) + ",2");
        QVERIFY(shown.wait(10000));
        const auto call = shown.first().first().value<TRecordedCall>();
        QCOMPARE(call.logNo, logNo);
        QCOMPARE(call.portNo, 2);
        QCOMPARE(m_window->findChild<QLineEdit*>("edtCall")->text(), number);
        QCOMPARE(m_window->findChild<QLabel*>("pnlCallName")->text(), QStringLiteral("川上様"));
        QVERIFY(gridHas(callList(), "sgdLog", number));
        QCOMPARE(count("TELS"), tels);
        QCOMPARE(count("LOG"), logs);
        QVERIFY(!QFile::exists(m_window->callPipeline().journalPath()));
        QVERIFY(m_window->lastAnnouncement().isEmpty());
    }

    // A change datagram refreshes what its flags name: with the phone-number flag the call
    // list and the phone-number grid of the open card; with fewer than nine flags, or from
    // another sender, nothing.
    void changeDatagram_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("refreshed");
        QTest::newRow("phone numbers") << "127.0.0.1" << QByteArray("OTH010000000") << true;
        QTest::newRow("call history") << "127.0.0.1" << QByteArray("OTH100000000") << true;
        QTest::newRow("eight flags") << "127.0.0.1" << QByteArray("OTH01000000") << false;
        QTest::newRow("other sender") << "127.0.0.2" << QByteArray("OTH010000000") << false;
        QTest::newRow("random bytes")
            << "127.0.0.1" << QByteArray("\xde\xad\xbe\xef\x01", 5) << false;
    }

    void changeDatagram()
    {
        QFETCH(QString, from);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, refreshed);
        const bool phoneFlag = bytes == "OTH010000000";
        const int page = m_window->OpenCustTab("0311112222");
        TfraCust* card = m_window->custCard(page);
        QVERIFY(card);
        QTRY_VERIFY(!card->ListsLoading());

        // Changes made on the server: a call, and a second number of the customer.
        const QString number = nextNumber();
        serverRecords(number, QStringLiteral("別の客"));
        const QString extra = nextNumber();
        m_dm->InsertTels({extra, "0311112222", QStringLiteral("山田商店"), QString()});
        QVERIFY(!gridHas(callList(), "sgdLog", number));
        QVERIFY(!gridHas(card, "sgdTels", extra));

        QSignalSpy dropped(&m_window->lanNotify(), &TLanNotify::datagramDropped);
        QSignalSpy changes(&m_window->lanNotify(), &TLanNotify::changeReceived);
        sendFrom(from, bytes);
        if (refreshed) {
            QVERIFY(changes.wait(10000));
            QTRY_VERIFY(gridHas(callList(), "sgdLog", number));
            if (phoneFlag)
                QTRY_VERIFY(gridHas(card, "sgdTels", extra));
        } else {
            QVERIFY(dropped.wait(10000));
            QCOMPARE(changes.count(), 0);
            QVERIFY(!gridHas(callList(), "sgdLog", number));
            QVERIFY(!gridHas(card, "sgdTels", extra));
        }
        // Whatever came, the next good datagram brings the client up to date.
        QSignalSpy caughtUp(&m_window->lanNotify(), &TLanNotify::changeReceived);
        sendFrom("127.0.0.1", "OTH010000000");
        QVERIFY(caughtUp.wait(10000));
        QTRY_VERIFY(gridHas(card, "sgdTels", extra));
        QVERIFY(gridHas(callList(), "sgdLog", number));
    }
};

RINGMATE_TEST_MAIN_WIDGETS(TestLanClient)
#include "tst_lan_client.moc"
