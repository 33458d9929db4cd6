#include "db_backup.h"

#include "clock.h"
#include "db_location.h"
#include "db_login.h"
#include "diag_log.h"
#include "fb_client.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

std::function<void()>& backupStateHook()
{
    static std::function<void()> hook;
    return hook;
}

constexpr qint64 kChunk = 1 << 20;

struct CopyState
{
    std::atomic<qint64> copied{0};
    std::atomic<qint64> total{0};
    bool ok = false;
    QString error;
};

// Copies `from` to a new file `to` (mode 0600: it holds callers' numbers and names) and has
// it on the disk before returning true. Runs on a worker thread; touches nothing else.
void copyOnWorker(const QString& from, const QString& to, CopyState& state,
                  const std::atomic<bool>& cancelled)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly)) {
        state.error = from + ": " + source.errorString();
        return;
    }
    state.total.store(source.size());
    QFile::remove(to);
    QFile target(to);
    if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        state.error = to + ": " + target.errorString();
        return;
    }
    QByteArray buffer;
    for (;;) {
        if (cancelled.load()) {
            state.error = QStringLiteral("copy cancelled");
            return;
        }
        buffer = source.read(kChunk);
        if (buffer.isEmpty()) {
            if (source.error() != QFileDevice::NoError) {
                state.error = from + ": " + source.errorString();
                return;
            }
            break;
        }
        if (target.write(buffer) != buffer.size()) {
            state.error = to + ": " + target.errorString();
            return;
        }
        state.copied.fetch_add(buffer.size());
    }
    if (!target.flush() || ::fsync(target.handle()) != 0) {
        state.error = to + ": " + target.errorString();
        return;
    }
    state.ok = true;
}

