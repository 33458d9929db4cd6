// The command side of a line: set-up commands for phones and routers and the waits for
// their replies. The replies themselves are recognised by the receiver while the wait runs
// the event loop.
#include "TelComMain.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTcpSocket>

namespace {

const QByteArray kCallerIdEnable = QByteArrayLiteral("AT+CLIP=1\r");
const QByteArray kPhoneOwnNumber = QByteArrayLiteral("AT+CNUM\r");
const QByteArray kAdapterOwnNumber = QByteArrayLiteral("\x02N\x03");
const QByteArray kRouterPortA = QByteArrayLiteral("AT$A16=1\r\n");
const QByteArray kRouterPortB = QByteArrayLiteral("AT$B16=1\r\n");

QString sent(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes);
}

QString message(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

} // namespace

bool TTelCom::MobileRequestCTI(int timeOut)
{
    logDetail("MobileRequestCTI begin");
    FReceiver.FRequestCTIResult.clear();
    FReceiver.FRequestCTIStep = 0;
    FReceiver.FCommandType = ctReceive;
    bool result = false;
    try {
        if (FDeviceType != dtAndroidWifi)
            sendCommand(kCallerIdEnable);
        if (FDeviceType != dtAndroidWifi || sendToPhone(kCallerIdEnable, "AT+CLIP=1")) {
            logDetail("SendMsg=" + sent(kCallerIdEnable));
            if (waitForReply(timeOut, FReceiver.FRequestCTIResult)) {
                logDetail("SendEchoOn FRequestCTIResult=" + FReceiver.FRequestCTIResult);
                result = FReceiver.FRequestCTIResult == QLatin1String("OK");
            } else {
                logError("MobileRequestCTI TimeOut");
            }
        }
    } catch (const std::exception& e) {
        logError("MobileRequestCTI error. Message=" + message(e));
        result = false;
    }
    restartWifiSupervision();
    return result;
}

QString TTelCom::GetOwnTellNo(int timeOut)
{
    QString ownNo;
    logDetail("GetOwnTellNo begin");
    FReceiver.FOwnTellNo.clear();
    FReceiver.FGetOwnTellNoResult.clear();
    FReceiver.FGetOwnTellNoStep = 0;
    FReceiver.FCommandType = ctOwnTelNo;
    const QByteArray command = FDeviceType == dtAlohaND3 ? kAdapterOwnNumber : kPhoneOwnNumber;
    try {
        if (FDeviceType != dtAndroidWifi)
            sendCommand(command);
        if (FDeviceType != dtAndroidWifi || sendToPhone(command, "AT+CNUM")) {
            logDetail("SendMsg=" + sent(command));
            if (waitForReply(timeOut, FReceiver.FGetOwnTellNoResult)) {
                logDetail("GetOwnTellNo FGetOwnTellNoResult=" + FReceiver.FGetOwnTellNoResult +
                          " FOwnTellNo=" + FReceiver.FOwnTellNo);
                if (FReceiver.FGetOwnTellNoResult == QLatin1String("OK"))
                    ownNo = FReceiver.FOwnTellNo.trimmed();
            } else {
                logError("GetOwnTellNo timeout");
            }
        }
    } catch (const std::exception& e) {
        logError("GetOwnTellNo error. Message=" + message(e));
    }
    restartWifiSupervision();
    return ownNo;
}

bool TTelCom::AltermRequestCTI(int port, int timeOut)
{
    logDetail("AltermRequestCTI begin");
    FReceiver.FCommandResult.clear();
    FReceiver.FCommandType = ctReqCti;
    try {
        const QByteArray command = port == 0 ? kRouterPortA : kRouterPortB;
        sendCommand(command);
        logDetail("SendMsg=" + sent(command));
        if (!waitForReply(timeOut, FReceiver.FCommandResult)) {
            logError("AltermRequestCTI timeout");
            return false;
        }
        logDetail("AltermRequestCTI FCommandResult=" + FReceiver.FCommandResult);
        return FReceiver.FCommandResult == QLatin1String("OK");
    } catch (const std::exception& e) {
        logError("AltermRequestCTI error. Message=" + message(e));
        return false;
    }
}

// Set-up of a phone that has just connected to the Wi-Fi line.
void TTelCom::TcpClientConnIni()
{
    logDetail("TTelCom.TcpClientConnIni begin");
    if (GetOwnTellNo(kCommandWaitMs).isEmpty()) {
        logError("番号の取得に失敗しました。");
        return;
    }
    if (!FSkipClip) {
        pumpMessages(kSettleMs);
        if (!MobileRequestCTI(kCommandWaitMs))
            logError("携帯の着信設定に失敗しました。");
    }
    logDetail("TTelCom.TcpClientConnIni end");
}

void TTelCom::sendCommand(const QByteArray& bytes)
{
    if (!FPort->isOpen())
        throw AppError("Port is not open: " + FDevicePath);
    if (FPort->write(bytes) != bytes.size())
        throw AppError(FPort->errorString());
    FPort->flush();
}

// Sends to the connected phone with supervision paused, so no keep-alive goes out while
// the command waits. The newest connection is the phone; older ones are being closed.
bool TTelCom::sendToPhone(const QByteArray& bytes, const char* command)
{
    if (FClients.isEmpty()) {
        logError("cannnot send message:" + QString::fromLatin1(command) +
                 "(reason=client disconnected.)");
        return false;
    }
    FConnectingCheckTimer.stop();
    QTcpSocket* phone = FClients.last();
    if (phone->write(bytes) != bytes.size())
        throw AppError(phone->errorString());
    phone->flush();
    return true;
}

void TTelCom::restartWifiSupervision()
{
    if (FDeviceType == dtAndroidWifi && FActive && !FConnectingCheckTimer.isActive())
        FConnectingCheckTimer.start();
}

// Runs the event loop until `reply` is filled or `timeOut` ms have passed. The deadline is
// measured on the monotonic clock: a wait must end even when the wall clock is set.
bool TTelCom::waitForReply(int timeOut, const QString& reply)
{
    const QDeadlineTimer deadline(qMax(timeOut, 0));
    while (reply.isEmpty()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(this, &TTelCom::replyArrived, &loop, &QEventLoop::quit);
        timer.start(int(qMax<qint64>(deadline.remainingTime(), 0)));
        loop.exec();
    }
    return true;
}

// Lets the line and the rest of the program run for `ms` milliseconds.
void TTelCom::pumpMessages(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}
