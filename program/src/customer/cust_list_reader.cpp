/*
 * Reads the customer cards' lists on a background thread with its own data module. On the window
 * thread, ask() files a Request per owner and list kind; run() queues the work to m_context on the
 * reader thread; answer() is queued back and calls the callback only if the request is still
 * filed. Worker state is touched only on the reader thread, and m_requests and m_databases only on
 * the window thread. The shared wanted flag is read by both. readMoreCalls needs a list that
 * readCalls has opened for that owner.
 */
#include "cust_list_reader.h"

#include "app_error.h"
#include "diag_log.h"
#include "dm_cmn_u.h"
#include "fb_client.h"
#include "row_reader.h"

#include <QCoreApplication>
#include <QMutex>
#include <QPointer>
#include <QThread>

#include <map>

// What lives on the reader's thread: the connection and the open call lists.
struct TCustListReader::Worker
{
    std::unique_ptr<TdmCmn> dm;
    QString database; // dm's database
    // One open call reader per owner, kept between readCalls and readMoreCalls.
    std::map<Owner, std::unique_ptr<TRowReader<TCallRow>>> calls;

    // The module on `path`, made on first use and again when another database is asked for.
    TdmCmn& module(const QString& path)
    {
        // Switching databases clears the readers before resetting the module, so they end before
        // the connection they read through.
        if (!dm || database != path) {
            calls.clear();
            dm.reset();
            dm = std::make_unique<TdmCmn>();
            dm->IBDatabase1().setDatabaseName(path);
            database = path;
        }
        return *dm;
    }
};

namespace {

QMutex gHookMutex;
std::function<void()> gBeforeReadHook; // guarded by gHookMutex

void runBeforeReadHook()
{
    // The hook is copied under the lock and called outside it, so a test can swap the hook while
    // one is running.
    std::function<void()> hook;
    {
        const QMutexLocker lock(&gHookMutex);
        hook = gBeforeReadHook;
    }
    if (hook)
        hook();
}

TCallsRead callsFrom(TRowReader<TCallRow>& reader, int count)
{
    TCallsRead read;
    // count and more are read after the take, so they describe the reader as it stands after these
    // rows.
    read.rows = reader.take(count);
    read.count = reader.count();
    read.more = !reader.atEnd();
    return read;
}

template<typename Result>
Result failed(const QString& message)
{
    // Only the error is set; rows stay empty.
    Result result;
    result.error = message;
    return result;
}

} // namespace

void TCustListReader::setBeforeReadForTest(std::function<void()> hook)
{
    const QMutexLocker lock(&gHookMutex);
    gBeforeReadHook = std::move(hook);
}

TCustListReader& TCustListReader::shared()
{
    // QPointer turns null once the application object has deleted the reader, so a later call
    // makes a new reader instead of using a deleted one.
    static QPointer<TCustListReader> reader;
    if (!reader)
        reader = new TCustListReader(QCoreApplication::instance());
    return *reader;
}

TCustListReader::TCustListReader(QObject* parent)
    : QObject(parent)
    , m_thread(new QThread)
    , m_context(new QObject)
    , m_worker(std::make_unique<Worker>())
{
    m_thread->setObjectName(QStringLiteral("CustListReader"));
    // Lambdas queued to m_context run on m_thread; the thread and the context have no parent and
    // are deleted by the destructor.
    m_context->moveToThread(m_thread);
    // The connection and the open lists end on the thread that used them.
    connect(
        m_thread, &QThread::finished, m_context,
        [worker = m_worker.get()] {
            worker->calls.clear();
            worker->dm.reset();
        },
        Qt::DirectConnection);
    m_thread->start();
}

TCustListReader::~TCustListReader()
{
    // Every request is dropped first, so a read queued but not started is skipped. wait() returns
    // only after the read under way and the finished handler are done, which is why m_context and
    // m_thread are deleted only then.
    for (auto it = m_requests.begin(); it != m_requests.end();)
        drop(it);
    m_thread->quit();
    m_thread->wait();
    delete m_context;
    delete m_thread;
}

TCustListReader::Owner TCustListReader::newOwner(const QString& database)
{
    // Owners are numbered from 1 upward and never reused, so 0 never names an owner.
    m_databases.insert(++m_lastOwner, database);
    return m_lastOwner;
}

void TCustListReader::forget(Owner owner)
{
    m_databases.remove(owner);
    // drop() erases the entry and moves the iterator on, so ++it happens only when nothing was
    // dropped.
    for (auto it = m_requests.begin(); it != m_requests.end();) {
        if (it->owner == owner)
            drop(it);
        else
            ++it;
    }
    // The erase is queued after any read already queued for this owner, so a call list opened by a
    // read under way is still removed.
    QMetaObject::invokeMethod(
        m_context, [worker = m_worker.get(), owner] { worker->calls.erase(owner); },
        Qt::QueuedConnection);
}

bool TCustListReader::busy(Owner owner) const
{
    for (const Request& request : m_requests)
        if (request.owner == owner)
            return true;
    return false;
}

