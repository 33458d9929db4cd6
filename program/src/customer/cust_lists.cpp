/*
 * Turns rows of the three customer-card lists into cell texts, one string per column in a fixed
 * order. Optional numbers that are missing become empty cells.
 */
#include "cust_lists.h"

namespace {

QString numberText(const std::optional<int>& value)
{
    return value ? QString::number(*value) : QString();
}

} // namespace

namespace CustLists {

QStringList callCells(const TCallRow& row, bool useAccept)
{
    // The time shows a two-digit year and an hour with no leading zero. When useAccept is false
    // the support-number cell is left empty, but the column keeps its place.
    return QStringList{row.DT_FROM.toString(QStringLiteral("yy/MM/dd H:mm:ss")),
                       row.TEL_NO,
                       row.TEL_TYPE,
                       numberText(row.PORT_NO),
                       row.CALLER,
                       row.TEL_MEMO,
                       useAccept ? numberText(row.ACT_NO) : QString(),
                       row.CUST_TEL_NON,
                       row.READ_NAME,
                       QString::number(row.LOG_NO)};
}

QStringList telsCells(const TTelsRow& row)
{
    // Related numbers show three columns: the number, the caller and the reading.
    return QStringList{row.TEL_NO, row.CALLER, row.READ_NAME};
}

QStringList acceptCells(const TAcceptRow& row)
{
    // The seventh cell is always empty; it keeps the content text in the eighth column.
    return QStringList{row.ACT_DT.toString(QStringLiteral("yyyy/MM/dd HH:mm")),
                       row.TITLE,
                       row.TYPE_NAME,
                       row.RESULT_NAME,
                       row.USERNM,
                       QString::number(row.ACT_NO),
                       QString(),
                       row.CONTENT};
}

} // namespace CustLists
