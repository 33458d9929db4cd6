#include "lan_notify.h"

#include "codec.h"
#include "db_location.h"
#include "diag_log.h"
#include "host_facts.h"
#include "settings.h"

#include <QHostInfo>
#include <QNetworkInterface>
#include <QTimer>
#include <QUdpSocket>

#include <utility>

namespace {

const QByteArray kChangeHead = QByteArrayLiteral("OTH");

// IPv4 addresses arrive as such or mapped into IPv6 (a dual-stack socket); compare as IPv4.
QHostAddress plain(const QHostAddress& address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
}

} // namespace

TLanNotify::TLanNotify(QObject* parent)
    : QObject(parent)
    , m_socket(new QUdpSocket(this))
    , m_dropReport(new QTimer(this))
{
    m_socket->setObjectName("NMUDP1");
    m_dropReport->setSingleShot(true);
    m_dropReport->setInterval(kDropReportMs);
    connect(m_dropReport, &QTimer::timeout, this, &TLanNotify::reportDrops);
    qRegisterMetaType<TUpTable>();
}

TLanNotify::~TLanNotify()
{
    reportDrops();
    if (m_lookupId >= 0)
        QHostInfo::abortHostLookup(m_lookupId);
}

quint16 TLanNotify::localPort() const
{
    return m_socket->localPort();
}

bool TLanNotify::InitNMUDP()
{
    const AppSettings& s = gSettings();
    m_client = s.isClient();
    m_server = false;
    if (m_client) {
        LogDetail("InitNMUDP Client");
        m_remoteHost.clear();
        m_remotePort = quint16(s.clientPort);
        m_serverName = DbLocation::parse(s.dbPath).host;
        if (!bindShared(s.serverPort))
            return false;
        connect(m_socket, &QUdpSocket::readyRead, this, &TLanNotify::NMUDP1DataReceived,
                Qt::UniqueConnection);
        resolveServer();
        return true;
    }

    LogDetail("InitNMUDP Server");
    m_remotePort = quint16(s.serverPort);
    if (!s.broadcastAddress.isEmpty()) {
        m_remoteHost = s.broadcastAddress;
        LogDetail("★NMUDP1.RemoteHost2=" + m_remoteHost);
    } else {
        m_remoteHost = HostFacts::subnetBroadcastAddress();
        if (m_remoteHost.isEmpty()) {
            m_remoteHost = s.broadcastAddress;
            LogDetail("★NMUDP1.RemoteHost3=" + m_remoteHost);
        } else {
            LogDetail("★NMUDP1.RemoteHost1=" + m_remoteHost);
        }
    }
    m_server = s.isServer();
    if (!m_server)
        return true; // standalone: never sends, so holds no port
    return bindShared(s.clientPort);
}

// Several stations on one PC (accounts of a shared PC, a server beside a client) each bind
// the port; the system hands every broadcast datagram to each of them.
bool TLanNotify::bindShared(int port)
{
    m_bindError.clear();
    if (m_socket->bind(QHostAddress::AnyIPv4, quint16(port),
                       QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint))
        return true;
    m_bindError = m_socket->errorString();
    LogError("NMUDP1.Bind Error:" + m_bindError + " Port=" + QString::number(port));
    return false;
}

void TLanNotify::UpdateTelIvent(const QString& message)
{
    LogDetail("TfrmMain.UpdateTelIvent");
    if (!m_server)
        return;
    const QByteArray bytes = Sjis::encode(message);
    if (bytes.size() > kSendBytes) {
        // Nothing the program builds is this long; a cut message would tell the clients wrong
        // values, so it is not sent at all.
        LogError("NMUDP1.SendBuffer Error:" +
                 QStringLiteral("%1バイトを超えるため送信しません").arg(kSendBytes));
        return;
    }
    const QHostAddress to(m_remoteHost);
    if (to.isNull()) {
        LogError("NMUDP1.SendBuffer Error:送信先アドレスが正しくありません: " + m_remoteHost);
        return;
    }
    if (m_socket->writeDatagram(bytes, to, m_remotePort) != bytes.size())
        LogError("NMUDP1.SendBuffer Error:" + m_socket->errorString());
    LogDetail("UpdateTelIvent: SendBuffer=" + message);
}

QString TLanNotify::changeText(const TUpTable& flags)
{
    QString text = QString::fromLatin1(kChangeHead);
    for (bool flag : {flags.callHistory, flags.phoneNumbers, flags.supportRecords, flags.users,
                      flags.supportTypes, flags.supportResults, flags.optionDefinitions,
                      flags.optionChoices, flags.spare})
        text += flag ? QLatin1Char('1') : QLatin1Char('0');
    return text;
}

void TLanNotify::NMUDP1DataReceived()
{
    while (m_socket->hasPendingDatagrams()) {
        LogDetail("TfrmMain.NMUDP1DataReceived");
        Received datagram;
        datagram.fullSize = m_socket->pendingDatagramSize();
        datagram.bytes.resize(kReadBytes);
        quint16 port = 0;
        const qint64 read =
            m_socket->readDatagram(datagram.bytes.data(), kReadBytes, &datagram.sender, &port);
        if (read < 0) {
            LogError("NMUDP1 受信エラー: " + m_socket->errorString());
            continue;
        }
        datagram.bytes.truncate(int(read));
        datagram.sender = plain(datagram.sender);
        take(datagram);
    }
}

