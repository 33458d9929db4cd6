/*
 * Keeps an append-only text journal of calls as tab-separated lines, each with a checksum. open()
 * replays the file, folding its C, L and D lines into the calls not yet done. It then rewrites the
 * file with just those and keeps a raw O_APPEND descriptor for every later write. write() and
 * append() add a C line, noteLogNo an L line and markDone a D line, each under m_mutex; flush()
 * runs fdatasync outside the lock. When markDone leaves no call open, a file grown past
 * kShrinkBytes is truncated. Until open() succeeds, m_fd is -1 and every writeLine fails.
 */
#include "call_journal.h"

#include "diag_log.h"
#include "folders.h"

#include <QFile>
#include <QHash>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Milliseconds included; written as Latin-1 and parsed back with this same format in open().
const QString kTimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");

// Once every call is done the file starts over when it has grown past this.
constexpr qint64 kShrinkBytes = 64 * 1024;

QByteArray withChecksum(const QByteArray& body)
{
    // The 16-bit qChecksum of the body as four zero-padded hex digits, e.g. 0x3a gives "003a",
    // then a newline.
    const quint16 sum = qChecksum(QByteArrayView(body));
    return body + '\t' + QByteArray::number(sum, 16).rightJustified(4, '0') + '\n';
}

// The fields of a line whose checksum matches; empty for a damaged line.
QList<QByteArray> checkedFields(const QByteArray& line)
{
    // The checksum follows the last tab; the number field is percent-encoded, so it carries no tab
    // of its own.
    const qsizetype tab = line.lastIndexOf('\t');
    if (tab < 0)
        return {};
    const QByteArray body = line.left(tab);
    bool ok = false;
    const uint sum = line.mid(tab + 1).toUInt(&ok, 16);
    if (!ok || sum != qChecksum(QByteArrayView(body)))
        return {};
    return body.split('\t');
}

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

TCallJournal::TCallJournal(QString path)
    : m_path(std::move(path))
{
}

TCallJournal::~TCallJournal()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QByteArray TCallJournal::callLine(const TJournalEntry& entry)
{
    // Five fields: "C", id, time, port and percent-encoded UTF-8 number, as open() expects; an
    // empty number gives an empty last field.
    return withChecksum(
        "C\t" + QByteArray::number(entry.id) + '\t' + entry.at.toString(kTimeFormat).toLatin1() +
        '\t' + QByteArray::number(entry.portNo) + '\t' + entry.telNo.toUtf8().toPercentEncoding());
}

QByteArray TCallJournal::logNoLine(qint64 id, int logNo)
{
    return withChecksum("L\t" + QByteArray::number(id) + '\t' + QByteArray::number(logNo));
}

QByteArray TCallJournal::doneLine(qint64 id)
{
    return withChecksum("D\t" + QByteArray::number(id));
}

bool TCallJournal::open(QList<TJournalEntry>& waiting)
{
    waiting.clear();
    QList<qint64> order;
    QHash<qint64, TJournalEntry> entries;
    QFile file(m_path);
    // A missing file is no error; the rewrite below creates it.
    if (file.exists() && !file.open(QIODevice::ReadOnly)) {
        LogError("着信記録ファイルを読めません: " + m_path + " " + file.errorString());
        return false;
    }
    if (file.isOpen()) {
        int lineNo = 0;
        while (!file.atEnd()) {
            QByteArray line = file.readLine();
            ++lineNo;
            // A line without its newline, such as a torn final write, is skipped and logged.
            if (!line.endsWith('\n')) {
                LogError(QString("着信記録ファイルの壊れた行を飛ばしました(%1行目): %2")
                             .arg(lineNo)
                             .arg(QString::fromUtf8(line.toPercentEncoding(" \t"))));
                continue;
            }
            line.chop(1);
            const QList<QByteArray> f = checkedFields(line);
            bool ok = !f.isEmpty();
            // The id comes from the second field; a non-numeric id makes `ok` false.
            const qint64 id = ok && f.size() >= 2 ? f[1].toLongLong(&ok) : 0;
            if (ok && f[0] == "C" && f.size() == 5 && id > 0) {
                TJournalEntry entry;
                entry.id = id;
                entry.at = QDateTime::fromString(QString::fromLatin1(f[2]), kTimeFormat);
                entry.portNo = f[3].toInt(&ok);
                entry.telNo = QString::fromUtf8(QByteArray::fromPercentEncoding(f[4]));
                // A duplicate C id counts as damaged; the first one stays.
                ok = ok && entry.at.isValid() && !entries.contains(id);
                if (ok) {
                    entries.insert(id, entry);
                    order.append(id);
                }
            } else if (ok && f[0] == "L" && f.size() == 3) {
                const int logNo = f[2].toInt(&ok);
                // An L for an id not open is ignored without being logged as damaged.
                if (ok && entries.contains(id))
                    entries[id].logNo = logNo;
            } else if (ok && f[0] == "D" && f.size() == 2) {
                // A D for an unknown id removes nothing.
                entries.remove(id);
            } else {
                ok = false;
            }
            if (!ok) {
                LogError(QString("着信記録ファイルの壊れた行を飛ばしました(%1行目): %2")
                             .arg(lineNo)
                             .arg(QString::fromUtf8(line.toPercentEncoding(" \t"))));
            }
            // Moves past every id read, including those of done or damaged lines, so new calls do
            // not reuse an id seen in this file.
            m_nextId = qMax(m_nextId, id + 1);
        }
        file.close();
    }

    // The file starts over with the calls still open, written whole before the old one goes.
    QByteArray kept;
    // `order` keeps arrival order; ids closed by a D line are no longer in `entries`.
    for (qint64 id : order) {
        if (!entries.contains(id))
            continue;
        const TJournalEntry& entry = entries[id];
        waiting.append(entry);
        m_open.insert(id);
        kept += callLine(entry);
        if (entry.logNo > 0)
            kept += logNoLine(id, entry.logNo);
    }
    // QSaveFile replaces the old file only on commit, so a failure here leaves the old journal in
    // place.
    QSaveFile rewrite(m_path);
    if (!rewrite.open(QIODevice::WriteOnly) || !Folders::makePrivateFile(rewrite) ||
        rewrite.write(kept) != kept.size() || !rewrite.commit()) {
        LogError("着信記録ファイルを書けません: " + m_path + " " + rewrite.errorString());
        return false;
    }
    // O_APPEND places every write at the current end, also after shrinkWhenIdle truncates the
    // file; O_CLOEXEC keeps it out of child processes.
    m_fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (m_fd < 0) {
        LogError("着信記録ファイルを開けません: " + m_path + " " + errnoText());
        return false;
    }
    return true;
}

