#include "text_helpers.h"

#include <QLocale>

QString QuotedStr(const QString& text)
{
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
    if (at.month() < birth.month() || (at.month() == birth.month() && at.day() < birth.day()))
        --years;
    return years;
}

QString GroupedNumber(qint64 value)
{
    return QLocale(QLocale::English).toString(value);
}
