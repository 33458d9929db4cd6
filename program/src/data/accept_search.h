#pragma once

#include "dm_cmn_rows.h"

#include <QDate>
#include <QList>
#include <QString>

class TdmCmn;

// The conditions of the support-record search; empty or null fields set no condition.
struct TAcceptSearch
{
    QDate from;      // on or after this day
    QDate to;        // up to the end of this day
    int custNo = -1; // one customer (-1: every customer)
    QString text;    // contained in the title and/or the content, taken literally
    bool inTitle = true;
    bool inContent = true;
    QString typeId;   // support type
    QString resultId; // support result
    QString userId;   // the user who handled it
};

namespace AcceptSearch {

// The support records of customers that are not deleted that meet every condition of
// `search`, newest first (records of the same moment by ACT_NO, highest first), with customer
// name and number, on the data module's sqlWork2.
// With neither inTitle nor inContent the text sets no condition. Every value is bound.
QList<TAcceptRow> run(TdmCmn& dm, const TAcceptSearch& search);

} // namespace AcceptSearch
