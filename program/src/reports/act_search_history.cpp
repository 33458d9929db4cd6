/*
 * Keeps the search-text history as a list of at most kMaxTexts entries and converts it to and from
 * one comma text under SEARCH/CONENT_STRING in the settings file. add appends to the list and
 * trims it, save writes it through toCommaText, and load reads it back through fromCommaText. The
 * quoting chosen by needsQuotes covers exactly what fromCommaText would otherwise split on, so a
 * non-empty item reads back unchanged.
 */
#include "act_search_history.h"

#include "ini_file.h"

namespace ActSearchHistory {

namespace {

// Quotes exactly the characters fromCommaText treats as separators (code points up to 0x20 and
// commas), plus the quote itself; "a b" is written as "a b" in quotes, while "abc" stays bare.
bool needsQuotes(const QString& item)
{
    if (item.isEmpty())
        return true;
    for (const QChar c : item)
        if (c.unicode() <= 0x20 || c == QLatin1Char(',') || c == QLatin1Char('"'))
            return true;
    return false;
}

bool isSeparator(QChar c)
{
    return c.unicode() <= 0x20 || c == QLatin1Char(',');
}

} // namespace

void add(QStringList& texts, const QString& text)
{
    if (text.isEmpty())
        return;
    // A text already present keeps its old place and is not moved to the end.
    if (!texts.contains(text))
        texts << text;
    // A while loop rather than an if, because the list passed in may already hold more than
    // kMaxTexts; the front entries, the oldest, go first.
    while (texts.size() > kMaxTexts)
        texts.removeFirst();
}

QString toCommaText(const QStringList& texts)
{
    QStringList items;
    for (const QString& text : texts) {
        if (!needsQuotes(text)) {
            items << text;
            continue;
        }
        QString quoted = text;
        // Inner quotes are doubled, so say "hi" is written as "say ""hi""" with the outer quotes
        // added.
        quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
        items << QLatin1Char('"') + quoted + QLatin1Char('"');
    }
    return items.join(QLatin1Char(','));
}

QStringList fromCommaText(const QString& text)
{
    QStringList items;
    const int n = int(text.size());
    int i = 0;
    while (i < n && text.at(i).unicode() <= 0x20)
        ++i;
    while (i < n) {
        QString item;
        if (text.at(i) == QLatin1Char('"')) {
            ++i;
            // Inside quotes, a doubled quote yields one quote character and a single quote ends
            // the item. An unterminated quote takes the rest of the text.
            while (i < n) {
                if (text.at(i) == QLatin1Char('"')) {
                    if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text.at(i++);
            }
        } else {
            // A quote in the middle of a bare item is kept as an ordinary character.
            while (i < n && !isSeparator(text.at(i)))
                item += text.at(i++);
        }
        // Empty items are dropped, so "a,,b" reads as [a, b] and a quoted empty item vanishes.
        if (!item.isEmpty())
            items << item;
        while (i < n && text.at(i).unicode() <= 0x20)
            ++i;
        // At most one comma is taken between items, with blanks skipped around it. "a b" also
        // gives [a, b] because the blank already ended the first item.
        if (i < n && text.at(i) == QLatin1Char(',')) {
            ++i;
            while (i < n && text.at(i).unicode() <= 0x20)
                ++i;
        }
    }
    return items;
}

QStringList load()
{
    return fromCommaText(IniRead(QStringLiteral("SEARCH"), QStringLiteral("CONENT_STRING")));
}

void save(const QStringList& texts)
{
    QString value = toCommaText(texts);
    // The settings file drops one pair of quotes around a whole value: a value that begins
    // and ends with a quote gets one more pair, so that it reads back as written.
    if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
        value = QLatin1Char('"') + value + QLatin1Char('"');
    IniWrite(QStringLiteral("SEARCH"), QStringLiteral("CONENT_STRING"), value);
}

} // namespace ActSearchHistory
