/*
 * Runs one caller-ID line. Connect opens either a TCP server for a Wi-Fi Android phone or a serial
 * port set up for the device type, sends that device's set-up commands, and starts a supervision
 * timer. Each tick dispatches by device type to a check that reopens a lost line. Serial bytes and
 * TCP data go to FReceiver, which was given this line and reaches back through the TTelComLine
 * overrides that log, write to the device, emit signals and wake command waits. A serial read or
 * resource error marks the port lost and closes it on a queued call, and the next tick reopens it.
 */
#include "TelComMain.h"

#include "diag_log.h"
#include "serial_ports.h"
#include "telcom_logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <array>

namespace {

QString flagText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The three adapter types share 9600 baud, 7 data bits and even parity, and all get RTS on.
bool isAdapter(TDeviceType type)
{
    return type == dtAlohaUSB || type == dtAlohaND3 || type == dtAlohaND4;
}

// ND3 is the only adapter asked for its own number; GetOwnTellNo sends it the adapter command
// rather than AT+CNUM.
bool asksOwnNumberOnOpen(TDeviceType type)
{
    return type == dtAlohaND3 || type == dtDocomo || type == dtSoftBank;
}

// Phones on a cable get RTS/CTS flow control with DTR on, and their input buffer is cleared after
// each read. Unless clip is skipped, caller ID is enabled after the own number is fetched.
bool isMobileOnCable(TDeviceType type)
{
    return type == dtDocomo || type == dtSoftBank;
}

} // namespace

QString DeviceTypeName(TDeviceType type)
{
    // Names follow the enum order. A value outside 0..kDeviceTypeCount-1 comes back as its number,
    // so 12 gives "12".
    static const std::array<const char*, kDeviceTypeCount> names = {
        "dtAlohaUSB", "dtAlohaND3", "dtAlohaND4", "dtV30Slim",   "dtAtermIT31L_21L",
        "dtDocomo",   "dtSoftBank", "dtAndroid",  "dtTeleCoder", "dtAndroidWifi"};
    const int index = int(type);
    return index >= 0 && index < kDeviceTypeCount ? QString::fromLatin1(names[index])
                                                  : QString::number(index);
}

// FPort and FTcpServer are children of this object, so QObject deletes them with it.
TTelCom::TTelCom(QObject* owner)
    : QObject(owner)
    , FPort(new QSerialPort(this))
    , FTcpServer(new QTcpServer(this))
    , FReceiver(*this)
    , FVersion(QString::fromLatin1(kVersion))
{
    FConnectingCheckTimer.setParent(this);
    FConnectingCheckTimer.setObjectName("ConnectingCheckTimer");
    connect(&FConnectingCheckTimer, &QTimer::timeout, this, &TTelCom::ConnectingCheckTimerTimer);
    connect(FPort, &QSerialPort::readyRead, this, &TTelCom::serialReadyRead);
    // The lambda turns the enum into an int because serialError and OnError take the raw error
    // number.
    connect(FPort, &QSerialPort::errorOccurred, this,
            [this](QSerialPort::SerialPortError error) { serialError(int(error)); });
    // Queued, so a phone's set-up dialogue never runs inside the server's own notification.
    connect(FTcpServer, &QTcpServer::newConnection, this, &TTelCom::TcpClientConnect,
            Qt::QueuedConnection);
}

TTelCom::~TTelCom()
{
    logDetail("Destroy");
    FConnectingCheckTimer.stop();
    // Signals are cut before anything is closed, so the closes below cannot call into this
    // half-destroyed object.
    FTcpServer->disconnect(this);
    FPort->disconnect(this);
    for (QTcpSocket* socket : std::as_const(FClients)) {
        socket->disconnect(this);
        delete socket;
    }
    FClients.clear();
    FTcpServer->close();
    if (FPort->isOpen())
        FPort->close();
    FLogger.reset(); // writes every queued line
}

// ---- Logging

