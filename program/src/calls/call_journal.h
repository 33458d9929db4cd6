#pragma once

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QString>

// A call the journal holds until its LOG row is committed.
struct TJournalEntry
{
    qint64 id = 0;
    QDateTime at; // when the call came in
    int portNo = 0;
    QString telNo; // as received (may be empty)
    int logNo = 0; // the LOG_NO taken for it before its insert; 0 while none was taken
};

// The call journal: a text file in the data folder that holds every call taken from a line
// or a demo call until the call is in the database, so that a call the adapter has answered
// survives a database that is away and a program that is killed.
//
// One line per event, each ending in a checksum: a call ("C"), the LOG_NO taken for it just
// before its insert ("L") and its end ("D"). A call is flushed to the disk before append()
// (or flush() after write()) returns; the other two lines only need to survive the process, not the
// machine, and are written without waiting for the disk. A line whose checksum does not match (a
// torn write, a damaged disk block) is skipped with an error-log line.
//
// Calls are appended on the thread of the lines and marked on the recording thread: every
// change of the file is made under one lock.
class TCallJournal
{
public:
    explicit TCallJournal(QString path);
    ~TCallJournal();
    TCallJournal(const TCallJournal&) = delete;
    TCallJournal& operator=(const TCallJournal&) = delete;

    const QString& path() const { return m_path; }

    // Reads the file and returns the calls not yet done, in arrival order, then rewrites the
    // file with only those. Returns false (and logs why) when the file cannot be used; the
    // journal then keeps calls in memory only.
    bool open(QList<TJournalEntry>& waiting);

    // Appends a call and flushes it to the disk. Returns the entry with its id; id 0 when
    // the call could not be written (logged as an error; the call still goes on).
    TJournalEntry append(const QDateTime& at, int portNo, const QString& telNo);
    // The two halves of append(): the call's line written (id 0 as above), then everything
    // written so far flushed to the disk, without holding the lock meanwhile, so that the
    // call can already be recorded while the disk is busy.
    TJournalEntry write(const QDateTime& at, int portNo, const QString& telNo);
    bool flush();
    // Notes the LOG_NO taken for a call, before its row is inserted.
    void noteLogNo(qint64 id, int logNo);
    // The call's LOG row is committed.
    void markDone(qint64 id);

    int openCount() const;

    // Test seam: the line formats as written to the file.
    static QByteArray callLine(const TJournalEntry& entry);
    static QByteArray logNoLine(qint64 id, int logNo);
    static QByteArray doneLine(qint64 id);

private:
    bool writeLine(const QByteArray& line);
    void shrinkWhenIdle();

    QString m_path;
    mutable QMutex m_mutex;
    int m_fd = -1;
    qint64 m_nextId = 1;
    QSet<qint64> m_open;
};
