#pragma once

#include "dm_cmn_rows.h"
#include "row_reader.h"

#include <QDate>
#include <QList>
#include <QString>

#include <memory>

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
// name and number and the names of type, result and user; the content is not read (the list
// does not show it). With neither inTitle nor inContent the text sets no condition. Every
// value is bound.
//
// The time and number of every hit are read at once (on the data module's sqlWork2) and put
// in order; the records themselves are read by number, a page at a time, as the list takes
// them (TKeyedReader): a record deleted by then, or whose customer was deleted, is left out;
// one changed by then shows as it is now.
std::unique_ptr<TRowReader<TAcceptRow>> find(TdmCmn& dm, const TAcceptSearch& search);
// Every hit of find() at once.
QList<TAcceptRow> run(TdmCmn& dm, const TAcceptSearch& search);

} // namespace AcceptSearch
