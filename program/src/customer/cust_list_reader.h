#pragma once

#include "dm_cmn_rows.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <any>
#include <atomic>
#include <functional>
#include <memory>

class QThread;

// Rows of one list as read, or the reason they could not be read (the user's text).
template<typename Row>
struct TListRead
{
    QList<Row> rows;
    QString error; // empty when the read succeeded
};

// A part of a customer's calls: the rows read this time, how many the list holds in all,
// and whether more are still to be read.
struct TCallsRead
{
    QList<TCallRow> rows;
    int count = 0;
    bool more = false;
    QString error;
};

// The lists of the customer cards (related numbers, calls, support records), read on a
// thread of their own with a database connection of their own: a customer with thousands of
// calls, or a large history whose statistics make a plan slow, never holds the window. Each
// card is an owner; its answers come back on the window's thread, through the callback given
// with the request, in the order asked. A newer request of the same list replaces the one
// still under way (its answer is dropped), and forget() drops every answer still to come, so
// a card that closes is never called back. A call list stays open on the reader's thread so
// that its further rows can be read as the card's list scrolls.
class TCustListReader : public QObject
{
    Q_OBJECT

public:
    using Owner = quint64;

    // The reader of the process, made on first use; it lives until the application object
    // goes.
    static TCustListReader& shared();

    explicit TCustListReader(QObject* parent = nullptr);
    // Waits for the read under way, then closes the connection.
    ~TCustListReader() override;

    // An owner whose lists are read from `database` (a location as the data module gives it).
    Owner newOwner(const QString& database);
    // Drops every answer still to come for `owner` and its open call list.
    void forget(Owner owner);
    // True while a read of `owner` is asked for and not answered yet.
    bool busy(Owner owner) const;

    void readTels(Owner owner, const QString& custTelNon,
                  std::function<void(const TListRead<TTelsRow>&)> done);
    // Opens the customer's call list and reads its first `first` rows.
    void readCalls(Owner owner, const QString& custTelNon, int first,
                   std::function<void(const TCallsRead&)> done);
    // The next `count` rows of the call list readCalls opened.
    void readMoreCalls(Owner owner, int count, std::function<void(const TCallsRead&)> done);
    void readAccepts(Owner owner, int custNo,
                     std::function<void(const TListRead<TAcceptRow>&)> done);

    // Test seam: runs on the reader's thread before each read.
    static void setBeforeReadForTest(std::function<void()> hook);

private:
    enum class ListKind
    {
        Tels,
        Calls,
        Accepts
    };
    struct Request
    {
        Owner owner = 0;
        ListKind kind = ListKind::Tels;
        std::any done; // the std::function the answer goes to
        // Cleared when the answer is no longer wanted: a read not started yet is skipped.
        std::shared_ptr<std::atomic<bool>> wanted;
    };
    struct Worker;

    // Files the request (dropping an older one of the same list) and returns its number.
    quint64 ask(Owner owner, ListKind kind, std::any done);
    void drop(QHash<quint64, Request>::iterator& request);
    // Runs `work` on the reader's thread, unless the request is dropped by then; its result
    // goes to the request's callback.
    template<typename Result>
    void run(quint64 id, std::function<Result(Worker&)> work);
    template<typename Result>
    void answer(quint64 id, const Result& result);

    QThread* m_thread = nullptr;
    QObject* m_context = nullptr; // lives on m_thread: the reads are queued to it
    std::unique_ptr<Worker> m_worker;
    QHash<quint64, Request> m_requests;
    QHash<Owner, QString> m_databases;
    quint64 m_lastRequest = 0;
    Owner m_lastOwner = 0;
};
