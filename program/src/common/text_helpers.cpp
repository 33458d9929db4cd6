/*
 * Holds small text conversions shared across windows: quoting, URL encoding, line-end conversion,
 * authority labels, ages, grouped numbers and typed dates. ParseTypedDate narrows full-width
 * characters, then tries a compact and a separated pattern, resolving two-digit years relative to
 * the date it is given.
 */
#include "text_helpers.h"

#include <QLocale>
#include <QRegularExpression>

QString QuotedStr(const QString& text)
{
    // Copies first because replace works in place; O'Neil becomes 'O''Neil'.
    return '\'' + QString(text).replace('\'', QLatin1String("''")) + '\'';
}

QString DoubleQuotedStr(const QString& text)
{
    return '"' + text + '"';
}

QString TextOrNull(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("null") : text;
}

QString UrlEncode(const QString& text)
{
    // Bytes of 0x80 and above match neither test, so every byte of a multibyte UTF-8 character is
    // escaped; one kana gives three "%xx".
    static const QByteArray kept = QByteArrayLiteral("@*._-$!'()");
    QString out;
    for (const char c : text.toUtf8()) {
        const auto byte = static_cast<unsigned char>(c);
        const bool alnum = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9');
        if (alnum || kept.contains(c))
            out += QLatin1Char(c);
        else if (c == ' ')
            out += '+';
        else
            out += '%' + QString::number(byte, 16).rightJustified(2, '0');
    }
    return out;
}

QString AuthorityText(int authority)
{
    if (authority == 1)
        return QStringLiteral("一般");
    if (authority == 9999)
        return QStringLiteral("管理者");
    return QString();
}

int AuthorityIndex(const QString& authority)
{
    if (authority == QLatin1String("1"))
        return 0;
    if (authority == QLatin1String("9999"))
        return 1;
    return -1;
}

int AgeInYears(const QDate& birth, const QDate& at)
{
    int years = at.year() - birth.year();
    // Someone born on 29 February gets a year older on 1 March in non-leap years, because on 28
    // February the day 28 is below 29.
    if (at.month() < birth.month() || (at.month() == birth.month() && at.day() < birth.day()))
        --years;
    return years;
}

QString LfLines(const QString& text)
{
    QString lines = text;
    // CR LF is replaced first; otherwise the lone-CR pass would turn each CR LF into two line
    // ends.
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return lines;
}

QString CrLfLines(const QString& text)
{
    // Normalising to LF first keeps existing CR LF from becoming "\r\r\n".
    return LfLines(text).replace(QLatin1Char('\n'), QLatin1String("\r\n"));
}

namespace {

int yearOf(const QString& digits, const QDate& today)
{
    const int year = digits.toInt();
    if (digits.size() != 2)
        return year;
    const int inThisCentury = today.year() / 100 * 100 + year;
    // With today in 2024, "44" gives 2044 (not above 2044), while "45" gives 2045 > 2044, so 1945.
    return inThisCentury > today.year() + 20 ? inThisCentury - 100 : inThisCentury;
}

} // namespace

QDate ParseTypedDate(const QString& text, const QDate& today)
{
    QString narrow;
    for (const QChar c : text.trimmed()) {
        const char16_t u = c.unicode();
        // Full-width ASCII is shifted down by 0xFEE0, so "２０２４/１/５" matches the patterns.
        narrow += u >= 0xFF01 && u <= 0xFF5E ? QChar(char16_t(u - 0xFEE0)) : c;
    }
    static const QRegularExpression compact(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
    static const QRegularExpression separated(
        QStringLiteral("^(\\d{4}|\\d{2})[/.-](\\d{1,2})[/.-](\\d{1,2})$"));
    // Eight digits with no separators are tried first. A month or day out of range still matches,
    // and the QDate constructor then gives an invalid date.
    QRegularExpressionMatch match = compact.match(narrow);
    if (!match.hasMatch())
        match = separated.match(narrow);
    if (!match.hasMatch())
        return QDate();
    return QDate(yearOf(match.captured(1), today), match.captured(2).toInt(),
                 match.captured(3).toInt());
}

QString GroupedNumber(qint64 value)
{
    // A fixed English locale keeps the comma grouping whatever the system locale is.
    return QLocale(QLocale::English).toString(value);
}