quint64 TCustListReader::ask(Owner owner, ListKind kind, std::any done)
{
    // Both call reads share the Calls kind, so readMoreCalls also replaces a readCalls that is
    // still under way.
    for (auto it = m_requests.begin(); it != m_requests.end();) {
        if (it->owner == owner && it->kind == kind)
            drop(it);
        else
            ++it;
    }
    const quint64 id = ++m_lastRequest;
    m_requests.insert(
        id, Request{owner, kind, std::move(done), std::make_shared<std::atomic<bool>>(true)});
    return id;
}

void TCustListReader::drop(QHash<quint64, Request>::iterator& request)
{
    // The flag is cleared before the erase because the reader thread holds its own copy of the
    // pointer.
    request->wanted->store(false);
    request = m_requests.erase(request);
}

template<typename Result>
void TCustListReader::run(quint64 id, std::function<Result(Worker&)> work)
{
    QMetaObject::invokeMethod(
        m_context,
        [this, id, work = std::move(work), worker = m_worker.get(),
         wanted = m_requests.value(id).wanted] {
            runBeforeReadHook();
            // The flag is checked only before the work starts: a read already running completes,
            // and answer() discards its result.
            if (!wanted->load())
                return;
            Result result;
            // A lost connection is made again once (a new module: the old one's lists went
            // with it); other errors go back as the answer.
            for (int attempt = 0;; ++attempt) {
                try {
                    result = work(*worker);
                    break;
                } catch (const FbError& e) {
                    LogError("TCustListReader " + e.message());
                    // After the reset, the work's call to module() finds no module and makes a new
                    // one. A second lost connection becomes the error answer.
                    if (attempt == 0 && e.isConnectionLost()) {
                        worker->calls.clear();
                        worker->dm.reset();
                        continue;
                    }
                    result = failed<Result>(e.message());
                    break;
                } catch (const AppError& e) {
                    LogError("TCustListReader " + e.message());
                    result = failed<Result>(e.message());
                    break;
                }
            }
            QMetaObject::invokeMethod(
                this, [this, id, result = std::move(result)] { answer(id, result); },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

template<typename Result>
void TCustListReader::answer(quint64 id, const Result& result)
{
    // The id is missing once the request has been dropped, replaced or forgotten; the callback
    // then never runs.
    const auto request = m_requests.constFind(id);
    if (request == m_requests.cend())
        return;
    // The stored type must be exactly this std::function, as each read method passes it, or
    // std::any_cast throws. The entry is erased before the call, so busy() is false inside the
    // callback and a request made from it is left alone.
    const auto done = std::any_cast<std::function<void(const Result&)>>(request->done);
    m_requests.erase(request);
    done(result);
}

void TCustListReader::readTels(Owner owner, const QString& custTelNon,
                               std::function<void(const TListRead<TTelsRow>&)> done)
{
    const quint64 id = ask(owner, ListKind::Tels, std::move(done));
    // The database is looked up now, on the window thread, and copied into the work.
    run<TListRead<TTelsRow>>(id, [custTelNon, db = m_databases.value(owner)](Worker& worker) {
        return TListRead<TTelsRow>{worker.module(db).CustomerTels(custTelNon), QString()};
    });
}

void TCustListReader::readCalls(Owner owner, const QString& custTelNon, int first,
                                std::function<void(const TCallsRead&)> done)
{
    const quint64 id = ask(owner, ListKind::Calls, std::move(done));
    run<TCallsRead>(id, [owner, custTelNon, first, db = m_databases.value(owner)](Worker& worker) {
        // The owner's earlier reader is released before a new one opens; the new one is stored
        // only after its first rows are taken.
        worker.calls.erase(owner);
        auto reader = worker.module(db).FindCustomerCalls(custTelNon);
        TCallsRead read = callsFrom(*reader, first);
        worker.calls[owner] = std::move(reader);
        return read;
    });
}

void TCustListReader::readMoreCalls(Owner owner, int count,
                                    std::function<void(const TCallsRead&)> done)
{
    const quint64 id = ask(owner, ListKind::Calls, std::move(done));
    run<TCallsRead>(id, [owner, count](Worker& worker) {
        const auto open = worker.calls.find(owner);
        // With no open list (readCalls not done, forgotten, or dropped with a lost connection) the
        // answer is empty, with more false and no error.
        return open == worker.calls.end() ? TCallsRead() : callsFrom(*open->second, count);
    });
}

void TCustListReader::readAccepts(Owner owner, int custNo,
                                  std::function<void(const TListRead<TAcceptRow>&)> done)
{
    const quint64 id = ask(owner, ListKind::Accepts, std::move(done));
    run<TListRead<TAcceptRow>>(id, [custNo, db = m_databases.value(owner)](Worker& worker) {
        // Support records are looked up by customer number rather than by number text.
        return TListRead<TAcceptRow>{worker.module(db).CustomerAccepts(custNo), QString()};
    });
}