// Holds the backup lock beside the database file (flock, released when the descriptor closes,
// so a killed program never leaves it held).
class BackupLock
{
public:
    explicit BackupLock(const QString& databaseFile)
    {
        const QByteArray path = QFile::encodeName(TDbBackup::lockFileOf(databaseFile));
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~BackupLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    BackupLock(const BackupLock&) = delete;
    BackupLock& operator=(const BackupLock&) = delete;

    bool held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

} // namespace

TDbBackup::TDbBackup(FbConnection& database, QObject* parent)
    : QObject(parent)
    , m_db(database)
{
}

void TDbBackup::cancel()
{
    LogDetail("TDbBackup.cancel");
    m_cancelled.store(true);
}

void TDbBackup::setBackupStateHookForTest(std::function<void()> hook)
{
    backupStateHook() = std::move(hook);
}

TDbBackup::Result TDbBackup::run(const QString& folder, const QString& location, int keptCopies)
{
    Result result;
    if (folder.trimmed().isEmpty() || !QFileInfo(folder).isDir()) {
        result.outcome = Outcome::InvalidFolder;
        return result;
    }
    const QDir dir(folder);
    result.source = DbLocation::parse(location).path;
    LogDetail("FromFile=" + result.source);
    result.destination = dir.filePath(QLatin1String(kFileName));
    LogDetail("ToFile=" + result.destination);
    const QString partial = result.destination + QLatin1String(kPartialSuffix);

    const auto fail = [&](const QString& error) {
        QFile::remove(partial);
        result.outcome = Outcome::CopyFailed;
        result.error = error;
        LogError("TfrmMain.AutoBackup " + error);
        return result;
    };

    const BackupLock lock(result.source);
    if (!lock.held())
        LogError("TfrmMain.AutoBackup runs without its lock: " + lockFileOf(result.source));
    try {
        m_db.executeImmediate(QStringLiteral("alter database begin backup"));
    } catch (const FbError& error) {
        return fail(error.message());
    }
    // The copy holds what was committed at this moment; its file carries the moment as its
    // modification time, and the copy's name takes it once a newer copy replaces it.
    const QDateTime snapshotAt = Clock::now();
    bool copied = false;
    QString copyError;
    try {
        if (backupStateHook())
            backupStateHook()();
        copied = copyFile(result.source, partial, copyError);
    } catch (...) {
        copyError = QStringLiteral("copy interrupted");
    }
    try {
        m_db.executeImmediate(QStringLiteral("alter database end backup"));
    } catch (const FbError& error) {
        // The copy is still sound; the database stays in its backup state until the next
        // start ends it, so this is worth an error line of its own.
        LogError("TfrmMain.AutoBackup end backup failed: " + error.message());
    }
    if (!copied)
        return fail(copyError);
    QString error;
    if (!markNormal(partial, error) || !openCopy(partial, error))
        return fail(error);
    stampMoment(partial, snapshotAt);

    if (QFileInfo::exists(result.destination)) {
        const QString renamed =
            dir.filePath(QLatin1String(kFileName) + QStringLiteral("_RENAME") +
                         madeAt(result.destination).toString(QLatin1String(kMomentFormat)));
        LogDetail("ToBackFile=" + renamed);
        // A failed rename is not fatal: the new copy then replaces the old one.
        if (QFile::rename(result.destination, renamed))
            result.renamedTo = renamed;
        else
            LogError("TfrmMain.AutoBackup could not rename " + result.destination);
    }
    if (std::rename(QFile::encodeName(partial).constData(),
                    QFile::encodeName(result.destination).constData()) != 0)
        return fail(result.destination + ": " + QString::fromLocal8Bit(std::strerror(errno)));
    noteMoment(result.destination, snapshotAt);
    result.outcome = Outcome::Done;
    if (keptCopies >= 0)
        result.removed = removeOldCopies(dir, keptCopies);
    return result;
}

void TDbBackup::stampMoment(const QString& file, const QDateTime& at)
{
    QFile copy(file);
    if (!copy.open(QIODevice::ReadWrite) ||
        !copy.setFileTime(at, QFileDevice::FileModificationTime))
        LogError("TfrmMain.AutoBackup could not set the time of " + file);
}

QString TDbBackup::momentNoteOf(const QString& file)
{
    const QFileInfo info(file);
    return info.dir().filePath(QLatin1Char('.') + info.fileName() + QLatin1String(kMomentSuffix));
}

// The moment of the copy in place is noted beside it: its modification time alone changes as
// soon as anybody opens the copy with the engine (to look into it, or to restore it).
void TDbBackup::noteMoment(const QString& file, const QDateTime& at)
{
    QSaveFile note(momentNoteOf(file));
    if (!note.open(QIODevice::WriteOnly) ||
        note.write(at.toString(QLatin1String(kMomentFormat)).toLatin1()) < 0 || !note.commit())
        LogError("TfrmMain.AutoBackup could not note the moment of " + file);
}

// The moment a copy was made: as noted beside it, else (a copy of an older version of the
// program) the modification time its backup gave it.
QDateTime TDbBackup::madeAt(const QString& file)
{
    QFile note(momentNoteOf(file));
    if (note.open(QIODevice::ReadOnly)) {
        const QDateTime noted = QDateTime::fromString(QString::fromLatin1(note.read(64)).trimmed(),
                                                      QLatin1String(kMomentFormat));
        if (noted.isValid())
            return noted;
    }
    return QFileInfo(file).lastModified();
}

void TDbBackup::removeLeftoverCopy(const QString& folder, const QString& location)
{
    if (folder.trimmed().isEmpty() || !QFileInfo(folder).isDir())
        return;
    const QString partial =
        QDir(folder).filePath(QLatin1String(kFileName) + QLatin1String(kPartialSuffix));
    if (!QFileInfo::exists(partial))
        return;
    const BackupLock lock(DbLocation::parse(location).path);
    if (!lock.held()) {
        LogDetail("TDbBackup: a backup into " + folder + " is running");
        return;
    }
    if (QFile::remove(partial))
        LogError("TDbBackup: removed the copy a backup that did not end left: " + partial);
    else
        LogError("TDbBackup: could not remove the copy a backup left: " + partial);
}

QStringList TDbBackup::removeOldCopies(const QDir& dir, int keptCopies)
{
    // The time in the name sorts the copies from the oldest to the newest.
    static const QRegularExpression renamed(
        QStringLiteral("^RINGMATEDB\\.FDB_RENAME\\d{8}_\\d{6}$"));
    QStringList copies;
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        if (renamed.match(name).hasMatch())
            copies << name;
    }
    QStringList removed;
    for (qsizetype i = 0; i + keptCopies < copies.size(); ++i) {
        const QString path = dir.filePath(copies.at(i));
        if (QFile::remove(path)) {
            LogDetail("TfrmMain.AutoBackup removed " + path);
            removed << path;
        } else {
            LogError("TfrmMain.AutoBackup could not remove " + path);
        }
    }
    return removed;
}

