#pragma once

#include <QString>
#include <QStringList>

// The remembered texts of the support-record search: at most 20, oldest first, kept in the
// settings file as one comma text (an item with blanks, commas or double quotes is put in
// double quotes, a quote inside doubled). No widgets.
namespace ActSearchHistory {

constexpr int kMaxTexts = 20;

// Adds `text` at the end unless the exact text is there already, then drops the oldest
// while more than kMaxTexts remain. An empty text changes nothing.
void add(QStringList& texts, const QString& text);

QString toCommaText(const QStringList& texts);
// Items separated by commas or blanks outside quotes; a quoted item may hold both.
QStringList fromCommaText(const QString& text);

// The history in SEARCH/CONENT_STRING of the settings file.
QStringList load();
void save(const QStringList& texts);

} // namespace ActSearchHistory
