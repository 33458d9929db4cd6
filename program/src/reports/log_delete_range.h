#pragma once

#include <QDate>
#include <QString>

// The period of the call-history deletion: whole months, each bound typed as a year and a
// month. No widgets.
namespace LogDeleteRange {

struct Bound
{
    enum State
    {
        NotGiven, // year and month both empty
        Invalid,  // given, but not a month of a year
        Valid
    };
    State state = NotGiven;
    QDate first; // the first day of the month (Valid only)
};

// A bound is given when its year or its month is not empty (blanks around them are
// ignored). It is valid when the year is a number of one to four digits (one or two digits
// count in the current century, as a typed short year does) from 1 to 9999 and the month a
// number from 1 to 12. Full-width digits are taken as digits.
Bound read(const QString& year, const QString& month);

// The first day of the month after the bound's month: the end bound is exclusive there, so
// that its whole month is included. Null when that day is past the last date the database
// holds (9999/12/31): there is then no upper limit at all.
QDate dayAfterMonth(const QDate& first);

// The question asked before `count` calls are deleted: the months of the range ("2025/04～
// 2025/06", one side empty when only one bound is given) or the whole history, and the count;
// then, when there are any, how many memos go with the calls and that the support records
// about them stay without their link to the call.
QString confirmationText(const Bound& from, const Bound& to, qint64 count, qint64 memos = 0,
                         qint64 supportRecords = 0);

// What a deletion reports: how many calls went, or that the period held none.
QString doneText(qint64 deleted);

} // namespace LogDeleteRange
