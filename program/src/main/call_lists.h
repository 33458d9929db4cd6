#pragma once

#include "cust_lists.h"

#include <QDate>
#include <QList>
#include <QStringList>

class TdmCmn;

// The rows of the main window's two day lists, read without widgets.
namespace CallLists {

// Direction filter of the call list (the items of RadioGroup1).
enum class Direction
{
    Incoming = 0,
    Outgoing = 1,
    All = 2
};

// A call-list row has the columns of CustLists::LogColumn (cust_lists.h).

// Columns of a support-list row.
enum AcceptColumn
{
    AcceptDateTime = 0,
    AcceptCustName,
    AcceptTitle,
    AcceptType,
    AcceptResult,
    AcceptUser,
    AcceptActNo,
    AcceptCustNo,
    AcceptCustTelNon,
    AcceptContent,
    AcceptColumnCount
};

// The calls of `day`, newest first, one row per call with LogColumnCount texts. The support
// record column stays empty unless support records are in use.
QList<QStringList> logRows(TdmCmn& dm, const QDate& day, Direction direction, bool useAccept);

// The support records of `day` of customers that are not deleted, newest first.
QList<QStringList> acceptRows(TdmCmn& dm, const QDate& day);

} // namespace CallLists
