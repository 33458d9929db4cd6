#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QSslCertificate>
#include <QUrl>

#include <memory>

class QNetworkReply;
class QTcpSocket;

// A plain HTTP(S) client for the board's tests: no redirects followed, no cookie jar (the
// test hands the cookie over itself), a certificate of the test's own trusted.
class WebClient
{
public:
    struct Reply
    {
        int status = 0;
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray header(const QByteArray& name) const;
    };

    explicit WebClient(const QUrl& base);
    void trust(const QSslCertificate& certificate) { m_trusted = certificate; }
    void setCookie(const QByteArray& cookie) { m_cookie = cookie; }
    QByteArray cookie() const { return m_cookie; }

    Reply get(const QString& path);
    Reply post(const QString& path, const QByteArray& form);
    // Logs in; the session cookie is kept for the following requests.
    Reply login(const QString& user, const QString& password);
    // An open event stream (the caller deletes it).
    QNetworkReply* openStream();
    // An event stream on a connection of its own (plain HTTP on loopback), for many at once.
    static std::unique_ptr<QTcpSocket> rawStream(quint16 port, const QByteArray& cookie);

private:
    QNetworkRequest request(const QString& path) const;
    Reply finish(QNetworkReply* reply);

    QNetworkAccessManager m_network;
    QUrl m_base;
    QByteArray m_cookie;
    QSslCertificate m_trusted;
};
