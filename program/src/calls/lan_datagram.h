#pragma once

#include "incoming_call.h"
#include "up_table.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The datagrams of the LAN notification as a client reads them: "TEL" + number + "," +
// LOG_NO + "," + port for a recorded call, "OTH" + nine "1"/"0" flags for a change of shared
// data. Kept apart from the socket so it can be checked on its own.
namespace LanDatagram {

// A receiver reads at most this many bytes of a datagram.
constexpr int kReadBytes = 40;

// What a datagram (at most kReadBytes of it, and its full size) says.
struct Parsed
{
    enum Kind
    {
        Call,
        Change,
        Malformed
    };
    Kind kind = Malformed;
    TCallRequest call;
    TUpTable flags;
    QString reason; // why it is malformed
};
Parsed parse(const QByteArray& bytes, qint64 fullSize);

// Items of a comma text: separated by commas, each trimmed; an item in double quotes may
// hold commas, and a doubled quote inside stands for one.
QStringList splitCommaText(const QString& text);

} // namespace LanDatagram
