/*
 * Exercises Messenger, the listening side on a local socket, and MessengerClient, the sending
 * side. The tests cover socket path naming, the decoding of copy-data bytes to text, copy-data and
 * posted messages arriving as signals, and the dropping of malformed or idle connections. Blocking
 * sends go through sendFromThread, so the Messenger's signals can fire on the test's event loop
 * while the sender waits for its answer. The last test ties listening to SingleInstance: a
 * leftover socket file is only removed while the single-instance lock is held. Several tests read
 * the file from Folders::currentLogFile for the lines the messenger writes when something fails.
 */
#include "codec.h"
#include "diag_log.h"
#include "folders.h"
#include "messenger.h"
#include "single_instance.h"
#include "test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

// The messenger between programs. The sending side blocks until it is answered, as a
// program sending to another one does; here it runs on a thread of its own so the
// receiving side can work on the test's event loop.
class TestMessenger : public QObject
{
    Q_OBJECT

private:
    // The title holds a full-width digit, so socket naming is always checked with a title that is
    // not plain ASCII.
    const QString m_title = QStringLiteral("ringmate３");

    // Runs `send` on a thread; the event loop keeps turning until it has returned.
    static bool sendFromThread(const std::function<bool()>& send)
    {
        // done is atomic because the sender thread sets it while the main thread polls it; result
        // is read only after join, so it needs no atomic.
        std::atomic<bool> done{false};
        bool result = false;
        std::thread sender([&] {
            result = send();
            done = true;
        });
        // qWaitFor processes events while it polls, which lets the receiver on this thread answer
        // the blocked sender. It gives up after 15 seconds, but join still waits for the send to
        // return, so the lambda's references to these locals stay valid.
        const bool finished = QTest::qWaitFor([&] { return done.load(); }, 15000);
        sender.join();
        return finished && result;
    }

    static int openDescriptors()
    {
        // Counts this process's open descriptors through the entries of /proc/self/fd; System is
        // included so descriptors that are not plain files, such as sockets, are counted too.
        return int(QDir("/proc/self/fd")
                       .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                       .size());
    }

    static QString logText()
    {
        // An unreadable log gives an empty string, so the contains checks on it fail instead of
        // crashing.
        QFile f(Folders::currentLogFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private Q_SLOTS:
    void initTestCase() { Folders::createAtStart(); }

    void socketNames()
    {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        const QString titlePath = Messenger::titleSocketPath(m_title);
        // The expected layout is XDG_RUNTIME_DIR, "ringmate-", the installation tag, "-", then the
        // title's UTF-8 bytes in hex.
        QVERIFY(titlePath.startsWith(runtime + "/ringmate-" + Folders::installationTag() + "-"));
        QVERIFY(titlePath.endsWith(QString::fromLatin1(m_title.toUtf8().toHex())));
        QCOMPARE(Messenger::pidSocketPath(4321),
                 runtime + "/ringmate-" + Folders::installationTag() + "-pid-4321");
        // 200 hiragana are 600 UTF-8 bytes, or 1200 hex digits, far past the 108-byte socket path
        // limit. The path must still fit under it, and two long titles that differ only at the end
        // must still get different paths.
        const QString longTitle(200, QChar(0x3042));
        QVERIFY(Messenger::titleSocketPath(longTitle).toUtf8().size() < 108);
        QVERIFY(Messenger::titleSocketPath(longTitle) !=
                Messenger::titleSocketPath(longTitle + "x"));
    }

    void copyDataText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // Eleven bytes: the ten digits followed by a NUL, which the decoding drops.
        QTest::newRow("number with NUL") << QByteArray("0312345678", 11) << "0312345678";
        QTest::newRow("cut at first NUL") << QByteArray("abc\0junk", 8) << "abc";
        QTest::newRow("no NUL") << QByteArray("abc") << "abc";
        // A round trip: the bytes made by copyDataBytes must decode back to the same text, kanji
        // included.
        QTest::newRow("shift-jis") << Messenger::copyDataBytes(QStringLiteral("ringmate:山田"))
                                   << QStringLiteral("ringmate:山田");
        // A lone NUL byte decodes to empty text.
        QTest::newRow("empty") << QByteArray(1, '\0') << QString();
    }

    void copyDataText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(Messenger::copyDataText(bytes), text);
    }

