/*
 * Drives a headless Chromium-family browser over the DevTools protocol. start() launches it, reads
 * the WebSocket endpoint from its error output, connects, and attaches to a new page target. Every
 * message that arrives is queued. call() sends a numbered request and waits for the reply with
 * that id, adding the page session unless told not to. The other methods are built on call(), and
 * start() must have succeeded first.
 */
#include "headless_browser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

HeadlessBrowser::HeadlessBrowser() = default;

HeadlessBrowser::~HeadlessBrowser()
{
    if (m_socket)
        m_socket->close();
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString HeadlessBrowser::program()
{
    // Returns the first of these names found on PATH, or empty when none is installed.
    for (const char* name : {"chromium", "chromium-browser", "google-chrome"}) {
        const QString found = QStandardPaths::findExecutable(name);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

bool HeadlessBrowser::start()
{
    m_process.setProgram(program());
    // With port 0 the browser picks a free debugging port, so its endpoint must be read from its
    // output.
    m_process.setArguments({"--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
                            "--no-default-browser-check", "--disable-background-networking",
                            "--disable-sync", "--disable-extensions",
                            "--remote-debugging-address=127.0.0.1", "--remote-debugging-port=0",
                            "--lang=ja", "--user-data-dir=" + m_profile.path(), "about:blank"});
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start();
    if (!m_process.waitForStarted(20000)) {
        m_error = "the browser did not start: " + m_process.errorString();
        return false;
    }
    // The browser tells on its error output where its DevTools endpoint listens.
    QByteArray said;
    const QRegularExpression endpoint("DevTools listening on (ws://\\S+)");
    QRegularExpressionMatch match;
    // Accumulates everything said so far, so a line split across reads still matches. A browser
    // that exits ends the wait early, with no match.
    const bool heard = QTest::qWaitFor(
        [&] {
            said += m_process.readAllStandardError();
            match = endpoint.match(QString::fromUtf8(said));
            return match.hasMatch() || m_process.state() == QProcess::NotRunning;
        },
        60000);
    if (!heard || !match.hasMatch()) {
        m_error = "no DevTools endpoint: " + QString::fromUtf8(said.right(2000));
        return false;
    }
    m_socket = std::make_unique<QWebSocket>();
    QObject::connect(m_socket.get(), &QWebSocket::textMessageReceived, m_socket.get(),
                     [this](const QString& text) {
                         m_replies.append(QJsonDocument::fromJson(text.toUtf8()).object());
                     });
    m_socket->open(QUrl(match.captured(1)));
    if (!QTest::qWaitFor([this] { return m_socket->state() == QAbstractSocket::ConnectedState; },
                         20000)) {
        m_error = "cannot reach the DevTools endpoint";
        return false;
    }
    const QString target =
        call("Target.createTarget", {{"url", "about:blank"}}, false)["targetId"].toString();
    // With flatten, the page's messages come on this same socket, tagged with the session id that
    // call() adds.
    m_session =
        call("Target.attachToTarget", {{"targetId", target}, {"flatten", true}}, false)["sessionId"]
            .toString();
    if (m_session.isEmpty()) {
        m_error = "no page to drive";
        return false;
    }
    call("Page.enable");
    return true;
}

QJsonObject HeadlessBrowser::call(const QString& method, const QJsonObject& params, bool onPage)
{
    // The id grows with each call, so each reply can be matched to its own request.
    const int id = ++m_lastId;
    QJsonObject message{{"id", id}, {"method", method}, {"params", params}};
    if (onPage)
        message["sessionId"] = m_session;
    m_socket->sendTextMessage(
        QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    QJsonObject reply;
    const bool answered = QTest::qWaitFor(
        [&] {
            for (int i = 0; i < m_replies.size(); ++i) {
                if (m_replies[i]["id"].toInt() == id) {
                    reply = m_replies.takeAt(i);
                    return true;
                }
            }
            // Events are not needed: only replies are kept.
            m_replies.removeIf([](const QJsonObject& m) { return !m.contains("id"); });
            return false;
        },
        30000);
    // An unanswered or failed call returns an empty object; only the warning tells them apart.
    if (!answered)
        qWarning() << method << "was not answered";
    if (reply.contains("error"))
        qWarning() << method << reply["error"].toObject()["message"].toString();
    return reply["result"].toObject();
}

bool HeadlessBrowser::navigate(const QString& url)
{
    call("Page.navigate", {{"url", url}});
    // Checks location too, since just after the call the old about:blank page can still report
    // complete.
    return waitFor("document.readyState === 'complete' && location.href !== 'about:blank'");
}

QVariant HeadlessBrowser::evaluate(const QString& script)
{
    const QJsonObject result =
        call("Runtime.evaluate", {{"expression", script}, {"returnByValue", true}});
    // With returnByValue the result comes back as JSON. For example, "1+1" comes back as the
    // number 2.
    return result["result"].toObject()["value"].toVariant();
}

bool HeadlessBrowser::waitFor(const QString& script, int timeoutMs)
{
    // The !! turns any result into true or false, so a found element counts as true and null as
    // false.
    return QTest::qWaitFor([&] { return evaluate("!!(" + script + ")").toBool(); }, timeoutMs);
}

void HeadlessBrowser::setViewport(int width, int height, bool mobile)
{
    call("Emulation.setDeviceMetricsOverride",
         {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", mobile}});
}

QByteArray HeadlessBrowser::screenshot()
{
    const QJsonObject shot = call("Page.captureScreenshot", {{"format", "png"}});
    // The image comes base64-encoded in the reply; decoded, it is the PNG bytes.
    return QByteArray::fromBase64(shot["data"].toString().toLatin1());
}