void TTelCom::logDetail(const QString& text)
{
    // This routes through logError so that detail lines get the same COM prefix.
    if (FDetailLog)
        logError(text);
}

void TTelCom::logError(const QString& text)
{
    // Before the first Connect there is no logger, so lines are dropped.
    if (!FLogger)
        return;
    // Port 3 gives "COM3: text"; a port number below 1 gets no prefix.
    FLogger->Add(FPortNo >= 1 ? "COM" + QString::number(FPortNo) + ": " + text : text);
}

void TTelCom::receiveBufferCut(const QString& text)
{
    logError(text);
    // Buffer cuts go to both the line's own log and the diagnostic log.
    LogError("TTelCom COM" + QString::number(FPortNo) + ": " + text);
}

// ---- Receiver callbacks

qint64 TTelCom::sendToDevice(const QByteArray& bytes)
{
    // A closed port answers -1, as a failed write would; flush pushes the bytes out at once.
    if (!FPort->isOpen())
        return -1;
    const qint64 written = FPort->write(bytes);
    FPort->flush();
    return written;
}

void TTelCom::receivedTelNo(const QString& telNo, qint16 subPort)
{
    Q_EMIT OnReceivedTelNo(telNo, subPort);
}

void TTelCom::smsResponse(const QString& phoneNo, const QString& centerTime, const QString& message)
{
    Q_EMIT OnReceiveSMSResponse(phoneNo, centerTime, message);
}

void TTelCom::smsReceived(const QString& phoneNo, const QString& message)
{
    Q_EMIT OnReceiveSMSRecieve(phoneNo, message);
}

void TTelCom::replyStored()
{
    // This wakes the event loop inside waitForReply, which then checks its reply string again.
    Q_EMIT replyArrived(QPrivateSignal());
}

// ---- Opening and closing

void TTelCom::Connect(int portNo, TDeviceType deviceType, bool skipClip,
                      int connectingCheckInterval, const QString& logDir, bool detailLog)
{
    logDetail("TTelCom.Connect begin");
    // This runs before the new settings are stored, so it closes whatever the previous device type
    // had open, using the old logger.
    ClosePort(true);
    const QString availableLogDir = resolveLogDir(logDir);
    FDetailLog = detailLog;
    // The old logger is destroyed first, which writes its queued lines before the new one starts.
    FLogger.reset();
    FLogger = std::make_unique<TTelComLogger>(availableLogDir, "TelCom" + QString::number(portNo),
                                              ".log");
    FLogger->start();
    logConnectSettings(portNo, deviceType, connectingCheckInterval, logDir, availableLogDir);
    FPortNo = portNo;
    FDeviceType = deviceType;
    FReceiver.setDeviceType(deviceType);
    FSkipClip = skipClip;
    // A listen failure here is only logged and Connect does not throw; the next tick's checkWifi
    // listens again.
    if (deviceType == dtAndroidWifi) {
        openTcpServer();
    } else {
        // Either call may throw AppError, leaving Connect before the interval is set and the timer
        // started here.
        connectSerial();
        startDeviceCommands();
    }
    // The interval is in milliseconds, and start restarts a timer that is already running.
    FConnectingCheckTimer.setInterval(connectingCheckInterval);
    FConnectingCheckTimer.start();
    FActive = true;
    logDetail("connected.");
}

QString TTelCom::resolveLogDir(const QString& logDir) const
{
    if (logDir.isEmpty())
        return QCoreApplication::applicationDirPath();
    // mkdir creates one level only, so a path whose parent is missing stays invalid and throws.
    if (!QFileInfo(logDir).isDir())
        QDir().mkdir(logDir);
    if (!QFileInfo(logDir).isDir())
        throw AppError(QStringLiteral("ログディレクトリが無効です。"));
    return logDir;
}

