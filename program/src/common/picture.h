#pragma once

#include <QByteArray>
#include <QImage>

// A picture kept in a database field: empty content is no picture; content beginning with
// "BM" is a bitmap, anything else JPEG. Content that does not decode gives a null image and
// an error-log line.
namespace Picture {

QImage load(const QByteArray& content);

} // namespace Picture
