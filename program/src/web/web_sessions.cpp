/*
 * Keeps the board's logged-in sessions in one list in the order they were opened. For each session
 * it stores only the SHA-256 digest of its token, next to the session data and the expiry time.
 * open, find and isOpen first drop expired entries, so none of them ever sees a session past its
 * time. close does not, so it can end an expired entry that is still listed. Every lookup by token
 * goes through indexOf. Session ids come from a counter that only counts up.
 */
#include "web_sessions.h"

#include "password_hash.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <algorithm>

namespace {

// Base64url without padding turns 32 bytes (256 bits) into 43 characters of token, since 256 / 6
// rounds up to 43.
constexpr int kTokenBytes = 32;

QByteArray digestOf(const QByteArray& token)
{
    return QCryptographicHash::hash(token, QCryptographicHash::Sha256);
}

QDateTime now()
{
    return QDateTime::currentDateTimeUtc();
}

} // namespace

QByteArray TWebSessions::open(const QString& userId, const QString& userName)
{
    dropExpired();
    const auto own = [&userId](const Entry& entry) { return entry.session.userId == userId; };
    // Expired entries are gone by now, so both limits count only live sessions. A user at his
    // limit loses the first of his entries, which is his oldest because entries are appended. The
    // global limit is checked only otherwise, so one open removes at most one entry.
    if (std::count_if(m_sessions.cbegin(), m_sessions.cend(), own) >= kMaxSessionsPerUser)
        m_sessions.erase(std::find_if(m_sessions.begin(), m_sessions.end(), own));
    else if (m_sessions.size() >= kMaxSessions)
        m_sessions.removeFirst();
    QByteArray raw(kTokenBytes, Qt::Uninitialized);
    // generate writes whole quint32 words, and 32 bytes is exactly 8 of them, so the range covers
    // the buffer with nothing left over.
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(raw.data()),
                                         reinterpret_cast<quint32*>(raw.data() + raw.size()));
    const QByteArray token =
        raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    // The pre-increment makes the first id 1, which leaves 0 free to mean no session.
    m_sessions.append(
        {digestOf(token), {++m_lastId, userId, userName}, now().addSecs(kLifetimeSeconds)});
    return token;
}

// Every stored digest is compared in full, whichever matches.
int TWebSessions::indexOf(const QByteArray& token) const
{
    if (token.isEmpty())
        return -1;
    const QByteArray digest = digestOf(token);
    int found = -1;
    // The loop never stops early and keeps the last matching index, so its running time depends on
    // the number of entries, not on where the match sits.
    for (int i = 0; i < m_sessions.size(); ++i) {
        if (PasswordHash::sameBytes(m_sessions[i].digest, digest))
            found = i;
    }
    return found;
}

TWebSessions::Session TWebSessions::find(const QByteArray& token)
{
    dropExpired();
    const int index = indexOf(token);
    // A default Session has id 0 and empty names, and callers read that as no session.
    return index < 0 ? Session{} : m_sessions[index].session;
}

int TWebSessions::close(const QByteArray& token)
{
    const int index = indexOf(token);
    if (index < 0)
        return 0;
    const int id = m_sessions[index].session.id;
    m_sessions.removeAt(index);
    return id;
}

bool TWebSessions::isOpen(int id)
{
    dropExpired();
    return std::any_of(m_sessions.cbegin(), m_sessions.cend(),
                       [id](const Entry& entry) { return entry.session.id == id; });
}

void TWebSessions::dropExpired()
{
    const QDateTime at = now();
    // An entry whose expiry equals the current instant already counts as expired.
    m_sessions.removeIf([&](const Entry& entry) { return entry.expires <= at; });
}
