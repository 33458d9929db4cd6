// Calls on a line while the main window's thread does not respond (a long paint, a card
// opening on a large history): the adapter is answered, the call journaled, its LOG row
// stored and a LAN server's announcement sent while the window is still busy, and the call is
// dated when its record arrived. The window shows the call once it is free again.
#include "call_pipeline.h"
#include "db_reads.h"
#include "fb_client.h"
#include "ini_file.h"
#include "loopback_udp.h"
#include "main_window_fixture.h"
#include "test_env.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QThread>
#include <QUdpSocket>

#include <functional>

namespace {

const char kAck = '\x06';

void useMode(const QString& mode)
{
    AppSettings& s = gSettings();
    s.lan = mode != "standalone";
    s.client = false;
    s.dbPathSetting = s.lan ? Folders::defaultDatabaseFile() : QString();
    s.dbPath = Folders::defaultDatabaseFile();
    LoopbackUdp::useInSettings();
}

// What the test saw of one call while the window's thread was held.
struct Seen
{
    QByteArray number;
    QDateTime written;
    bool acked = false;
    bool journaled = false;
    int rows = 0;
    QDateTime dtFrom;
    QByteArray datagram;
};

} // namespace

class TestBusyWindow : public QObject, private MainWindowFixture
{
    Q_OBJECT

private:
    // Runs `work` inside an event handler on the window's thread, which therefore handles
    // nothing else until `work` returns.
    void whileWindowBusy(const std::function<void()>& work)
    {
        bool ran = false;
        QTimer::singleShot(0, m_window.get(), [&] {
            work();
            ran = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(ran, 60000);
    }

    bool journalHolds(const QByteArray& number) const
    {
        QFile file(m_window->callPipeline().journalPath());
        if (!file.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (line.startsWith("C\t") && line.contains("\t" + number + "\t"))
                return true;
        }
        return false;
    }

    // Rings `number` and watches, without the event loop, for its answer, its journal line,
    // its LOG row through the test's own connection and, with `udp`, the announcement.
    Seen ring(const QByteArray& number, QUdpSocket* udp)
    {
        Seen seen;
        seen.number = number;
        m_com1->takeReceived();
        seen.written = QDateTime::currentDateTime();
        if (!m_com1->write(PtyDevice::incomingCallRecord(number)))
            return seen;
        seen.acked = m_com1->waitForReceivedBlocking(1, 5000) && m_com1->received() == "\x06";
        seen.journaled = journalHolds(number);
        const QString telNo = QString::fromLatin1(number);
        QDeadlineTimer deadline(10000);
        while (seen.rows == 0 && !deadline.hasExpired()) {
            seen.rows = DbReads::count(m_dm->sqlWork2(),
                                       "select count(*) from LOG where TEL_NO = ?", {telNo});
            if (seen.rows == 0)
                QThread::msleep(5);
        }
        const QList<QVariantList> rows =
            DbReads::rows(m_dm->sqlWork2(), "select DT_FROM from LOG where TEL_NO = ?", {telNo});
        if (!rows.isEmpty())
            seen.dtFrom = rows.first().first().toDateTime();
        if (udp && udp->waitForReadyRead(5000)) {
            seen.datagram.resize(qsizetype(udp->pendingDatagramSize()));
            udp->readDatagram(seen.datagram.data(), seen.datagram.size());
        }
        return seen;
    }

private Q_SLOTS:
    void initTestCase() { prepareOnce(); }

    void init()
    {
        MsgBox::clearShown();
        useMode("standalone");
        for (const char* table : {"LOG", "TELS"})
            m_dm->DeleteTable(QLatin1String(table));
    }

    void cleanup() { m_window.reset(); }

    void cleanupTestCase() { m_dm.reset(); }

    void callIsRecordedWhileTheWindowDoesNotRespond_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("standalone") << "standalone";
        QTest::newRow("LAN server") << "server";
    }

    void callIsRecordedWhileTheWindowDoesNotRespond()
    {
        QFETCH(QString, mode);
        useMode(mode);
        QUdpSocket clients;
        if (mode == "server")
            QVERIFY(clients.bind(QHostAddress::LocalHost, quint16(gSettings().serverPort),
                                 QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint));
        MsgBox::setNextAnswer(MsgBox::No);
        openWindow();
        QSignalSpy displayed(m_window.get(), &TfrmMain::callDisplayed);

        QList<Seen> seen;
        int displayedWhileBusy = -1;
        QElapsedTimer held;
        whileWindowBusy([&] {
            held.start();
            QUdpSocket* udp = mode == "server" ? &clients : nullptr;
            seen << ring("0355501001", udp);
            // The window stays busy for a while between two calls.
            QThread::msleep(1500);
            seen << ring("0355501002", udp);
            displayedWhileBusy = int(displayed.count());
        });
        QVERIFY2(held.elapsed() >= 1500, "the window's thread was not held");
        QCOMPARE(displayedWhileBusy, 0);

        for (const Seen& call : std::as_const(seen)) {
            const QByteArray name = call.number;
            QVERIFY2(call.acked, name.constData());
            QVERIFY2(call.journaled, name.constData());
            QVERIFY2(call.rows == 1, name.constData());
            QVERIFY2(qAbs(call.written.msecsTo(call.dtFrom)) <= 1000,
                     qPrintable(call.written.toString(Qt::ISODateWithMs) + " / " +
                                call.dtFrom.toString(Qt::ISODateWithMs)));
            if (mode == "server")
                QVERIFY2(call.datagram.startsWith("TEL" + call.number + ","),
                         call.datagram.constData());
        }
        // Free again, the window shows both calls.
        QTRY_COMPARE_WITH_TIMEOUT(displayed.count(), 2, 10000);
    }

    // A repeat of the same number within four seconds is answered on the line thread and not
    // recorded, whatever the window is doing.
    void repeatIsAnsweredAndDroppedWhileTheWindowIsBusy()
    {
        MsgBox::setNextAnswer(MsgBox::No);
        openWindow();
        Seen first;
        bool repeatAcked = false;
        int rowsAfterRepeat = -1;
        whileWindowBusy([&] {
            first = ring("0355502001", nullptr);
            m_com1->takeReceived();
            m_com1->write(PtyDevice::incomingCallRecord("0355502001"));
            repeatAcked = m_com1->waitForReceivedBlocking(1, 5000);
            // Long enough for a wrongly recorded repeat to reach the database.
            QThread::msleep(500);
            rowsAfterRepeat = DbReads::count(
                m_dm->sqlWork2(), "select count(*) from LOG where TEL_NO = '0355502001'");
        });
        QVERIFY(first.acked);
        QCOMPARE(first.rows, 1);
        QVERIFY(repeatAcked);
        QCOMPARE(m_com1->received(), QByteArray(1, kAck));
        QCOMPARE(rowsAfterRepeat, 1);
    }
};

RINGMATE_TEST_MAIN_WIDGETS(TestBusyWindow)
#include "tst_busy_window.moc"
