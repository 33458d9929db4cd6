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
    stop();
    m_lastError.clear();
    if (!settings.enabled)
        return false;
    m_thread = new QThread(this);
    m_thread->setObjectName("WebBoard");
    m_server = new TWebServer(m_streams);
    m_server->moveToThread(m_thread);
    m_thread->start();
    quint16 port = 0;
    bool https = false;
    QString why;
    QMetaObject::invokeMethod(
        m_server, [&] { port = m_server->open(settings, https, why); },
        Qt::BlockingQueuedConnection);
    if (port == 0) {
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
    QMetaObject::invokeMethod(
        m_server, [this] { m_server->close(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_server;
    m_server = nullptr;
    delete m_thread;
    m_thread = nullptr;
    m_port = 0;
    m_https = false;
}

void TWebBoard::publish(const TRecordedCall& call)
{
    if (!m_server)
        return;
    TWebServer* server = m_server;
    QMetaObject::invokeMethod(
        server, [server, call] { server->send(call); }, Qt::QueuedConnection);
}
