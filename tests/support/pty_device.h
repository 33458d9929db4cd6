#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class QSocketNotifier;

// The far side of a serial line. A pseudo-terminal's slave end is the device that the code
// under test opens; the test reads and writes the master end as the real device would.
// A symbolic link to the slave can stand for a stable device path (a COM_PORTS entry);
// removing and restoring it unplugs and replugs the device.
//
// What the code under test writes is collected while the event loop runs; a responder can
// answer each chunk at once, as a phone or router answers its commands.
class PtyDevice : public QObject
{
    Q_OBJECT

public:
    explicit PtyDevice(QObject* parent = nullptr);
    ~PtyDevice() override;

    bool isOpen() const { return m_master >= 0; }
    QString slavePath() const { return m_slavePath; }

    // Creates `linkPath` pointing at the slave.
    bool makeLink(const QString& linkPath);
    QString linkPath() const { return m_linkPath; }
    bool removeLink();
    bool restoreLink();

    // Maps COM `comNo` to this device in the settings file: to the link when there is one.
    void mapToCom(int comNo) const;

    // What a caller-ID adapter sends for an incoming call from `number`.
    static QByteArray incomingCallRecord(const QByteArray& number);

    // Writes to the code under test; true when every byte was taken.
    bool write(const QByteArray& bytes);

    const QByteArray& received() const { return m_received; }
    QByteArray takeReceived();
    // Runs the event loop until at least `count` bytes have been received.
    bool waitForReceived(qsizetype count, int timeoutMs = 5000);
    // Waits for at least `count` bytes straight on the line, without running the event loop,
    // for a thread that must stay busy (one that stands for a window that does not respond)
    // or that has no event loop. The bytes are added to received(); false on timeout.
    bool waitForReceivedBlocking(qsizetype count, int timeoutMs = 5000);

    using Responder = std::function<QByteArray(const QByteArray& chunk)>;
    void setResponder(Responder responder) { m_responder = std::move(responder); }

Q_SIGNALS:
    void bytesReceived(const QByteArray& chunk);

private:
    void readMaster();

    int m_master = -1;
    int m_slaveHold = -1; // keeps the line up while the code under test has it closed
    QString m_slavePath;
    QString m_linkPath;
    QSocketNotifier* m_notifier = nullptr;
    QByteArray m_received;
    Responder m_responder;
};
