#include "codec.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {

constexpr const char* kCodecName = "Windows-31J";

} // namespace

namespace Sjis {

QByteArray encode(const QString& text)
{
    QStringEncoder encoder(kCodecName, QStringConverter::Flag::Stateless);
    QByteArray out;
    out.reserve(text.size() * 2);
    // The ICU encoder drops characters it cannot map; encode one code point at a time so
    // each unmappable one becomes "?" as the original platform does.
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QStringView piece = QStringView(text).mid(i, len);
        const QByteArray bytes = encoder.encode(piece);
        if (encoder.hasError() || (bytes.isEmpty() && !piece.isEmpty())) {
            encoder.resetState();
            out.append('?');
        } else {
            out.append(bytes);
        }
        i += len;
    }
    return out;
}

QString decode(const QByteArray& bytes)
{
    QStringDecoder decoder(kCodecName, QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

int byteLength(const QString& text)
{
    return int(encode(text).size());
}

QString leftBytes(const QString& text, int maxBytes)
{
    int used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype len = (text.at(i).isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const int width = byteLength(text.mid(i, len));
        if (used + width > maxBytes)
            break;
        used += width;
        i += len;
    }
    return text.left(i);
}

QByteArray cutToBytes(const QByteArray& bytes, int maxBytes)
{
    if (bytes.size() <= maxBytes)
        return bytes;
    qsizetype end = 0;
    while (end < bytes.size()) {
        const uchar lead = uchar(bytes.at(end));
        const qsizetype width =
            (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC) ? 2 : 1;
        if (end + width > maxBytes)
            break;
        end += width;
    }
    return bytes.left(end);
}

} // namespace Sjis