void TTelCom::logConnectSettings(int portNo, TDeviceType deviceType, int connectingCheckInterval,
                                 const QString& logDir, const QString& availableLogDir)
{
    logDetail("TelCom Version=" + FVersion);
    logDetail("PortNo=" + QString::number(portNo));
    logDetail("DeviceType=" + DeviceTypeName(deviceType));
    logDetail("ConnectingCheckInterval=" + QString::number(connectingCheckInterval));
    logDetail("LogDir=" + logDir);
    logDetail("AvailableLogDir=" + availableLogDir);
    logDetail("connecting...");
}

void TTelCom::openTcpServer()
{
    if (!listenForPhones()) {
        logError("server socket open error 1. Message=" + FTcpServer->errorString());
        return;
    }
    FConnecting = TcpIsServerActive();
    logDetail("FConnecting=" + flagText(FConnecting));
}

bool TTelCom::listenForPhones()
{
    // The port number doubles as the TCP port, so it must lie within 0..65535. Port 0 lets the
    // system choose, and tcpServerPort then reports the chosen port.
    return FPortNo >= 0 && FPortNo <= 0xFFFF &&
           FTcpServer->listen(FListenAddress, quint16(FPortNo));
}

void TTelCom::connectSerial()
{
    try {
        openSerialPort();
    } catch (const AppError& e) {
        logError("Connect Port Open error. Message=" + e.message());
        // The device's own message goes only to the log; the user sees the port number.
        throw AppError(QString::number(FPortNo) + " ポートをオープンできませんでした。");
    }
    // A serial line counts as connecting straight after opening; GetConnecting checks the device
    // later.
    FConnecting = true;
    FClientConnecting = true;
}

// Throws AppError with the port's own message when the device cannot be opened.
void TTelCom::openSerialPort()
{
    FDevicePath = SerialPorts::devicePath(FPortNo);
    FPort->setPortName(FDevicePath);
    // This is cleared before opening so that serialDeviceGone does not treat the fresh port as
    // lost.
    FPortLost = false;
    if (!FPort->open(QIODevice::ReadWrite))
        throw AppError(FPort->errorString());
    applySerialSettings();
}

// Settings are applied to the open port one by one, so that a device refusing one of them
// (a pseudo-terminal has no DTR or RTS) still opens.
void TTelCom::applySerialSettings()
{
    // Each case sets only the baud rate (and for adapters the frame). dtAndroidWifi has no serial
    // settings at all.
    switch (FDeviceType) {
    case dtAlohaUSB:
    case dtAlohaND3:
    case dtAlohaND4:
        applySetting(FPort->setBaudRate(9600), "BaudRate=9600");
        applySetting(FPort->setDataBits(QSerialPort::Data7), "DataBits=7");
        applySetting(FPort->setParity(QSerialPort::EvenParity), "Parity=Even");
        break;
    case dtV30Slim:
    case dtAtermIT31L_21L:
        applySetting(FPort->setBaudRate(115200), "BaudRate=115200");
        break;
    case dtDocomo:
    case dtSoftBank:
        applySetting(FPort->setBaudRate(19200), "BaudRate=19200");
        break;
    case dtAndroid:
        applySetting(FPort->setBaudRate(256000), "BaudRate=256000");
        break;
    case dtTeleCoder:
        applySetting(FPort->setBaudRate(115200), "BaudRate=115200");
        break;
    case dtAndroidWifi:
        return;
    }
    if (!isAdapter(FDeviceType)) {
        applySetting(FPort->setDataBits(QSerialPort::Data8), "DataBits=8");
        applySetting(FPort->setParity(QSerialPort::NoParity), "Parity=None");
    }
    applySetting(FPort->setStopBits(QSerialPort::OneStop), "StopBits=1");
    // Phones return before the no-flow-control setting, so RTS is left to the hardware handshake.
    if (isMobileOnCable(FDeviceType)) {
        // RTS/CTS handshake; no DSR or XON/XOFF flow control.
        applySetting(FPort->setFlowControl(QSerialPort::HardwareControl), "FlowControl=RTS/CTS");
        applySetting(FPort->setDataTerminalReady(true), "DTR=on");
        return;
    }
    applySetting(FPort->setFlowControl(QSerialPort::NoFlowControl), "FlowControl=none");
    // DTR is on only for routers; RTS is on for adapters and routers. Android and TeleCoder get
    // both off.
    const bool dtrOn = FDeviceType == dtV30Slim || FDeviceType == dtAtermIT31L_21L;
    const bool rtsOn = isAdapter(FDeviceType) || dtrOn;
    applySetting(FPort->setDataTerminalReady(dtrOn), dtrOn ? "DTR=on" : "DTR=off");
    applySetting(FPort->setRequestToSend(rtsOn), rtsOn ? "RTS=on" : "RTS=off");
}

