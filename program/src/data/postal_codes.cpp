/*
 * Reads a postal-code CSV file into TPostalRow records. parseFile() reads the bytes. parse()
 * decodes them into lines, splits each line into 15 fields, checks the codes and names, and joins
 * town names that continue over several lines. Last, it empties towns that stand for a whole
 * municipality. A malformed line throws an AppError that names the line, and a file that yields no
 * rows throws as well.
 */
#include "postal_codes.h"

#include "app_error.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {

constexpr int kColumns = 15;

QString badFile(int lineNo, const QString& why)
{
    return QStringLiteral(
               "郵便番号データ（KEN_ALL.CSV形式）として読めないファイルです。\n%1行目: %2")
        .arg(lineNo)
        .arg(why);
}

// One CSV line: fields separated by commas, a field in double quotes may hold commas, a
// doubled quote inside it stands for one quote. Returns false for an unclosed quote.
bool splitCsv(const QString& line, QStringList& fields)
{
    // The output list is reused across lines, so it is emptied here.
    fields.clear();
    QString field;
    bool quoted = false;
    bool wasQuoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted) {
            if (c == '"') {
                // Inside quotes, two quotes in a row give one quote, so "a""b" reads as a"b.
                if (i + 1 < line.size() && line.at(i + 1) == '"') {
                    field += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == '"' && field.isEmpty() && !wasQuoted) {
            // A quote opens a quoted section only while the field is still empty and has not been
            // quoted yet; any other quote is kept as text.
            quoted = true;
            wasQuoted = true;
        } else if (c == ',') {
            fields << field;
            field.clear();
            wasQuoted = false;
        } else {
            field += c;
        }
    }
    if (quoted)
        return false;
    // The last field has no comma after it and is added here, so an empty line yields one empty
    // field.
    fields << field;
    return true;
}

// Japan Post's notes that stand where a town name would: the whole municipality.
QString townOf(const QString& town, const QString& cityName)
{
    // These notes name no town, so the town becomes empty.
    if (town == QStringLiteral("以下に掲載がない場合") ||
        town.endsWith(QStringLiteral("の次に番地がくる場合")))
        return QString();
    const QString whole = QStringLiteral("一円");
    // A town that ends in 一円 and whose remaining text ends the city name, such as town X一円 in a
    // city ending in X, stands for the whole city.
    if (town.endsWith(whole) && town.size() > whole.size() &&
        cityName.endsWith(town.chopped(whole.size())))
        return QString();
    return town;
}

// The file's text, line by line. Shift-JIS, unless the bytes are valid UTF-8 holding
// something beyond ASCII (Japanese Shift-JIS text practically never is).
QStringList decodeLines(const QByteArray& bytes)
{
    QByteArray body = bytes;
    // A UTF-8 byte order mark is removed before the encoding is judged.
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    bool utf8 = false;
    for (char c : body) {
        // The first byte of 0x80 or above triggers one probe over the whole body. An all-ASCII
        // file stays on the Shift-JIS path, where it decodes the same way.
        if (static_cast<unsigned char>(c) >= 0x80) {
            QStringDecoder probe(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
            const QString text = probe.decode(body);
            utf8 = !probe.hasError() && !text.isEmpty();
            break;
        }
    }
    QStringList lines;
    const QList<QByteArray> raw = body.split('\n');
    lines.reserve(raw.size());
    int lineNo = 0;
    for (QByteArray line : raw) {
        ++lineNo;
        // Lines may end in CRLF; the CR is dropped.
        if (line.endsWith('\r'))
            line.chop(1);
        if (utf8) {
            lines << QString::fromUtf8(line);
            continue;
        }
        // A fresh stateless decoder for each line, so a decoding error is reported on the line
        // that holds it.
        QStringDecoder decoder("Windows-31J", QStringConverter::Flag::Stateless);
        const QString text = decoder.decode(line);
        if (decoder.hasError() || !decoder.isValid())
            throw AppError(badFile(lineNo, QStringLiteral("Shift-JISの文字として読めません。")));
        lines << text;
    }
    return lines;
}

} // namespace

