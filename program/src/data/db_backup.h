#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

class FbConnection;
class QDateTime;
class QDir;

// Copies the database file into a backup folder as "RINGMATEDB.FDB"; the copy it replaces is
// kept as "RINGMATEDB.FDB_RENAME" + "yyyyMMdd_hhmmss" of the moment that copy was made (the
// clock when its backup began, noted in ".RINGMATEDB.FDB.made" beside it). After a successful
// backup only the newest renamed copies are kept, as many as the caller says; the oldest go,
// so that backups do not fill the disk. The new copy is never among them. Any folder name the
// system allows will do (Japanese, blanks). No widgets.
//
// The copy is consistent even while calls are being recorded: the database is switched into
// its backup state ("alter database begin backup"), in which the engine leaves the main file
// as it was and keeps every later change aside, the file is copied, and the state is ended
// again ("end backup", also when the copy failed). The copy thus holds exactly what was
// committed when the backup began. It is written under a temporary name, marked as a normal
// database (Firebird's nbackup -F), opened once to prove it is sound, and only then put in
// place: a copy that fails leaves the previous backup where it was.
//
// The file is copied on a worker thread while the calling thread runs a local event loop, so
// calls that come in meanwhile are recorded as usual. run() must not be entered again while
// it runs (the caller's windows should be blocked by a modal progress window).
class TDbBackup : public QObject
{
    Q_OBJECT

public:
    enum class Outcome
    {
        Done,
        InvalidFolder, // no folder given, or it is not an existing folder
        CopyFailed
    };
    struct Result
    {
        Outcome outcome = Outcome::CopyFailed;
        QString source;      // the database file copied
        QString destination; // folder + "RINGMATEDB.FDB"
        QString renamedTo;   // where the previous copy went; empty when there was none
        QStringList removed; // the oldest renamed copies removed after the backup
        QString error;       // why the copy failed, for the message and the log
    };

    static constexpr const char* kFileName = "RINGMATEDB.FDB";
    // The name the copy is written under until it has proved sound.
    static constexpr const char* kPartialSuffix = ".copying";
    // Beside the copy in place, the moment it was made ("yyyyMMdd_hhmmss"), which its name
    // takes once a newer copy replaces it: the hidden file ".RINGMATEDB.FDB.made".
    static constexpr const char* kMomentSuffix = ".made";
    static constexpr const char* kMomentFormat = "yyyyMMdd_hhmmss";
    // How many renamed copies are kept when the settings do not say.
    static constexpr int kDefaultKeptCopies = 7;

    explicit TDbBackup(FbConnection& database, QObject* parent = nullptr);

    // `location` is the database location of the settings: a plain path, or "server:path",
    // whose path part names the file on this computer (the server PC copies its own file).
    // Once the new copy is in place, renamed copies beyond the newest `keptCopies` are
    // removed (none for a negative number); nothing is removed after a failure.
    Result run(const QString& folder, const QString& location, int keptCopies);
    // Stops a running copy at its next block; run() then fails as for a failed copy (the
    // backup state is ended, the partial copy removed). Called on run()'s thread, from an
    // event its local loop delivers.
    void cancel();

    // At start: the database file of this computer left in its backup state by a backup that
    // did not end (the program was killed during the copy) is put back in its normal state,
    // with a log line. Nothing is done while a backup of another program holds the file's
    // backup lock, nor for a database another computer serves. Never raises.
    static void endAbandonedBackupState(FbConnection& database, const QString& location);
    // At start: the partial copy ("RINGMATEDB.FDB.copying") a killed backup left in the
    // backup folder is removed, unless a backup of another program is running. Never raises.
    static void removeLeftoverCopy(const QString& folder, const QString& location);
    // The lock a backup holds beside the database file while it runs.
    static QString lockFileOf(const QString& databaseFile);

    // Test seam: runs on the calling thread while the database is in its backup state,
    // before the file is copied.
    static void setBackupStateHookForTest(std::function<void()> hook);

Q_SIGNALS:
    // Bytes copied so far of the total, a few times a second while the copy runs.
    void progress(qint64 copied, qint64 total);

private:
    bool copyFile(const QString& from, const QString& to, QString& error);
    bool markNormal(const QString& file, QString& error);
    bool openCopy(const QString& file, QString& error);
    static QStringList removeOldCopies(const QDir& dir, int keptCopies);
    static void stampMoment(const QString& file, const QDateTime& at);
    static QString momentNoteOf(const QString& file);
    static void noteMoment(const QString& file, const QDateTime& at);
    static QDateTime madeAt(const QString& file);

    FbConnection& m_db;
    std::atomic<bool> m_cancelled{false};
};
