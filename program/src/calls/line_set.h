#pragma once

#include <QMutex>
#include <QObject>
#include <QStringList>

#include <array>
#include <exception>
#include <functional>
#include <memory>

class QThread;
class QTimer;
class TTelCom;

// The five caller-ID lines of the main window and their supervision. Line i listens on the
// COM number in slot i of the port list (`GstrCommXPortNos`); every line is opened as a
// dtAlohaND4 adapter. The supervision timer re-opens lines that are not active and keeps
// the warning text ("通信ポート無効(...)") that the window shows in its status bar.
//
// The lines live on a thread of their own ("Lines"): reading the ports, recognising the
// records, answering the adapters and the supervision timer never wait for the window. The
// set itself belongs to the thread that created it (the window's): its operations run their
// work on the line thread and wait for it, and the state reports (warningChanged, lineError)
// reach the owner queued. A received number is reported on the line thread (receivedTelNo).
class TLineSet : public QObject
{
    Q_OBJECT

public:
    static constexpr int kLineCount = 5;
    static constexpr int kSupervisionIntervalMs = 10000;
    static constexpr int kConnectingCheckIntervalMs = 10000;

    explicit TLineSet(QObject* parent = nullptr);
    // Closes every line and ends the line thread.
    ~TLineSet() override;

    // The listened-port list: five texts, empty for an unused slot. Any thread.
    QStringList GstrCommXPortNos() const;
    void setPortNos(const QStringList& portNos);

    // Runs `work` on the line thread and waits for it; an exception passes to the caller.
    // Runs at once when called on the line thread.
    void onLineThread(const std::function<void()>& work) const;
    // Line `index`. It lives on the line thread: use it there (onLineThread).
    TTelCom& line(int index) const;
    // Whether line `index` is open (its adapter's Active), and its port.
    bool lineActive(int index) const;
    int linePortNo(int index) const;

    // Opens line `index` on COM `portNo`; errors of the adapter pass to the caller.
    void CommXOpen(int index, int portNo);
    // Closes line `index`; a failure is only logged.
    void CommXClose(int index);
    void closeAll();

    // After the port dialog: closes every line, then listens on `ports` (slot i on ports[i],
    // the remaining slots unused). Returns the ports that could not be opened; they stay
    // configured so that supervision keeps retrying them.
    QStringList reopen(const QList<int>& ports);

    // Opens every configured line at start, then, on the calling thread, asks about the
    // ports that failed (or about having none). Returns true when the user asked to set the
    // ports now. The lines that opened take calls while the question waits for an answer.
    bool InitAryCommX();
    // The two halves of InitAryCommX: opening every configured line, which gives the text
    // of what went wrong (empty when every configured line opened), and the question for
    // that text, true when the user wants to set the ports now.
    QString openLines();
    static bool askPortSetting(const QString& problem);
    // The same problem told to a user who may not change the ports.
    static QString portProblemForUser(const QString& problem);

    // One supervision tick, run on the line thread (normally by its timer); waits for it.
    void AlohaTimerTimer();

    // FAlohaTimerOn: whether a tick re-arms the timer; switching on starts the timer.
    void setSupervision(bool on);
    bool supervisionOn() const;
    // Switches supervision off: the timer is stopped and no tick is running when this
    // returns (ticks run on the line thread one at a time).
    void pauseSupervision();
    bool supervisionTimerActive() const;
    int supervisionInterval() const { return kSupervisionIntervalMs; }

    // The line warning as last reported to this object's thread; empty while every line is
    // well.
    const QString& warningText() const { return m_warning; }

Q_SIGNALS:
    void warningChanged(const QString& text);
    // A line reported an error: the text for the status bar.
    void lineError(const QString& text);
    // Line `index`, listening on COM `portNo`, reported a number. Emitted on the line thread
    // inside the adapter's own receive processing: the adapter answers the device once this
    // has returned. Connect with Qt::DirectConnection to a receiver that may run on any
    // thread (TCallPipeline::takeCallsFrom does).
    void receivedTelNo(int index, int portNo, const QString& telNo, qint16 subPort);

private:
    class Lines;

    template<typename Result>
    Result ask(const std::function<Result()>& work) const;
    void showWarning(const QString& text);

    mutable QMutex m_portMutex;
    QStringList m_portNos;
    QThread* m_thread = nullptr;
    Lines* m_lines = nullptr; // lives on m_thread
    QString m_warning;
};
