// The web call board against its real parts: the server on loopback, the user master and the
// login waiting rule of a real embedded database, calls rung on a pseudo-terminal line through
// the line set and the call pipeline, a plain HTTP(S) client.
#include "clock.h"
#include "connection_limits.h"
#include "dm_cmn_u.h"
#include "folders.h"
#include "ini_file.h"
#include "login_throttle.h"
#include "settings.h"
#include "test_env.h"
#include "web_board.h"
#include "web_client.h"
#include "web_fixture.h"
#include "web_sessions.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QProcess>
#include <QSslCertificate>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

const QString kUser = "sato";
const QString kPassword = QStringLiteral("正しいpass");

using WebFixture::loopbackSettings;

QString logText()
{
    QFile file(Folders::currentLogFile());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A self-signed certificate and its key where the administrator puts them.
bool makeCertificate()
{
    QProcess openssl;
    openssl.setStandardOutputFile(QProcess::nullDevice());
    openssl.setStandardErrorFile(QProcess::nullDevice());
    openssl.start("openssl",
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                   "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                   WebCertificate::keyFile(), "-out", WebCertificate::certificateFile()});
    return openssl.waitForFinished(60000) && openssl.exitCode() == 0;
}

void removeCertificate()
{
    QFile::remove(WebCertificate::certificateFile());
    QFile::remove(WebCertificate::keyFile());
}

} // namespace

class TestWebBoard : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<WebFixture::Database> m_db;
    TdmCmn* m_dm = nullptr;
    std::unique_ptr<TWebBoard> m_board;

    WebClient client() const
    {
        return WebClient(QUrl(QString("http://127.0.0.1:%1/").arg(m_board->port())));
    }

    // The status line of the login page asked for from `source` (a loopback address).
    QByteArray statusLineFrom(const QHostAddress& source) const
    {
        QTcpSocket socket;
        if (!socket.bind(source))
            return "cannot bind " + source.toString().toLatin1();
        socket.connectToHost(QHostAddress::LocalHost, m_board->port());
        if (!socket.waitForConnected(5000))
            return "not connected";
        socket.write("GET /login HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        while (!socket.canReadLine() && socket.waitForReadyRead(5000)) {
        }
        return socket.readLine().trimmed();
    }

    void addCall(const QString& number, const QString& caller, const QDateTime& at)
    {
        m_dm->InsertTels({number, number, caller, QString()});
        TLog log;
        log.DT_FROM = at;
        log.TEL_NO = number;
        log.TEL_TYPE = QStringLiteral("着信");
        log.PORT_NO = 2;
        log.TEL_MEMO = QStringLiteral("折り返し希望");
        m_dm->InsertLog(log);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_db = std::make_unique<WebFixture::Database>(kUser, kPassword);
        m_dm = m_db->dm.get();
    }

    void init()
    {
        Clock::reset();
        LoginThrottle::recordSuccess();
        removeCertificate();
        for (const char* table : {"LOG", "TELS"})
            m_dm->DeleteTable(table);
        m_board = std::make_unique<TWebBoard>();
        QVERIFY(m_board->start(loopbackSettings()));
    }

    void cleanup() { m_board.reset(); }

    void cleanupTestCase() { m_db.reset(); }

    // Without a session every page, the script and the event stream send the browser to the
    // login page or refuse; no call data leaves the server.
    void withoutSessionOnlyTheLoginPage_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::newRow("board") << "/" << 303;
        QTest::newRow("earlier day") << "/?date=2026-01-05" << 303;
        QTest::newRow("search") << "/search?q=03" << 303;
        QTest::newRow("script") << "/board.js" << 401;
        QTest::newRow("events") << "/events" << 401;
        QTest::newRow("unknown") << "/admin" << 404;
    }

    void withoutSessionOnlyTheLoginPage()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        addCall("0312345678", QStringLiteral("山田商店"), Clock::now());
        WebClient web = client();
        web.setCookie("ringmate_board=forged-token");
        const WebClient::Reply reply = web.get(path);
        QCOMPARE(reply.status, status);
        if (status == 303)
            QCOMPARE(reply.header("Location"), QByteArray("/login"));
        QVERIFY(!reply.body.contains("0312345678"));
        QVERIFY(!reply.body.contains(QStringLiteral("山田商店").toUtf8()));

        const WebClient::Reply login = client().get("/login");
        QCOMPARE(login.status, 200);
        QVERIFY(login.body.contains("name=\"password\""));
        QVERIFY(login.header("Content-Security-Policy").contains("script-src 'self'"));
    }

    void wrongPasswordIsRefused()
    {
        WebClient web = client();
        const WebClient::Reply refused = web.login(kUser, "wrong");
        QCOMPARE(refused.status, 401);
        QVERIFY(refused.header("Set-Cookie").isEmpty());
        QVERIFY(refused.body.contains(LoginThrottle::refusedMessage().toUtf8()));
        QCOMPARE(web.get("/").status, 303);
        QVERIFY(!logText().contains("wrong"));

        const WebClient::Reply accepted = web.login(kUser, kPassword);
        QCOMPARE(accepted.status, 303);
        const QByteArray cookie = accepted.header("Set-Cookie");
        QVERIFY(cookie.contains("HttpOnly"));
        QVERIFY(cookie.contains("SameSite=Strict"));
        QVERIFY(cookie.contains("Max-Age="));
        QVERIFY(!cookie.contains("Secure"));
        QVERIFY(!logText().contains(QString::fromUtf8(web.cookie().split('=').last())));
        const WebClient::Reply board = web.get("/");
        QCOMPARE(board.status, 200);
        QVERIFY(board.body.contains(QStringLiteral("佐藤").toUtf8()));

        QCOMPARE(web.post("/logout", {}).status, 303);
        QCOMPARE(web.get("/").status, 303);
    }

    // The administrator of a new database has no password: not enough for the network.
    void userWithoutPasswordStaysOut()
    {
        TUserRow user;
        user.USERID = "admin2";
        user.USERNM = QStringLiteral("管理者");
        m_dm->SaveUser(user, QString(), true);
        WebClient web = client();
        const WebClient::Reply refused = web.login("admin2", QString());
        QCOMPARE(refused.status, 403);
        QVERIFY(refused.header("Set-Cookie").isEmpty());
        QVERIFY(refused.body.contains(QStringLiteral("担当者登録でパスワードを設定").toUtf8()));
        QCOMPARE(web.get("/").status, 303);
    }

    // Five refused tries in a row make the next one wait, also with the right password; once
    // the wait is over the right password gets in. A user without a password, refused too,
    // counts as a refusal (it must not clear the count).
    void waitingRuleAfterWrongTries_data()
    {
        QTest::addColumn<bool>("lastByUserWithoutPassword");
        QTest::newRow("wrong passwords") << false;
        QTest::newRow("then a user without password") << true;
    }

    void waitingRuleAfterWrongTries()
    {
        QFETCH(bool, lastByUserWithoutPassword);
        const QDateTime start(QDate(2026, 12, 13), QTime(9, 0));
        Clock::setFixed(start);
        if (lastByUserWithoutPassword) {
            TUserRow withoutPassword;
            withoutPassword.USERID = "admin3";
            withoutPassword.USERNM = QStringLiteral("管理者");
            m_dm->SaveUser(withoutPassword, QString(), true);
        }
        WebClient web = client();
        for (int i = 0; i < LoginThrottle::kFreeTries; ++i) {
            if (lastByUserWithoutPassword && i + 1 == LoginThrottle::kFreeTries)
                QCOMPARE(web.login("admin3", QString()).status, 403);
            else
                QCOMPARE(web.login(kUser, "wrong").status, 401);
        }
        const WebClient::Reply waiting = web.login(kUser, kPassword);
        QCOMPARE(waiting.status, 429);
        QVERIFY(waiting.body.contains(
            LoginThrottle::waitMessage(LoginThrottle::kFirstWaitSeconds).toUtf8()));
        QVERIFY(waiting.header("Set-Cookie").isEmpty());

        Clock::setFixed(start.addSecs(LoginThrottle::kFirstWaitSeconds));
        QCOMPARE(web.login(kUser, kPassword).status, 303);
        QCOMPARE(web.get("/").status, 200);
    }

    // A call rung on the line reaches a connected browser's event stream within a second.
    void callFromTheLineReachesTheStream()
    {
        WebFixture::RingingLine line(*m_board);
        QVERIFY(line.open());
        WebClient web = client();
        QCOMPARE(web.login(kUser, kPassword).status, 303);
        std::unique_ptr<QNetworkReply> stream(web.openStream());
        QTRY_COMPARE(m_board->streamCount(), 1);
        QByteArray received;
        connect(stream.get(), &QNetworkReply::readyRead, this,
                [&] { received += stream->readAll(); });

        QElapsedTimer rang;
        rang.start();
        QVERIFY(line.ring("0312345678"));
        QVERIFY(QTest::qWaitFor([&] { return received.contains("event: call"); }, 5000));
        const qint64 elapsed = rang.elapsed();
        QVERIFY2(elapsed < 1000, qPrintable(QString("took %1 ms").arg(elapsed)));
        QCOMPARE(stream->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QVERIFY(stream->rawHeader("Content-Type").startsWith("text/event-stream"));

        const QByteArray data = received.mid(received.indexOf("data: ") + 6).split('\n').first();
        const QJsonObject call = QJsonDocument::fromJson(data).object();
        QCOMPARE(call["number"].toString(), QStringLiteral("0312345678"));
        QCOMPARE(call["line"].toString(), QStringLiteral("1"));
        QCOMPARE(call["name"].toString(), gSettings().unknownName);
        QVERIFY(call["log"].toInt() > 0);

        // The board page lists the same call afterwards.
        QVERIFY(web.get("/").body.contains("0312345678"));
        // Logging out ends the stream.
        web.post("/logout", {});
        QTRY_COMPARE(m_board->streamCount(), 0);
    }

    void databaseTextIsEscaped()
    {
        const QString name = QStringLiteral("<script>alert('x')</script>&\"株\"");
        addCall("0398765432", name, Clock::now());
        WebClient web = client();
        QCOMPARE(web.login(kUser, kPassword).status, 303);
        const WebClient::Reply board = web.get("/");
        QCOMPARE(board.status, 200);
        QVERIFY(!board.body.contains("<script>alert"));
        QVERIFY(board.body.contains(
            "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&amp;&quot;\xe6\xa0\xaa&quot;"));
        QVERIFY(board.body.contains(QStringLiteral("折り返し希望").toUtf8()));
        // The only script is the board's own file.
        QCOMPARE(board.body.count("<script"), 1);
        QVERIFY(board.body.contains("<script src=\"/board.js\"></script>"));
        const WebClient::Reply search = web.get("/search?q=%3Cscript%3E");
        QVERIFY(search.body.contains("&lt;script&gt;alert"));
        QVERIFY(!search.body.contains("<script>alert"));
    }

    void earlierDaysAndPhoneBookSearch()
    {
        const QDateTime earlier(QDate(2026, 3, 4), QTime(10, 11, 12));
        addCall("0311112222", QStringLiteral("鈴木工務店"), earlier);
        addCall("0633334444", QStringLiteral("田中商事"), Clock::now());
        WebClient web = client();
        QCOMPARE(web.login(kUser, kPassword).status, 303);
        const QByteArray today = web.get("/").body;
        QVERIFY(today.contains("0633334444"));
        QVERIFY(!today.contains("0311112222"));
        const QByteArray thatDay = web.get("/?date=2026-03-04").body;
        QVERIFY(thatDay.contains("0311112222"));
        QVERIFY(thatDay.contains("10:11:12"));
        QVERIFY(!thatDay.contains("0633334444"));

        QVERIFY(web.get("/search?q=03-1111").body.contains(QStringLiteral("鈴木工務店").toUtf8()));
        const QByteArray byName =
            web.get("/search?q=" + QUrl::toPercentEncoding(QStringLiteral("田中"))).body;
        QVERIFY(byName.contains("0633334444"));
        QVERIFY(!byName.contains("0311112222"));
    }

    // One session cannot take the office's live slots, and one user logging in again and
    // again ends only his own oldest sessions, never another user's.
    void oneSessionOrUserTakesOnlyItsShare()
    {
        WebClient web = client();
        QCOMPARE(web.login(kUser, kPassword).status, 303);
        std::vector<std::unique_ptr<QTcpSocket>> streams;
        for (int i = 0; i < TWebBoard::kMaxStreamsPerSession; ++i)
            streams.push_back(WebClient::rawStream(m_board->port(), web.cookie()));
        QTRY_COMPARE_WITH_TIMEOUT(m_board->streamCount(), TWebBoard::kMaxStreamsPerSession, 10000);
        QCOMPARE(web.get("/events").status, 503);

        TUserRow other;
        other.USERID = "other";
        other.USERNM = QStringLiteral("別の人");
        m_dm->SaveUser(other, "other-pass", true);
        WebClient otherWeb = client();
        QCOMPARE(otherWeb.login("other", "other-pass").status, 303);
        WebClient again = client();
        for (int i = 0; i <= TWebSessions::kMaxSessionsPerUser; ++i)
            QCOMPARE(again.login(kUser, kPassword).status, 303);
        QCOMPARE(otherWeb.get("/").status, 200);
        QCOMPARE(again.get("/").status, 200);
        QCOMPARE(web.get("/").status, 303); // the user's oldest session gave way
    }

    // Browsers keep only a few connections per server open; each stream here is a socket of
    // its own, as fifty devices of the office would open them.
    void atMostFiftyStreams()
    {
        WebClient web = client();
        std::vector<std::unique_ptr<QTcpSocket>> streams;
        for (int i = 0; i < TWebBoard::kMaxStreams; ++i) {
            if (i % TWebBoard::kMaxStreamsPerSession == 0)
                QCOMPARE(web.login(kUser, kPassword).status, 303);
            streams.push_back(WebClient::rawStream(m_board->port(), web.cookie()));
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_board->streamCount(), TWebBoard::kMaxStreams, 20000);
        QCOMPARE(web.login(kUser, kPassword).status, 303);
        const WebClient::Reply refused = web.get("/events");
        QCOMPARE(refused.status, 503);
        streams.clear();
        QTRY_COMPARE_WITH_TIMEOUT(m_board->streamCount(), 0, 20000);
    }

    // Connections that send nothing cannot use up the process: one address keeps at most
    // its share open (the rest are closed unanswered), another address is still served
    // meanwhile, and silent connections are closed after the idle time.
    void silentConnectionsAreLimited()
    {
        TConnectionLimits::setIdleMsForTests(3000);
        const int surplus = 5;
        std::vector<std::unique_ptr<QTcpSocket>> silent;
        for (int i = 0; i < TConnectionLimits::kMaxPerAddress + surplus; ++i) {
            silent.push_back(std::make_unique<QTcpSocket>());
            silent.back()->connectToHost(QHostAddress::LocalHost, m_board->port());
            QVERIFY(silent.back()->waitForConnected(5000));
        }
        const auto closed = [&silent] {
            return int(std::count_if(silent.begin(), silent.end(), [](const auto& socket) {
                return socket->state() == QAbstractSocket::UnconnectedState;
            }));
        };
        QTRY_COMPARE_WITH_TIMEOUT(closed(), surplus, 2500);
        QCOMPARE(statusLineFrom(QHostAddress("127.0.0.2")), QByteArray("HTTP/1.1 200 OK"));
        QTRY_COMPARE_WITH_TIMEOUT(closed(), int(silent.size()), 10000);
        QCOMPARE(statusLineFrom(QHostAddress::LocalHost), QByteArray("HTTP/1.1 200 OK"));
        TConnectionLimits::setIdleMsForTests(0);
    }

    // An event stream stays open between calls, however long no call comes.
    void streamOutlivesTheIdleTime()
    {
        TConnectionLimits::setIdleMsForTests(500);
        WebClient web = client();
        QCOMPARE(web.login(kUser, kPassword).status, 303);
        const std::unique_ptr<QTcpSocket> stream =
            WebClient::rawStream(m_board->port(), web.cookie());
        QTRY_COMPARE_WITH_TIMEOUT(m_board->streamCount(), 1, 5000);
        QTest::qWait(1500);
        QCOMPARE(stream->state(), QAbstractSocket::ConnectedState);
        QCOMPARE(m_board->streamCount(), 1);
        TConnectionLimits::setIdleMsForTests(0);
    }

    // With a certificate in the data folder the board speaks HTTPS only, and its cookie is
    // Secure; without one it starts only when the settings allow plain HTTP.
    void httpsWithTheAdministratorsCertificate()
    {
        m_board.reset();
        QVERIFY(makeCertificate());
        m_board = std::make_unique<TWebBoard>();
        QVERIFY(m_board->start(loopbackSettings(false)));
        QVERIFY(m_board->https());
        QList<QSslCertificate> certificates =
            QSslCertificate::fromPath(WebCertificate::certificateFile());
        QCOMPARE(certificates.size(), 1);
        WebClient web(QUrl(QString("https://127.0.0.1:%1/").arg(m_board->port())));
        web.trust(certificates.first());
        QCOMPARE(web.get("/login").status, 200);
        const WebClient::Reply login = web.login(kUser, kPassword);
        QCOMPARE(login.status, 303);
        QVERIFY(login.header("Set-Cookie").contains("; Secure"));
        QCOMPARE(web.get("/").status, 200);
        // Plain HTTP on the same port gets no page.
        QCOMPARE(client().get("/login").status, 0);
    }

    void refusesToStartWithoutCertificateOrTrust_data()
    {
        QTest::addColumn<QByteArray>("certificate");
        QTest::addColumn<QString>("logged");
        QTest::newRow("no certificate") << QByteArray() << QStringLiteral("がなく");
        QTest::newRow("unreadable certificate")
            << QByteArray("not a certificate") << QStringLiteral("を読めません");
    }

    void refusesToStartWithoutCertificateOrTrust()
    {
        QFETCH(QByteArray, certificate);
        QFETCH(QString, logged);
        m_board.reset();
        if (!certificate.isEmpty()) {
            for (const QString& path :
                 {WebCertificate::certificateFile(), WebCertificate::keyFile()}) {
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(certificate);
            }
        }
        TWebBoard board;
        QVERIFY(!board.start(loopbackSettings(false)));
        QVERIFY(!board.running());
        QVERIFY(logText().contains(logged));
    }

    // Off by default; the settings file switches it on with its port and address.
    void settingsFileSwitchesItOn()
    {
        m_board.reset();
        TWebBoard board;
        QVERIFY(!board.start());
        const TWebSettings settings = loopbackSettings();
        settings.write();
        const TWebSettings read = TWebSettings::read();
        QVERIFY(read.enabled);
        QCOMPARE(read.port, settings.port);
        QCOMPARE(read.bindAddress, QStringLiteral("127.0.0.1"));
        QVERIFY(read.allowPlainHttp);
        QVERIFY(board.start());
        QCOMPARE(board.port(), quint16(settings.port));
        IniWrite("WEB", "ENABLED", "0");
    }
};

RINGMATE_TEST_MAIN_CORE(TestWebBoard)
#include "tst_web_board.moc"
