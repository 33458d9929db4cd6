/*
 * Turns one support-list row into its display texts, one per AcceptColumn and in that order.
 */
#include "call_lists.h"

namespace CallLists {

QStringList acceptCells(const TAcceptRow& row)
{
    // The time shows to the minute, and a row without a customer number gets an empty cell.
    return QStringList{row.ACT_DT.toString(QStringLiteral("yyyy/MM/dd HH:mm")),
                       row.CUST_NAME,
                       row.TITLE,
                       row.TYPE_NAME,
                       row.RESULT_NAME,
                       row.USERNM,
                       QString::number(row.ACT_NO),
                       row.CUST_NO ? QString::number(*row.CUST_NO) : QString(),
                       row.CUST_TEL_NON,
                       row.CONTENT};
}

} // namespace CallLists
