#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

// The data export without its window: path rules, titles and headers of the three kinds, and
// the run that streams the rows from the database into a text file or a spreadsheet.
namespace LogExport {

enum class Kind
{
    Calls,     // call history of a period
    Accepts,   // support records of a period
    Customers, // every customer with the supplementary fields
};

// The checks made on a typed path before anything is read or written, in this order.
enum class PathCheck
{
    Ok,
    Empty,       // "出力先を入力してください。"
    NoDirectory, // "出力先ディレクトリが見つかりません。"
    NoFileName,  // "ファイル名を入力してください。"
    NoExtension, // "拡張子を入力してください。"
};
PathCheck checkPath(const QString& path);
QString pathCheckText(PathCheck check);

// ".xls" and ".xlsx" paths (any case) give a spreadsheet, every other extension text.
bool isSheetPath(const QString& path);
// The file actually written: a spreadsheet is always Office Open XML, so a ".xls" path is
// written with the extension ".xlsx"; every other path as it stands.
QString writtenPath(const QString& path);
// The rows of the sheet that is written: a spreadsheet is always Office Open XML (a ".xls"
// path too, see writtenPath), so its limit is that format's; 0 for text.
int sheetRowLimit(const QString& path);

// Titles "yyyy年mm月dd日" of the period and the creation time of the spreadsheet's A1.
QString sheetTitle(Kind kind, const QDate& from, const QDate& to, const QDateTime& createdAt);
// The fixed column titles (the customer list's supplementary fields follow them).
QStringList fixedHeaders(Kind kind);

struct Request
{
    Kind kind = Kind::Calls;
    QString path; // as typed and checked
    QDate from;   // period of calls and support records, both days included
    QDate to;
    bool dropLineBreaks = false; // text only: CR and LF removed from the long-text column
    QDateTime createdAt;         // the creation time in the spreadsheet's title
    QString databasePath;        // the program's database
};

// Shared between the run (on its worker thread) and the window that shows its progress.
struct Progress
{
    std::atomic<int> maximum{-1}; // the number of records, -1 until they are counted
    std::atomic<int> done{0};
    std::atomic<bool> cancel{false};
};

enum class Outcome
{
    Done,        // the file is in place
    Cancelled,   // stopped on request; nothing was left behind
    TooManyRows, // the records do not fit on the sheet; nothing was written
};

// Runs the export. Failures (database, file) raise an exception (AppError, FbError) after
// the partial file is removed; an existing file under the target path is replaced only when
// the new one is complete. Safe to call on a worker thread.
Outcome run(const Request& request, Progress& progress);

// Test seam: called on the run's thread once the records are counted, after each row and
// once the file is assembled, right before it would replace the target.
enum class Phase
{
    Counted,
    RowWritten,
    Assembled,
};
void setPhaseHookForTest(std::function<void(Phase, Progress&)> hook);

} // namespace LogExport
