#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <array>
#include <memory>

class TTelCom;

// The five caller-ID lines of the main window and their supervision. Line i listens on the
// COM number in slot i of the port list (`GstrCommXPortNos`); every line is opened as a
// dtAlohaND4 adapter. The supervision timer re-opens lines that are not active and keeps
// the warning text ("通信ポート無効(...)") that the window shows in its status bar.
class TLineSet : public QObject
{
    Q_OBJECT

public:
    static constexpr int kLineCount = 5;
    static constexpr int kSupervisionIntervalMs = 10000;
    static constexpr int kConnectingCheckIntervalMs = 10000;

    explicit TLineSet(QObject* parent = nullptr);
    ~TLineSet() override;

    // The listened-port list: five texts, empty for an unused slot.
    const QStringList& GstrCommXPortNos() const { return m_portNos; }
    void setPortNos(const QStringList& portNos);
    void setPortNo(int index, const QString& portNo);

    TTelCom& line(int index) const;

    // Opens line `index` on COM `portNo`; errors of the adapter pass to the caller.
    void CommXOpen(int index, int portNo);
    // Closes line `index`; a failure is only logged.
    void CommXClose(int index);
    void closeAll();

    // After the port dialog: closes every line, then listens on `ports` (slot i on ports[i],
    // the remaining slots unused). Returns the ports that could not be opened; they stay
    // configured so that supervision keeps retrying them.
    QStringList reopen(const QList<int>& ports);

    // Opens every configured line at start. Returns true when the user asked, after a
    // failure or with no port configured, to set the ports now.
    bool InitAryCommX();

    // One supervision tick (normally run by the timer).
    void AlohaTimerTimer();

    // FAlohaTimerOn: whether a tick re-arms the timer; switching on starts the timer.
    void setSupervision(bool on);
    bool supervisionOn() const { return m_alohaTimerOn; }
    // Switches supervision off; a running tick ends without re-arming the timer.
    void pauseSupervision();
    bool tickRunning() const { return m_tickRunning; }
    QTimer& AlohaTimer() { return m_alohaTimer; }

    // The line warning shown in the status bar; empty while every line is well.
    const QString& warningText() const { return m_warning; }

Q_SIGNALS:
    void warningChanged(const QString& text);
    // A line reported an error: the text for the status bar.
    void lineError(const QString& text);
    // Line `index`, listening on COM `portNo`, reported a number. Delivered directly inside
    // the adapter's own signal: the adapter answers the device once this has returned.
    void receivedTelNo(int index, int portNo, const QString& telNo, qint16 subPort);

private:
    void TelComError(int index, int errors);
    void updateWarning(bool warn, const QStringList& failing);

    std::array<std::unique_ptr<TTelCom>, kLineCount> m_lines;
    QStringList m_portNos;
    QTimer m_alohaTimer;
    bool m_alohaTimerOn = false;
    bool m_tickRunning = false;
    QString m_warning;
};
