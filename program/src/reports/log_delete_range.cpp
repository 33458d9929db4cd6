/*
 * Reads the year and month typed for one end of a log deletion range, and builds the texts shown
 * before and after the deletion. read turns the two boxes into a Bound: both empty means no bound,
 * anything unreadable is Invalid, and otherwise it holds the first day of that month.
 * dayAfterMonth gives the exclusive end of a month that starts at a given day. Counts in the
 * messages go through GroupedNumber.
 */
#include "log_delete_range.h"

#include "clock.h"

#include "text_helpers.h"

namespace LogDeleteRange {

namespace {

// A whole number of one to `maxDigits` decimal digits, or -1. Full-width digits count as
// digits: a Japanese input method left in full-width mode types them.
int digitsValue(const QString& text, int maxDigits)
{
    // The callers pass trimmed text. At most 4 digits, so the value always fits in an int; "20245"
    // gives -1.
    if (text.isEmpty() || text.size() > maxDigits)
        return -1;
    int value = 0;
    for (const QChar c : text) {
        const int digit = c.digitValue();
        if (digit < 0)
            return -1;
        value = value * 10 + digit;
    }
    return value;
}

QString monthText(const Bound& bound)
{
    return bound.state == Bound::Valid ? bound.first.toString(QStringLiteral("yyyy/MM"))
                                       : QString();
}

} // namespace

Bound read(const QString& year, const QString& month)
{
    const QString y = year.trimmed();
    const QString m = month.trimmed();
    Bound bound;
    // Both boxes empty leaves the default Bound untouched; one box filled and the other empty is
    // Invalid.
    if (y.isEmpty() && m.isEmpty())
        return bound;
    bound.state = Bound::Invalid;
    int yearValue = digitsValue(y, 4);
    const int monthValue = digitsValue(m, 2);
    // A month of 0 or 13 and above, or a missing year, is refused.
    if (yearValue < 0 || monthValue < 1 || monthValue > 12)
        return bound;
    if (y.size() <= 2)
        yearValue += Clock::now().date().year() / 100 * 100;
    // "0" or "0000" gives 0 and is refused; "00" becomes 2000.
    if (yearValue < 1)
        return bound;
    bound.first = QDate(yearValue, monthValue, 1);
    bound.state = bound.first.isValid() ? Bound::Valid : Bound::Invalid;
    return bound;
}

QDate dayAfterMonth(const QDate& first)
{
    const QDate next = first.addMonths(1);
    // For example, 2024/12/01 gives 2025/01/01. December 9999 would move past year 9999, so it
    // gives an invalid date instead.
    return next.year() > 9999 ? QDate() : next;
}

QString confirmationText(const Bound& from, const Bound& to, qint64 count, qint64 memos,
                         qint64 supportRecords)
{
    // The wording for all history is used only when neither bound is Valid; otherwise a missing
    // end shows as an empty month, such as "2024/01～ ".
    const QString what =
        from.state != Bound::Valid && to.state != Bound::Valid
            ? QStringLiteral("すべての発着信履歴 %1件を削除します。").arg(GroupedNumber(count))
            : QStringLiteral("%1～%2 の %3件を削除します。")
                  .arg(monthText(from), monthText(to), GroupedNumber(count));
    QString consequences;
    // Each extra line ends with CR LF and appears only for a nonzero count.
    if (memos > 0)
        consequences += QStringLiteral("このうち %1件の履歴に入力されたメモも削除されます。\r\n")
                            .arg(GroupedNumber(memos));
    if (supportRecords > 0)
        consequences += QStringLiteral("これらの履歴に関連付けられた対応履歴 %1件は削除されずに"
                                       "残り、発着信履歴との関連付けだけが解除されます。\r\n")
                            .arg(GroupedNumber(supportRecords));
    if (consequences.isEmpty())
        return what + QStringLiteral("よろしいですか？");
    return what + QStringLiteral("\r\n") + consequences + QStringLiteral("よろしいですか？");
}

QString doneText(qint64 deleted)
{
    // Zero deleted gives the message for no data in the period.
    if (deleted == 0)
        return QStringLiteral("指定された期間の発着信履歴データはありません。");
    return QStringLiteral("発着信履歴データを%1件削除しました。").arg(GroupedNumber(deleted));
}

} // namespace LogDeleteRange
