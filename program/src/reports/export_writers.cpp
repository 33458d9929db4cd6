/*
 * Writes export rows either as Shift-JIS comma text or as a spreadsheet file. Both go into a
 * hidden temporary file beside the target, which takes the target's place only on commit. Callers
 * use the ExportWriter interface in order: begin with the layout, writeRow for each row, then
 * commit, which returns false when the cancel check says so at the last moment. Text cells arrive
 * as Shift-JIS bytes: TextWriter copies them quoted, while SheetWriter decodes them and hands
 * UTF-8 to libxlsxwriter. Failures are thrown as AppError naming the target, and a writer dropped
 * without a successful commit leaves the target untouched.
 */
#include "export_writers.h"

#include "app_error.h"
#include "codec.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

constexpr qsizetype kFlushBytes = 256 * 1024;
// The longest text a spreadsheet cell holds.
constexpr qsizetype kCellMaxChars = 32767;

// Describes errno of the last failed C call, so it has to be built directly after that call.
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The hidden file beside the target that receives the data until it is complete.
class BesideFile
{
public:
    // The temporary file sits in the target's own folder so that the final rename stays on one
    // file system. A failure to create it is thrown at once, before any rows are written.
    explicit BesideFile(const QString& target)
        : m_target(target)
    {
        const QFileInfo info(target);
        m_temp.setFileTemplate(info.absolutePath() + "/." + info.fileName() + ".XXXXXX");
        if (!m_temp.open())
            throw AppError(QStringLiteral("出力ファイルを作成できません。\r\n") + target + "\r\n" +
                           m_temp.errorString());
    }

    QFile& file() { return m_temp; }
    QString tempPath() const { return m_temp.fileName(); }
    const QString& target() const { return m_target; }

    // Makes the written data durable and puts it in place of the target in one step, unless
    // `cancelled` says otherwise at the last moment: false then, and the temporary file goes
    // with this object.
    bool replaceTarget(const std::function<bool()>& cancelled)
    {
        const QString temp = m_temp.fileName();
        // TextWriter still holds the file open. SheetWriter closed it and libxlsxwriter wrote it
        // by path, so the file is reopened read-only just to sync it to disk.
        if (m_temp.isOpen()) {
            if (!m_temp.flush())
                throw writeError(m_temp.errorString());
            ::fsync(m_temp.handle());
            m_temp.close();
        } else {
            QFile written(temp);
            if (written.open(QIODevice::ReadOnly))
                ::fsync(written.handle());
        }
        const QFileInfo existing(m_target);
        // The new file takes the replaced target's permissions instead of the temporary file's
        // own.
        if (existing.exists())
            QFile::setPermissions(temp, existing.permissions());
        // Cancelling is checked only after the data are on disk, so a cancelled export still
        // leaves the old target in place.
        if (cancelled())
            return false;
        // rename replaces an existing target in one step, so readers see either the old file or
        // the complete new one.
        if (std::rename(QFile::encodeName(temp).constData(),
                        QFile::encodeName(m_target).constData()) != 0)
            throw AppError(QStringLiteral("出力ファイルを置き換えられません。\r\n") + m_target +
                           "\r\n" + systemError());
        // The file now lives under the target name; the temporary file's old name is no longer
        // removed on destruction.
        m_temp.setAutoRemove(false);
        return true;
    }

    AppError writeError(const QString& reason) const
    {
        return AppError(QStringLiteral("出力ファイルに書き込めません。\r\n") + m_target + "\r\n" +
                        reason);
    }

private:
    QString m_target;
    QTemporaryFile m_temp;
};

void appendTwoDigits(QByteArray& out, int n)
{
    // Expects n between 0 and 99; 7 gives "07".
    out.append(char('0' + n / 10));
    out.append(char('0' + n % 10));
}

// "yyyy/mm/dd hh:nn:ss" without going through the locale machinery (a million rows).
void appendDateTime(QByteArray& out, const QDateTime& at)
{
    const QDate d = at.date();
    const QTime t = at.time();
    const int year = d.year();
    // Four year digits, so year 987 gives "0987".
    out.append(char('0' + year / 1000 % 10));
    out.append(char('0' + year / 100 % 10));
    appendTwoDigits(out, year % 100);
    out.append('/');
    appendTwoDigits(out, d.month());
    out.append('/');
    appendTwoDigits(out, d.day());
    out.append(' ');
    appendTwoDigits(out, t.hour());
    out.append(':');
    appendTwoDigits(out, t.minute());
    out.append(':');
    appendTwoDigits(out, t.second());
}

