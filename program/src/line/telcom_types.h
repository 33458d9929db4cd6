#pragma once

#include <QString>

// The kinds of caller-ID device a line can have. The ordinals are what the owner passes and
// the names are what the line's log shows, so neither may change.
enum TDeviceType
{
    dtAlohaUSB,
    dtAlohaND3,
    dtAlohaND4,
    dtV30Slim,
    dtAtermIT31L_21L,
    dtDocomo,
    dtSoftBank,
    dtAndroid,
    dtTeleCoder,
    dtAndroidWifi
};

constexpr int kDeviceTypeCount = dtAndroidWifi + 1;

QString DeviceTypeName(TDeviceType type);

// Which reply a line is waiting for. A state stays until the next command sets another.
enum TCommandType
{
    ctReqCti,  // a router's CTI-enable reply
    ctReceive, // normal receiving; a phone's reply to the caller-ID enable
    ctOwnTelNo // the reply to an own-number request
};
