/*
 * Decodes a picture field into a QImage, choosing BMP or JPEG by its first two bytes and logging
 * content that fails to decode.
 */
#include "picture.h"

#include "diag_log.h"

namespace Picture {

QImage load(const QByteArray& content)
{
    if (content.isEmpty())
        return QImage();
    const char* format = content.startsWith("BM") ? "BMP" : "JPEG";
    QImage image;
    if (!image.loadFromData(content, format))
        LogError(QStringLiteral("LoadPicture: not a readable %1 picture (%2 bytes)")
                     .arg(QLatin1String(format))
                     .arg(content.size()));
    return image;
}

} // namespace Picture
