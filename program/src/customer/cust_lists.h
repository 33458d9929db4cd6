#pragma once

#include "dm_cmn_rows.h"

#include <QStringList>

// The cells of the customer card's three lists, and of call rows wherever they are shown,
// built from the rows the data module reads. Each list has one row builder.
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

// Columns of a support-record row of the card; column 6 is left empty.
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

// A call row: the time in the main window's date format, the support record's number only
// when support records are in use.
QStringList callCells(const TCallRow& row, bool useAccept);
QStringList telsCells(const TTelsRow& row);
QStringList acceptCells(const TAcceptRow& row);

// Every row of a list through its row builder.
template<typename Row, typename Cells>
QList<QStringList> cellsOf(const QList<Row>& rows, Cells cells)
{
    QList<QStringList> texts;
    texts.reserve(rows.size());
    for (const Row& row : rows)
        texts << cells(row);
    return texts;
}

} // namespace CustLists
