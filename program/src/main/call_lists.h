#pragma once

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

// Columns of a call-list row.
enum LogColumn
{
    LogDateTime = 0,
    LogTelNo,
    LogType,
    LogPort,
    LogCaller,
    LogMemo,
    LogActNo,
    LogCustTelNon,
    LogReadName,
    LogLogNo,
    LogColumnCount
};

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
