/*
 * Rewrites the ToUnicode maps of a PDF laid out the way Qt writes one. It finds the
 * cross-reference table through startxref and locates each object named as a ToUnicode map. It
 * parses that map's bfchar and bfrange entries and swaps each mapped character for its ordinary
 * form when the font draws both with one glyph. Changed maps are written back as bfchar blocks,
 * applied from the end of the file backwards, and then the Length values, the cross-reference
 * offsets and the startxref number are patched. Any part that does not match the expected layout
 * returns the input unchanged.
 */
#include "pdf_text_map.h"

#include <QMap>
#include <QRawFont>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Entries have a fixed width, so the entry of object i starts at firstEntry + 20 * i.
constexpr int kXrefLine = 20; // "0000012345 00000 n \n"
// writeCMap splits the entries into bfchar sections of at most this many.
constexpr int kBfCharBlock = 100;

// The glyph `font` draws for one character; 0 when it has none.
quint32 glyphOf(const QRawFont& font, const QString& character)
{
    // A string that yields more or fewer than one glyph gives 0, the same value as a character the
    // font lacks.
    const QList<quint32> glyphs = font.glyphIndexesForString(character);
    return glyphs.size() == 1 ? glyphs.first() : 0;
}

// The character a mapped glyph stands for: the ordinary form of a compatibility character
// (a Kangxi radical's kanji) or a blank for a control character, when the font draws both
// with that very glyph.
QString ordinaryText(const QRawFont& font, const QString& mapped)
{
    // Only single code points are considered: one UTF-16 unit, or a pair starting with a high
    // surrogate. Multi-character mappings such as ligatures are returned as they are.
    if (mapped.size() != 1 && !(mapped.size() == 2 && mapped.at(0).isHighSurrogate()))
        return mapped;
    // Control characters below 0x20 are tried against a blank. Everything else is tried against
    // its NFKC form, for example ⼭ U+2F2D gives 山 U+5C71.
    QString candidate = mapped.at(0).unicode() < 0x20
                            ? QStringLiteral(" ")
                            : mapped.normalized(QString::NormalizationForm_KC);
    // A character NFKC leaves alone is kept, and so is one that expands to several code points: ㍻
    // becomes 平成 and is kept as ㍻.
    if (candidate == mapped || candidate.toUcs4().size() != 1)
        return mapped;
    const quint32 glyph = glyphOf(font, mapped);
    // The swap needs both glyphs to be real and identical. A font that draws the radical with a
    // glyph of its own keeps the radical.
    return glyph != 0 && glyph == glyphOf(font, candidate) ? candidate : mapped;
}

// Reads the hex as big-endian UTF-16 units: "5C71" gives 山. A trailing odd byte is dropped.
QString fromHex(const QByteArray& hex)
{
    const QByteArray bytes = QByteArray::fromHex(hex);
    QString text;
    for (int i = 0; i + 1 < bytes.size(); i += 2)
        text += QChar((uchar(bytes.at(i)) << 8) | uchar(bytes.at(i + 1)));
    return text;
}

// The inverse of fromHex: each UTF-16 unit becomes four uppercase hex digits, so 日 gives "65E5"
// and a surrogate pair gives eight digits.
QByteArray toHex(const QString& text)
{
    QByteArray hex;
    for (const QChar c : text)
        hex += QByteArray::number(c.unicode(), 16).rightJustified(4, '0').toUpper();
    return hex;
}

