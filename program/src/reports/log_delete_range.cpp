#include "log_delete_range.h"

#include "clock.h"

#include <QRegularExpression>

namespace LogDeleteRange {

namespace {

// A whole number of one to `maxDigits` decimal digits, or -1.
int digitsValue(const QString& text, int maxDigits)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (text.isEmpty() || text.size() > maxDigits || !digits.match(text).hasMatch())
        return -1;
    return text.toInt();
}

} // namespace

Bound read(const QString& year, const QString& month)
{
    const QString y = year.trimmed();
    const QString m = month.trimmed();
    Bound bound;
    if (y.isEmpty() && m.isEmpty())
        return bound;
    bound.state = Bound::Invalid;
    int yearValue = digitsValue(y, 4);
    const int monthValue = digitsValue(m, 2);
    if (yearValue < 0 || monthValue < 1 || monthValue > 12)
        return bound;
    if (y.size() <= 2)
        yearValue += Clock::now().date().year() / 100 * 100;
    if (yearValue < 1)
        return bound;
    bound.first = QDate(yearValue, monthValue, 1);
    bound.state = bound.first.isValid() ? Bound::Valid : Bound::Invalid;
    return bound;
}

QDate dayAfterMonth(const QDate& first)
{
    const QDate next = first.addMonths(1);
    return next.year() > 9999 ? QDate() : next;
}

} // namespace LogDeleteRange