void appendQuoted(QByteArray& out, const QByteArray& text, bool dropLineBreaks)
{
    out.append('"');
    // The fast path copies the bytes unchanged when nothing needs doubling or dropping. In both
    // paths the item is always quoted, so a"b becomes "a""b" with outer quotes.
    const bool plain =
        !text.contains('"') && !(dropLineBreaks && (text.contains('\r') || text.contains('\n')));
    if (plain) {
        out.append(text);
    } else {
        // Shift-JIS trail bytes are never quotes, CRs or LFs, so bytes can be handled singly.
        for (const char c : text) {
            if (c == '"')
                out.append("\"\"");
            else if (dropLineBreaks && (c == '\r' || c == '\n'))
                continue;
            else
                out.append(c);
        }
    }
    out.append('"');
}

class TextWriter : public ExportWriter
{
public:
    TextWriter(const QString& path, int dropLineBreaksColumn)
        : m_file(path)
        , m_dropColumn(dropLineBreaksColumn)
    {
        // The extra 64 KiB leaves room for the row that pushes the buffer past kFlushBytes before
        // it is written out.
        m_buffer.reserve(kFlushBytes + 64 * 1024);
    }

    void begin(const ExportLayout& layout) override
    {
        m_buffer.append(Sjis::encode(layout.headers.join(',')));
        m_buffer.append("\r\n");
    }

    void writeRow(const std::vector<ExportCell>& cells) override
    {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i > 0)
                m_buffer.append(',');
            const ExportCell& cell = cells[i];
            switch (cell.type) {
            case ExportCell::Type::Null:
                // A null cell is written the same way as empty text.
                m_buffer.append("\"\"");
                break;
            case ExportCell::Type::Text:
                // Only the column at index dropLineBreaksColumn loses CR and LF bytes; any index
                // that matches no cell drops nothing.
                appendQuoted(m_buffer, cell.text, int(i) == m_dropColumn);
                break;
            case ExportCell::Type::Number:
                m_buffer.append('"');
                // Numbers are quoted like every other field.
                m_buffer.append(QByteArray::number(cell.number));
                m_buffer.append('"');
                break;
            case ExportCell::Type::DateTime:
            // Date cells take the same path, so their time shows as 00:00:00 in text output.
            case ExportCell::Type::Date:
                m_buffer.append('"');
                appendDateTime(m_buffer, cell.at);
                m_buffer.append('"');
                break;
            }
        }
        m_buffer.append("\r\n");
        if (m_buffer.size() >= kFlushBytes)
            flush();
    }

    bool commit(const std::function<bool()>& cancelled) override
    {
        // The rest of the buffer must reach the file before replaceTarget flushes and syncs it.
        flush();
        return m_file.replaceTarget(cancelled);
    }

private:
    void flush()
    {
        if (m_buffer.isEmpty())
            return;
        // A short write counts as failure, and the buffer is kept as it is when the error is
        // thrown.
        if (m_file.file().write(m_buffer) != m_buffer.size())
            throw m_file.writeError(m_file.file().errorString());
        m_buffer.clear();
    }

    BesideFile m_file;
    int m_dropColumn;
    QByteArray m_buffer;
};

class SheetWriter : public ExportWriter
{
public:
    explicit SheetWriter(const QString& path)
        : m_file(path)
        , m_decoder("Windows-31J", QStringConverter::Flag::Stateless)
    {
        // libxlsxwriter opens the file itself when the workbook is closed; its row data
        // waits in unlinked temporary files in the target's folder (a folder on disk, where
        // /tmp may be held in memory).
        m_file.file().close();
        m_tmpdir = QFile::encodeName(QFileInfo(path).absolutePath());
        lxw_workbook_options options{};
        // In constant-memory mode libxlsxwriter takes rows in ascending order only: each row must
        // be complete before a later row is started, and an earlier row cannot be revisited.
        options.constant_memory = LXW_TRUE;
        options.tmpdir = m_tmpdir.data();
        // ZIP64 lets the package grow beyond the limits of the plain ZIP format.
        options.use_zip64 = LXW_TRUE;
        m_workbook.reset(
            workbook_new_opt(QFile::encodeName(m_file.tempPath()).constData(), &options));
        if (!m_workbook)
            throw AppError(QStringLiteral("出力ファイルを作成できません。\r\n") + path);
        m_sheet = workbook_add_worksheet(m_workbook.get(), nullptr);
        m_textFormat = workbook_add_format(m_workbook.get());
        // "@" shows the cell as text, so digit strings keep leading zeros.
        format_set_num_format(m_textFormat, "@");
        // The date-time display a spreadsheet gives such values by default in Japan.
        m_dateTimeFormat = workbook_add_format(m_workbook.get());
        format_set_num_format(m_dateTimeFormat, "yyyy/m/d h:mm:ss");
        m_dateFormat = workbook_add_format(m_workbook.get());
        format_set_num_format(m_dateFormat, "yyyy/m/d");
        // The add calls return null on failure; all four are checked together before any row is
        // written.
        if (!m_sheet || !m_textFormat || !m_dateTimeFormat || !m_dateFormat)
            throw AppError(QStringLiteral("出力ファイルを作成できません。\r\n") + path);
    }