// The code-to-text entries of a ToUnicode CMap, from its bfchar and bfrange sections.
bool readCMap(const QByteArray& cmap, QMap<uint, QString>& entries)
{
    // The lazy body together with the \1 backreference ends each section at its own end keyword.
    // The count before "begin" is not part of the match.
    static const QRegularExpression sections(QStringLiteral("begin(bfchar|bfrange)\\n(.*?)end\\1"),
                                             QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression hexToken(QStringLiteral("<([0-9A-Fa-f]*)>"));
    const QString text = QString::fromLatin1(cmap);
    for (auto section = sections.globalMatch(text); section.hasNext();) {
        const auto match = section.next();
        const bool range = match.captured(1) == QLatin1String("bfrange");
        for (const QString& line : match.captured(2).split('\n', Qt::SkipEmptyParts)) {
            QList<QByteArray> tokens;
            for (auto token = hexToken.globalMatch(line); token.hasNext();)
                tokens << token.next().captured(1).toLatin1();
            // Every entry line needs a source code and a destination. A shorter line makes the
            // whole map unreadable, and mend then leaves the PDF alone.
            if (tokens.size() < 2)
                return false;
            const uint first = tokens.at(0).toUInt(nullptr, 16);
            if (!range) {
                entries[first] = fromHex(tokens.at(1));
                continue;
            }
            const uint last = tokens.at(1).toUInt(nullptr, 16);
            if (tokens.size() < 3 || last < first)
                return false;
            // The array form gives one destination per code and stops early when the array runs
            // out of tokens.
            if (line.contains('[')) {
                for (uint code = first; code <= last && int(code - first) + 2 < tokens.size();
                     ++code)
                    entries[code] = fromHex(tokens.at(int(code - first) + 2));
                continue;
            }
            // The consecutive form raises the last UTF-16 unit once per code: <0010> <0012> <0041>
            // maps 0x10, 0x11 and 0x12 to A, B and C.
            QString target = fromHex(tokens.at(2));
            for (uint code = first; code <= last; ++code) {
                entries[code] = target;
                if (!target.isEmpty())
                    target.back() = QChar(target.back().unicode() + 1);
            }
        }
    }
    // An empty map counts as unreadable. QMap keeps the codes in ascending order, and writeCMap
    // writes them in that order.
    return !entries.isEmpty();
}

// Keeps everything up to and including "endcodespacerange\n" and everything from "endcmap" on.
// Every bfchar and bfrange section in between is replaced by bfchar blocks: 250 entries give
// blocks of 100, 100 and 50, each code written as at least four uppercase hex digits.
QByteArray writeCMap(const QByteArray& original, const QMap<uint, QString>& entries)
{
    const int head = original.indexOf("endcodespacerange\n");
    const int tail = original.indexOf("endcmap");
    QByteArray cmap = original.left(head + int(qstrlen("endcodespacerange\n")));
    const QList<uint> codes = entries.keys();
    for (int start = 0; start < codes.size(); start += kBfCharBlock) {
        const int count = std::min(kBfCharBlock, int(codes.size()) - start);
        cmap += QByteArray::number(count) + " beginbfchar\n";
        for (int i = start; i < start + count; ++i)
            cmap += '<' + QByteArray::number(codes.at(i), 16).rightJustified(4, '0').toUpper() +
                    "> <" + toHex(entries.value(codes.at(i))) + ">\n";
        cmap += "endbfchar\n";
    }
    return cmap + original.mid(tail);
}

struct Xref
{
    int tablePos = -1;   // where "xref" starts
    int firstEntry = -1; // where the entry of object 0 starts
    QList<qint64> offsets;
};

// Accepts only a table that starts exactly at the startxref offset with "xref\n" and has one
// subsection "0 N". It reads the N ten-digit offsets at fixed strides. Any other layout makes mend
// return the PDF untouched.
bool readXref(const QByteArray& pdf, Xref& xref)
{
    const int start = pdf.lastIndexOf("startxref");
    if (start < 0)
        return false;
    xref.tablePos = pdf.mid(start + 9).trimmed().split('\n').value(0).trimmed().toInt();
    if (xref.tablePos <= 0 || !pdf.mid(xref.tablePos).startsWith("xref\n"))
        return false;
    const int header = xref.tablePos + 5;
    const int headerEnd = pdf.indexOf('\n', header);
    const QList<QByteArray> range = pdf.mid(header, headerEnd - header).trimmed().split(' ');
    if (range.size() != 2 || range.at(0) != "0")
        return false;
    const int count = range.at(1).toInt();
    xref.firstEntry = headerEnd + 1;
    for (int i = 0; i < count; ++i)
        xref.offsets << pdf.mid(xref.firstEntry + i * kXrefLine, 10).toLongLong();
    return count > 0;
}

// The object's stream: where the stream data begins and how long it is.
bool streamOf(const QByteArray& pdf, qint64 objectPos, int& dataPos, int& length)
{
    static const QRegularExpression dictionary(
        QStringLiteral("^\\d+ 0 obj\\n<< /Length (\\d+) >>\\nstream\\n"));
    const auto match = dictionary.match(QString::fromLatin1(pdf.mid(objectPos, 64)));
    if (!match.hasMatch())
        return false;
    dataPos = int(objectPos) + int(match.capturedLength(0));
    length = match.captured(1).toInt();
    return pdf.mid(dataPos + length, 10).contains("endstream");
}

} // namespace