void TTelCom::applySetting(bool done, const QString& name)
{
    // A refused setting is only logged in detail mode, and opening goes on.
    if (!done)
        logDetail("Port setting refused: " + name + " Message=" + FPort->errorString());
}

// Router CTI enable, own number and phone caller-ID enable, as the device type needs.
void TTelCom::startDeviceCommands()
{
    // A router's A port is enabled before its B port, each waiting kRouterWaitMs. After both, the
    // receiver is put back to ordinary receiving with its device text empty.
    if (FDeviceType == dtAtermIT31L_21L) {
        if (!AltermRequestCTI(0, kRouterWaitMs))
            throw AppError(QStringLiteral("Aポートとの通信ができません。"));
        if (!AltermRequestCTI(1, kRouterWaitMs))
            throw AppError(QStringLiteral("Bポートとの通信ができません。"));
        FReceiver.FCommandType = ctReceive;
        FReceiver.FDeviceText.clear();
    }
    if (!asksOwnNumberOnOpen(FDeviceType))
        return;
    // An empty own number is a failed Connect for ND3 and both phone types.
    if (GetOwnTellNo(kCommandWaitMs).isEmpty())
        throw AppError(QStringLiteral("番号の取得に失敗しました。"));
    if (!isMobileOnCable(FDeviceType))
        return;
    pumpMessages(kSettleMs);
    // With FSkipClip set, a phone gets no caller-ID enable, and Connect succeeds without it.
    if (!FSkipClip && !MobileRequestCTI(kCommandWaitMs))
        throw AppError(QStringLiteral("携帯の着信設定に失敗しました。"));
}

void TTelCom::Disconnect()
{
    logDetail("disconnecting...");
    // The timer is stopped before closing so that no tick reopens the line. FActive false also
    // stops restartWifiSupervision from restarting it.
    FConnectingCheckTimer.stop();
    FActive = false;
    ClosePort(true);
    logDetail("disconnected.");
}

// This leaves the timer and FActive alone, so an active line is reopened by its next tick. Passing
// false keeps the own number.
void TTelCom::ClosePort(bool clearOwnNumber)
{
    logDetail("TTelCom.ClosePort begin");
    if (clearOwnNumber)
        FReceiver.FOwnTellNo.clear();
    FClientConnecting = false;
    FConnecting = false;
    if (FDeviceType == dtAndroidWifi)
        closeTcpServer();
    else
        closeSerialPort();
    logDetail("Closed Port");
}

// Closing the server also ends the phone's connection.
void TTelCom::closeTcpServer()
{
    // The list is copied because closing a socket can emit disconnected, whose handler removes it
    // from FClients.
    const QList<QTcpSocket*> clients = FClients;
    for (QTcpSocket* socket : clients)
        socket->close();
    FTcpServer->close();
}

void TTelCom::closeSerialPort()
{
    if (!FPort->isOpen())
        return;
    // Clearing the error first means that only an error raised by close itself is logged.
    FPort->clearError();
    FPort->close();
    if (FPort->error() != QSerialPort::NoError)
        logError("Close COM Port error. Message=" + FPort->errorString());
}