    void copyDataAnsweredOnceHandled_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("byTitle");
        QTest::newRow("number by title") << "0312345678" << true;
        QTest::newRow("number by pid") << "09011112222" << false;
        QTest::newRow("japanese") << QStringLiteral("ringmate:顧客、です") << true;
        QTest::newRow("empty") << QString() << false;
    }

    void copyDataAnsweredOnceHandled()
    {
        QFETCH(QString, text);
        QFETCH(bool, byTitle);
        Messenger messenger;
        QVERIFY(messenger.listen(m_title));
        std::atomic<bool> senderReturned{false};
        QList<int> identifiers;
        QStringList texts;
        bool returnedBeforeHandled = false;
        // returnedBeforeHandled records whether sendCopyData had already returned when the signal
        // fired. It must stay false, so the sender is answered only after the slot has run.
        connect(&messenger, &Messenger::copyDataReceived, this,
                [&](int identifier, const QByteArray& data) {
                    returnedBeforeHandled = senderReturned.load();
                    identifiers << identifier;
                    texts << Messenger::copyDataText(data);
                });
        // The receiver is found either by window title or by this process's id, which here is the
        // listener's own process.
        const QString path = byTitle
                                 ? MessengerClient::findWindow(m_title)
                                 : MessengerClient::findProcess(QCoreApplication::applicationPid());
        QVERIFY(!path.isEmpty());
        const bool sent = sendFromThread([&] {
            const bool ok = MessengerClient::sendCopyData(path, 1, Messenger::copyDataBytes(text));
            senderReturned = true;
            return ok;
        });
        QVERIFY(sent);
        QVERIFY(!returnedBeforeHandled);
        QCOMPARE(identifiers, QList<int>{1});
        QCOMPARE(texts, QStringList{text});
    }

    void postedMessage()
    {
        Messenger messenger;
        QVERIFY(messenger.listen(m_title));
        QSignalSpy posted(&messenger, &Messenger::messagePosted);
        const QString path = Messenger::titleSocketPath(m_title);
        // The posted value must come back unchanged as the signal's first argument.
        QVERIFY(MessengerClient::postMessage(path, 0x0400 + 20));
        QTRY_COMPARE_WITH_TIMEOUT(posted.size(), 1, 5000);
        QCOMPARE(posted.first().first().toInt(), 0x0400 + 20);
    }

    void nothingListening()
    {
        QVERIFY(MessengerClient::findWindow("nobody").isEmpty());
        QVERIFY(!MessengerClient::sendCopyData(Messenger::titleSocketPath("nobody"), 1, "x", 2000));
        // Each failed send or post must leave its own line in the log.
        QVERIFY(logText().contains("SendCopyData: no answer from " +
                                   Messenger::titleSocketPath("nobody")));
        // No messenger listens under the socket path of process 1, so the post finds nobody.
        QVERIFY(!MessengerClient::postMessage(Messenger::pidSocketPath(1), 5, 2000));
        QVERIFY(logText().contains("PostMessage: nobody takes it"));
    }

    void malformedMessageIsDropped_data()
    {
        QTest::addColumn<QByteArray>("header");
        // The header built here is nine bytes: a kind letter in byte 0 and a big-endian 32-bit
        // length in bytes 5 to 8. For this row the length is one more than kMaxDataBytes.
        QByteArray huge(9, '\0');
        huge[0] = 'C';
        qToBigEndian<quint32>(Messenger::kMaxDataBytes + 1, huge.data() + 5);
        QByteArray unknown(9, '\0');
        unknown[0] = 'Z';
        QTest::newRow("too large") << huge;
        QTest::newRow("unknown kind") << unknown;
    }

    void malformedMessageIsDropped()
    {
        QFETCH(QByteArray, header);
        Messenger messenger;
        QVERIFY(messenger.listen(m_title));
        QSignalSpy received(&messenger, &Messenger::copyDataReceived);
        const QString path = Messenger::titleSocketPath(m_title);
        const bool dropped = sendFromThread([&] {
            QLocalSocket socket;
            socket.connectToServer(path);
            if (!socket.waitForConnected(5000))
                return false;
            socket.write(header);
            socket.waitForBytesWritten(5000);
            // The drop shows as the server closing the connection: the socket is already
            // unconnected, or it disconnects within five seconds.
            return socket.state() == QLocalSocket::UnconnectedState ||
                   socket.waitForDisconnected(5000);
        });
        QVERIFY(dropped);
        QCOMPARE(received.size(), 0);
        // A normal message after the dropped one shows the listener still works.
        QVERIFY(sendFromThread([&] { return MessengerClient::sendCopyData(path, 1, "ok"); }));
        QCOMPARE(received.size(), 1);
    }

    // Connections that never finish a message are closed after a few seconds, and their
    // descriptors freed; the window still takes messages afterwards.
    void idleConnectionsAreClosed_data()
    {
        QTest::addColumn<QByteArray>("sent");
        // The length is 10 but only "abc" follows, so the data never completes. The rows cover
        // nothing sent, 4 of the 9 header bytes, the header with 3 of 10 data bytes, and a whole
        // posted message on a connection then left open.
        QByteArray header(9, '\0');
        header[0] = 'C';
        qToBigEndian<quint32>(10, header.data() + 5);
        QByteArray posted(9, '\0');
        posted[0] = 'P';
        QTest::newRow("nothing sent") << QByteArray();
        QTest::newRow("half a header") << header.left(4);
        QTest::newRow("header without its data") << header + "abc";
        QTest::newRow("open after a posted message") << posted;
    }

    void idleConnectionsAreClosed()
    {
        QFETCH(QByteArray, sent);
        Messenger messenger;
        QVERIFY(messenger.listen(m_title));
        const QString path = Messenger::titleSocketPath(m_title);
        LogError("idle connections test"); // the log's own descriptor is open from here on
        const int descriptorsBefore = openDescriptors();
        constexpr int kConnections = 40;
        std::vector<std::unique_ptr<QLocalSocket>> clients;
        for (int i = 0; i < kConnections; ++i) {
            clients.push_back(std::make_unique<QLocalSocket>());
            clients.back()->connectToServer(path);
            QVERIFY(clients.back()->waitForConnected(5000));
            if (!sent.isEmpty()) {
                clients.back()->write(sent);
                QVERIFY(clients.back()->waitForBytesWritten(5000));
            }
        }
        const auto allClosed = [&] {
            return std::all_of(clients.cbegin(), clients.cend(), [](const auto& c) {
                return c->state() == QLocalSocket::UnconnectedState;
            });
        };
        // Waits the idle limit plus ten seconds for the server to close every one of the 40
        // clients.
        QTRY_VERIFY_WITH_TIMEOUT(allClosed(), Messenger::kIdleMs + 10000);
        // Destroying the client sockets closes their ends; only then can the count return to its
        // earlier value, which shows the server freed its ends as well.
        clients.clear();
        QTRY_COMPARE_WITH_TIMEOUT(openDescriptors(), descriptorsBefore, 5000);
        QVERIFY(logText().contains("Messenger: connection closed after"));
        QSignalSpy received(&messenger, &Messenger::copyDataReceived);
        QVERIFY(sendFromThread([&] { return MessengerClient::sendCopyData(path, 1, "ok"); }));
        QCOMPARE(received.size(), 1);
    }

    void staleSocketRemovedOnlyUnderTheLock()
    {
        const QString title = QStringLiteral("stale");
        QFile leftOver(Messenger::titleSocketPath(title));
        QVERIFY(leftOver.open(QIODevice::WriteOnly));
        leftOver.close();

        Messenger messenger;
        // Without the lock, listening must fail and the leftover file must stay in place.
        QVERIFY(!SingleInstance::held());
        QVERIFY(!messenger.listen(title));
        QVERIFY(QFile::exists(leftOver.fileName()));

        // With the lock held, the stale file may be replaced, so listening succeeds and the title
        // can be found.
        QVERIFY(SingleInstance::guard({}));
        QVERIFY(messenger.listen(title));
        QVERIFY(!MessengerClient::findWindow(title).isEmpty());
        // Releasing the lock does not stop this listener; the rest of the test relies on it
        // staying live.
        SingleInstance::release();

        // A live name is never taken over by a listener without the lock.
        Messenger intruder;
        QVERIFY(!intruder.listen(title));
        // The message still reaching the first messenger shows the intruder took nothing over.
        QSignalSpy received(&messenger, &Messenger::copyDataReceived);
        QVERIFY(sendFromThread([&] {
            return MessengerClient::sendCopyData(Messenger::titleSocketPath(title), 1, "x");
        }));
        QCOMPARE(received.size(), 1);
    }
};

RINGMATE_TEST_MAIN_CORE(TestMessenger)
#include "tst_messenger.moc"
