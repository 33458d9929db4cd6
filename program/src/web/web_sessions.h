#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// The logged-in browsers of the web call board. A session is a random token of 32 bytes
// (from the system's generator) that only the browser's cookie holds; the board keeps its
// SHA-256 digest and compares digests in constant time, so neither a memory dump nor the
// time a lookup takes gives a token away. Sessions end after kLifetimeSeconds or at logout.
class TWebSessions
{
public:
    static constexpr int kLifetimeSeconds = 8 * 60 * 60;
    static constexpr int kMaxSessions = 500;
    static constexpr int kMaxSessionsPerUser = 20;

    struct Session
    {
        int id = 0; // names the session without its token (its event streams)
        QString userId;
        QString userName;
    };

    // A new session for the user; returns the token for the cookie (URL-safe text). The
    // user's own oldest session gives way when he has kMaxSessionsPerUser open, the oldest
    // of all when kMaxSessions are open.
    QByteArray open(const QString& userId, const QString& userName);
    // The live session of a token; id 0 when there is none.
    Session find(const QByteArray& token);
    // Ends the session of a token; returns its id (0: there was none).
    int close(const QByteArray& token);
    // Whether the session `id` is still open (streams of an ended session are closed).
    bool isOpen(int id);
    int count() const { return int(m_sessions.size()); }

private:
    struct Entry
    {
        QByteArray digest;
        Session session;
        QDateTime expires;
    };
    int indexOf(const QByteArray& token) const;
    void dropExpired();

    QList<Entry> m_sessions;
    int m_lastId = 0;
};