// ---- Line state

bool TTelCom::TcpIsServerActive()
{
    const bool active = FTcpServer->isListening();
    logDetail("FTcpServer.Active=" + flagText(active));
    return active;
}

bool TTelCom::TcpIsClientActive()
{
    if (!FTcpServer->isListening()) {
        logDetail("TTelCom.TcpIsClientActive1=false");
        return false;
    }
    // Any connected phone counts, including an older one still closing.
    const bool active = !FClients.isEmpty();
    logDetail("TTelCom.TcpIsClientActive2=" + flagText(active));
    return active;
}

quint16 TTelCom::tcpServerPort() const
{
    return FTcpServer->isListening() ? FTcpServer->serverPort() : 0;
}

bool TTelCom::GetConnecting()
{
    logDetail("TTelCom.GetConnecting begin");
    bool result = false;
    try {
        if (FDeviceType == dtAndroidWifi) {
            // A listening Wi-Fi server counts as connecting even when no phone is connected.
            result = TcpIsServerActive();
        } else if (FPort->isOpen()) {
            const QSerialPort::PinoutSignals pinout = readPinout();
            // Only the router needs DSR; any other open serial device counts as connecting. A gone
            // device throws from readPinout and yields false.
            result =
                FDeviceType != dtAtermIT31L_21L || pinout.testFlag(QSerialPort::DataSetReadySignal);
            logDetail("GetConnecting=" + flagText(result));
        }
    } catch (const AppError& e) {
        logDetail("Not Connecting. Message=" + e.message());
        result = false;
    }
    logDetail("TTelCom.GetConnecting end");
    return result;
}

// The modem-status lines of the open port. A device that cannot report them (a
// pseudo-terminal) counts as present with every line on; a device that has gone throws.
QSerialPort::PinoutSignals TTelCom::readPinout()
{
    if (serialDeviceGone())
        throw AppError("Device not found: " + FDevicePath);
    FPort->clearError();
    const QSerialPort::PinoutSignals pinout = FPort->pinoutSignals();
    const QSerialPort::SerialPortError error = FPort->error();
    // A pseudo-terminal that fails with an error other than these reports DSR and CTS on, so a
    // router on it still counts as connecting.
    if (error == QSerialPort::ResourceError || error == QSerialPort::DeviceNotFoundError)
        throw AppError(FPort->errorString());
    if (error != QSerialPort::NoError)
        return QSerialPort::DataSetReadySignal | QSerialPort::ClearToSendSignal;
    return pinout;
}

bool TTelCom::serialDeviceGone()
{
    // The device counts as gone once a lost-line error was seen or its path no longer exists.
    return FPortLost || !QFileInfo::exists(FDevicePath);
}

// ---- Supervision

void TTelCom::ConnectingCheckTimerTimer()
{
    // A tick that waits for a device runs the event loop; the next tick must not start
    // inside it.
    if (FInTick)
        return;
    FInTick = true;
    logDetail("TTelCom.ConnectingCheckTimerTimer begin");
    try {
        // Adapters, V30Slim, both phones and TeleCoder all go to checkSerial.
        switch (FDeviceType) {
        case dtAtermIT31L_21L:
            checkRouter();
            break;
        case dtAndroidWifi:
            checkWifi();
            break;
        case dtAndroid:
            checkAndroid();
            break;
        default:
            checkSerial();
            break;
        }
    } catch (const std::exception& e) {
        logError("ConnectingCheckTimerTimer error. Message=" + QString::fromUtf8(e.what()));
    }
    logDetail("TTelCom.ConnectingCheckTimerTimer end");
    FInTick = false;
}

