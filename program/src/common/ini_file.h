#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The shared settings file, read and written with private-profile behaviour: every read
// sees the file as it is now; section and key names compare without case; blanks around names and
// values are trimmed; one pair of matching surrounding quotes is dropped; the first
// occurrence of a key wins; a missing file reads as defaults. A write changes one key and
// keeps every other line, under a lock file, replacing the file atomically. The file is
// Windows-31J with CR LF line ends; any line ends are read.
//
// The file is read and decoded once per change, not once per key: its decoded lines are kept
// per path with the file's identity (device, inode, size, modification and change times) and
// read again when any of these differ, after this program's own writes, and whenever the file
// changed so recently that a second change within the file system's time-stamp granularity
// could go unseen.
// One key to write: section, key, value.
struct IniEntry
{
    QString section;
    QString key;
    QString value;
};

class IniFile
{
public:
    explicit IniFile(QString path);

    const QString& path() const { return m_path; }

    QString read(const QString& section, const QString& key,
                 const QString& defaultValue = QString()) const;
    // True when the key is present in the file (even with an empty value).
    bool contains(const QString& section, const QString& key) const;
    // Every key of the section with its value, in file order, first occurrence of a key only.
    QList<QPair<QString, QString>> readSection(const QString& section) const;
    // A line break inside `value` is written as a blank, so a value stays on its own line.
    void write(const QString& section, const QString& key, const QString& value) const;
    // Writes several keys in one replacement of the file: either all of them reach it or,
    // when it cannot be written (AppError), none does.
    void writeAll(const QList<IniEntry>& entries) const;

    // How many times any settings file was read and decoded in this process (benchmarks and
    // tests see the cache at work with it).
    static int decodedReads();

private:
    QStringList readLines() const;
    QList<QByteArray> readLinesForWrite() const;
    static QList<QByteArray> splitLines(const QByteArray& content);
    static QStringList decodeLines(const QList<QByteArray>& raw);

    QString m_path;
};

// The settings file of this installation (Folders::settingsFile()).
QString IniRead(const QString& section, const QString& key,
                const QString& defaultValue = QString());
void IniWrite(const QString& section, const QString& key, const QString& value);
void IniWriteAll(const QList<IniEntry>& entries);
