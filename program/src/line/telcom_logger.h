#pragma once

#include <QDate>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>

// The daily log of one line, written by a thread of its own so that the receive handlers
// only queue text. A line is stamped when it is added; the file it goes to is named after
// the date on which it is written: folder + prefix + "_" + yyyymmdd + extension. Files are
// UTF-8 with CR LF line ends. Destroying the logger writes every queued line first.
class TTelComLogger : public QThread
{
public:
    static constexpr unsigned long kRestMs = 10;

    TTelComLogger(const QString& folder, const QString& prefix, const QString& extension);
    ~TTelComLogger() override;

    // Any thread.
    void Add(const QString& text);

    QString fileNameFor(const QDate& date) const;

protected:
    void run() override;

private:
    QStringList takeQueued();
    void writeLines(const QStringList& lines) const;

    QString FFolder;
    QString FPrefix;
    QString FExtension;
    QMutex FLock;
    QWaitCondition FQueued;
    QWaitCondition FRested; // woken only to end the rest early on destroy
    QStringList FQueue;
    bool FTerminated = false;
};
