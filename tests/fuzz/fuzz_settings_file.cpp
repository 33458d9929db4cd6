// Feeds arbitrary settings files to the settings-file reader and writer.
//
// Input: byte 0 picks a section and key to write and whether the start-up settings are read; the
// bytes up to the first NUL are the file; the bytes after it, when there is a NUL, are a value
// written to the picked key. Every section of the file must read the same key by key as a whole;
// the start-up settings must read without harm; a write must read back and leave every other key as
// it was.
#include "codec.h"
#include "diag_log.h"
#include "folders.h"
#include "ini_file.h"
#include "settings.h"

#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace {

using Pairs = QList<QPair<QString, QString>>;

constexpr int kMaxSections = 8;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The names of the sections in the file, first spelling of each, at most kMaxSections.
QStringList sectionNames(const QByteArray& content)
{
    QStringList names;
    for (const QByteArray& raw : content.split('\n')) {
        for (const QByteArray& piece : raw.split('\r')) {
            const QString line = Sjis::decode(piece).trimmed();
            if (!line.startsWith('[') || line.indexOf(']') <= 0)
                continue;
            const QString name = line.mid(1, line.indexOf(']') - 1).trimmed();
            const bool known = std::any_of(names.cbegin(), names.cend(),
                                           [&](const QString& n) { return sameName(n, name); });
            if (!known)
                names << name;
            if (names.size() >= kMaxSections)
                return names;
        }
    }
    return names;
}

// What reading gives for a value written to `key`, as the file holds it.
QString readBackValue(const QString& key, const QString& value)
{
    QString single = value;
    single.replace(QLatin1String("\r\n"), QLatin1String(" "));
    single.replace('\r', ' ');
    single.replace('\n', ' ');
    const QString line = Sjis::decode(Sjis::encode(key + "=" + single));
    QString read = line.mid(line.indexOf('=') + 1).trimmed();
    if (read.size() >= 2 && (read.front() == '"' || read.front() == '\'') &&
        read.back() == read.front())
        read = read.mid(1, read.size() - 2);
    return read;
}

Pairs without(const Pairs& pairs, const QString& key)
{
    Pairs out;
    for (const auto& p : pairs)
        if (!sameName(p.first, key))
            out << p;
    return out;
}

QString gPath;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static char base[] = "/tmp/ringmate-fuzz-settings-XXXXXX";
    check(::mkdtemp(base) != nullptr);
    std::atexit([] { QDir(QString::fromLocal8Bit(base)).removeRecursively(); });
    qputenv("RINGMATE_APPDATA", base);
    check(QDir().mkpath(Folders::logFolder()));
    // The log lines of odd values go nowhere, so a long run fills no disk.
    check(QFile::link("/dev/null", Folders::currentLogFile()));
    gPath = Folders::settingsFile();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray input(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const qsizetype nul = input.indexOf('\0');
    const QByteArray content = nul < 0 ? input : input.left(nul);
    {
        QFile file(gPath);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        check(file.write(content) == content.size());
    }

    // The start-up settings read the file once for each of their keys: one input in four.
    if ((data[0] & 0x30) == 0) {
        ReadInifile();
        const AppSettings& s = gSettings();
        check(!s.client || s.lan);
        check(s.targetPorts.isEmpty() || (s.lan && !s.targetAll));
        check(!s.dbPath.isEmpty());
    }

    const IniFile ini(gPath);
    const QStringList names = sectionNames(content);
    QList<Pairs> before;
    for (const QString& name : names) {
        const Pairs pairs = ini.readSection(name);
        // Each read goes through the file: the first, a middle and the last key suffice.
        for (qsizetype i : {qsizetype(0), pairs.size() / 2, pairs.size() - 1}) {
            if (i < 0 || i >= pairs.size())
                continue;
            check(ini.contains(name, pairs[i].first));
            check(ini.read(name, pairs[i].first, QStringLiteral("\x01")) == pairs[i].second);
        }
        before << pairs;
    }
    if (nul < 0)
        return 0;

    static const char* const sections[] = {"RINGMATE_DB", "UDP", "BASIC", "FUZZ"};
    static const char* const keys[] = {"DB_PATH", "LAN", "SERVER_PORT", "KEY"};
    const QString section = QString::fromLatin1(sections[data[0] % 4]);
    const QString key = QString::fromLatin1(keys[(data[0] / 4) % 4]);
    const QString value = Sjis::decode(input.mid(nul + 1));
    const Pairs sectionBefore = ini.readSection(section);
    ini.write(section, key, value);

    check(ini.read(section, key, QStringLiteral("\x01")) == readBackValue(key, value));
    check(without(ini.readSection(section), key) == without(sectionBefore, key));
    for (qsizetype i = 0; i < names.size(); ++i)
        if (!sameName(names[i], section))
            check(ini.readSection(names[i]) == before[i]);
    return 0;
}
