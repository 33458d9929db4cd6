#pragma once

#include <QList>
#include <QStringList>

class FbQuery;
class TdmCmn;

// The rows of the customer card's three lists, read without widgets. `custKey` is the
// card's representative number without hyphens; an empty key or a custNo of -1 lists
// nothing.
namespace CustLists {

// Columns of a related-numbers row.
enum TelsColumn
{
    TelsTelNo = 0,
    TelsCaller,
    TelsReadName,
    TelsColumnCount
};

// Columns of a call row, the same in the main window's call list and the card's.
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

// Columns of a support-record row; column 6 is left empty.
enum AcceptColumn
{
    AcceptDateTime = 0,
    AcceptTitle,
    AcceptType,
    AcceptResult,
    AcceptUser,
    AcceptActNo,
    AcceptSpare,
    AcceptContent,
    AcceptColumnCount
};

// One call row from a select of LOG joined with TELS (CUST_TEL_NON, CALLER, READ_NAME) and
// ACCEPT_T (ACT_NO). The support column stays empty unless support records are in use.
QStringList logRow(const FbQuery& r, bool useAccept);

// The phone-book numbers that name the customer, by number.
QList<QStringList> telsRows(TdmCmn& dm, const QString& custKey);

// Every call from or to those numbers, newest first; a call with several support records
// gives one row per record. The support column stays empty unless support records are in use.
QList<QStringList> logRows(TdmCmn& dm, const QString& custKey, bool useAccept);

// The customer's support records, newest first.
QList<QStringList> acceptRows(TdmCmn& dm, int custNo);

} // namespace CustLists