// A router whose DSR drops only loses Connecting; it is reopened once DSR is back. A port
// that has been closed or whose device has gone is reopened as well, or the line would
// never come back.
void TTelCom::checkRouter()
{
    // When DSR has come back after the line lost Connecting, the router is reopened. Unlike
    // Connect, reopenRouter sends no A or B port commands.
    if (GetConnecting()) {
        if (!FConnecting)
            reopenRouter();
        return;
    }
    // While DSR is down on an open, present port, the line only waits for DSR.
    FConnecting = false;
    FClientConnecting = false;
    if (!FPort->isOpen() || serialDeviceGone())
        reopenRouter();
}

void TTelCom::reopenRouter()
{
    ClosePort(true);
    try {
        openSerialPort();
        FConnecting = true;
        FClientConnecting = true;
        logDetail("再接続されました");
    } catch (const AppError& e) {
        logDetail("Connect Port Open error. Message=" + e.message());
    }
}

void TTelCom::checkWifi()
{
    try {
        // There are three cases: no server, so listen again; a phone with a known number, so send
        // it a keep-alive; a phone without a number, so run its set-up again. With no phone,
        // nothing happens.
        if (!GetConnecting()) {
            ClosePort(true);
            if (!listenForPhones())
                throw AppError(FTcpServer->errorString());
            FConnecting = TcpIsServerActive();
            logDetail("FConnecting=" + flagText(FConnecting));
        } else if (!FReceiver.FOwnTellNo.isEmpty() && TcpIsClientActive()) {
            logDetail("send KEEP_ALIVE_COMMAND begin");
            // The newest connection is the last in the list, and it is the phone.
            QTcpSocket* phone = FClients.last();
            phone->write(TTelComReceiver::KEEP_ALIVE_COMMAND);
            phone->flush();
        } else if (FReceiver.FOwnTellNo.isEmpty() && TcpIsClientActive()) {
            TcpClientConnIni();
        }
    } catch (const std::exception& e) {
        FConnecting = false;
        logError("server socket open error2. Message=" + QString::fromUtf8(e.what()));
    }
}

// An Android phone on Bluetooth is asked for its number until it gives one; then the line
// is left alone until the next Connect.
void TTelCom::checkAndroid()
{
    if (!FReceiver.FOwnTellNo.isEmpty())
        return;
    const QString ownNo = GetOwnTellNo(kCommandWaitMs);
    if (ownNo.isEmpty()) {
        logError("番号の取得に失敗しました。");
        return;
    }
    logError("dtAndroidのConnectingCheckTimer解除 FOwnTellNo=" + ownNo);
    // Ticks stop here until a later Connect starts the timer again.
    FConnectingCheckTimer.stop();
}

// A line whose device has gone is closed and opened again, with the device's set-up
// commands. A line that was reopened but whose set-up failed is tried again as well.
void TTelCom::checkSerial()
{
    // A reopen whose set-up command failed returns before FConnecting is set, so the next tick
    // closes and reopens again.
    if (GetConnecting() && FConnecting)
        return;
    // This clears the own number, so it is fetched again below.
    ClosePort(true);
    pumpMessages(kSettleMs);
    try {
        openSerialPort();
    } catch (const AppError& e) {
        FConnecting = false;
        FClientConnecting = false;
        logError("Connect Port Open error. Message=" + e.message());
        return;
    }
    if (asksOwnNumberOnOpen(FDeviceType)) {
        pumpMessages(kSettleMs);
        if (GetOwnTellNo(kCommandWaitMs).isEmpty()) {
            logDetail("番号の再取得に失敗しました。");
            return;
        }
    }
    if (isMobileOnCable(FDeviceType)) {
        pumpMessages(kSettleMs);
        if (!FSkipClip && !MobileRequestCTI(kCommandWaitMs)) {
            logDetail("携帯の再着信設定に失敗しました。");
            return;
        }
    }
    FConnecting = true;
    FClientConnecting = true;
    logDetail("再接続されました");
}

// ---- Serial port events