QString TDbBackup::lockFileOf(const QString& databaseFile)
{
    return databaseFile + QStringLiteral(".backup-lock");
}

void TDbBackup::endAbandonedBackupState(FbConnection& database, const QString& location)
{
    const DbLocation where = DbLocation::parse(location);
    if (!where.isFile() || !QFileInfo::exists(where.path))
        return;
    try {
        FbQuery q(database);
        q.setSql(QStringLiteral("select MON$BACKUP_STATE from MON$DATABASE"));
        q.open();
        const int state = q.eof() ? 0 : q.field(0).asInt();
        q.close();
        if (state == 0)
            return;
        const BackupLock lock(where.path);
        if (!lock.held()) {
            LogDetail("TDbBackup: a backup of " + where.path + " is running");
            return;
        }
        LogError(QString("TDbBackup: %1 was left in its backup state (%2) by a backup that did "
                         "not end; ending it")
                     .arg(where.path)
                     .arg(state));
        database.executeImmediate(QStringLiteral("alter database end backup"));
    } catch (const FbError& error) {
        LogError("TDbBackup: the backup state could not be ended: " + error.message());
    }
}

bool TDbBackup::copyFile(const QString& from, const QString& to, QString& error)
{
    auto state = std::make_shared<CopyState>();
    QThread* worker =
        QThread::create([this, from, to, state] { copyOnWorker(from, to, *state, m_cancelled); });
    QEventLoop loop;
    QTimer ticker;
    ticker.setInterval(100);
    connect(&ticker, &QTimer::timeout, this,
            [this, state] { Q_EMIT progress(state->copied.load(), state->total.load()); });
    connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    ticker.start();
    worker->start();
    loop.exec();
    worker->wait();
    delete worker;
    Q_EMIT progress(state->copied.load(), state->total.load());
    error = state->error;
    return state->ok;
}

bool TDbBackup::markNormal(const QString& file, QString& error)
{
    // A file copied in the backup state still says so in its header; nbackup -F clears that
    // mark, after which the copy opens as an ordinary database.
    QString tool = QStandardPaths::findExecutable(QStringLiteral("nbackup"));
    if (tool.isEmpty())
        tool = QStringLiteral("/usr/bin/nbackup");
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // nbackup takes the file name in the locale's character set; under the C locale (or one
    // that is not installed) a name with Japanese letters cannot be converted and it fails
    // without a word. C.UTF-8 is always there and passes the name's bytes as they are.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(environment);
    process.start(tool, {QStringLiteral("-F"), file});
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        process.kill();
        process.waitForFinished(1000);
        error = tool + " -F: " + process.errorString() + " " +
                QString::fromLocal8Bit(process.readAll()).trimmed();
        return false;
    }
    return true;
}

bool TDbBackup::openCopy(const QString& file, QString& error)
{
    try {
        FbConnection copy;
        copy.setDatabaseName(file);
        copy.setLogin(DbLogin::user(), DbLogin::password());
        copy.open();
        {
            FbQuery q(copy);
            q.setReadOnly(true);
            q.setSql(QStringLiteral("select count(*) from LOG"));
            q.open();
            LogDetail("TfrmMain.AutoBackup calls in the copy=" + q.field(0).asString());
        }
        copy.close();
        return true;
    } catch (const FbError& e) {
        error = file + ": " + e.message();
        return false;
    }
}
