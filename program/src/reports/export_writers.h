#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// One value of an exported record.
struct ExportCell
{
    enum class Type : quint8
    {
        Null,
        Text,     // `text`: Shift-JIS bytes
        Number,   // `number`
        DateTime, // `at`
        Date      // `at`, a date-time value shown as a date in a spreadsheet
    };
    Type type = Type::Null;
    QByteArray text;
    qint64 number = 0;
    QDateTime at;

    void setText(const QByteArray& bytes)
    {
        type = Type::Text;
        text = bytes;
    }
    void setNumber(qint64 n)
    {
        type = Type::Number;
        number = n;
    }
    void setDateTime(const QDateTime& value, Type kind = Type::DateTime)
    {
        type = value.isValid() ? kind : Type::Null;
        at = value;
    }
};

// A column of the spreadsheet with its width (in the spreadsheet's width units; 0 keeps the
// default) and whether it carries the text number format "@", which keeps the leading zeros
// of phone numbers.
struct ExportColumn
{
    int column = 0; // 0 is A
    double width = 0;
    bool textFormat = false;
};

// What the file starts with: the spreadsheet's title (A1), the column titles (the text
// file's first line, the spreadsheet's row 3) and the spreadsheet's column formats.
struct ExportLayout
{
    QString title;
    QStringList headers;
    QList<ExportColumn> columns;
};

// Writes one export file. Nothing appears under the target path until commit(): the rows go
// to a hidden file beside it, which commit() renames over the target (an existing file of
// that name is replaced only then). A writer destroyed without commit() removes its file.
// A new file is readable by its owner only; a replaced file keeps its permissions.
// Failures raise AppError with a message for the user.
class ExportWriter
{
public:
    virtual ~ExportWriter() = default;
    virtual void begin(const ExportLayout& layout) = 0;
    virtual void writeRow(const std::vector<ExportCell>& cells) = 0;
    // Puts the file in place unless `cancelled` says otherwise just before the final
    // rename (the spreadsheet is assembled first, which takes a while): false then, and the
    // target stays as it was.
    virtual bool commit(const std::function<bool()>& cancelled) = 0;
};

// Comma-separated text in Shift-JIS, lines ended by CR LF: the header line as it stands, then
// every value in double quotes (a quote inside doubled), a null as "", date-times as
// "yyyy/mm/dd hh:nn:ss". Every CR and LF is removed from the column `dropLineBreaksColumn`
// (-1: none).
std::unique_ptr<ExportWriter> makeTextWriter(const QString& path, int dropLineBreaksColumn);

// An Office Open XML workbook of one sheet: title in A1, column titles in row 3, records from
// row 4; text as text, numbers as numbers, date-times as date-time values. Rows are written
// to disk as they come, so memory stays flat whatever the row count.
std::unique_ptr<ExportWriter> makeSheetWriter(const QString& path);

// The largest number of rows an Office Open XML sheet holds.
constexpr int kSheetMaxRows = 1048576;
// Rows above the first record (title, empty row, column titles).
constexpr int kSheetRowsAboveData = 3;
