#pragma once

#include "web_sessions.h"

#include <QHttpServerResponder>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <list>
#include <memory>

class QHttpServer;
class QSslConfiguration;
class QHttpServerRequest;
class QHttpServerResponse;
class QTcpSocket;
class QTimer;
class TdmCmn;
struct TRecordedCall;
struct TWebSettings;

// The web call board's server, living on the board's thread (TWebBoard): the routes, the
// sessions, the event streams of the connected browsers and a database connection of its own.
class TWebServer : public QObject
{
    Q_OBJECT

public:
    explicit TWebServer(std::atomic<int>& streamCount);
    ~TWebServer() override;

    // Listens as the settings say; returns the port (0: not started, `why` says why).
    quint16 open(const TWebSettings& settings, bool& https, QString& why);
    void close();
    // Sends a recorded call to every live stream.
    void send(const TRecordedCall& call);

private:
    struct Stream
    {
        int sessionId = 0;
        QPointer<QTcpSocket> socket;
        std::unique_ptr<QHttpServerResponder> responder;
    };

    bool setUpTls(bool& https, QSslConfiguration& tls, bool allowPlainHttp, QString& why);
    void addRoutes();
    QHttpServerResponse boardPage(const QHttpServerRequest& request);
    QHttpServerResponse searchPage(const QHttpServerRequest& request);
    QHttpServerResponse login(const QHttpServerRequest& request);
    QHttpServerResponse logout(const QHttpServerRequest& request);
    void openStream(const QHttpServerRequest& request, QHttpServerResponder&& responder);
    QHttpServerResponse sessionCookie(QHttpServerResponse&& response, const QByteArray& token,
                                      int maxAge) const;
    void writeToStreams(const QByteArray& chunk);
    void closeStreams(const std::function<bool(const Stream&)>& which);
    void keepStreamsAlive();
    void databaseFailed(const std::exception& e);

    std::atomic<int>& m_streamCount;
    std::unique_ptr<QHttpServer> m_http;
    std::unique_ptr<TdmCmn> m_dm;
    TWebSessions m_sessions;
    std::list<Stream> m_streams;
    QTimer* m_keepAlive = nullptr;
    bool m_https = false;
};