void TTelCom::serialReadyRead()
{
    const QByteArray chunk = FPort->readAll();
    if (isMobileOnCable(FDeviceType))
        FPort->clear(QSerialPort::Input);
    try {
        // Receiver exceptions are logged here rather than leaving the Qt slot.
        FReceiver.SerialReceived(chunk);
    } catch (const std::exception& e) {
        logError("Receive error. Message=" + QString::fromUtf8(e.what()));
    }
}

// A read or resource error means the device has gone or hung up. The owner hears of it once;
// the port is closed so that a dead line does not report the same error on every turn of
// the event loop, and the next tick reopens it.
void TTelCom::serialError(int error)
{
    // Other port errors, such as timeouts, are ignored.
    if (error != QSerialPort::ResourceError && error != QSerialPort::ReadError &&
        error != QSerialPort::WriteError)
        return;
    // A write error is reported every time but does not mark the line lost.
    const bool lineLost = error != QSerialPort::WriteError;
    if (lineLost && FPortLost)
        return;
    if (lineLost) {
        FPortLost = true;
        // The close runs after this signal handler has returned.
        QMetaObject::invokeMethod(this, &TTelCom::closeLostPort, Qt::QueuedConnection);
    }
    Q_EMIT OnError(error);
    logError("Called  Error Event. Errors=" + QString::number(error));
}

void TTelCom::closeLostPort()
{
    // If openSerialPort has run since the error, FPortLost is false and the new port stays open.
    if (FPortLost)
        closeSerialPort();
}

// ---- Wi-Fi phone connections

void TTelCom::TcpClientConnect()
{
    while (FTcpServer->isListening() && FTcpServer->hasPendingConnections()) {
        // This is a QPointer because set-up runs the event loop, during which the socket may be
        // deleted by TcpClientDisconnect.
        QPointer<QTcpSocket> socket = FTcpServer->nextPendingConnection();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { tcpReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this,
                [this, socket] { TcpClientDisconnect(socket); });
        connect(
            socket, &QTcpSocket::errorOccurred, this,
            [this, socket](QAbstractSocket::SocketError error) { TcpClientError(socket, error); });
        // The older list is taken before appending, so only earlier phones are closed, newest
        // first.
        const QList<QTcpSocket*> older = FClients;
        FClients.append(socket);
        logDetail("called TcpClientConnect event.");
        // Only the newest phone stays connected.
        for (auto it = older.crbegin(); it != older.crend(); ++it)
            (*it)->close();
        TcpClientConnIni();
        // A phone that disconnected during TcpClientConnIni is gone from FClients (or deleted) and
        // gets no connect signal.
        if (!socket || !FClients.contains(socket))
            continue; // the phone went away during its set-up
        FClientConnecting = true;
        Q_EMIT OnTcpClientConnect(socket);
    }
}

// A phone that was replaced by a newer one leaves the newer one's state alone.
void TTelCom::TcpClientDisconnect(QTcpSocket* socket)
{
    // Only this socket is removed; FClientConnecting drops only when no phone is left.
    FClients.removeAll(socket);
    if (FClients.isEmpty())
        FClientConnecting = false;
    Q_EMIT OnTcpClientDisconnect(socket);
    logDetail("called TcpClientDisconnect event.");
    // deleteLater is used because this runs inside the socket's own signal.
    socket->deleteLater();
}

// A phone closing its end is an ordinary disconnect, reported as such.
void TTelCom::TcpClientError(QTcpSocket* socket, QAbstractSocket::SocketError error)
{
    // Remote close is left to the disconnected handler.
    if (error == QAbstractSocket::RemoteHostClosedError)
        return;
    logDetail("TTelCom.TcpClientError ErrorCode=" + QString::number(int(error)));
    Q_EMIT OnTcpClientError(socket, error);
    logDetail("called TcpClientError event.");
}

void TTelCom::tcpReadyRead(QTcpSocket* socket)
{
    // The receiver's answers are written back to the socket that sent the data.
    FReceiver.TcpClientRead(socket->readAll(), [socket](const QByteArray& answer) {
        socket->write(answer);
        socket->flush();
    });
}
