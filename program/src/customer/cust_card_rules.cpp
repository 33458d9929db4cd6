/*
 * Builds the tab captions, map search address and web and mail URLs a customer card uses, with no
 * widgets involved.
 */
#include "cust_card_rules.h"

#include "text_helpers.h"
#include "withheld_number.h"

namespace {

constexpr int kCaptionWidth = 15;

} // namespace

namespace CustCard {

bool isCustomerKey(const QString& number)
{
    // A single digit anywhere is enough to make a customer key.
    return !WithheldNumber::isWithheld(number);
}

QString caption(const QString& number, bool browse)
{
    // Every "-" is removed from a copy. For example, "03-1234-5678" becomes "0312345678", is
    // padded with five blanks to fifteen characters, and gets "B" appended.
    const QString shown =
        number.isEmpty() ? QStringLiteral(" 新 規") : QString(number).remove(u'-');
    // Appending fifteen blanks and then cutting to fifteen both pads short text and cuts long
    // text, so the caption is always sixteen characters.
    return (shown + QString(kCaptionWidth, u' ')).left(kCaptionWidth) +
           (browse ? QStringLiteral("B") : QStringLiteral("E"));
}

QString acceptCaption(int actNo, bool readOnly)
{
    // For example, -1 gives " 新 規" and 42 gives "No.42"; any other negative number still shows as
    // "No." and the number.
    const QString shown =
        actNo == -1 ? QStringLiteral(" 新 規") : QStringLiteral("No.") + QString::number(actNo);
    return (shown + QString(kCaptionWidth, u' ')).left(kCaptionWidth) +
           (readOnly ? QStringLiteral("B") : QStringLiteral("E"));
}

QString mapSearchUrl(const QString& address)
{
    // Only the address is encoded; the rest of the query is fixed text.
    return "https://www.google.co.jp/maps?hl=ja&source=hp&q=" + UrlEncode(address) +
           "&lr=&um=1&ie=UTF-8&sa=N&tab=wl";
}

QUrl webUrl(const QString& text)
{
    const QString trimmed = text.trimmed();
    QUrl url(trimmed, QUrl::StrictMode);
    if (url.scheme().isEmpty())
        url = QUrl("http://" + trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
        return QUrl();
    return url;
}

QUrl mailUrl(const QString& address)
{
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    // In DecodedMode every character of the address is taken literally as part of the path.
    url.setPath(address.trimmed(), QUrl::DecodedMode);
    return url;
}

} // namespace CustCard
