#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

// What the call totals count or list: the calls of a period whose number has a phone-book
// entry, optionally of one direction, one number or one representative number.

enum class TTotalGrouping
{
    PerNumber = 0,  // per telephone number (TELS.TEL_NO)
    PerCustomer = 1 // per representative number (TELS.CUST_TEL_NON)
};

enum class TTotalDirection
{
    Incoming = 0, // "着信"
    Outgoing = 1, // "発信"
    All = 2
};

struct TTotalCriteria
{
    QDate from; // first day, from 0:00:00
    QDate to;   // last day, up to its very end (every call before the next day's 0:00:00)
    TTotalDirection direction = TTotalDirection::Incoming;
    TTotalGrouping grouping = TTotalGrouping::PerNumber;
    QString telNo;      // when not empty: only the calls of this number
    QString custTelNon; // when not empty: only the numbers of this representative number
};

// A call of the call list, with the caller's name from the phone book. PORT_NO is missing
// when the call has none.
struct TTotalCallRow
{
    int LOG_NO = 0;
    QDateTime DT_FROM;
    QString TEL_NO;
    QString CALLER;
    QString TEL_TYPE;
    std::optional<int> PORT_NO;
    QString TEL_MEMO;
};
