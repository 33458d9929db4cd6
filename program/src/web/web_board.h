#pragma once

#include "web_settings.h"

#include <QMutex>
#include <QObject>

#include <atomic>

class QThread;
class TWebServer;
struct TRecordedCall;

// The web call board: a small HTTPS (or, on a trusted network, HTTP) server that shows the
// calls of this station to any browser of the office that logs in with a user of the user
// master. It runs on a thread of its own with its own database connection: serving a page or
// a slow browser never holds the window or the recording of calls, and a recorded call is
// only queued to it (publish).
class TWebBoard : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxStreams = 50;
    // One browser needs one stream per open board page; a session may not take the slots of
    // the whole office.
    static constexpr int kMaxStreamsPerSession = 8;

    explicit TWebBoard(QObject* parent = nullptr);
    ~TWebBoard() override;

    // Starts the board with the settings file's [WEB] keys when it is switched on. False
    // when it is off or cannot start (the error log says why: no certificate and plain HTTP
    // not allowed, an unreadable certificate, a port in use).
    bool start();
    bool start(const TWebSettings& settings);
    void stop();
    bool running() const { return m_port != 0; }
    quint16 port() const { return m_port; }
    bool https() const { return m_https; }
    // Why the last start failed (empty after a start that worked or found the board off).
    QString lastError() const { return m_lastError; }
    // Browsers connected to the live stream of calls.
    int streamCount() const { return m_streams.load(); }

    // A recorded call, handed on to every connected browser (queued; returns at once). Any
    // thread: the recording thread publishes each call as soon as it is stored.
    void publish(const TRecordedCall& call);

private:
    QThread* m_thread = nullptr;
    // Set and cleared under the lock, read under it by publish().
    QMutex m_serverMutex;
    TWebServer* m_server = nullptr;
    quint16 m_port = 0;
    bool m_https = false;
    QString m_lastError;
    std::atomic<int> m_streams{0};
};
