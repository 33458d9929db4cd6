/*
 * Checks a typed export path, builds each kind's title, headers and column layout, and runs the
 * export itself. run counts the records first, so the progress maximum is known and an oversized
 * spreadsheet is refused before any file is opened. It then opens a text or spreadsheet writer and
 * streams the reader's rows into it through RowSink. RowSink reuses one cell vector and checks the
 * shared Progress cancel flag before each row. The test hook, when set, is called after the count,
 * after each written row and when the writer calls back during commit.
 */
#include "log_export_run.h"

#include "codec.h"
#include "diag_log.h"
#include "dm_cmn_export.h"
#include "export_writers.h"

#include <QDir>
#include <QFileInfo>

#include <vector>

namespace LogExport {

namespace {

// A function-local static: there is one hook for the whole process, shared by every run and
// replaced by setPhaseHookForTest; reachPhase calls it only when one is set.
std::function<void(Phase, Progress&)>& phaseHook()
{
    static std::function<void(Phase, Progress&)> hook;
    return hook;
}

void reachPhase(Phase phase, Progress& progress)
{
    if (phaseHook())
        phaseHook()(phase, progress);
}

// Only the part after the last '/' is searched, so a dot in a directory name never counts:
// "out.d/list" gives "", "x/list.csv" gives "csv", and "x/list." gives "".
QString extensionOf(const QString& path)
{
    const QString name = path.mid(path.lastIndexOf('/') + 1);
    const int dot = name.lastIndexOf('.');
    return dot < 0 ? QString() : name.mid(dot + 1);
}

// For example 2025-04-01 gives "2025年04月01日"; used for both ends of the period in the title.
QString titleDay(const QDate& day)
{
    return day.toString(QStringLiteral("yyyy年MM月dd日"));
}

// dropLineBreaksColumn is the index of the long-text column that the text writer strips of line
// breaks when the request asks for it.
struct KindLayout
{
    QStringList headers;
    QList<ExportColumn> columns;
    int dropLineBreaksColumn;
};

ExportColumn column(int index, double width, bool textFormat = false)
{
    return ExportColumn{index, width, textFormat};
}

// Indexes refer to positions in a row's cells; widths and the text-format flag are passed to the
// writer as they stand. Columns not listed (Calls 2, 3 and 5, and every supplementary customer
// field) get no entry. The drop column is the last fixed column of each kind: 6, 8 and 12.
KindLayout layoutOf(Kind kind)
{
    switch (kind) {
    case Kind::Calls:
        return {fixedHeaders(kind),
                {column(0, 16), column(1, 14, true), column(4, 20), column(6, 30)},
                6};
    case Kind::Accepts:
        return {fixedHeaders(kind),
                {column(0, 15), column(1, 14, true), column(2, 14, true), column(3, 16),
                 column(4, 17), column(5, 17), column(6, 17), column(7, 23), column(8, 50)},
                8};
    case Kind::Customers:
        return {fixedHeaders(kind),
                {column(0, 15), column(1, 15), column(2, 11), column(3, 6), column(4, 14, true),
                 column(5, 14, true), column(6, 9), column(7, 25), column(8, 14), column(9, 14),
                 column(10, 14), column(11, 12), column(12, 80)},
                12};
    }
    return {};
}

// Writes every row the reader hands over while no cancel is asked for.
class RowSink
{
public:
    // The cell vector has one cell per header, so for customers it also has one per supplementary
    // field; the read callbacks overwrite the cells for each row rather than building new ones.
    RowSink(ExportWriter& writer, Progress& progress, std::size_t columns)
        : m_writer(writer)
        , m_progress(progress)
        , m_cells(columns)
    {
    }

    std::vector<ExportCell>& cells() { return m_cells; }

