/*
 * Serves the board on its own thread. open() checks the settings, chooses TLS or plain HTTP,
 * listens with a limited server, binds a QHttpServer carrying the routes of addRoutes(), makes a
 * data module and starts the keep-alive timer; close() undoes these steps. A login opens a session
 * in m_sessions and sets its token as a cookie. Every other page, the script and the event stream
 * look that token up and send the browser to /login, or refuse it, when no session matches. Open
 * event streams are kept in m_streams with their session and socket, and closeStreams() is the
 * only place that removes them. A database error becomes a 503 reply and closes the connection.
 */
#include "web_server.h"

#include "clock.h"
#include "connection_limits.h"
#include "diag_log.h"
#include "dm_cmn_rows.h"
#include "dm_cmn_u.h"
#include "fb_client.h"
#include "incoming_call.h"
#include "login_throttle.h"
#include "typed_number.h"
#include "web_board.h"
#include "web_pages.h"
#include "web_settings.h"

#include <QFile>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QSet>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

namespace {

using Status = QHttpServerResponder::StatusCode;

const QByteArray kCookieName = "ringmate_board";
const QByteArray kHtml = "text/html; charset=utf-8";
const QByteArray kText = "text/plain; charset=utf-8";
// Interval of keepStreamsAlive: each tick drops the streams of ended sessions and writes a comment
// line.
constexpr int kKeepAliveMs = 20000;
// A browser that has not taken this much of its stream is too slow to keep: it is dropped
// rather than letting its backlog grow.
constexpr qint64 kMaxBacklogBytes = 256 * 1024;

// Scripts, styles, images, connections and form posts may only go to the board itself. A script or
// style written inline in a page would be blocked.
const QByteArray kContentPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
    "connect-src 'self'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'";

// Added by reply(), by redirect() and to the event stream's headers. no-store keeps pages of calls
// out of the browser's cache.
const QList<std::pair<QByteArray, QByteArray>> kSecurityHeaders = {
    {"Content-Security-Policy", kContentPolicy},
    {"X-Content-Type-Options", "nosniff"},
    {"X-Frame-Options", "DENY"},
    {"Referrer-Policy", "no-referrer"},
    {"Cache-Control", "no-store"},
};

QHttpServerResponse reply(const QByteArray& mime, const QByteArray& body,
                          Status status = Status::Ok)
{
    QHttpServerResponse response(mime, body, status);
    response.addHeaders(kSecurityHeaders);
    return response;
}

QHttpServerResponse redirect(const QByteArray& to)
{
    QHttpServerResponse response(Status::SeeOther);
    response.addHeaders(kSecurityHeaders);
    response.addHeader("Location", to);
    return response;
}

QByteArray resource(const QString& name)
{
    // Read from the Qt resource system. A missing resource gives an empty body, which is still
    // sent with status 200.
    QFile file(":/ringmate/web/" + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray headerValue(const QHttpServerRequest& request, const QByteArray& name)
{
    // Header names are compared without case, and the first matching header wins.
    for (const auto& [key, value] : request.headers()) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QByteArray sessionToken(const QHttpServerRequest& request)
{
    // The Cookie header is split on ';' and each pair is trimmed; the first pair named kCookieName
    // gives the token. For "a=1; ringmate_board=xyz" the result is "xyz". With no header or no
    // such cookie the result is an empty token.
    const QList<QByteArray> cookies = headerValue(request, "Cookie").split(';');
    for (const QByteArray& cookie : cookies) {
        const QByteArray trimmed = cookie.trimmed();
        if (trimmed.startsWith(kCookieName + '='))
            return trimmed.mid(kCookieName.size() + 1);
    }
    return {};
}

// The fields of a posted form (application/x-www-form-urlencoded).
QUrlQuery postedForm(const QHttpServerRequest& request)
{
    QByteArray body = request.body();
    // Form encoding sends spaces as '+', which QUrlQuery does not turn back into spaces, so they
    // are replaced before decoding. A real plus arrives as %2B and is kept.
    body.replace('+', ' ');
    return QUrlQuery(QString::fromUtf8(body));
}

QString formValue(const QUrlQuery& form, const QString& key)
{
    return form.queryItemValue(key, QUrl::FullyDecoded);
}

// A search text that is a phone number (digits with the usual dashes and brackets) looks in
// the numbers, anything else in the names.
bool looksLikeNumber(const QString& query)
{
    // A query counts as a number only when its reading has no invalid part and at least one digit.
    // Anything else falls to the name search.
    const TypedNumber::Reading reading = TypedNumber::phone(query);
    return reading.invalid.isEmpty() && !reading.digits.isEmpty();
}

QList<TCallRow> oneRowPerCall(const QList<TCallRow>& rows)
{
    // Rows that share a LOG_NO collapse into the first of them, and the order of the rows that are
    // kept is the order of the query.
    QList<TCallRow> calls;
    QSet<int> seen;
    for (const TCallRow& row : rows) {
        if (!seen.contains(row.LOG_NO)) {
            seen.insert(row.LOG_NO);
            calls.append(row);
        }
    }
    return calls;
}

} // namespace

TWebServer::TWebServer(std::atomic<int>& streamCount)
    : m_streamCount(streamCount)
{
}

TWebServer::~TWebServer() = default;

quint16 TWebServer::open(const TWebSettings& settings, bool& https, QString& why)
{
    QHostAddress address(QHostAddress::Any);
    // An empty bind address keeps Any. A text that is not an address stops the start with a
    // reason.
    if (!settings.bindAddress.isEmpty() && !address.setAddress(settings.bindAddress)) {
        why = "待ち受けアドレスが正しくありません: " + settings.bindAddress;
        return 0;
    }
    // Port 0 is refused here as well, so a return of 0 always means failure to the caller.
    if (settings.port <= 0 || settings.port > 65535) {
        why = "ポート番号が正しくありません: " + QString::number(settings.port);
        return 0;
    }
    QSslConfiguration tls;
    if (!setUpTls(https, tls, settings.allowPlainHttp, why))
        return 0;
    m_https = https;
    // The server stays in a unique_ptr until bind() takes it, so a failed listen frees it on
    // return.
    std::unique_ptr<QTcpServer> server;
    if (https) {
        auto tlsServer = std::make_unique<TLimitedSslServer>();
        tlsServer->setSslConfiguration(tls);
        server = std::move(tlsServer);
    } else {
        server = std::make_unique<TLimitedTcpServer>();
    }
    if (!server->listen(address, quint16(settings.port))) {
        why = QString("%1 のポート %2 "
                      "で待ち受けできません（ポートが使用中か、このPCのアドレスではありません）")
                  .arg(address.toString())
                  .arg(settings.port);
        return 0;
    }
    const quint16 port = server->serverPort();
    m_http = std::make_unique<QHttpServer>();
    // The routes are added before bind(). The data module and the timer are made only after a
    // listen has worked, so a failed open changes nothing but m_https.
    addRoutes();
    m_http->bind(server.release());
    // The board's own data module, used only by the route handlers on this thread.
    m_dm = std::make_unique<TdmCmn>();
    m_keepAlive = new QTimer(this);
    m_keepAlive->setInterval(kKeepAliveMs);
    connect(m_keepAlive, &QTimer::timeout, this, &TWebServer::keepStreamsAlive);
    m_keepAlive->start();
    LogError(QString("Web着信ボードを開始しました: %1://%2:%3/")
                 .arg(https ? "https" : "http", address.toString())
                 .arg(port));
    return port;
}

// HTTPS when the administrator has put a certificate and its key in the data folder; plain
// HTTP only when the settings say the network is trusted.
bool TWebServer::setUpTls(bool& https, QSslConfiguration& tls, bool allowPlainHttp, QString& why)
{
    const QString certPath = WebCertificate::certificateFile();
    const QString keyPath = WebCertificate::keyFile();
    https = false;
    // Plain HTTP is allowed only when neither file exists. With just one of the two present, the
    // code goes on and fails below as unreadable.
    if (!QFile::exists(certPath) && !QFile::exists(keyPath)) {
        if (allowPlainHttp)
            return true;
        why = "証明書 " + certPath + " と秘密鍵 " + keyPath +
              " がなく、HTTPでの公開も許可されていません";
        return false;
    }
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(certPath);
    QFile keyFile(keyPath);
    QSslKey key;
    if (keyFile.open(QIODevice::ReadOnly)) {
        const QByteArray pem = keyFile.readAll();
        // The PEM is tried as RSA, then EC, then DSA, and the first that parses is kept. A key of
        // none of these stays null.
        for (QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
            key = QSslKey(pem, algorithm);
            if (!key.isNull())
                break;
        }
    }
    if (certificates.isEmpty() || key.isNull()) {
        why = "証明書 " + certPath + " または秘密鍵 " + keyPath +
              " を読めません（PEM形式で置いてください）";
        return false;
    }
    tls = QSslConfiguration::defaultConfiguration();
    // Only the first certificate of the file is used as the local certificate.
    tls.setLocalCertificate(certificates.first());
    tls.setPrivateKey(key);
    https = true;
    return true;
}

void TWebServer::close()
{
    // Streams are aborted first, then the timer goes, then the HTTP server with its listening
    // socket, and last the data module.
    closeStreams([](const Stream&) { return true; });
    delete m_keepAlive;
    m_keepAlive = nullptr;
    m_http.reset();
    m_dm.reset();
}

void TWebServer::addRoutes()
{
    using Method = QHttpServerRequest::Method;
    m_http->route("/login", Method::Get,
                  [](const QHttpServerRequest&) { return reply(kHtml, WebPages::loginPage({})); });
    m_http->route("/login", Method::Post,
                  [this](const QHttpServerRequest& request) { return login(request); });
    m_http->route("/board.css", Method::Get, [](const QHttpServerRequest&) {
        return reply("text/css; charset=utf-8", resource("board.css"));
    });
    m_http->route("/logout", Method::Post,
                  [this](const QHttpServerRequest& request) { return logout(request); });
    m_http->route("/", Method::Get,
                  [this](const QHttpServerRequest& request) { return boardPage(request); });
    m_http->route("/search", Method::Get,
                  [this](const QHttpServerRequest& request) { return searchPage(request); });
    m_http->route("/board.js", Method::Get, [this](const QHttpServerRequest& request) {
        // The script is served only to a session that is logged in. The stylesheet stays public
        // because the login page links it too.
        if (m_sessions.find(sessionToken(request)).id == 0)
            return reply(kText, "ログインしてください。", Status::Unauthorized);
        return reply("text/javascript; charset=utf-8", resource("board.js"));
    });
    // The responder is moved into openStream, which either answers at once or keeps it for the
    // live stream.
    m_http->route("/events", Method::Get,
                  [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
                      openStream(request, std::move(responder));
                  });
}

QHttpServerResponse TWebServer::login(const QHttpServerRequest& request)
{
    const QUrlQuery form = postedForm(request);
    const QString userId = formValue(form, "user").trimmed();
    // The wait is checked before the database, so during a wait no password is checked and nothing
    // is recorded as a failure.
    const int wait = LoginThrottle::secondsToWait();
    if (wait > 0) {
        LogError("Web着信ボード: 待ち時間中のログインを断りました: " + userId + " from " +
                 request.remoteAddress().toString());
        return reply(kHtml, WebPages::loginPage(LoginThrottle::waitMessage(wait)),
                     Status::TooManyRequests);
    }
    TUser user;
    bool accepted = false;
    try {
        // A database exception gives a 503, and it does not count as a failed try.
        accepted = m_dm->CheckUserLogin(userId, formValue(form, "password"), user);
    } catch (const std::exception& e) {
        databaseFailed(e);
        return reply(kHtml, WebPages::loginPage("データベースに接続できません。"),
                     Status::ServiceUnavailable);
    }
    if (!accepted) {
        LoginThrottle::recordFailure();
        LogError("Web着信ボード: ログインを断りました: " + userId + " from " +
                 request.remoteAddress().toString());
        return reply(kHtml, WebPages::loginPage(LoginThrottle::refusedMessage()),
                     Status::Unauthorized);
    }
    // The board is reachable from the office network: a user without a password (the
    // administrator of a new database) does not get in until one is set. A refusal like any
    // other, it counts towards the waiting rule instead of clearing it.
    if (formValue(form, "password").isEmpty()) {
        LoginThrottle::recordFailure();
        LogError("Web着信ボード: パスワードのないユーザのログインを断りました: " + userId);
        return reply(kHtml,
                     WebPages::loginPage("パスワードが設定されていないユーザはログインできません。"
                                         "担当者登録でパスワードを設定してください。"),
                     Status::Forbidden);
    }
    LoginThrottle::recordSuccess();
    LogDetail("Web着信ボード: ログイン " + userId + " from " + request.remoteAddress().toString());
    // The redirect to / carries the new token as the session cookie, valid for kLifetimeSeconds.
    return sessionCookie(redirect("/"), m_sessions.open(user.USERID, user.USERNM),
                         TWebSessions::kLifetimeSeconds);
}

QHttpServerResponse TWebServer::logout(const QHttpServerRequest& request)
{
    // Logging out also aborts every stream of the session. The cookie is cleared with an empty
    // value and Max-Age=0 even when no session matched.
    const int id = m_sessions.close(sessionToken(request));
    if (id != 0)
        closeStreams([id](const Stream& stream) { return stream.sessionId == id; });
    return sessionCookie(redirect("/login"), "", 0);
}

QHttpServerResponse TWebServer::sessionCookie(QHttpServerResponse&& response,
                                              const QByteArray& token, int maxAge) const
{
    // HttpOnly keeps the token away from page scripts and SameSite=Strict keeps it off cross-site
    // requests. Secure is added only over HTTPS, since over plain HTTP a browser would not send a
    // Secure cookie back.
    response.addHeader("Set-Cookie", kCookieName + '=' + token +
                                         "; Path=/; HttpOnly; SameSite=Strict; Max-Age=" +
                                         QByteArray::number(maxAge) + (m_https ? "; Secure" : ""));
    return std::move(response);
}

QHttpServerResponse TWebServer::boardPage(const QHttpServerRequest& request)
{
    const TWebSessions::Session session = m_sessions.find(sessionToken(request));
    if (session.id == 0)
        return redirect("/login");
    const QDate today = Clock::now().date();
    const QDate asked =
        QDate::fromString(request.query().queryItemValue("date", QUrl::FullyDecoded), Qt::ISODate);
    WebPages::Board board{session.userName, asked.isValid() ? asked : today, false, {}};
    // today is true whenever the shown day is today's date, also when it was asked for by name,
    // and it switches on the page's live stream.
    board.today = board.day == today;
    try {
        board.calls = oneRowPerCall(m_dm->DayCalls(board.day, TCallDirection::Incoming));
    } catch (const std::exception& e) {
        databaseFailed(e);
        return reply(kText, "データベースに接続できません。", Status::ServiceUnavailable);
    }
    return reply(kHtml, WebPages::boardPage(board));
}

QHttpServerResponse TWebServer::searchPage(const QHttpServerRequest& request)
{
    const TWebSessions::Session session = m_sessions.find(sessionToken(request));
    if (session.id == 0)
        return redirect("/login");
    const QString query = request.query().queryItemValue("q", QUrl::FullyDecoded).trimmed();
    QList<TTels> rows;
    if (!query.isEmpty()) {
        constexpr int kNumberItem = 0;
        constexpr int kNameItem = 2;
        try {
            rows = m_dm->SearchTels(looksLikeNumber(query) ? kNumberItem : kNameItem, query, true);
        } catch (const std::exception& e) {
            databaseFailed(e);
            return reply(kText, "データベースに接続できません。", Status::ServiceUnavailable);
        }
    }
    // searched is false for an empty query, so a first visit shows neither a table nor the
    // not-found line.
    return reply(kHtml, WebPages::searchPage(session.userName, query, rows, !query.isEmpty()));
}

void TWebServer::openStream(const QHttpServerRequest& request, QHttpServerResponder&& responder)
{
    const TWebSessions::Session session = m_sessions.find(sessionToken(request));
    if (session.id == 0) {
        responder.write(QByteArray("ログインしてください。"), kText, Status::Unauthorized);
        return;
    }
    // The count is taken before the stream is added, so with kMaxStreamsPerSession (8) already
    // open for this session the ninth is refused.
    const auto ofSession =
        std::count_if(m_streams.cbegin(), m_streams.cend(),
                      [&](const Stream& s) { return s.sessionId == session.id; });
    if (int(m_streams.size()) >= TWebBoard::kMaxStreams ||
        ofSession >= TWebBoard::kMaxStreamsPerSession) {
        LogError("Web着信ボード: 同時に接続できるブラウザの数を超えました: " +
                 request.remoteAddress().toString());
        responder.write(QByteArray("接続が多すぎます。しばらくしてからもう一度開いてください。"),
                        kText, Status::ServiceUnavailable);
        return;
    }
    // The headers are written one by one because the responder stays open for the stream. retry
    // tells the browser's EventSource to wait 3000 ms before it reconnects.
    responder.writeStatusLine(Status::Ok);
    responder.writeHeader("Content-Type", "text/event-stream; charset=utf-8");
    for (const auto& [name, value] : kSecurityHeaders)
        responder.writeHeader(name, value);
    responder.writeBody("retry: 3000\n\n");
    QTcpSocket* socket = responder.socket();
    // The idle timer of the connection limits is removed, so a stream that stays quiet between
    // calls is not aborted.
    TConnectionLimits::keepOpenWhileSilent(socket);
    m_streams.push_back(
        {session.id, socket, std::make_unique<QHttpServerResponder>(std::move(responder))});
    // m_streamCount is the atomic shared with TWebBoard, whose streamCount() reads it from other
    // threads.
    m_streamCount = int(m_streams.size());
    // A disconnect drops the stream. closeStreams disconnects the socket from this object before
    // aborting it, so this handler never runs for a stream that has already been removed.
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        closeStreams([socket](const Stream& stream) { return stream.socket == socket; });
    });
}

void TWebServer::send(const TRecordedCall& call)
{
    if (m_streams.empty())
        return;
    // An event in the event-stream format: the event name, one data line, and a blank line that
    // ends the event.
    writeToStreams("event: call\ndata: " + WebPages::callEvent(call) + "\n\n");
}

void TWebServer::writeToStreams(const QByteArray& chunk)
{
    // Before each write, a stream is dropped when its socket is gone, no longer connected, or
    // holding more than 256 KiB unsent. A slow browser therefore never builds a larger backlog.
    closeStreams([](const Stream& stream) {
        return !stream.socket || stream.socket->state() != QAbstractSocket::ConnectedState ||
               stream.socket->bytesToWrite() > kMaxBacklogBytes;
    });
    for (Stream& stream : m_streams)
        stream.responder->writeBody(chunk);
}

void TWebServer::closeStreams(const std::function<bool(const Stream&)>& which)
{
    // erase returns the next element, so the loop advances by itself only past the streams it
    // keeps.
    for (auto it = m_streams.begin(); it != m_streams.end();) {
        if (!which(*it)) {
            ++it;
            continue;
        }
        if (it->socket) {
            // Disconnecting first keeps abort() from firing the disconnected handler, which would
            // call closeStreams again while this loop is erasing.
            it->socket->disconnect(this);
            it->socket->abort();
        }
        it = m_streams.erase(it);
    }
    m_streamCount = int(m_streams.size());
}

// A comment line now and then keeps idle streams open through proxies and finds browsers
// that have gone; streams of sessions that have ended are closed.
void TWebServer::keepStreamsAlive()
{
    // Streams whose session has ended are closed on the next tick, at most kKeepAliveMs (20 s)
    // later.
    closeStreams([this](const Stream& stream) { return !m_sessions.isOpen(stream.sessionId); });
    // A comment line, which EventSource ignores. Writing it also drops streams whose sockets are
    // no longer connected or are backlogged.
    if (!m_streams.empty())
        writeToStreams(":\n\n");
}

void TWebServer::databaseFailed(const std::exception& e)
{
    LogError("Web着信ボード: データベースの読み出しに失敗しました: " + QString::fromUtf8(e.what()));
    try {
        // The exception is only logged here; the caller answers the request with a 503.
        m_dm->IBDatabase1().close();
    } catch (const std::exception&) {
        // The next request opens the connection again.
    }
}
