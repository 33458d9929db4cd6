// A call's latency (bytes written to the line's pseudo-terminal -> callRecorded) with no
// browser connected beside 50 event-stream clients of the web call board, in alternating
// blocks so that a busy machine weighs on both alike; and the time until all 50 clients
// have the call. Build Release for figures worth comparing.
//
//   bench_web_latency [--calls N]   (N per side, default 200)
#include "call_pipeline.h"
#include "test_env.h"
#include "web_board.h"
#include "web_client.h"
#include "web_fixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// One client per stream the board allows, so connectClients fills the board exactly and waits for
// streamCount to reach this number.
constexpr int kClients = TWebBoard::kMaxStreams;
// Calls per side in each alternating block. The loop runs whole blocks, so --calls 30 runs two
// blocks: 50 calls per side.
constexpr int kBlock = 25;

struct Figures
{
    QList<double> ms;
    // Picks by rank from a sorted copy: index int(share * size), capped at size - 1. With 200
    // figures, 0.5 picks index 100 and 0.99 picks index 198. At least one figure is expected.
    double at(double share) const
    {
        QList<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted.at(qMin(sorted.size() - 1, int(share * sorted.size())));
    }
};

class Bench
{
public:
    bool setUp()
    {
        if (!m_board.start(WebFixture::loopbackSettings()))
            return false;
        m_line = std::make_unique<WebFixture::RingingLine>(m_board);
        if (!m_line->open())
            return false;
        TCallPipeline& pipeline = m_line->pipeline();
        // The time is recorded only for the call whose number ring set, so an earlier call's late
        // signal cannot end the wait.
        QObject::connect(&pipeline, &TCallPipeline::callRecorded, &pipeline,
                         [this](const TRecordedCall& call) {
                             if (call.telNo == m_expected)
                                 m_recordedAfter = m_rang.nsecsElapsed();
                         });
        return true;
    }

    // A session of its own for every few streams: one session holds only so many.
    bool logIn()
    {
        // A 303 redirect is taken as a successful login, and its cookie serves the streams that
        // follow.
        WebClient web(QUrl(QString("http://127.0.0.1:%1/").arg(m_board.port())));
        if (web.login("bench", "bench-pass").status != 303)
            return false;
        m_cookie = web.cookie();
        return true;
    }

    bool connectClients()
    {
        for (int i = 0; i < kClients; ++i) {
            // At i = 0 this always logs in, so m_cookie is set before the first stream; after
            // that, a fresh session starts every kMaxStreamsPerSession streams.
            if (i % TWebBoard::kMaxStreamsPerSession == 0 && !logIn())
                return false;
            m_clients.push_back(WebClient::rawStream(m_board.port(), m_cookie));
            m_received.push_back(0);
            QTcpSocket* socket = m_clients.back().get();
            // The lambda captures the index rather than a reference into m_received, because later
            // push_back calls may move the vector's storage.
            const size_t index = m_clients.size() - 1;
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, index] {
                // Counts the "event: call" lines in each chunk read; ring resets the counts before
                // each call.
                m_received[index] += int(socket->readAll().count("event: call"));
            });
        }
        // Waits up to 20 s until the board has registered every stream, so setting up connections
        // never falls into a measured call.
        return QTest::qWaitFor([this] { return m_board.streamCount() == kClients; }, 20000);
    }

    bool disconnectClients()
    {
        // Destroying the sockets closes the streams. m_received is cleared with them so the
        // indices match again on the next connect.
        m_clients.clear();
        m_received.clear();
        return QTest::qWaitFor([this] { return m_board.streamCount() == 0; }, 20000);
    }

    // One call: its latency to callRecorded, and (with clients) until every client has it.
    bool ring(Figures& latency, Figures* delivery)
    {
        // Each call gets a new number, "03" plus the counter padded to eight digits: the seventh
        // call is 0300000007.
        m_expected = QString("03%1").arg(++m_number, 8, 10, QChar('0'));
        m_recordedAfter = -1;
        for (int& count : m_received)
            count = 0;
        // The timer starts just before the line writes the call, so both figures begin at the
        // write.
        m_rang.start();
        m_line->ring(m_expected.toLatin1());
        if (!QTest::qWaitFor([this] { return m_recordedAfter >= 0; }, 10000))
            return false;
        // Nanoseconds to milliseconds: 2,500,000 ns records 2.5 ms.
        latency.ms << double(m_recordedAfter) / 1e6;
        if (delivery) {
            // Delivery counts once every client has seen at least one call event, measured when
            // the wait loop notices. It therefore includes the loop's own polling delay.
            const bool all = QTest::qWaitFor(
                [this] {
                    return std::all_of(m_received.begin(), m_received.end(),
                                       [](int n) { return n > 0; });
                },
                10000);
            if (!all)
                return false;
            delivery->ms << double(m_rang.nsecsElapsed()) / 1e6;
        }
        // The short pause lets this call's trailing events arrive before the next call resets the
        // counts.
        QTest::qWait(20);
        return true;
    }

    void tearDown()
    {
        m_board.stop();
        m_line.reset();
    }

private:
    WebFixture::Database m_db{"bench", "bench-pass"};
    TWebBoard m_board;
    std::unique_ptr<WebFixture::RingingLine> m_line;
    QByteArray m_cookie;
    std::vector<std::unique_ptr<QTcpSocket>> m_clients;
    std::vector<int> m_received;
    QElapsedTimer m_rang;
    QString m_expected;
    qint64 m_recordedAfter = -1;
    int m_number = 0;
};

void print(const char* what, const Figures& f)
{
    std::printf("%-44s n=%3lld  median %7.2f ms  p90 %7.2f ms  p99 %7.2f ms\n", what,
                static_cast<long long>(f.ms.size()), f.at(0.5), f.at(0.9), f.at(0.99));
}

} // namespace

int main(int argc, char** argv)
{
    TestEnv::setUp();
    QCoreApplication app(argc, argv);
    int calls = 200;
    const QStringList args = app.arguments();
    // indexOf gives -1 when the option is absent; a missing or non-numeric value (toInt gives 0)
    // or one below kBlock becomes kBlock.
    const int at = int(args.indexOf("--calls"));
    if (at >= 0 && at + 1 < args.size())
        calls = qMax(kBlock, args[at + 1].toInt());

    Bench bench;
    if (!bench.setUp()) {
        std::printf("set-up failed (line, database or board)\n");
        return 1;
    }
    Figures alone, beside, delivered;
    // Each block rings kBlock calls with no clients, connects every client, rings kBlock more,
    // then disconnects. Load from the machine therefore falls on both sides alike.
    for (int done = 0; done < calls; done += kBlock) {
        for (int i = 0; i < kBlock; ++i) {
            if (!bench.ring(alone, nullptr)) {
                std::printf("a call was not recorded\n");
                return 1;
            }
        }
        if (!bench.connectClients()) {
            std::printf("the %d clients did not connect\n", kClients);
            return 1;
        }
        for (int i = 0; i < kBlock; ++i) {
            if (!bench.ring(beside, &delivered)) {
                std::printf("a call did not reach every client\n");
                return 1;
            }
        }
        if (!bench.disconnectClients()) {
            std::printf("the board did not notice the clients leave\n");
            return 1;
        }
    }
    bench.tearDown();
    print("line -> callRecorded, no browser", alone);
    print("line -> callRecorded, 50 event streams", beside);
    print("line -> all 50 streams have the call", delivered);
    // The ratio of the two medians: 1.00x means the streams add nothing to the recording latency.
    std::printf("median with 50 streams / without: %.2fx\n", beside.at(0.5) / alone.at(0.5));
    return 0;
}
