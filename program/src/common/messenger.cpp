/*
 * Carries messages between copies of the program over local sockets named per installation, one
 * per window title and one per process id. A sender connects and writes one frame, with a
 * big-endian header. For copy data it then waits for a one-byte answer; posted messages get none.
 * The receiver reads frames as bytes arrive and emits messagePosted or copyDataReceived for each
 * complete one. It aborts connections with a malformed header or that stay idle. Copy-data text
 * travels as Shift-JIS ending in a NUL.
 */
#include "messenger.h"

#include "app_error.h"
#include "codec.h"
#include "diag_log.h"
#include "folders.h"
#include "ini_file.h"
#include "single_instance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QtEndian>

namespace {

// Frame: kind (1 byte), identifier or number (4 bytes), data length (4 bytes), data.
// A handled copy-data message is answered with one byte.
constexpr char kCopyData = 'C';
constexpr char kPosted = 'P';
constexpr char kAnswer = 'A';
// Kind (1) + identifier (4) + length (4).
constexpr qint64 kHeaderBytes = 9;

// Titles longer than this are named by a digest, so the socket path stays within the
// length the system allows.
constexpr int kMaxTitleHexBytes = 24;

QString socketPath(const QString& name)
{
    return Folders::runtimeFolder() + "/ringmate-" + Folders::installationTag() + "-" + name;
}

QByteArray frame(char kind, qint32 identifier, const QByteArray& data)
{
    QByteArray out(kHeaderBytes, '\0');
    out[0] = kind;
    // Identifier in bytes 1–4 and length in bytes 5–8, both big-endian, as takeFrame reads them.
    qToBigEndian<qint32>(identifier, out.data() + 1);
    qToBigEndian<quint32>(quint32(data.size()), out.data() + 5);
    return out + data;
}

bool writeAll(QLocalSocket& socket, const QByteArray& bytes, const QDeadlineTimer& deadline)
{
    if (socket.write(bytes) != bytes.size())
        return false;
    // write only buffers; the loop waits until everything is flushed, each wait bounded by what
    // remains of the one deadline.
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
            return false;
    }
    return true;
}

bool connectTo(QLocalSocket& socket, const QString& path, int timeoutMs)
{
    socket.connectToServer(path);
    return socket.waitForConnected(timeoutMs);
}

} // namespace

Messenger::Messenger(QObject* parent)
    : QObject(parent)
    , m_titleServer(new QLocalServer(this))
    , m_pidServer(new QLocalServer(this))
{
    for (QLocalServer* server : {m_titleServer, m_pidServer}) {
        // Restricts the socket to the user running the program.
        server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(server, &QLocalServer::newConnection, this, [this, server] { acceptFrom(server); });
    }
}

Messenger::~Messenger() = default;

QString Messenger::titleSocketPath(const QString& title)
{
    const QByteArray bytes = title.toUtf8();
    // A short title is named by its UTF-8 hex ('ab' becomes '6162'). A longer one uses 't' plus
    // the SHA-1 hex digest, whose 40 digits are under the 48-digit cut, so left() keeps it whole.
    if (bytes.size() <= kMaxTitleHexBytes)
        return socketPath(QString::fromLatin1(bytes.toHex()));
    return socketPath("t" +
                      QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1)
                                              .toHex()
                                              .left(2 * kMaxTitleHexBytes)));
}

QString Messenger::pidSocketPath(qint64 pid)
{
    return socketPath("pid-" + QString::number(pid));
}

QString Messenger::copyDataText(const QByteArray& data)
{
    // Text ends at the first NUL, as copyDataBytes appends; without one, all bytes are decoded.
    const qsizetype nul = data.indexOf('\0');
    return Sjis::decode(nul < 0 ? data : data.left(nul));
}

QByteArray Messenger::copyDataBytes(const QString& text)
{
    return Sjis::encode(text) + '\0';
}

bool Messenger::listenOn(QLocalServer* server, const QString& path)
{
    // With access options Qt binds under a temporary name and renames it over the path,
    // which would silently take the name from a copy that is still running; so a path in use
    // is only ever cleared by the holder of the single-instance lock.
    if (QFileInfo(path).exists() || QFileInfo(path).isSymLink()) {
        if (!SingleInstance::held()) {
            LogError("Messenger.listen " + path + ": the name is in use");
            return false;
        }
        QLocalServer::removeServer(path);
    }
    if (server->listen(path))
        return true;
    LogError("Messenger.listen " + path + ": " + server->errorString());
    return false;
}

bool Messenger::listen(const QString& title)
{
    close();
    // Both servers must listen for success; close comes first, so a second call binds again rather
    // than failing.
    return listenOn(m_titleServer, titleSocketPath(title)) &&
           listenOn(m_pidServer, pidSocketPath(QCoreApplication::applicationPid()));
}

bool Messenger::listenAsMainWindow(const QString& title)
{
    if (!listen(title))
        return false;
    // An office may lock its settings file. The program still runs; only a second start
    // with "/s" cannot find this copy then.
    try {
        // Publishes this process id under HANDLE/MAIN_FORM, from which the pid socket's name can
        // be built.
        IniWrite("HANDLE", "MAIN_FORM", QString::number(QCoreApplication::applicationPid()));
    } catch (const AppError& e) {
        LogError("HANDLE/MAIN_FORM not written: " + e.message());
    }
    return true;
}