bool TCallJournal::writeLine(const QByteArray& line)
{
    if (m_fd < 0)
        return false;
    qsizetype done = 0;
    // Loops over partial writes and retries EINTR; a return of 0 counts as failure.
    while (done < line.size()) {
        const ssize_t n = ::write(m_fd, line.constData() + done, size_t(line.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            LogError("着信記録ファイルに書けません: " + m_path + " " + errnoText());
            return false;
        }
        done += n;
    }
    return true;
}

TJournalEntry TCallJournal::append(const QDateTime& at, int portNo, const QString& telNo)
{
    TJournalEntry entry = write(at, portNo, telNo);
    // The id is reset when the flush fails, although the line may already be in the file.
    if (entry.id > 0 && !flush())
        entry.id = 0;
    return entry;
}

TJournalEntry TCallJournal::write(const QDateTime& at, int portNo, const QString& telNo)
{
    const QMutexLocker lock(&m_mutex);
    TJournalEntry entry;
    // The id is used up even when writing fails, so ids do not repeat within a run.
    entry.id = m_nextId++;
    entry.at = at;
    entry.portNo = portNo;
    entry.telNo = telNo;
    if (!writeLine(callLine(entry))) {
        LogError("着信を着信記録ファイルに残せませんでした: TelNo=" + telNo +
                 " PortNo=" + QString::number(portNo));
        entry.id = 0;
        return entry;
    }
    m_open.insert(entry.id);
    return entry;
}

bool TCallJournal::flush()
{
    // The descriptor is read under the lock and synced outside it, so other threads keep appending
    // meanwhile; false when the journal never opened.
    int fd = -1;
    {
        const QMutexLocker lock(&m_mutex);
        fd = m_fd;
    }
    if (fd >= 0 && ::fdatasync(fd) != 0) {
        LogError("着信記録ファイルをディスクに書き出せません: " + m_path + " " + errnoText());
        return false;
    }
    return fd >= 0;
}

void TCallJournal::noteLogNo(qint64 id, int logNo)
{
    const QMutexLocker lock(&m_mutex);
    // Written without syncing; a failure is only logged by writeLine.
    if (id > 0)
        writeLine(logNoLine(id, logNo));
}

void TCallJournal::markDone(qint64 id)
{
    const QMutexLocker lock(&m_mutex);
    // Only an id still open gets a D line; repeated or unknown ids are ignored.
    if (id <= 0 || !m_open.remove(id))
        return;
    writeLine(doneLine(id));
    shrinkWhenIdle();
}

int TCallJournal::openCount() const
{
    const QMutexLocker lock(&m_mutex);
    return int(m_open.size());
}

void TCallJournal::shrinkWhenIdle()
{
    // With no call open, every C line has its D, so emptying the file loses nothing; e.g. 70000
    // bytes go to 0, while 60000 stay.
    if (!m_open.isEmpty() || m_fd < 0)
        return;
    struct stat st;
    if (::fstat(m_fd, &st) == 0 && st.st_size > kShrinkBytes && ::ftruncate(m_fd, 0) != 0)
        LogError("着信記録ファイルを切り詰められません: " + m_path + " " + errnoText());
}