// The sender check: a known server address is handled at once; while the name is looked up
// the datagram waits; an unknown sender makes the name be looked up again unless that was
// done a moment ago.
void TLanNotify::take(const Received& datagram)
{
    if (m_resolving) {
        if (m_pending.size() >= kMaxPending) {
            drop("サーバ名の確認中に届いたデータが多すぎます 送信元=" + datagram.sender.toString(),
                 datagram.sender, datagram.bytes);
            return;
        }
        m_pending << datagram;
        return;
    }
    if (isServerAddress(datagram.sender)) {
        handle(datagram);
        return;
    }
    if (!m_lastLookup.isValid() || m_lastLookup.elapsed() >= kReresolveMs) {
        m_pending << datagram;
        resolveServer();
        return;
    }
    drop("送信元がサーバではありません 送信元=" + datagram.sender.toString() + " サーバ=" +
             (m_serverName.isEmpty() ? QStringLiteral("(このコンピュータ)") : m_serverName),
         datagram.sender, datagram.bytes);
}

void TLanNotify::resolveServer()
{
    m_resolving = true;
    m_lastLookup.start();
    const QString name = m_serverName.isEmpty() ? QStringLiteral("localhost") : m_serverName;
    LogDetail("LAN通知: サーバ名を確認します " + name);
    m_lookupId = QHostInfo::lookupHost(name, this, &TLanNotify::hostResolved);
}

void TLanNotify::hostResolved(const QHostInfo& info)
{
    m_lookupId = -1;
    m_resolving = false;
    QList<QHostAddress> addresses;
    bool local = false;
    if (info.error() != QHostInfo::NoError) {
        LogError("LAN通知: サーバ名を解決できません " + info.hostName() + ": " +
                 info.errorString());
    } else {
        for (const QHostAddress& a : info.addresses()) {
            addresses << plain(a);
            local = local || a.isLoopback();
        }
    }
    // A server on this computer sends from its own interface addresses as well.
    if (local || m_serverName.isEmpty()) {
        for (const QHostAddress& a : QNetworkInterface::allAddresses())
            if (!addresses.contains(plain(a)))
                addresses << plain(a);
        if (!addresses.contains(QHostAddress(QHostAddress::LocalHost)))
            addresses << QHostAddress(QHostAddress::LocalHost);
    }
    m_serverAddresses = addresses;
    QStringList texts;
    for (const QHostAddress& a : addresses)
        texts << a.toString();
    LogDetail("LAN通知: サーバのアドレス=" + texts.join(','));
    Q_EMIT serverResolved();

    const QList<Received> pending = std::exchange(m_pending, {});
    for (const Received& datagram : pending) {
        if (isServerAddress(datagram.sender))
            handle(datagram);
        else
            drop("送信元がサーバではありません 送信元=" + datagram.sender.toString() + " サーバ=" +
                     (m_serverName.isEmpty() ? QStringLiteral("(このコンピュータ)") : m_serverName),
                 datagram.sender, datagram.bytes);
    }
}

bool TLanNotify::isServerAddress(const QHostAddress& address) const
{
    return m_serverAddresses.contains(plain(address));
}

void TLanNotify::handle(const Received& datagram)
{
    const Datagram parsed = parse(datagram.bytes, datagram.fullSize);
    switch (parsed.kind) {
    case Datagram::Call:
        Q_EMIT callReceived(parsed.call);
        return;
    case Datagram::Change:
        Q_EMIT changeReceived(parsed.flags);
        return;
    case Datagram::Malformed:
        drop(parsed.reason + " 送信元=" + datagram.sender.toString(), datagram.sender,
             datagram.bytes);
        return;
    }
}

// The first datagram dropped from a sender for each cause is logged in full (its bytes as
// hexadecimal: they come from the network and may be anything); later ones are counted and
// the count logged once a minute, so that a flood cannot fill the disk with log lines.
void TLanNotify::drop(const QString& reason, const QHostAddress& sender, const QByteArray& bytes)
{
    const QString from = sender.toString();
    // The cause without its figures: "40バイトを超えています(54バイト) 送信元=..." counts as
    // one cause whatever the size.
    const QString cause = reason.section(QLatin1Char(' '), 0, 0).section(QLatin1Char('('), 0, 0);
    const QString key = from + QLatin1Char('\n') + cause;
    if (!m_loggedCauses.contains(key) && m_loggedCauses.size() < kMaxLoggedCauses) {
        m_loggedCauses.insert(key);
        LogError("LAN通知を破棄しました: " + reason +
                 " データ=" + QString::fromLatin1(bytes.toHex(' ')));
    } else {
        ++m_unloggedDrops;
        m_unloggedSenders.insert(from);
        if (!m_dropReport->isActive())
            m_dropReport->start();
    }
    Q_EMIT datagramDropped(reason);
}

void TLanNotify::reportDrops()
{
    if (m_unloggedDrops == 0)
        return;
    LogError(QStringLiteral("LAN通知を破棄しました: ほかに%1件（送信元%2か所）")
                 .arg(m_unloggedDrops)
                 .arg(m_unloggedSenders.size()));
    m_unloggedDrops = 0;
    m_unloggedSenders.clear();
}

void TLanNotify::setDropReportInterval(int ms)
{
    m_dropReport->setInterval(ms);
}
