#pragma once

#include "incoming_call.h"
#include "lan_datagram.h"
#include "up_table.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

Q_DECLARE_METATYPE(TUpTable)
Q_DECLARE_METATYPE(TCallRequest)

class QHostInfo;
class QTimer;
class QUdpSocket;

// The LAN notification between the PCs of an office: the server announces every recorded
// call ("TEL" + number + "," + LOG_NO + "," + port) and every change of shared data ("OTH" +
// nine flags) by UDP broadcast; the clients receive them.
//
// A client takes datagrams only from its server: the sender must be an address of the host
// named in the database location (resolved at start, and once more, at most every few
// seconds, when a datagram comes from an address not seen before; datagrams wait meanwhile).
// A location without a host means this computer. Datagrams from any other sender, and
// datagrams that are not well formed, are dropped (the first from each sender with an
// error-log line for each cause, then a count once a minute).
class TLanNotify : public QObject
{
    Q_OBJECT

public:
    // A receiver reads at most this many bytes of a datagram; a sender sends at most
    // kSendBytes.
    static constexpr int kReadBytes = LanDatagram::kReadBytes;
    static constexpr int kSendBytes = 256;
    // A sender not among the server's known addresses makes the name be looked up again at
    // most this often.
    static constexpr int kReresolveMs = 5000;
    // Datagrams kept while the server's name is being looked up.
    static constexpr int kMaxPending = 64;
    // Dropped datagrams: the first from each sender for each cause (up to kMaxLoggedCauses
    // pairs) is logged in full, the rest are counted and the count logged once every
    // kDropReportMs.
    static constexpr int kMaxLoggedCauses = 256;
    static constexpr int kDropReportMs = 60000;

    explicit TLanNotify(QObject* parent = nullptr);
    ~TLanNotify() override;

    // Sets the socket up for the mode of gSettings(): a client binds SERVER_PORT and receives;
    // a server binds CLIENT_PORT and sends to SERVER_PORT at BROADCAST_ADDRESS or the
    // computed subnet broadcast address; a standalone PC works out the same destination but
    // binds nothing, as it never sends. False when the port could not be bound (logged; a
    // server still sends, from a port the system picks).
    bool InitNMUDP();

    // Sends one message to the clients; only a LAN server sends (the mode InitNMUDP saw). Errors
    // are logged and otherwise ignored.
    void UpdateTelIvent(const QString& message);

    // "OTH" followed by "1" or "0" for each of the nine flags.
    static QString changeText(const TUpTable& flags);

    // What a datagram (at most kReadBytes of it, and its full size) says.
    using Datagram = LanDatagram::Parsed;
    static Datagram parse(const QByteArray& bytes, qint64 fullSize)
    {
        return LanDatagram::parse(bytes, fullSize);
    }
    static QStringList splitCommaText(const QString& text)
    {
        return LanDatagram::splitCommaText(text);
    }

    QString remoteHost() const { return m_remoteHost; }
    quint16 remotePort() const { return m_remotePort; }
    quint16 localPort() const;
    // The addresses a client accepts datagrams from (after the look-up has answered).
    QList<QHostAddress> serverAddresses() const { return m_serverAddresses; }
    bool resolving() const { return m_resolving; }
    // Why the port could not be bound at the last InitNMUDP, or empty.
    QString bindError() const { return m_bindError; }
    // How often the count of dropped datagrams is logged (tests shorten it).
    void setDropReportInterval(int ms);

Q_SIGNALS:
    // A client received a call from its server; queue it on the call pipeline.
    void callReceived(const TCallRequest& call);
    // A client received a change of shared data; refresh the lists the flags name.
    void changeReceived(const TUpTable& flags);
    // A datagram was dropped (another sender, malformed, over-long).
    void datagramDropped(const QString& reason);
    // The server's name has been looked up (at start or again).
    void serverResolved();

private:
    struct Received
    {
        QByteArray bytes;
        qint64 fullSize = 0;
        QHostAddress sender;
    };

    void NMUDP1DataReceived();
    void resolveServer();
    void hostResolved(const QHostInfo& info);
    bool isServerAddress(const QHostAddress& address) const;
    void take(const Received& datagram);
    void handle(const Received& datagram);
    void drop(const QString& reason, const QHostAddress& sender, const QByteArray& bytes);
    void reportDrops();
    bool bindShared(int port);

    QUdpSocket* m_socket = nullptr;
    QString m_remoteHost;
    quint16 m_remotePort = 0;
    bool m_client = false;
    bool m_server = false;

    QString m_serverName;
    QList<QHostAddress> m_serverAddresses;
    bool m_resolving = false;
    int m_lookupId = -1;
    QElapsedTimer m_lastLookup;
    QList<Received> m_pending;

    QString m_bindError;
    QTimer* m_dropReport = nullptr;
    QSet<QString> m_loggedCauses;
    QSet<QString> m_unloggedSenders;
    int m_unloggedDrops = 0;
};
