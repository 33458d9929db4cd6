#pragma once

#include "cust_lists.h"
#include "dm_cmn_rows.h"

#include <QStringList>

// The cells of the main window's support list; its call list has the columns and the row
// builder of a call row (CustLists::callCells, cust_lists.h).
namespace CallLists {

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

QStringList acceptCells(const TAcceptRow& row);

} // namespace CallLists
