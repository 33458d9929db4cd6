/*
 * Owns the board's thread and its TWebServer. start() makes the server, moves it to the thread and
 * opens it there with a blocking call. stop() closes it on that thread, ends the thread and
 * deletes both. publish() queues calls to the server, and m_server, read and written under the
 * mutex, is what lets it run from any thread while start and stop change it.
 */
#include "web_board.h"

#include "diag_log.h"
#include "incoming_call.h"
#include "web_server.h"

#include <QThread>

TWebBoard::TWebBoard(QObject* parent)
    : QObject(parent)
{
    qRegisterMetaType<TRecordedCall>();
}

TWebBoard::~TWebBoard()
{
    stop();
}

bool TWebBoard::start()
{
    return start(TWebSettings::read());
}

bool TWebBoard::start(const TWebSettings& settings)
{
    // Starting again first tears down a board that is already running.
    stop();
    m_lastError.clear();
    if (!settings.enabled)
        return false;
    m_thread = new QThread(this);
    m_thread->setObjectName("WebBoard");
    auto* server = new TWebServer(m_streams);
    server->moveToThread(m_thread);
    m_thread->start();
    quint16 port = 0;
    bool https = false;
    QString why;
    // This blocks until open() has run on the board's thread, so port, https and why are filled
    // before they are read below.
    QMetaObject::invokeMethod(
        server, [&] { port = server->open(settings, https, why); }, Qt::BlockingQueuedConnection);
    {
        const QMutexLocker lock(&m_serverMutex);
        m_server = server;
    }
    if (port == 0) {
        // m_server is already set, so stop() also closes and deletes a server that failed to open.
        stop();
        m_lastError = why;
        LogError("Web着信ボードを開始しません: " + why);
        return false;
    }
    m_port = port;
    m_https = https;
    return true;
}

void TWebBoard::stop()
{
    if (!m_thread)
        return;
    TWebServer* server = nullptr;
    {
        const QMutexLocker lock(&m_serverMutex);
        std::swap(server, m_server);
    }
    QMetaObject::invokeMethod(
        server, [server] { server->close(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    // The server is deleted only after the thread has finished, so none of its handlers can still
    // be running.
    delete server;
    delete m_thread;
    m_thread = nullptr;
    m_port = 0;
    m_https = false;
}

// A call posted just before stop() takes the server away is dropped with the server.
void TWebBoard::publish(const TRecordedCall& call)
{
    const QMutexLocker lock(&m_serverMutex);
    if (!m_server)
        return;
    TWebServer* server = m_server;
    QMetaObject::invokeMethod(
        server, [server, call] { server->send(call); }, Qt::QueuedConnection);
}
