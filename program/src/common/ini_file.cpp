#include "ini_file.h"

#include "app_error.h"
#include "codec.h"
#include "folders.h"

#include <QFile>
#include <QLockFile>
#include <QSaveFile>

#include <algorithm>

namespace {

struct KeyLine
{
    QString key;
    QString value;
};

// A section line is "[" name "]", anything after the closing bracket ignored.
bool isSection(const QString& line)
{
    const QString t = line.trimmed();
    return t.startsWith('[') && t.indexOf(']') > 0;
}

QString sectionName(const QString& line)
{
    const QString t = line.trimmed();
    return t.mid(1, t.indexOf(']') - 1).trimmed();
}

// A value holding a line break would end its line early and turn the rest into lines
// (keys, sections) of their own; it is written as one line with blanks instead.
QString singleLine(const QString& text)
{
    QString out = text;
    out.replace(QLatin1String("\r\n"), QLatin1String(" "));
    out.replace('\r', ' ');
    out.replace('\n', ' ');
    return out;
}

bool parseKeyLine(const QString& line, KeyLine* out)
{
    const qsizetype eq = line.indexOf('=');
    if (eq <= 0 || line.trimmed().startsWith(';'))
        return false;
    out->key = line.left(eq).trimmed();
    QString value = line.mid(eq + 1).trimmed();
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    out->value = value;
    return !out->key.isEmpty();
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Index of the key's first line inside the section, or -1; `sectionEnd` receives the index
// after the section's last non-blank line (where a new key goes), -1 when the section is
// missing.
qsizetype findKey(const QStringList& lines, const QString& section, const QString& key,
                  qsizetype* sectionEnd)
{
    *sectionEnd = -1;
    bool inSection = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (isSection(lines[i])) {
            if (inSection)
                return -1;
            inSection = sameName(sectionName(lines[i]), section);
            if (inSection)
                *sectionEnd = i + 1;
            continue;
        }
        if (!inSection)
            continue;
        if (!lines[i].trimmed().isEmpty())
            *sectionEnd = i + 1;
        KeyLine kl;
        if (parseKeyLine(lines[i], &kl) && sameName(kl.key, key))
            return i;
    }
    return -1;
}

} // namespace

IniFile::IniFile(QString path)
    : m_path(std::move(path))
{
}

QStringList IniFile::readLines() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return decodeLines(splitLines(file.readAll()));
}

// Splits at CR LF, LF or CR. Neither byte occurs inside a Shift-JIS character, so the
// bytes of each line stay exactly as they were. A UTF-8 byte-order mark that an editor put
// in front of the first line is skipped, or it would hide the first section.
QList<QByteArray> IniFile::splitLines(const QByteArray& content)
{
    QList<QByteArray> lines;
    qsizetype start = content.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    for (qsizetype i = start; i < content.size(); ++i) {
        if (content[i] != '\r' && content[i] != '\n')
            continue;
        lines << content.mid(start, i - start);
        if (content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < content.size())
        lines << content.mid(start);
    return lines;
}

QStringList IniFile::decodeLines(const QList<QByteArray>& raw)
{
    QStringList lines;
    lines.reserve(raw.size());
    for (const QByteArray& line : raw)
        lines << Sjis::decode(line);
    return lines;
}

QString IniFile::read(const QString& section, const QString& key, const QString& defaultValue) const
{
    const QStringList lines = readLines();
    qsizetype sectionEnd;
    const qsizetype at = findKey(lines, section, key, &sectionEnd);
    KeyLine kl;
    if (at < 0 || !parseKeyLine(lines[at], &kl))
        return defaultValue;
    return kl.value;
}

QList<QPair<QString, QString>> IniFile::readSection(const QString& section) const
{
    QList<QPair<QString, QString>> pairs;
    bool inSection = false;
    bool seen = false;
    for (const QString& line : readLines()) {
        if (isSection(line)) {
            if (inSection)
                break;
            inSection = !seen && sameName(sectionName(line), section);
            seen = seen || inSection;
            continue;
        }
        KeyLine kl;
        if (!inSection || !parseKeyLine(line, &kl))
            continue;
        const bool known = std::any_of(pairs.cbegin(), pairs.cend(),
                                       [&](const auto& p) { return sameName(p.first, kl.key); });
        if (!known)
            pairs.append({kl.key, kl.value});
    }
    return pairs;
}

// A file that exists but cannot be read must not be replaced by one holding only the new
// key: every other setting would be lost.
QList<QByteArray> IniFile::readLinesForWrite() const
{
    QFile file(m_path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("設定ファイルを読み込めません。\n%1").arg(m_path));
    return splitLines(file.readAll());
}

bool IniFile::contains(const QString& section, const QString& key) const
{
    qsizetype sectionEnd;
    return findKey(readLines(), section, key, &sectionEnd) >= 0;
}

void IniFile::write(const QString& section, const QString& key, const QString& value) const
{
    writeAll({IniEntry{section, key, value}});
}

void IniFile::writeAll(const QList<IniEntry>& entries) const
{
    QLockFile lock(m_path + ".lock");
    lock.setStaleLockTime(10000);
    if (!lock.tryLock(5000))
        throw AppError(QStringLiteral("設定ファイルをロックできません。\n%1").arg(m_path));

    // Lines other than the ones written keep their bytes, even ones that are not valid
    // Shift-JIS.
    QList<QByteArray> lines = readLinesForWrite();
    for (const IniEntry& entry : entries) {
        const QByteArray newLine = Sjis::encode(entry.key + "=" + singleLine(entry.value));
        qsizetype sectionEnd;
        const qsizetype at = findKey(decodeLines(lines), entry.section, entry.key, &sectionEnd);
        if (at >= 0) {
            lines[at] = newLine;
        } else if (sectionEnd >= 0) {
            lines.insert(sectionEnd, newLine);
        } else {
            lines << Sjis::encode("[" + entry.section + "]") << newLine;
        }
    }

    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        throw AppError(QStringLiteral("設定ファイルに書き込めません。\n%1").arg(m_path));
    file.write(lines.join("\r\n") + "\r\n");
    Folders::makePrivateFile(file);
    if (!file.commit())
        throw AppError(QStringLiteral("設定ファイルに書き込めません。\n%1").arg(m_path));
}

QString IniRead(const QString& section, const QString& key, const QString& defaultValue)
{
    return IniFile(Folders::settingsFile()).read(section, key, defaultValue);
}

void IniWrite(const QString& section, const QString& key, const QString& value)
{
    IniFile(Folders::settingsFile()).write(section, key, value);
}

void IniWriteAll(const QList<IniEntry>& entries)
{
    IniFile(Folders::settingsFile()).writeAll(entries);
}
