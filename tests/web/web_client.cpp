/*
 * Runs synchronous HTTP(S) requests for tests. request() resolves each path against the base URL,
 * turns off automatic redirects, limits the trusted CAs to the one certificate given to trust()
 * when there is one, and adds the kept cookie. get() and post() send the request and hand the
 * reply to finish(), which waits up to 20 seconds, copies the status, body and headers, and
 * deletes the reply. login() keeps the session cookie from a successful answer. openStream() and
 * rawStream() leave the event stream open for the caller.
 */
#include "web_client.h"

#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QtTest>

QByteArray WebClient::Reply::header(const QByteArray& name) const
{
    // Names compare case-insensitively, so "set-cookie" finds "Set-Cookie". When a name repeats,
    // the first value wins; a missing name gives an empty array.
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

WebClient::WebClient(const QUrl& base)
    : m_base(base)
{
}

QNetworkRequest WebClient::request(const QString& path) const
{
    QNetworkRequest request(m_base.resolved(QUrl(path)));
    // Manual redirects let the 303 after login reach the caller with its status and Set-Cookie,
    // instead of being followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    if (!m_trusted.isNull()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        // setCaCertificates replaces the whole CA list, so this request accepts only a chain
        // ending in this one certificate.
        tls.setCaCertificates({m_trusted});
        request.setSslConfiguration(tls);
    }
    if (!m_cookie.isEmpty())
        request.setRawHeader("Cookie", m_cookie);
    return request;
}

WebClient::Reply WebClient::finish(QNetworkReply* reply)
{
    // qWaitFor keeps the event loop turning while it waits. After 20000 ms the reply is aborted;
    // if no headers had arrived, the status reads 0.
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 20000))
        reply->abort();
    Reply result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    result.headers = reply->rawHeaderPairs();
    delete reply;
    return result;
}

WebClient::Reply WebClient::get(const QString& path)
{
    return finish(m_network.get(request(path)));
}

WebClient::Reply WebClient::post(const QString& path, const QByteArray& form)
{
    QNetworkRequest post = request(path);
    post.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    return finish(m_network.post(post, form));
}

WebClient::Reply WebClient::login(const QString& user, const QString& password)
{
    QUrlQuery form;
    form.addQueryItem("user", QString::fromLatin1(QUrl::toPercentEncoding(user)));
    form.addQueryItem("password", QString::fromLatin1(QUrl::toPercentEncoding(password)));
    const Reply reply = post("/login", form.toString(QUrl::FullyEncoded).toLatin1());
    const QByteArray setCookie = reply.header("Set-Cookie");
    // Only a 303 that carries Set-Cookie counts, and only the part before the first ';' is kept:
    // "sid=abc; Path=/" keeps "sid=abc". A failed login leaves the earlier cookie in place.
    if (reply.status == 303 && !setCookie.isEmpty())
        m_cookie = setCookie.split(';').first();
    return reply;
}

QNetworkReply* WebClient::openStream()
{
    // Returns without waiting, so events can be read as they arrive; the caller deletes the reply.
    return m_network.get(request("/events"));
}

std::unique_ptr<QTcpSocket> WebClient::rawStream(quint16 port, const QByteArray& cookie)
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, port);
    // The request is written straight after connectToHost, and the socket sends it once connected.
    // It is plain HTTP with a fixed Host, and an empty cookie still sends an empty Cookie header.
    socket->write("GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n"
                  "Cookie: " +
                  cookie + "\r\n\r\n");
    return socket;
}
