#pragma once

#include "app_error.h"
#include "telcom_recognisers.h"
#include "telcom_types.h"

#include <QAbstractSocket>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>

#include <memory>

class QTcpServer;
class QTcpSocket;
class TTelComLogger;

// One caller-ID line: a serial port with an adapter, router or phone behind it, or a TCP
// port that an Android phone on Wi-Fi connects to. The line is opened with the settings of
// its device type, supervised by a timer of its own and reopened when lost; caller numbers
// are reported through OnReceivedTelNo. Each line keeps a daily log,
// "TelCom" + port + "_" + yyyymmdd + ".log".
//
// Everything runs on the thread that owns the object. The commands and the pauses inside
// Connect and the supervision tick run the event loop while they wait, so device data is
// processed, and the owner's handlers may run, inside them.
class TTelCom : public QObject, private TTelComLine
{
    Q_OBJECT

public:
    static constexpr const char* kVersion = "3.2.1.33";
    // Waits of the set-up commands, and the pause that lets a phone settle between opening
    // and the next command.
    static constexpr int kCommandWaitMs = 10000;
    static constexpr int kRouterWaitMs = 3000;
    static constexpr int kSettleMs = 500;

    explicit TTelCom(QObject* owner = nullptr);
    ~TTelCom() override;

    // Opens the line; throws AppError with the user's message when it cannot be used.
    // `connectingCheckInterval` is the supervision period in ms; an empty `logDir` means the
    // program's folder.
    void Connect(int portNo, TDeviceType deviceType, bool skipClip, int connectingCheckInterval,
                 const QString& logDir, bool detailLog);
    void Disconnect();
    void ClosePort(bool clearOwnNumber);
    // Whether the line is usable now.
    bool GetConnecting();
    bool TcpIsServerActive();
    bool TcpIsClientActive();

    // Device commands; each waits up to `timeOut` ms for its reply.
    bool MobileRequestCTI(int timeOut);
    // The own number, or empty when the device did not give one.
    QString GetOwnTellNo(int timeOut);
    // `port` 0 is the router's A port, 1 its B port.
    bool AltermRequestCTI(int port, int timeOut);
    void TcpClientConnIni();

    int PortNo() const { return FPortNo; }
    void setPortNo(int portNo) { FPortNo = portNo; }
    QString SelfTelNo() const { return FReceiver.FOwnTellNo; }
    bool Connecting() const { return FConnecting; }
    bool Active() const { return FActive; }
    QString Version() const { return FVersion; }
    QString DispName() const { return FDispName; }
    void setDispName(const QString& name) { FDispName = name; }
    QString ReadName() const { return FReadName; }
    void setReadName(const QString& name) { FReadName = name; }
    int Flg() const { return FFlg; }
    void setFlg(int flg) { FFlg = flg; }
    bool ClientConnecting() const { return FClientConnecting; }
    void setClientConnecting(bool connecting) { FClientConnecting = connecting; }
    TDeviceType DeviceType() const { return FDeviceType; }

    // The address a Wi-Fi line listens on; every interface unless set.
    void setTcpListenAddress(const QHostAddress& address) { FListenAddress = address; }
    // The port the Wi-Fi line listens on while it is active.
    quint16 tcpServerPort() const;
    // The receive state, for diagnostics.
    const TTelComReceiver& receiver() const { return FReceiver; }

Q_SIGNALS:
    void OnReceivedTelNo(const QString& telNo, qint16 subPort);
    // Qt's serial-port error number (resource, read or write error).
    void OnError(int errors);
    void OnTcpClientConnect(QTcpSocket* socket);
    void OnTcpClientDisconnect(QTcpSocket* socket);
    void OnTcpClientError(QTcpSocket* socket, QAbstractSocket::SocketError errorEvent);
    void OnReceiveSMSResponse(const QString& phoneNo, const QString& centerTime,
                              const QString& smsMessage);
    void OnReceiveSMSRecieve(const QString& phoneNo, const QString& smsMessage);
    // A command's reply has arrived; wakes the waits.
    void replyArrived(QPrivateSignal);

private:
    // TTelComLine
    void logDetail(const QString& text) override;
    void logError(const QString& text) override;
    void receiveBufferCut(const QString& text) override;
    qint64 sendToDevice(const QByteArray& bytes) override;
    void receivedTelNo(const QString& telNo, qint16 subPort) override;
    void smsResponse(const QString& phoneNo, const QString& centerTime,
                     const QString& message) override;
    void smsReceived(const QString& phoneNo, const QString& message) override;
    void replyStored() override;

    QString resolveLogDir(const QString& logDir) const;
    void logConnectSettings(int portNo, TDeviceType deviceType, int connectingCheckInterval,
                            const QString& logDir, const QString& availableLogDir);
    void openTcpServer();
    bool listenForPhones();
    void connectSerial();
    void openSerialPort();
    void applySerialSettings();
    void applySetting(bool done, const QString& name);
    void closeTcpServer();
    void closeSerialPort();
    void startDeviceCommands();
    bool serialDeviceGone();

    // Supervision.
    void ConnectingCheckTimerTimer();
    void checkRouter();
    void checkWifi();
    void checkAndroid();
    void checkSerial();
    void reopenRouter();
    QSerialPort::PinoutSignals readPinout();

    // Serial port and TCP server events.
    void serialReadyRead();
    void serialError(int error);
    void closeLostPort();
    void TcpClientConnect();
    void TcpClientDisconnect(QTcpSocket* socket);
    void TcpClientError(QTcpSocket* socket, QAbstractSocket::SocketError error);
    void tcpReadyRead(QTcpSocket* socket);

    // Commands (telcom_commands.cpp).
    void sendCommand(const QByteArray& bytes);
    bool sendToPhone(const QByteArray& bytes, const char* command);
    bool waitForReply(int timeOut, const QString& reply);
    void pumpMessages(int ms);
    void restartWifiSupervision();

    QSerialPort* FPort;
    QTcpServer* FTcpServer;
    QList<QTcpSocket*> FClients; // oldest first
    QTimer FConnectingCheckTimer;
    std::unique_ptr<TTelComLogger> FLogger;
    TTelComReceiver FReceiver;
    QHostAddress FListenAddress = QHostAddress::Any;
    QString FDevicePath;

    TDeviceType FDeviceType = dtAlohaUSB;
    int FPortNo = 0;
    bool FDetailLog = false;
    bool FSkipClip = false;
    bool FConnecting = false;
    bool FClientConnecting = false;
    bool FActive = false;
    bool FPortLost = false;
    bool FInTick = false;
    QString FVersion;
    QString FDispName;
    QString FReadName;
    int FFlg = 0;
};
