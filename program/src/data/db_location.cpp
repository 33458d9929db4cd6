#include "db_location.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace {

// "inet://", "inet4://", "inet6://" at the start: the scheme, else empty.
QString urlScheme(const QString& location)
{
    static const QRegularExpression scheme(QStringLiteral("^(inet[46]?)://"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = scheme.match(location);
    return match.hasMatch() ? match.captured(1).toLower() : QString();
}

// "host" or "[v6]" at the start of `text`: the host and where it ends; -1 for a bracket
// without its partner.
qsizetype readHost(const QString& text, const QString& stops, QString& host)
{
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        if (close < 0)
            return -1;
        // Example: "[fe80::1]:3050/x" gives the host "fe80::1" and returns 9, just past the
        // bracket.
        host = text.mid(1, close - 1);
        return close + 1;
    }
    qsizetype end = 0;
    while (end < text.size() && !stops.contains(text.at(end)))
        ++end;
    host = text.left(end);
    return end;
}

DbLocation parseUrl(const QString& location, const QString& scheme)
{
    DbLocation out;
    out.scheme = scheme;
    const QString rest = location.mid(scheme.size() + 3);
    qsizetype at = readHost(rest, QStringLiteral(":/"), out.host);
    if (at < 0)
        return DbLocation{QString(), QString(), location, QString()};
    if (at < rest.size() && rest.at(at) == QLatin1Char(':')) {
        const qsizetype slash = rest.indexOf(QLatin1Char('/'), at);
        out.port = rest.mid(at + 1, slash < 0 ? -1 : slash - at - 1);
        at = slash < 0 ? rest.size() : slash;
    }
    out.path = rest.mid(at + 1);
    // "inet:///x" names the server on this computer.
    if (out.host.isEmpty())
        out.host = QStringLiteral("localhost");
    return out;
}

DbLocation parseLegacy(const QString& location)
{
    DbLocation file;
    file.path = location;
    if (location.startsWith(QLatin1Char('/')))
        return file;
    QString host;
    const qsizetype hostEnd = readHost(location, QStringLiteral(":/"), host);
    if (hostEnd < 0)
        return file;
    // A one-letter "host" is a drive letter ("C:\data\x.fdb").
    if (!location.startsWith(QLatin1Char('[')) && hostEnd < 2)
        return file;
    DbLocation out;
    out.host = host;
    qsizetype at = hostEnd;
    // Legacy port form: "srv/3050:/data/x.fdb" gives host "srv", port "3050" and path
    // "/data/x.fdb". A slash with no colon after it, as in "data/x.fdb", stays a file.
    if (at < location.size() && location.at(at) == QLatin1Char('/')) {
        const qsizetype colon = location.indexOf(QLatin1Char(':'), at);
        if (colon < 0)
            return file;
        out.port = location.mid(at + 1, colon - at - 1);
        at = colon;
    }
    // A host with no ':' after it, such as plain "srv", stays a file.
    if (at >= location.size() || location.at(at) != QLatin1Char(':'))
        return file;
    out.path = location.mid(at + 1);
    return out;
}

bool isIpv6(const QString& host)
{
    const QHostAddress address(host);
    return !address.isNull() && address.protocol() == QAbstractSocket::IPv6Protocol;
}

} // namespace

DbLocation DbLocation::parse(const QString& location)
{
    const QString scheme = urlScheme(location);
    return scheme.isEmpty() ? parseLegacy(location) : parseUrl(location, scheme);
}

bool DbLocation::onThisComputer() const
{
    if (isFile() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    return QHostAddress(host).isLoopback();
}

QString DbLocation::server() const
{
    if (isFile())
        return QString();
    // Example: host "fe80::1" with port "3050" gives "[fe80::1]/3050".
    const QString name = isIpv6(host) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return port.isEmpty() ? name : name + QLatin1Char('/') + port;
}

QString DbLocation::text() const
{
    if (isFile())
        return path;
    if (!scheme.isEmpty()) {
        const QString name = isIpv6(host) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
        return scheme + QLatin1String("://") + name +
               (port.isEmpty() ? QString() : QLatin1Char(':') + port) + QLatin1Char('/') + path;
    }
    return server() + QLatin1Char(':') + path;
}

DbLocation DbLocation::fromParts(const QString& server, const QString& path)
{
    if (server.isEmpty())
        return DbLocation{QString(), QString(), path, QString()};
    DbLocation out = parseLegacy(server + QLatin1Char(':') + path);
    // A bare IPv6 address ("fe80::1") is taken whole, without a port.
    if (isIpv6(server))
        out = DbLocation{server, QString(), path, QString()};
    return out;
}

bool DbLocation::validServer(const QString& server)
{
    static const QRegularExpression hostName(
        QStringLiteral("^[A-Za-z0-9](?:[A-Za-z0-9-]{0,62})(?:\\.[A-Za-z0-9-]{1,63})*\\.?$"));
    static const QRegularExpression port(QStringLiteral("^(?:[0-9]{1,5}|[A-Za-z][A-Za-z0-9_-]*)$"));
    if (isIpv6(server))
        return true;
    // A valid server must parse, with a probe path appended, as a server location whose path is
    // exactly "/x". "srv:1" fails here because its path becomes "1:/x".
    const DbLocation parsed = parse(server + QStringLiteral(":/x"));
    if (parsed.isFile() || parsed.path != QLatin1String("/x"))
        return false;
    // A '/' needs a port after it, so "srv/" fails. A port is 1-5 digits or a name that starts
    // with a letter.
    if (parsed.port.isEmpty() ? server.contains(QLatin1Char('/'))
                              : !port.match(parsed.port).hasMatch())
        return false;
    bool numeric = false;
    const int number = parsed.port.toInt(&numeric);
    // Numeric ports must be 1-65535, so "srv/0" fails while "srv/gds_db" passes.
    if (numeric && (number < 1 || number > 65535))
        return false;
    // Brackets must hold an IPv6 address, so "[db]" fails.
    if (server.startsWith(QLatin1Char('[')))
        return isIpv6(parsed.host);
    return hostName.match(parsed.host).hasMatch();
}
