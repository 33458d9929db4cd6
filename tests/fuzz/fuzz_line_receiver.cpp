// Feeds arbitrary chunks to the line receiver, for every device type and command state.
//
// Input: byte 0 picks the device type, byte 1 the starting command state and reply steps and
// whether device writes succeed. Then chunks: a header byte whose low 7 bits are the chunk
// length (0: the rest of the input) and whose high bit moves the command state on before
// the chunk. The clock is fixed and moves on by whole seconds between chunks, so the repeat
// rules are exercised and every run is reproducible.
#include "clock.h"
#include "telcom_recognisers.h"

#include <QDateTime>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

class FuzzLine : public TTelComLine
{
public:
    bool writesSucceed = true;

    void logDetail(const QString& text) override { sink += text.size(); }
    void logError(const QString& text) override { sink += text.size(); }
    void receiveBufferCut(const QString& text) override { sink += text.size(); }
    qint64 sendToDevice(const QByteArray& bytes) override
    {
        return writesSucceed ? bytes.size() : -1;
    }
    void receivedTelNo(const QString& telNo, qint16 subPort) override
    {
        sink += telNo.size() + subPort;
    }
    void smsResponse(const QString& phoneNo, const QString& centerTime,
                     const QString& message) override
    {
        if (phoneNo.isEmpty() || centerTime.isEmpty() || message.isEmpty())
            std::abort();
    }
    void smsReceived(const QString& phoneNo, const QString& message) override
    {
        if (phoneNo.isEmpty() || message.isEmpty())
            std::abort();
    }
    void replyStored() override { ++sink; }

    qint64 sink = 0;
};

TCommandType nextState(TCommandType state)
{
    return TCommandType((int(state) + 1) % 3);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    Clock::setFixed(QDateTime(QDate(2012, 5, 1), QTime(23, 59, 50)));
    FuzzLine line;
    TTelComReceiver receiver(line);
    receiver.setDeviceType(TDeviceType(data[0] % kDeviceTypeCount));
    receiver.FCommandType = TCommandType(data[1] % 3);
    receiver.FRequestCTIStep = (data[1] >> 2) & 1;
    receiver.FGetOwnTellNoStep = (data[1] >> 3) & 1;
    line.writesSucceed = !(data[1] & 0x10);
    const auto answer = [&line](const QByteArray& bytes) { line.sink += bytes.size(); };

    size_t at = 2;
    while (at < size) {
        const uint8_t header = data[at++];
        if (header & 0x80)
            receiver.FCommandType = nextState(receiver.FCommandType);
        const size_t wanted = header & 0x7F;
        const size_t length = wanted == 0 ? size - at : qMin(wanted, size - at);
        const QByteArray chunk(reinterpret_cast<const char*>(data + at), qsizetype(length));
        at += length;
        if (receiver.deviceType() == dtAndroidWifi)
            receiver.TcpClientRead(chunk, answer);
        else
            receiver.SerialReceived(chunk);
        if (receiver.FDeviceText.size() > TTelComReceiver::kMaxDeviceText)
            std::abort();
        Clock::advanceMs(1000 * qint64(header % 7));
    }
    return 0;
}
