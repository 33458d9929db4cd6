/*
 * Turns what a line reported in place of a caller's number into a reason text and its hiragana
 * reading. reason() first checks for any digit, then matches the trimmed report against the code
 * table, ignoring case, and falls back to "番号なし". reading() looks the reason text up in the
 * reading table, with the matching fallback.
 */
#include "withheld_number.h"

#include <array>

namespace {

struct Reason
{
    const char16_t* code;
    const char16_t* text;
};

// Codes and texts compared after trimming, letters in either case.
constexpr std::array<Reason, 10> kReasons{{
    {u"P", u"非通知"},
    {u"非通知", u"非通知"},
    {u"O", u"表示圏外"},
    {u"S", u"表示圏外"},
    {u"表示圏外", u"表示圏外"},
    {u"C", u"公衆電話"},
    {u"公衆電話", u"公衆電話"},
    {u"E", u"番号受信エラー"},
    {u"番号受信エラー", u"番号受信エラー"},
    {u"番号なし", u"番号なし"},
}};

struct Reading
{
    const char16_t* text;
    const char16_t* reading;
};

constexpr std::array<Reading, 5> kReadings{{
    {u"非通知", u"ひつうち"},
    {u"表示圏外", u"ひょうじけんがい"},
    {u"公衆電話", u"こうしゅうでんわ"},
    {u"番号受信エラー", u"ばんごうじゅしんえらー"},
    {u"番号なし", u"ばんごうなし"},
}};

} // namespace

namespace WithheldNumber {

bool isWithheld(const QString& received)
{
    // QChar::isDigit accepts any Unicode decimal digit, so full-width "０３" counts as a number. An
    // empty report has no digit and so is withheld.
    for (const QChar c : received)
        if (c.isDigit())
            return false;
    return true;
}

QString reason(const QString& received)
{
    if (!isWithheld(received))
        return QString();
    const QString code = received.trimmed();
    // For example, " p " trims to "p" and matches "P", giving "非通知"; "X" or an empty report
    // matches nothing and falls through to "番号なし".
    for (const Reason& known : kReasons)
        if (code.compare(QString::fromUtf16(known.code), Qt::CaseInsensitive) == 0)
            return QString::fromUtf16(known.text);
    return QStringLiteral("番号なし");
}

QString reading(const QString& reason)
{
    for (const Reading& known : kReadings)
        if (reason == QString::fromUtf16(known.text))
            return QString::fromUtf16(known.reading);
    // Any reason not in the table, the empty string included, reads the same as the "番号なし"
    // fallback.
    return QStringLiteral("ばんごうなし");
}

} // namespace WithheldNumber
