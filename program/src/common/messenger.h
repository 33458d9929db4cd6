#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QIODevice;
class QLocalServer;
class QLocalSocket;

// Messages between the programs of one installation, over local sockets in the user's
// runtime folder that only this user may open. A program window listens under two names:
// its title (so another program finds it by title) and its process id (what a second start
// reads from HANDLE/MAIN_FORM). Two kinds of message:
// - copy-data: an identifier and bytes; the sender waits until the receiver has handled it;
// - posted: a message number; nobody waits.
class Messenger : public QObject
{
    Q_OBJECT

public:
    explicit Messenger(QObject* parent = nullptr);
    ~Messenger() override;

    // Listens under `title` and this process id. A socket left behind by a crashed copy is
    // removed first, but only while this process holds the single-instance lock; otherwise
    // a name in use makes listening fail. Failures are written to the error log.
    bool listen(const QString& title);
    // As listen(), then records this process id in HANDLE/MAIN_FORM for a second start.
    bool listenAsMainWindow(const QString& title);
    void close();

    static QString titleSocketPath(const QString& title);
    static QString pidSocketPath(qint64 pid);

    // The text of a copy-data message: its bytes up to the first NUL, from Shift-JIS.
    static QString copyDataText(const QByteArray& data);
    // The bytes a text travels as: Shift-JIS and one NUL.
    static QByteArray copyDataBytes(const QString& text);

    // A copy-data message larger than this is refused and its connection dropped.
    static constexpr quint32 kMaxDataBytes = 1024 * 1024;
    // A connection that sends nothing for this long is closed.
    static constexpr int kIdleMs = 5000;

    // One message as it travels: a copy-data message (identifier and bytes) or a posted one
    // (its number, no bytes).
    struct Frame
    {
        bool posted = false;
        qint32 identifier = 0;
        QByteArray data;
    };
    enum class FrameRead
    {
        Taken,      // `frame` holds the next message, its bytes are consumed
        Incomplete, // the message has not fully arrived; nothing consumed
        Malformed   // unknown kind or longer than kMaxDataBytes; nothing consumed
    };
    // Takes the next message from the bytes that have arrived on `device`.
    static FrameRead takeFrame(QIODevice& device, Frame* frame);

Q_SIGNALS:
    // Emitted while the sender waits; it is answered once every receiver has returned.
    void copyDataReceived(int identifier, const QByteArray& data);
    void messagePosted(int number);

private:
    bool listenOn(QLocalServer* server, const QString& path);
    void acceptFrom(QLocalServer* server);
    void readFrames(QLocalSocket* socket);

    QLocalServer* m_titleServer;
    QLocalServer* m_pidServer;
};

namespace MessengerClient {

// The socket of the window with this title or process id when one is listening; empty
// otherwise.
QString findWindow(const QString& title);
QString findProcess(qint64 pid);

// Sends a copy-data message and waits until the receiver has handled it. False, with an
// error-log line, when nothing answers within `timeoutMs`.
bool sendCopyData(const QString& socketPath, int identifier, const QByteArray& data,
                  int timeoutMs = 10000);
// Posts a message number; false, with an error-log line, when nothing takes it.
bool postMessage(const QString& socketPath, int number, int timeoutMs = 3000);

} // namespace MessengerClient
