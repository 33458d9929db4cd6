#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <QWebSocket>

#include <memory>

// Headless Chromium driven over its DevTools protocol: one page, navigated, read and typed
// into by small scripts, and photographed. The browser runs with a profile of its own in a
// temporary folder and talks to the test on loopback only.
class HeadlessBrowser
{
public:
    HeadlessBrowser();
    ~HeadlessBrowser();

    // Empty when the browser is not installed.
    static QString program();
    // Starts the browser and opens a page; false (with `error()`) when it cannot.
    bool start();
    QString error() const { return m_error; }

    bool navigate(const QString& url);
    // Runs `script` in the page and returns its value (JSON-like values only).
    QVariant evaluate(const QString& script);
    // Runs `script` until it yields true or `timeoutMs` passes.
    bool waitFor(const QString& script, int timeoutMs = 10000);
    void setViewport(int width, int height, bool mobile);
    // A PNG of the viewport.
    QByteArray screenshot();

private:
    QJsonObject call(const QString& method, const QJsonObject& params = {}, bool onPage = true);

    QTemporaryDir m_profile;
    QProcess m_process;
    std::unique_ptr<QWebSocket> m_socket;
    QString m_session;
    int m_lastId = 0;
    QList<QJsonObject> m_replies;
    QString m_error;
};
