// Feeds an arbitrary byte stream, in arbitrary pieces, to the frame reader of the messenger.
//
// Input: chunks, each a header byte whose low 7 bits are the chunk length (0: the rest of the
// input) and whose high bit makes the chunk's bytes repeat eight times (to reach long frames
// from short inputs). After each chunk the reader takes every frame that has arrived whole,
// as it does on a connection; a malformed frame ends the stream, as the connection is dropped.
// Every frame taken must be exactly the bytes a sender writes for it.
#include "messenger.h"

#include <QBuffer>
#include <QtEndian>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

QByteArray frameBytes(const Messenger::Frame& frame)
{
    QByteArray out(9, '\0');
    out[0] = frame.posted ? 'P' : 'C';
    qToBigEndian<qint32>(frame.identifier, out.data() + 1);
    qToBigEndian<quint32>(quint32(frame.data.size()), out.data() + 5);
    return out + frame.data;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray pending;
    size_t at = 0;
    while (at < size) {
        const uint8_t header = data[at++];
        const size_t wanted = header & 0x7F;
        const size_t length = wanted == 0 ? size - at : std::min(wanted, size - at);
        QByteArray chunk(reinterpret_cast<const char*>(data + at), qsizetype(length));
        at += length;
        if (header & 0x80)
            chunk = chunk.repeated(8);
        pending += chunk;

        QBuffer device(&pending);
        device.open(QIODevice::ReadOnly);
        Messenger::Frame frame;
        Messenger::FrameRead read;
        while ((read = Messenger::takeFrame(device, &frame)) == Messenger::FrameRead::Taken) {
            check(frame.data.size() <= qsizetype(Messenger::kMaxDataBytes));
            const QByteArray expected = frameBytes(frame);
            const qint64 end = device.pos();
            check(end >= expected.size());
            check(pending.mid(end - expected.size(), expected.size()) == expected);
            // A copy-data text ends at its first NUL and never holds one.
            check(!Messenger::copyDataText(frame.data).contains(QChar(0)));
        }
        const qint64 consumed = device.pos();
        device.close();
        if (read == Messenger::FrameRead::Malformed) {
            const char kind = pending.at(consumed);
            const quint32 announced = qFromBigEndian<quint32>(pending.constData() + consumed + 5);
            check((kind != 'C' && kind != 'P') || announced > Messenger::kMaxDataBytes);
            return 0;
        }
        // Nothing is left waiting that already forms a whole frame.
        const qint64 left = pending.size() - consumed;
        if (left >= 9)
            check(left < 9 + qint64(qFromBigEndian<quint32>(pending.constData() + consumed + 5)));
        pending.remove(0, consumed);
    }
    return 0;
}