    void begin(const ExportLayout& layout) override
    {
        for (const ExportColumn& column : layout.columns) {
            // m_textColumns grows to the highest column index named; columns not named stay
            // without the text format.
            if (column.column >= int(m_textColumns.size()))
                m_textColumns.resize(std::size_t(column.column) + 1, false);
            m_textColumns[std::size_t(column.column)] = column.textFormat;
            // A width of zero or less falls back to the library default.
            const double width = column.width > 0 ? column.width : LXW_DEF_COL_WIDTH;
            check(worksheet_set_column(m_sheet, lxw_col_t(column.column), lxw_col_t(column.column),
                                       width, column.textFormat ? m_textFormat : nullptr));
        }
        // Title in row 0 and headers in row 2, written before any data row as constant-memory mode
        // requires; data start at kSheetRowsAboveData.
        writeText(0, 0, layout.title, nullptr);
        for (int i = 0; i < layout.headers.size(); ++i)
            writeText(2, lxw_col_t(i), layout.headers.at(i), nullptr);
        m_row = kSheetRowsAboveData;
    }

    void writeRow(const std::vector<ExportCell>& cells) override
    {
        // Checked before the row is written, so the row that would pass kSheetMaxRows fails as a
        // whole.
        if (m_row >= lxw_row_t(kSheetMaxRows))
            throw m_file.writeError(
                QStringLiteral("最大行数(%1行)を超えました。").arg(kSheetMaxRows));
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const ExportCell& cell = cells[i];
            const auto col = lxw_col_t(i);
            switch (cell.type) {
            case ExportCell::Type::Null:
                break;
            case ExportCell::Type::Text:
                // Empty text leaves the cell blank, the same as null.
                if (!cell.text.isEmpty()) {
                    lxw_format* format =
                        i < m_textColumns.size() && m_textColumns[i] ? m_textFormat : nullptr;
                    QString text = m_decoder.decode(cell.text);
                    // A line break inside a cell is a single LF; a CR would be kept as a
                    // character of its own.
                    if (text.contains(QLatin1Char('\r')))
                        text.replace(QLatin1String("\r\n"), QLatin1String("\n"))
                            .replace(QLatin1Char('\r'), QLatin1Char('\n'));
                    writeText(m_row, col, text, format);
                }
                break;
            case ExportCell::Type::Number:
                check(worksheet_write_number(m_sheet, m_row, col, double(cell.number), nullptr));
                break;
            case ExportCell::Type::DateTime:
            case ExportCell::Type::Date: {
                const QDate d = cell.at.date();
                const QTime t = cell.at.time();
                lxw_datetime value{d.year(), d.month(),  d.day(),
                                   t.hour(), t.minute(), t.second() + t.msec() / 1000.0};
                check(worksheet_write_datetime(
                    m_sheet, m_row, col, &value,
                    cell.type == ExportCell::Type::Date ? m_dateFormat : m_dateTimeFormat));
                break;
            }
            }
        }
        ++m_row;
    }

    bool commit(const std::function<bool()>& cancelled) override
    {
        // Closing writes the file and frees the workbook, whatever its outcome.
        check(workbook_close(m_workbook.release()));
        return m_file.replaceTarget(cancelled);
    }

private:
    void writeText(lxw_row_t row, lxw_col_t col, const QString& text, lxw_format* format)
    {
        // Cut to kCellMaxChars UTF-16 units before conversion to UTF-8.
        const QByteArray utf8 = text.left(kCellMaxChars).toUtf8();
        check(worksheet_write_string(m_sheet, row, col, utf8.constData(), format));
    }

    void check(lxw_error error)
    {
        if (error != LXW_NO_ERROR)
            throw m_file.writeError(QString::fromUtf8(lxw_strerror(error)));
    }

    BesideFile m_file;
    QStringDecoder m_decoder;
    QByteArray m_tmpdir;
    // If the writer is destroyed without commit, the deleter frees the unclosed workbook without
    // producing a file.
    std::unique_ptr<lxw_workbook, decltype(&lxw_workbook_free)> m_workbook{nullptr,
                                                                           &lxw_workbook_free};
    lxw_worksheet* m_sheet = nullptr;
    lxw_format* m_textFormat = nullptr;
    lxw_format* m_dateTimeFormat = nullptr;
    lxw_format* m_dateFormat = nullptr;
    std::vector<bool> m_textColumns;
    // The next row to write, which begin sets to the first data row.
    lxw_row_t m_row = 0;
};

} // namespace

std::unique_ptr<ExportWriter> makeTextWriter(const QString& path, int dropLineBreaksColumn)
{
    return std::make_unique<TextWriter>(path, dropLineBreaksColumn);
}

std::unique_ptr<ExportWriter> makeSheetWriter(const QString& path)
{
    return std::make_unique<SheetWriter>(path);
}
