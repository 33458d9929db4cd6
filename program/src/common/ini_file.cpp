#include "ini_file.h"

#include "app_error.h"
#include "codec.h"
#include "folders.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QLockFile>
#include <QMutex>
#include <QSaveFile>

#include <algorithm>
#include <atomic>

#include <sys/stat.h>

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

// What tells one state of the file from another without reading it.
struct FileStamp
{
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;

    bool operator==(const FileStamp& o) const
    {
        return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
               modifiedNs == o.modifiedNs && changedNs == o.changedNs;
    }
};

qint64 nanoseconds(const timespec& t)
{
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

FileStamp stampOf(const QString& path)
{
    struct stat st = {};
    FileStamp stamp;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return stamp;
    stamp.exists = true;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.modifiedNs = nanoseconds(st.st_mtim);
    stamp.changedNs = nanoseconds(st.st_ctim);
    return stamp;
}

// Time stamps are taken from a coarse clock, and some file systems keep whole seconds: a
// file changed less than this long before it was read may change again under the same
// stamp, so such a reading is not kept.
constexpr qint64 kStampGranularityNs = qint64(2) * 1000000000;

struct CachedFile
{
    FileStamp stamp;
    QStringList lines;
};

QMutex gCacheMutex;
QHash<QString, CachedFile> gCache;
std::atomic<int> gDecodedReads{0};

void forget(const QString& path)
{
    const QMutexLocker locker(&gCacheMutex);
    gCache.remove(path);
}

} // namespace

IniFile::IniFile(QString path)
    : m_path(std::move(path))
{
}

QStringList IniFile::readLines() const
{
    const FileStamp before = stampOf(m_path);
    {
        const QMutexLocker locker(&gCacheMutex);
        const auto cached = gCache.constFind(m_path);
        if (cached != gCache.cend() && cached->stamp == before)
            return cached->lines;
    }
    QStringList lines;
    QFile file(m_path);
    if (file.open(QIODevice::ReadOnly))
        lines = decodeLines(splitLines(file.readAll()));
    ++gDecodedReads;
    // Kept only when nothing changed while it was read and its last write is not so recent
    // that another write could follow under the same modification time.
    const qint64 nowNs = QDateTime::currentMSecsSinceEpoch() * 1000000;
    const bool settled = !before.exists || nowNs - before.modifiedNs > kStampGranularityNs;
    if (settled && stampOf(m_path) == before) {
        const QMutexLocker locker(&gCacheMutex);
        gCache.insert(m_path, CachedFile{before, lines});
    }
    return lines;
}

int IniFile::decodedReads()
{
    return gDecodedReads;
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
    const bool written = file.commit();
    forget(m_path);
    if (!written)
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
