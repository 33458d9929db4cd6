/*
 * Pulls one named member out of a zip container and rebuilds the first worksheet of a workbook
 * from three such members. zipMember loads the whole file, finds the end-of-central-directory
 * record and follows it, or its Zip64 counterpart, to the central directory. It then walks the
 * entries until a name matches and returns that member's stored bytes or its raw-inflated data.
 * readFirstSheet collects shared strings and per-style number formats before streaming the sheet
 * XML, so cells of type "s" can be resolved by index as they are met. When the sheet member is
 * missing it returns a default Sheet whose ok stays false.
 */
#include "xlsx_cells.h"

#include <QFile>
#include <QXmlStreamReader>

#include <zlib.h>

namespace {

// Reads a little-endian 32-bit value, so bytes 50 4b 05 06 give 0x06054b50; an offset whose four
// bytes would run past the end yields 0 instead of reading outside the buffer.
quint32 u32(const QByteArray& b, qsizetype at)
{
    if (at < 0 || at + 4 > b.size())
        return 0;
    const auto* p = reinterpret_cast<const uchar*>(b.constData() + at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

quint16 u16(const QByteArray& b, qsizetype at)
{
    if (at < 0 || at + 2 > b.size())
        return 0;
    const auto* p = reinterpret_cast<const uchar*>(b.constData() + at);
    return quint16(p[0] | p[1] << 8);
}

// Joins two 32-bit reads, low half first; each half that falls outside the buffer contributes 0.
quint64 u64(const QByteArray& b, qsizetype at)
{
    return quint64(u32(b, at)) | quint64(u32(b, at + 4)) << 32;
}

// Negative window bits select a raw deflate stream with no zlib header. The output is preallocated
// to the size the directory announces, and the single Z_FINISH call must reach stream end, so
// truncated input or data larger than size gives an empty array.
QByteArray inflateRaw(const QByteArray& data, quint64 size)
{
    QByteArray out(qsizetype(size), '\0');
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return {};
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int rc = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    return rc == Z_STREAM_END ? out : QByteArray();
}

} // namespace

namespace XlsxCells {

QByteArray zipMember(const QString& zipPath, const QString& name)
{
    QFile file(zipPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray zip = file.readAll();
    qsizetype eocd = -1;
    // The record is at least 22 bytes long and may be followed by a comment of up to 65535 bytes,
    // so the signature is searched backwards over that range and the match nearest the end wins.
    for (qsizetype i = zip.size() - 22; i >= 0 && i >= zip.size() - 22 - 65535; --i) {
        if (u32(zip, i) == 0x06054b50) {
            eocd = i;
            break;
        }
    }
    if (eocd < 0)
        return {};
    // Offset 16 holds the central directory's start and offset 10 its total entry count.
    quint64 cd = u32(zip, eocd + 16);
    quint64 entries = u16(zip, eocd + 10);
    // All-ones values mean the real ones live in the Zip64 end record, whose locator sits 20 bytes
    // before this record. The locator holds the record's offset at 8; in that record the entry
    // count is at 32 and the directory offset at 48.
    if (cd == 0xFFFFFFFF || entries == 0xFFFF) {
        const qsizetype locator = eocd - 20;
        if (u32(zip, locator) != 0x07064b50)
            return {};
        const auto z64 = qsizetype(u64(zip, locator + 8));
        entries = u64(zip, z64 + 32);
        cd = u64(zip, z64 + 48);
    }
    auto at = qsizetype(cd);
    // Stops after the announced count or at the first position without a central header signature,
    // whichever comes first.
    for (quint64 e = 0; e < entries && u32(zip, at) == 0x02014b50; ++e) {
        // Method 0 is stored; any other value is treated as deflate.
        const quint16 method = u16(zip, at + 10);
        quint64 compressed = u32(zip, at + 20);
        quint64 size = u32(zip, at + 24);
        const quint16 nameLen = u16(zip, at + 28);
        const quint16 extraLen = u16(zip, at + 30);
        const quint16 commentLen = u16(zip, at + 32);
        quint64 local = u32(zip, at + 42);
        const QByteArray entryName = zip.mid(at + 46, nameLen);
        // Zip64 extra field: the values that do not fit, in this order.
        qsizetype x = at + 46 + nameLen;
        const qsizetype xEnd = x + extraLen;
        while (x + 4 <= xEnd) {
            const quint16 id = u16(zip, x);
            const quint16 len = u16(zip, x + 2);
            // The Zip64 extra block lists only the fields that were all-ones, always in the order
            // uncompressed size, compressed size, local offset, so f moves past just those
            // present; with only the offset overflowed, it is read at x+4.
            if (id == 0x0001) {
                qsizetype f = x + 4;
                if (size == 0xFFFFFFFF) {
                    size = u64(zip, f);
                    f += 8;
                }
                if (compressed == 0xFFFFFFFF) {
                    compressed = u64(zip, f);
                    f += 8;
                }
                if (local == 0xFFFFFFFF)
                    local = u64(zip, f);
            }
            // Every extra block, whatever its id, is skipped by its 4-byte header plus its length.
            x += 4 + len;
        }
        // Names are compared byte for byte with the UTF-8 form of name, so case and separators
        // must match exactly.
        if (entryName == name.toUtf8()) {
            const auto l = qsizetype(local);
            // The local header's own name and extra lengths (offsets 26 and 28) can differ from
            // the central header's, so data begins after 30 bytes plus those re-read lengths.
            const qsizetype data = l + 30 + u16(zip, l + 26) + u16(zip, l + 28);
            const QByteArray raw = zip.mid(data, qsizetype(compressed));
            return method == 0 ? raw : inflateRaw(raw, size);
        }
        at += 46 + nameLen + extraLen + commentLen;
    }
    return {};
}

Sheet readFirstSheet(const QString& path)
{
    Sheet sheet;
    const QByteArray xml = zipMember(path, "xl/worksheets/sheet1.xml");
    if (xml.isEmpty())
        return sheet;
    QStringList shared;
    {
        // Each si element becomes one list entry, text of rich runs included, so the list index is
        // the shared-string index; a missing member leaves the list empty.
        QXmlStreamReader r(zipMember(path, "xl/sharedStrings.xml"));
        while (!r.atEnd()) {
            if (r.readNext() == QXmlStreamReader::StartElement && r.name() == QLatin1String("si"))
                shared << r.readElementText(QXmlStreamReader::IncludeChildElements);
        }
    }
    {
        // Number formats of the cell styles.
        QMap<int, QString> custom;
        // Custom numFmt entries precede cellXfs in the file, so they are known by the time each xf
        // there is numbered in order as style index 0, 1, 2 and so on.
        QXmlStreamReader r(zipMember(path, "xl/styles.xml"));
        bool inCellXfs = false;
        int xf = 0;
        while (!r.atEnd()) {
            const auto token = r.readNext();
            if (token == QXmlStreamReader::StartElement) {
                if (r.name() == QLatin1String("numFmt"))
                    custom[r.attributes().value("numFmtId").toInt()] =
                        r.attributes().value("formatCode").toString();
                else if (r.name() == QLatin1String("cellXfs"))
                    inCellXfs = true;
                else if (inCellXfs && r.name() == QLatin1String("xf")) {
                    const int id = r.attributes().value("numFmtId").toInt();
                    // Built-in id 49 is the text format "@"; any other id without a custom entry
                    // maps to an empty string.
                    sheet.styleFormats[xf++] = id == 49 ? QStringLiteral("@") : custom.value(id);
                }
            } else if (token == QXmlStreamReader::EndElement &&
                       r.name() == QLatin1String("cellXfs")) {
                // Clearing the flag keeps xf elements outside cellXfs from taking style indexes.
                inCellXfs = false;
            }
        }
    }
    QXmlStreamReader r(xml);
    QString ref;
    Cell cell;
    while (!r.atEnd()) {
        const auto token = r.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const auto a = r.attributes();
            if (r.name() == QLatin1String("col")) {
                // One col element covers min to max inclusive, so min=2, max=4 gives columns B to
                // D the same width and style.
                for (int c = a.value("min").toInt(); c <= a.value("max").toInt(); ++c) {
                    sheet.widths[c] = a.value("width").toDouble();
                    sheet.columnStyles[c] = a.value("style").toInt();
                }
            } else if (r.name() == QLatin1String("row")) {
                // lastRow is the largest row number seen, not the number of rows.
                sheet.lastRow = qMax(sheet.lastRow, a.value("r").toInt());
            } else if (r.name() == QLatin1String("c")) {
                ref = a.value("r").toString();
                // Resetting keeps a cell without v or is from inheriting the previous cell's
                // value.
                cell = Cell();
                cell.type = a.value("t").toString();
                cell.style = a.value("s").toInt();
            } else if (r.name() == QLatin1String("v")) {
                cell.value = r.readElementText();
                // For shared-string cells v holds an index; an index outside the list yields an
                // empty string.
                if (cell.type == QLatin1String("s"))
                    cell.value = shared.value(cell.value.toInt());
            } else if (r.name() == QLatin1String("is")) {
                cell.value = r.readElementText(QXmlStreamReader::IncludeChildElements);
            }
        } else if (token == QXmlStreamReader::EndElement && r.name() == QLatin1String("c")) {
            // Stored when c closes, keyed by reference; a repeated reference replaces the earlier
            // cell.
            sheet.cells[ref] = cell;
        }
    }
    // ok reflects only the sheet XML's parse, not that of the shared strings or styles.
    sheet.ok = !r.hasError();
    return sheet;
}

} // namespace XlsxCells