    // Returning false tells the reader to stop reading. The cancel check comes before the write,
    // so no row is written once a cancel is seen. Relaxed ordering is used because each counter is
    // read on its own and no other data is published through it.
    bool put()
    {
        if (m_progress.cancel.load(std::memory_order_relaxed))
            return false;
        m_writer.writeRow(m_cells);
        m_progress.done.fetch_add(1, std::memory_order_relaxed);
        reachPhase(Phase::RowWritten, m_progress);
        return true;
    }

private:
    ExportWriter& m_writer;
    Progress& m_progress;
    std::vector<ExportCell> m_cells;
};

// SEX 0, 1 and 2 map to the three names, each encoded once by Sjis::encode. A missing value, or
// one outside 0 to 2, gives an empty cell.
QByteArray sexName(const std::optional<int>& sex)
{
    static const QByteArray names[] = {Sjis::encode(QStringLiteral("不明")),
                                       Sjis::encode(QStringLiteral("男")),
                                       Sjis::encode(QStringLiteral("女"))};
    if (!sex || *sex < 0 || *sex > 2)
        return QByteArray();
    return names[*sex];
}

} // namespace

// The checks run in the order of the enum. "/report.csv" has slash 0, so its directory is "/". A
// bare "report.csv" has no directory and gives NoDirectory. "/tmp/" gives NoFileName, and
// "/tmp/report" gives NoExtension, as long as /tmp exists. The directory is tested before the file
// name, so "/missing/" reports NoDirectory.
PathCheck checkPath(const QString& path)
{
    if (path.isEmpty())
        return PathCheck::Empty;
    const int slash = path.lastIndexOf('/');
    const QString dir =
        slash < 0 ? QString() : (slash == 0 ? QStringLiteral("/") : path.left(slash));
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        return PathCheck::NoDirectory;
    if (path.mid(slash + 1).isEmpty())
        return PathCheck::NoFileName;
    if (extensionOf(path).isEmpty())
        return PathCheck::NoExtension;
    return PathCheck::Ok;
}

QString pathCheckText(PathCheck check)
{
    switch (check) {
    case PathCheck::Ok:
        return QString();
    case PathCheck::Empty:
        return QStringLiteral("出力先を入力してください。");
    case PathCheck::NoDirectory:
        return QStringLiteral("出力先ディレクトリが見つかりません。");
    case PathCheck::NoFileName:
        return QStringLiteral("ファイル名を入力してください。");
    case PathCheck::NoExtension:
        return QStringLiteral("拡張子を入力してください。");
    }
    return QString();
}

bool isSheetPath(const QString& path)
{
    const QString ext = extensionOf(path).toUpper();
    return ext == QLatin1String("XLS") || ext == QLatin1String("XLSX");
}

// The last three characters are swapped whatever their case: "a.XLS" becomes "a.xlsx". Paths
// ending in ".xlsx" and text paths come back unchanged.
QString writtenPath(const QString& path)
{
    if (extensionOf(path).toUpper() == QLatin1String("XLS"))
        return path.left(path.size() - 3) + QStringLiteral("xlsx");
    return path;
}

int sheetRowLimit(const QString& path)
{
    return isSheetPath(path) ? kSheetMaxRows : 0;
}

// The customer list has no period, so from and to are ignored for it; the creation time uses the
// 24-hour clock.
QString sheetTitle(Kind kind, const QDate& from, const QDate& to, const QDateTime& createdAt)
{
    const QString now = createdAt.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    switch (kind) {
    case Kind::Calls:
        return QStringLiteral("発着信履歴データ（") + titleDay(from) + QStringLiteral("～") +
               titleDay(to) + QStringLiteral("）   作成日時：") + now;
    case Kind::Accepts:
        return QStringLiteral("対応履歴データ（") + titleDay(from) + QStringLiteral("～") +
               titleDay(to) + QStringLiteral("）   作成日時：") + now;
    case Kind::Customers:
        return QStringLiteral("顧客リスト  作成日時：") + now;
    }
    return QString();
}

// The header lists are split on ',', so a header text must never hold a comma.
QStringList fixedHeaders(Kind kind)
{
    switch (kind) {
    case Kind::Calls:
        return QStringLiteral("発着信日時,電話番号,発着信区分,ポート,顧客名,通話終了日時,メモ")
            .split(',');
    case Kind::Accepts:
        return QStringLiteral("顧客名,代表番号,着信番号,日時,区分,結果,対応者,件名,内容")
            .split(',');
    case Kind::Customers:
        return QStringLiteral("顧客名,顧客カナ,生年月日,性別,代表番号,FAX番号,郵便番号,住所,"
                              "地図URL,電子メール,ＨＰ,担当,備考")
            .split(',');
    }
    return {};
}

// An empty function clears the hook. The same hook is used by every later run.
void setPhaseHookForTest(std::function<void(Phase, Progress&)> hook)
{
    phaseHook() = std::move(hook);
}

Outcome run(const Request& request, Progress& progress)
{
    LogDetail("LogExport.run begin path=" + request.path);
    // The reader serves both the count and the row reads, so both see the same database file.
    TExportReader reader(request.databasePath);
    const bool sheet = isSheetPath(request.path);
    KindLayout layout = layoutOf(request.kind);

    QList<TExportOptionField> fields;
    int count = 0;
    int maxCustNo = 0;
    switch (request.kind) {
    case Kind::Calls:
        count = reader.CountCalls(request.from, request.to);
        break;
    case Kind::Accepts:
        count = reader.CountAccepts(request.from, request.to);
        break;
    case Kind::Customers:
        // The supplementary fields are read before the count: their names extend the headers, and
        // the field list and maxCustNo are handed on to ReadCustomers.
        fields = reader.OptionFields();
        for (const TExportOptionField& field : fields)
            layout.headers << field.columnName();
        reader.CountCustomers(count, maxCustNo);
        break;
    }
    LogDetail(QString("LogExport.run CNT=%1").arg(count));
    // The rows above the data on the sheet are taken off the sheet's limit. Text exports never
    // reach this test, because sheet is false for them. The check runs before a writer exists, so
    // TooManyRows leaves no file and leaves maximum at -1.
    if (sheet && count > sheetRowLimit(request.path) - kSheetRowsAboveData)
        return Outcome::TooManyRows;
    progress.maximum.store(count);
    reachPhase(Phase::Counted, progress);

    // A spreadsheet is written under writtenPath, with .xls turned into .xlsx. A text file is
    // written under the typed path, with the drop column or -1 when no line breaks are to be
    // removed.
    std::unique_ptr<ExportWriter> writer =
        sheet ? makeSheetWriter(writtenPath(request.path))
              : makeTextWriter(request.path,
                               request.dropLineBreaks ? layout.dropLineBreaksColumn : -1);
    ExportLayout fileLayout;
    fileLayout.title = sheetTitle(request.kind, request.from, request.to, request.createdAt);
    fileLayout.headers = layout.headers;
    fileLayout.columns = layout.columns;
    writer->begin(fileLayout);

    // c is a reference into the sink's cells, so each callback fills exactly what sink.put()
    // writes next.
    RowSink sink(*writer, progress, std::size_t(layout.headers.size()));
    std::vector<ExportCell>& c = sink.cells();
    bool complete = false;
    switch (request.kind) {
    case Kind::Calls:
        complete = reader.ReadCalls(request.from, request.to, [&](const TExportCallRow& r) {
            c[0].setDateTime(r.DT_FROM);
            c[1].setText(r.TEL_NO);
            c[2].setText(r.TEL_TYPE);
            // An absent port becomes a Null cell, not a zero, so the file shows it as empty.
            if (r.PORT_NO)
                c[3].setNumber(*r.PORT_NO);
            else
                c[3].type = ExportCell::Type::Null;
            c[4].setText(r.CALLER);
            c[5].setDateTime(r.DT_TO);
            c[6].setText(r.TEL_MEMO);
            return sink.put();
        });
        break;
    case Kind::Accepts:
        complete = reader.ReadAccepts(request.from, request.to, [&](const TExportAcceptRow& r) {
            c[0].setText(r.CUST_NAME);
            c[1].setText(r.CUST_TEL);
            c[2].setText(r.TEL_NO);
            c[3].setDateTime(r.ACT_DT);
            c[4].setText(r.TYPE_NAME);
            c[5].setText(r.RESULT_NAME);
            c[6].setText(r.USERNM);
            c[7].setText(r.TITLE);
            c[8].setText(r.CONTENT);
            return sink.put();
        });
        break;
    case Kind::Customers:
        complete = reader.ReadCustomers(fields, maxCustNo, [&](const TExportCustomerRow& r) {
            c[0].setText(r.CUST_NAME);
            c[1].setText(r.CUST_KANA);
            // The birth date is stored as a Date cell, so no time part is written.
            c[2].setDateTime(r.BIRTH_DT, ExportCell::Type::Date);
            c[3].setText(sexName(r.SEX));
            c[4].setText(r.CUST_TEL);
            c[5].setText(r.FAX_NO);
            c[6].setText(r.ZIP_CD);
            c[7].setText(r.ADDRESS);
            c[8].setText(r.MAP_URL);
            c[9].setText(r.EMAIL);
            c[10].setText(r.HP_URL);
            c[11].setText(r.USERNM);
            c[12].setText(r.OTHERS);
            // Supplementary values follow the 13 fixed cells, in the order of the fields passed to
            // ReadCustomers.
            for (int i = 0; i < r.OPTIONS.size(); ++i)
                c[std::size_t(13 + i)].setText(r.OPTIONS.at(i));
            return sink.put();
        });
        break;
    }
    // The commit callback first reports the Assembled phase and then returns the cancel flag, so a
    // cancel raised by the test hook at that point is seen.
    const auto cancelled = [&progress] { return progress.cancel.load(); };
    const auto cancelledWhenAssembled = [&progress, &cancelled] {
        reachPhase(Phase::Assembled, progress);
        return cancelled();
    };
    // The conditions short-circuit. commit is reached only when the reader went through every row
    // and no cancel has been asked for since. A reader stopped by the sink, a cancel after the
    // last row, or a commit that returns false all end as Cancelled.
    if (!complete || cancelled() || !writer->commit(cancelledWhenAssembled)) {
        LogDetail("LogExport.run cancelled");
        return Outcome::Cancelled;
    }
    // done equals the number of rows written, which for a complete run is every row the reader
    // delivered.
    LogDetail(QString("LogExport.run end rows=%1").arg(progress.done.load()));
    return Outcome::Done;
}

} // namespace LogExport