namespace PostalCodes {

QList<TPostalRow> parse(const QByteArray& bytes)
{
    static const QRegularExpression cityCode(QStringLiteral("^[0-9]{5}$"));
    static const QRegularExpression postCode(QStringLiteral("^[0-9]{7}$"));

    const QStringList lines = decodeLines(bytes);
    QList<TPostalRow> rows;
    rows.reserve(lines.size());
    bool joining = false; // the last row's town opened a parenthesis not closed yet
    int openedAt = 0;     // the line that opened it
    QStringList fields;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        const int lineNo = i + 1;
        if (line.trimmed().isEmpty())
            continue;
        if (!splitCsv(line, fields))
            throw AppError(badFile(lineNo, QStringLiteral("引用符（\"）が閉じていません。")));
        if (fields.size() != kColumns)
            throw AppError(badFile(lineNo, QStringLiteral("項目の数が%1ではありません（%2項目）。")
                                               .arg(kColumns)
                                               .arg(fields.size())));
        TPostalRow row;
        row.CITY_CD = fields.at(0).trimmed();
        // Of the 15 columns, only 0, 2, 6, 7 and 8 are kept: CITY_CD, POST_NO, PREF_NAME,
        // CITY_NAME and AREA_NAME.
        row.POST_NO = fields.at(2).trimmed();
        row.PREF_NAME = fields.at(6).trimmed();
        row.CITY_NAME = fields.at(7).trimmed();
        row.AREA_NAME = fields.at(8).trimmed();
        if (!postCode.match(row.POST_NO).hasMatch())
            throw AppError(badFile(
                lineNo,
                QStringLiteral("郵便番号が7桁の数字ではありません（%1）。").arg(row.POST_NO)));
        // PREF_CD is the first two digits of CITY_CD and must lie between 1 and 47; "13101" gives
        // 13.
        row.PREF_CD = row.CITY_CD.left(2);
        const int pref = row.PREF_CD.toInt();
        if (!cityCode.match(row.CITY_CD).hasMatch() || pref < 1 || pref > 47)
            throw AppError(badFile(
                lineNo,
                QStringLiteral("地方公共団体コードが正しくありません（%1）。").arg(row.CITY_CD)));
        if (row.PREF_NAME.isEmpty() || row.CITY_NAME.isEmpty())
            throw AppError(
                badFile(lineNo, QStringLiteral("都道府県名または市区町村名がありません。")));

        // A continuation line has the same POST_NO and CITY_CD as the row that opened the
        // parenthesis. Its town text is appended to that row, and it adds no row of its own.
        if (joining && !rows.isEmpty() && rows.last().POST_NO == row.POST_NO &&
            rows.last().CITY_CD == row.CITY_CD) {
            rows.last().AREA_NAME += row.AREA_NAME;
            // U+FF09 is the full-width closing parenthesis; it ends the join.
            if (row.AREA_NAME.contains(QChar(0xFF09)))
                joining = false;
            continue;
        }
        // A town with a full-width opening parenthesis (U+FF08) and no closing one starts a join
        // with the following lines.
        joining = row.AREA_NAME.contains(QChar(0xFF08)) && !row.AREA_NAME.contains(QChar(0xFF09));
        // Set for every new row, so when the file ends in the middle of a join, openedAt points at
        // the line that opened it.
        openedAt = lineNo;
        rows << row;
    }
    if (joining)
        throw AppError(badFile(openedAt, QStringLiteral("町域名の括弧（（）が閉じないままファイルが"
                                                        "終わっています。")));
    if (rows.isEmpty())
        throw AppError(QStringLiteral("郵便番号データが1件もありません。"));
    // Runs after joining, so the whole-municipality check sees the complete town text.
    for (TPostalRow& row : rows)
        row.AREA_NAME = townOf(row.AREA_NAME, row.CITY_NAME);
    return rows;
}

QString townWithoutRemark(const QString& town)
{
    const qsizetype open = town.indexOf(QChar(0xFF08));
    // Cuts at the first full-width opening parenthesis; a town without one is returned whole.
    return open < 0 ? town : town.left(open);
}

QList<TPostalRow> parseFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("郵便番号データのファイルを開けません。\n%1\n%2")
                           .arg(path, file.errorString()));
    // The whole file is read at once, and parse() does all the checking.
    return parse(file.readAll());
}

} // namespace PostalCodes