void Messenger::close()
{
    m_titleServer->close();
    m_pidServer->close();
}

void Messenger::acceptFrom(QLocalServer* server)
{
    // One signal may stand for several connections, so each pending one is taken in turn.
    while (QLocalSocket* socket = server->nextPendingConnection()) {
        // A connection that sends nothing for a while (a frame never finished, a sender that
        // hung or left it open) is closed, so idle connections cannot pile up.
        auto* idle = new QTimer(socket);
        idle->setObjectName("idleTimer");
        idle->setSingleShot(true);
        idle->setInterval(kIdleMs);
        connect(idle, &QTimer::timeout, socket, [socket] {
            LogError("Messenger: connection closed after " + QString::number(kIdleMs) +
                     " ms without a message");
            socket->abort();
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrames(socket); });
        // The socket deletes itself once the peer disconnects, and its idle timer, a child, goes
        // with it.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        idle->start();
        // Bytes that came with the connection may already be buffered, so they are read now
        // instead of waiting for readyRead.
        readFrames(socket);
    }
}

void Messenger::readFrames(QLocalSocket* socket)
{
    // A receiver of the emitted signals may abort or delete the socket; the guard then turns null,
    // ending the loop and skipping the answer and the timer restart.
    const QPointer<QLocalSocket> guard(socket);
    auto* idle = socket->findChild<QTimer*>("idleTimer", Qt::FindDirectChildrenOnly);
    // The receivers may take their time (a window opening); the connection is not idle then.
    if (idle)
        idle->stop();
    // On every return the idle timer starts again, unless the socket is gone.
    const auto restartIdle = qScopeGuard([guard, idle] {
        if (guard && idle)
            idle->start();
    });
    Frame frame;
    // One read may bring several frames; each complete one is handled before returning.
    while (guard) {
        const FrameRead read = takeFrame(*socket, &frame);
        if (read == FrameRead::Incomplete)
            return;
        if (read == FrameRead::Malformed) {
            LogError("Messenger: malformed message dropped");
            socket->abort();
            return;
        }
        if (frame.posted) {
            Q_EMIT messagePosted(frame.identifier);
            continue;
        }
        Q_EMIT copyDataReceived(frame.identifier, frame.data);
        if (guard)
            socket->write(QByteArray(1, kAnswer));
    }
}

Messenger::FrameRead Messenger::takeFrame(QIODevice& device, Frame* frame)
{
    // peek leaves the header buffered, so an incomplete frame is read whole on a later call; the
    // header is skipped only once the full frame is there.
    if (device.bytesAvailable() < kHeaderBytes)
        return FrameRead::Incomplete;
    const QByteArray header = device.peek(kHeaderBytes);
    if (header.size() < kHeaderBytes)
        return FrameRead::Incomplete;
    const char kind = header.at(0);
    const quint32 length = qFromBigEndian<quint32>(header.constData() + 5);
    // An unknown kind or a length over kMaxDataBytes leaves no way to find the next frame's start.
    if ((kind != kCopyData && kind != kPosted) || length > kMaxDataBytes)
        return FrameRead::Malformed;
    if (device.bytesAvailable() < kHeaderBytes + qint64(length))
        return FrameRead::Incomplete;
    device.skip(kHeaderBytes);
    frame->posted = kind == kPosted;
    frame->identifier = qFromBigEndian<qint32>(header.constData() + 1);
    frame->data = device.read(length);
    return FrameRead::Taken;
}

namespace MessengerClient {

namespace {

QString findListening(const QString& path)
{
    QLocalSocket socket;
    // A socket that accepts within a second counts as found; the result is its path, or an empty
    // string when nobody listens.
    if (!connectTo(socket, path, 1000))
        return QString();
    socket.disconnectFromServer();
    return path;
}

} // namespace

QString findWindow(const QString& title)
{
    return findListening(Messenger::titleSocketPath(title));
}

QString findProcess(qint64 pid)
{
    return findListening(Messenger::pidSocketPath(pid));
}

bool sendCopyData(const QString& socketPath, int identifier, const QByteArray& data, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    bool answered = connectTo(socket, socketPath, timeoutMs) &&
                    writeAll(socket, frame(kCopyData, identifier, data), deadline);
    // Copy data counts as delivered only after the one answer byte, waited for within what remains
    // of the timeout.
    while (answered && socket.bytesAvailable() < 1)
        answered = socket.waitForReadyRead(int(deadline.remainingTime()));
    if (!answered || socket.read(1) != QByteArray(1, kAnswer)) {
        LogError("SendCopyData: no answer from " + socketPath + " (" + socket.errorString() + ")");
        return false;
    }
    socket.disconnectFromServer();
    return true;
}

bool postMessage(const QString& socketPath, int number, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    // A posted message counts as delivered once it is written; no answer is read.
    if (!connectTo(socket, socketPath, timeoutMs) ||
        !writeAll(socket, frame(kPosted, number, QByteArray()), deadline)) {
        LogError("PostMessage: nobody takes it at " + socketPath + " (" + socket.errorString() +
                 ")");
        return false;
    }
    socket.disconnectFromServer();
    return true;
}

} // namespace MessengerClient