namespace PdfTextMap {

QByteArray mend(const QByteArray& pdf, const QFont& font)
{
    Xref xref;
    if (!readXref(pdf, xref))
        return pdf;
    // Glyphs are compared in this one font, so the result holds only for text that was drawn with
    // it.
    const QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid())
        return pdf;

    // Every stream that a font names as its ToUnicode map, by object number.
    static const QRegularExpression reference(QStringLiteral("/ToUnicode (\\d+) 0 R"));
    QList<int> objects;
    for (auto it = reference.globalMatch(QString::fromLatin1(pdf)); it.hasNext();)
        objects << it.next().captured(1).toInt();

    // Replacements from the end of the file backwards, so earlier positions stay valid.
    struct Change
    {
        int dataPos;
        int length;
        QByteArray cmap;
    };
    QList<Change> changes;
    for (int object : objects) {
        // An object number outside the table, or a stream in an unexpected shape, stops the whole
        // mend rather than mending part of the file.
        if (object <= 0 || object >= xref.offsets.size())
            return pdf;
        int dataPos = 0;
        int length = 0;
        if (!streamOf(pdf, xref.offsets.at(object), dataPos, length))
            return pdf;
        const QByteArray cmap = pdf.mid(dataPos, length);
        QMap<uint, QString> entries;
        if (!readCMap(cmap, entries))
            return pdf;
        bool changed = false;
        // Each entry is replaced in place; changed records whether any entry differs, so an
        // unchanged map is never rewritten.
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            const QString better = ordinaryText(raw, it.value());
            changed |= better != it.value();
            it.value() = better;
        }
        if (changed)
            changes << Change{dataPos, length, writeCMap(cmap, entries)};
    }
    if (changes.isEmpty())
        return pdf;
    // Applying the changes from the highest data position down keeps the positions of changes not
    // yet applied valid, because each one only moves bytes after it.
    std::sort(changes.begin(), changes.end(),
              [](const Change& a, const Change& b) { return a.dataPos > b.dataPos; });

    QByteArray out = pdf;
    QList<qint64> offsets = xref.offsets;
    int tablePos = xref.tablePos;
    for (const Change& change : changes) {
        // The length in the dictionary just before the data, then the data itself.
        const int lengthEnd = out.lastIndexOf(" >>\nstream\n", change.dataPos);
        const int lengthStart = out.lastIndexOf("/Length ", lengthEnd) + 8;
        const QByteArray newLength = QByteArray::number(change.cmap.size());
        // The shift sums the change in Length digits and the change in data size. For example
        // Length 1234 to 1302 with data growing by 68 bytes gives a shift of 68.
        const int shift = int(newLength.size() - (lengthEnd - lengthStart)) +
                          int(change.cmap.size() - change.length);
        out.replace(change.dataPos, change.length, change.cmap);
        out.replace(lengthStart, lengthEnd - lengthStart, newLength);
        // Only objects starting after the changed data move. The changed object's own offset lies
        // before its data and stays the same. The table follows every stream, so it always moves.
        for (qint64& offset : offsets) {
            if (offset > change.dataPos)
                offset += shift;
        }
        tablePos += shift;
    }
    // The distance from "xref" to the first entry is unchanged, so the new first entry is found
    // from the moved table.
    const int firstEntry = tablePos + (xref.firstEntry - xref.tablePos);
    // Object 0 is the free-list head and is skipped. Only in-use entries ending in " 00000 n " are
    // rewritten, each as a zero-padded ten-digit offset, so the entry width stays 20.
    for (int i = 1; i < offsets.size(); ++i) {
        const int at = firstEntry + i * kXrefLine;
        if (out.mid(at + 10, 9) == " 00000 n ")
            out.replace(at, 10, QByteArray::number(offsets.at(i)).rightJustified(10, '0'));
    }
    // The number after the last "startxref" is replaced with the table's new offset.
    const int startxref = out.lastIndexOf("startxref\n");
    const int numberEnd = out.indexOf('\n', startxref + 10);
    out.replace(startxref + 10, numberEnd - (startxref + 10), QByteArray::number(tablePos));
    return out;
}

} // namespace PdfTextMap
