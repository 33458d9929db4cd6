#pragma once

#include <QString>
#include <QUrl>

// Rules of the customer card that need no widgets.
namespace CustCard {

// Whether `number` can name a customer: it holds at least one digit. A withheld or
// unavailable call is recorded under its reason ("非通知") or a blank, which must never
// become a customer's key.
bool isCustomerKey(const QString& number);

// Tab caption of a card: the number without "-" (" 新 規" when empty), padded with blanks
// or cut to fifteen characters, then "B" while browsed or "E" while edited.
QString caption(const QString& number, bool browse);

// Tab caption of a support record: "No." and its number (" 新 規" for one not stored yet,
// `actNo` -1), padded with blanks or cut to fifteen characters, then "B" while it is shown
// read only or "E" while it is edited.
QString acceptCaption(int actNo, bool readOnly);

// The web map search for a postal address (UTF-8, map-search encoding).
QString mapSearchUrl(const QString& address);

// A web address typed into the map or home-page field: an http or https URL ("www.x.jp"
// reads as http); anything else (files, programs, other schemes) gives an invalid URL, so
// a stored record never makes the desktop open or run something other than a web page.
QUrl webUrl(const QString& text);

// "mailto:" and the address as the address only: characters that would add headers or
// attachments ("?", "&", "#") are encoded and stay part of the address.
QUrl mailUrl(const QString& address);

} // namespace CustCard
