#pragma once

#include <QString>

// What a line reports instead of a number when the caller's number is not shown: the reason
// codes of the caller-ID service ("P" withheld by the caller, "O" and "S" out of the display
// area, "C" public phone), the reason texts some adapters send ("非通知", "表示圏外",
// "公衆電話"), "E" for a number the adapter could not read, and an empty report. Anything
// without a single digit is no phone number: it names nobody and is never merged with
// another call.
namespace WithheldNumber {

// True when `received` holds no digit (ASCII or full-width) at all.
bool isWithheld(const QString& received);

// The reason shown and stored for such a call ("非通知", "表示圏外", "公衆電話",
// "番号受信エラー", or "番号なし" for anything else); empty for a real number.
QString reason(const QString& received);

// The reading spoken for the reason (hiragana).
QString reading(const QString& reason);

} // namespace WithheldNumber
