#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Japan Post's list of postal codes (KEN_ALL.CSV: one line per code and town, 15 columns,
// Shift-JIS, CR LF) read into the rows of the postal-code tables POST_M, CITY_M and PREF_M.
//
// The columns used: 1 the local-government code (5 digits: prefecture and municipality),
// 3 the postal code (7 digits), 7 to 9 the prefecture, municipality and town in kanji.
// A town name too long for one line is split over several lines of the same code, the first
// opening a parenthesis that a later one closes; such lines are joined back into one row.
// Japan Post writes a few notes where a town name stands ("以下に掲載がない場合", "...の次に
// 番地がくる場合", "<municipality>一円"): they mean "the whole municipality" and become an
// empty town name, so the address filled in from the code is the municipality alone.

struct TPostalRow
{
    QString POST_NO;   // 7 digits, without hyphen
    QString AREA_NAME; // the town, may be empty
    QString CITY_CD;   // 5-digit local-government code
    QString CITY_NAME;
    QString PREF_CD; // 2 digits, the first two of CITY_CD
    QString PREF_NAME;
};

namespace PostalCodes {

// Reads a whole file's bytes. The text is Shift-JIS (Japan Post's UTF-8 edition of the same
// columns is taken as well). Raises AppError with a Japanese message naming the line for a
// file that is not in this format (a file that ends inside a town's open parenthesis, cut
// off, names the line that opened it), and for a file without a single code.
QList<TPostalRow> parse(const QByteArray& bytes);

// The file at `path` read and parsed; AppError when it cannot be read.
QList<TPostalRow> parseFile(const QString& path);

// The town as an address shows it: Japan Post's remark in parentheses ("（次のビルを除く）",
// "（１～１９丁目）", the long lists of lot numbers) left out, from its opening "（" on.
QString townWithoutRemark(const QString& town);

} // namespace PostalCodes
