// The demo caller's window: what it sends, to whom, and what it says when it cannot.
#include "messenger.h"
#include "msg_box.h"
#include "ringmate_sim_u.h"
#include "settings.h"
#include "test_env.h"

#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMutex>
#include <QPushButton>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {

// A main window's message intake on a thread of its own, since the sender waits for the
// answer.
class ListeningMainWindow
{
public:
    // One copy-data message as received, with its identifier and payload bytes.
    struct Message
    {
        int identifier;
        QByteArray data;
    };

    // Connecting with the messenger as context makes the handler run on the intake thread, so the
    // mutex guards the list against the test thread. The blocking call means listening() already
    // holds the result of listen when the constructor returns.
    ListeningMainWindow()
    {
        m_thread.start();
        m_messenger = new Messenger;
        m_messenger->moveToThread(&m_thread);
        QObject::connect(m_messenger, &Messenger::copyDataReceived, m_messenger,
                         [this](int identifier, const QByteArray& data) {
                             QMutexLocker lock(&m_mutex);
                             m_messages.append({identifier, data});
                         });
        QMetaObject::invokeMethod(
            m_messenger,
            [this] { m_listening = m_messenger->listen(QStringLiteral("ringmate３")); },
            Qt::BlockingQueuedConnection);
    }

    // The messenger is deleted on its own thread, and the blocking call ensures it is gone before
    // the thread is stopped and joined.
    ~ListeningMainWindow()
    {
        QMetaObject::invokeMethod(
            m_messenger, [this] { delete m_messenger; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    bool listening() const { return m_listening; }
    // Returns a copy taken under the lock, safe to inspect while the intake thread keeps running.
    QList<Message> messages()
    {
        QMutexLocker lock(&m_mutex);
        return m_messages;
    }

private:
    QThread m_thread;
    Messenger* m_messenger = nullptr;
    bool m_listening = false;
    QMutex m_mutex;
    QList<Message> m_messages;
};

} // namespace

class TestSim : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Clears the recorded message boxes so each row checks only the warnings it caused.
    void init() { MsgBox::clearShown(); }

    // With a main window listening under its title, Enter in the number box sends the
    // number as copy-data message 1 in Shift-JIS with a terminating NUL.
    void enterSendsTheNumber_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("sent");
        QTest::newRow("number") << "0312345678"
                                << "0312345678"
                                << "0312345678";
        // Twenty-one characters are typed and only the first 16 remain in the box and in the
        // message.
        QTest::newRow("cut at 16 characters") << "031234567890123456789"
                                              << "0312345678901234"
                                              << "0312345678901234";
        QTest::newRow("text as typed") << "ringmate:abc"
                                       << "ringmate:abc"
                                       << "ringmate:abc";
        // The box keeps the full-width text, but the message carries ASCII digits with the dashes
        // dropped.
        QTest::newRow("full-width digits and dashes as digits")
            << QStringLiteral("０３－１２３４－５６７８")
            << QStringLiteral("０３－１２３４－５６７８") << "0312345678";
    }

    void enterSendsTheNumber()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, sent);
        // The listener must exist before the form sends, or the send would be refused as in the
        // no-main-program row.
        ListeningMainWindow mainWindow;
        QVERIFY(mainWindow.listening());

        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QCOMPARE(form.pos(), QPoint(0, 0));
        QCOMPARE(form.windowTitle(), QStringLiteral("ringmate用デモ電話発信"));
        auto* box = form.findChild<QLineEdit*>("EdtTel");
        box->setFocus();
        // Text that survives a Latin-1 round trip can be typed key by key; anything else is
        // delivered as an input method commit.
        if (QString::fromLatin1(typed.toLatin1()) == typed) {
            QTest::keyClicks(box, typed);
        } else {
            // What a Japanese input method delivers when the user confirms the text.
            QInputMethodEvent committed;
            committed.setCommitString(typed);
            QApplication::sendEvent(box, &committed);
        }
        QCOMPARE(box->text(), shown);
        QTest::keyClick(box, Qt::Key_Return);
        // Read right after Return without waiting, so the message must already be recorded when
        // the key handling returns.
        const auto received = mainWindow.messages();
        QCOMPARE(received.size(), 1);
        QCOMPARE(received[0].identifier, 1);
        const QByteArray bytes = received[0].data;
        // The payload must equal the messenger's own encoding of the expected text.
        QCOMPARE(bytes, Messenger::copyDataBytes(sent));
        QVERIFY(bytes.endsWith('\0'));
        QVERIFY(MsgBox::shownSoFar().isEmpty());
    }

    void refusalsAreWarned_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("client");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty number") << "" << false << "Warning: 発信番号を入力してください。";
        QTest::newRow("no main program")
            << "0312345678" << false << "Warning: ringmate３を起動してから発信してください。";
        QTest::newRow("LAN client")
            << "0312345678" << true
            << "Warning: このパソコンはLANのクライアントのため、デモ着信は表示されません。"
               "サーバのパソコンで発信してください。";
    }

    // The refusals, and a LAN client, where a main program is listening but would show
    // nothing: the user is told and nothing is sent.
    void refusalsAreWarned()
    {
        QFETCH(QString, typed);
        QFETCH(bool, client);
        QFETCH(QString, message);
        // Only the LAN client row starts a listener; in the other rows nobody is listening.
        std::unique_ptr<ListeningMainWindow> mainWindow;
        if (client) {
            mainWindow = std::make_unique<ListeningMainWindow>();
            QVERIFY(mainWindow->listening());
        }
        AppSettings& s = gSettings();
        // The global settings are copied and put back before any comparison, so a failing row
        // cannot leave lan and client set for later tests.
        const AppSettings saved = s;
        s.lan = client;
        s.client = client;
        TForm1 form;
        form.findChild<QLineEdit*>("EdtTel")->setText(typed);
        // Queues an answer for the warning box so that clicking does not wait on a dialog.
        MsgBox::setNextAnswer(MsgBox::Ok);
        form.findChild<QPushButton*>("Button1")->click();
        s = saved;
        QCOMPARE(MsgBox::shownSoFar(), QStringList{message});
        // In rows without a listener there is nothing that could have received a message.
        QVERIFY(!mainWindow || mainWindow->messages().isEmpty());
    }
};

RINGMATE_TEST_MAIN_WIDGETS(TestSim)
#include "tst_sim.moc"
