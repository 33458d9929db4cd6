// ringmate_main as a process with every real part: a pseudo-terminal mapped as COM1 plays
// the caller-ID adapter, the database is the program's own embedded file read here through
// a second connection, and demo calls come from a second start with "/s" and from the demo
// caller's window.
#include "db_login.h"
#include "dm_cmn_u.h"
#include "fb_client.h"
#include "folders.h"
#include "msg_box.h"
#include "pty_device.h"
#include "ringmate_sim_u.h"
#include "settings.h"
#include "test_env.h"

#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

const QString kProgram = QStringLiteral(RINGMATE_BINARY_DIR "/program/src/main/ringmate_main");
const QByteArray kAck("\x06");

QByteArray adapterRecord(const QByteArray& number)
{
    return "\x02"
           "A12345678" +
           number + "\x03";
}

QString logText()
{
    QFile file(Folders::currentLogFile());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestMainCallsProcess : public QObject
{
    Q_OBJECT

private:
    QProcess m_process;
    std::unique_ptr<PtyDevice> m_com1;
    std::unique_ptr<FbConnection> m_peer;
    int m_markers = 0;

    // The LOG rows of a number, as (TEL_TYPE bytes, PORT_NO).
    QList<QPair<QByteArray, int>> calls(const QString& telNo)
    {
        FbQuery q(*m_peer);
        q.setSql("select TEL_TYPE, PORT_NO from LOG where TEL_NO = ?");
        q.bind(telNo);
        q.open();
        QList<QPair<QByteArray, int>> rows;
        for (; !q.eof(); q.next())
            rows.append({q.field(0).asBytes(), q.field(1).asInt()});
        q.close();
        return rows;
    }

private Q_SLOTS:
    void initTestCase()
    {
        Folders::createAtStart();
        ReadInifile();
        m_com1 = std::make_unique<PtyDevice>();
        m_com1->mapToCom(1);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // The first start asks whether support records are used.
        env.insert("RINGMATE_MSGBOX_ANSWERS", "no");
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(kProgram, {});
        QVERIFY(m_process.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(logText().contains("TfrmMain.FormShow"), 60000);

        // The data module sets up the embedded engine's folders for this process too.
        TdmCmn dm;
        m_peer = std::make_unique<FbConnection>();
        m_peer->setDatabaseName(Folders::defaultDatabaseFile());
        m_peer->setLogin(DbLogin::user(), DbLogin::password());
    }

    void cleanupTestCase()
    {
        m_peer.reset();
        ::kill(pid_t(m_process.processId()), SIGTERM);
        QVERIFY(m_process.waitForFinished(30000));
        QCOMPARE(m_process.exitCode(), 0);
    }

    // A framed record is answered with ACK and recorded as the unknown caller on port 1;
    // the same number again within four seconds records nothing more.
    void lineCallIsAnsweredAndRecorded()
    {
        m_com1->takeReceived();
        QVERIFY(m_com1->write(adapterRecord("0312345678")));
        QVERIFY(m_com1->waitForReceived(1, 10000));
        QCOMPARE(m_com1->takeReceived(), kAck);
        QTRY_COMPARE_WITH_TIMEOUT(calls("0312345678").size(), 1, 10000);
        QCOMPARE(calls("0312345678").first(), qMakePair(QByteArray("\x92\x85\x90\x4d"), 1));

        FbQuery q(*m_peer);
        q.setSql("select CALLER, READ_NAME from TELS where TEL_NO = ?");
        q.bind(QStringLiteral("0312345678"));
        q.open();
        QVERIFY(!q.eof());
        QCOMPARE(q.field(0).asBytes(), QByteArray("\x94\xad\x90\x4d\x8e\xd2\x95\x73\x96\xbe"));
        QCOMPARE(q.field(1).asBytes(),
                 QByteArray("\x82\xcd\x82\xc1\x82\xb5\x82\xf1\x82\xb5\x82\xe1\x82\xd3\x82\xdf"
                            "\x82\xa2"));
        q.close();

        QVERIFY(m_com1->write(adapterRecord("0312345678")));
        QVERIFY(m_com1->waitForReceived(1, 10000));
        QCOMPARE(m_com1->takeReceived(), kAck);
        QVERIFY(m_com1->write(adapterRecord("0312340001")));
        QTRY_COMPARE_WITH_TIMEOUT(calls("0312340001").size(), 1, 10000);
        QCOMPARE(calls("0312345678").size(), 1);
        QVERIFY(logText().contains("CustTelNon=0312345678, Caller=発信者不明, "
                                   "ReadName=はっしんしゃふめい"));
    }

    // Demo calls from both senders are recorded on port 1 exactly like a line call; a link
    // request ("RINGMATE:...") starts none.
    void demoCallsAreRecordedOnPortOne_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("recorded");
        QTest::newRow("second start /s") << "/s"
                                         << "0355550001" << true;
        QTest::newRow("second start /S, link request") << "/S"
                                                       << "RINGMATE:0355550002" << false;
        QTest::newRow("demo caller") << "sim"
                                     << "0355550003" << true;
        QTest::newRow("demo caller, link request") << "sim"
                                                   << "RINGMATE:0355550004" << false;
    }

    void demoCallsAreRecordedOnPortOne()
    {
        QFETCH(QString, sender);
        QFETCH(QString, text);
        QFETCH(bool, recorded);
        if (sender == "sim") {
            TForm1 form;
            QVERIFY(form.SendMsg(text));
        } else {
            QProcess second;
            second.setProcessChannelMode(QProcess::ForwardedChannels);
            second.start(kProgram, {sender, text});
            QVERIFY(second.waitForFinished(30000));
            QCOMPARE(second.exitCode(), 0);
        }
        // The sender has waited until the main window took the message; a line call that
        // follows is handled after anything the message started.
        const QByteArray marker = "0390000" + QByteArray::number(++m_markers);
        QVERIFY(m_com1->write(adapterRecord(marker)));
        QTRY_COMPARE_WITH_TIMEOUT(calls(QString::fromLatin1(marker)).size(), 1, 10000);
        const auto rows = calls(text);
        QCOMPARE(rows.size(), recorded ? 1 : 0);
        if (recorded)
            QCOMPARE(rows.first(), qMakePair(QByteArray("\x92\x85\x90\x4d"), 1));
    }
};

RINGMATE_TEST_MAIN_WIDGETS(TestMainCallsProcess)
#include "tst_main_calls_process.moc"
