// The cost of recording one incoming call, set against the cost of the database work alone.
//
//   bench_call_latency [--rows 0,1000000] [--today N] [--calls C] [--interval MS]
//                      [--burst MS] [--folder DIR]
//
// Scenarios, each in an installation folder of its own (filled once and kept between runs):
// every LOG size in --rows with a call every --interval ms (default 250); then a busy day,
// an empty history but --today calls (default 5,000) already today, with a call every
// --interval ms and in a burst, a call every --burst ms (default 100). In each,
// ringmate_main runs offscreen as its own process with a pseudo-terminal as COM1, and C
// calls (default 200) with new numbers alternate with C "raw" calls:
//   call: the time from writing the record's last byte until this benchmark's own connection
//         sees the call's LOG row (looking every 0.2 ms);
//   raw:  the same five statements the program runs for a new number (phone-book read,
//         customer lookup, phone-book insert, LOG_NO from the generator, LOG insert), each in
//         a transaction of its own as the program commits them (the reads read-only, as the
//         program runs them), prepared once and run through
//         the Firebird client's own interface, nothing of ringmate in between; timed until
//         the last commit returns.
// Both run on the same database file in the same run. Printed: median, 99th percentile and
// maximum of each, the ratios call/raw and the load average before and after each scenario;
// at the end a summary of every scenario, with each busy day's figures beside the empty
// history's. The calls start once the program has checked (and, when needed, recomputed)
// its index statistics, which it does on a worker at start.
#include "bench_installation.h"
#include "codec.h"
#include "db_login.h"
#include "dm_cmn_u.h"
#include "fb_client.h"
#include "fb_env.h"
#include "folders.h"
#include "pty_device.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <firebird/Interface.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/prctl.h>
#include <vector>

using namespace Firebird;

namespace {

using SteadyClock = std::chrono::steady_clock;

double msSince(SteadyClock::time_point start)
{
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(fraction * double(values.size())));
    return values[index];
}

// ---- The raw side: the Firebird client's interface, nothing else -------------------------

IMaster* master()
{
    static IMaster* m = fb_get_master_interface();
    return m;
}

// A value bound to a parameter: text bytes, a whole number or a time stamp.
struct Value
{
    enum Kind
    {
        Text,
        Number,
        Stamp,
        Null
    } kind;
    QByteArray text;
    qint64 number = 0;
    QDateTime stamp;
};

Value text(const QByteArray& bytes)
{
    return {Value::Text, bytes, 0, {}};
}
Value number(qint64 n)
{
    return {Value::Number, {}, n, {}};
}
Value stamp(const QDateTime& at)
{
    return {Value::Stamp, {}, 0, at};
}
Value null()
{
    return {Value::Null, {}, 0, {}};
}

// One statement prepared once; each run has its own transaction, committed at its end.
class RawStatement
{
public:
    RawStatement(IAttachment* attachment, const char* sql)
        : m_attachment(attachment)
    {
        ThrowStatusWrapper st(master()->getStatus());
        ITransaction* tra = attachment->startTransaction(&st, 0, nullptr);
        m_statement =
            attachment->prepare(&st, tra, 0, sql, 1, IStatement::PREPARE_PREFETCH_METADATA);
        tra->commit(&st);
        m_in = m_statement->getInputMetadata(&st);
        m_out = m_statement->getOutputMetadata(&st);
        m_inBuffer.resize(int(m_in->getMessageLength(&st)));
        m_outBuffer.resize(int(m_out->getMessageLength(&st)));
        st.dispose();
    }
    ~RawStatement()
    {
        m_in->release();
        m_out->release();
        m_statement->release();
    }

    // Runs the statement; returns the first output column as a number (0 when none).
    qint64 run(const std::vector<Value>& values, const unsigned char* tpb, unsigned tpbLength)
    {
        ThrowStatusWrapper st(master()->getStatus());
        IUtil* util = master()->getUtilInterface();
        char* in = m_inBuffer.data();
        for (unsigned i = 0; i < values.size(); ++i) {
            char* at = in + m_in->getOffset(&st, i);
            const Value& v = values[i];
            *reinterpret_cast<short*>(in + m_in->getNullOffset(&st, i)) =
                v.kind == Value::Null ? -1 : 0;
            const unsigned type = m_in->getType(&st, i) & ~1u;
            if (v.kind == Value::Null) {
                continue;
            } else if (type == SQL_VARYING) {
                const unsigned short length =
                    (unsigned short)std::min<qsizetype>(v.text.size(), m_in->getLength(&st, i));
                std::memcpy(at, &length, sizeof length);
                std::memcpy(at + sizeof length, v.text.constData(), length);
            } else if (type == SQL_TEXT) {
                const unsigned room = m_in->getLength(&st, i);
                std::memset(at, ' ', room);
                std::memcpy(at, v.text.constData(), std::min<qsizetype>(v.text.size(), room));
            } else if (type == SQL_TIMESTAMP) {
                ISC_TIMESTAMP ts;
                const QDate d = v.stamp.date();
                const QTime t = v.stamp.time();
                ts.timestamp_date =
                    util->encodeDate(unsigned(d.year()), unsigned(d.month()), unsigned(d.day()));
                ts.timestamp_time = util->encodeTime(unsigned(t.hour()), unsigned(t.minute()),
                                                     unsigned(t.second()), 0);
                std::memcpy(at, &ts, sizeof ts);
            } else if (type == SQL_LONG) {
                const ISC_LONG n = ISC_LONG(v.number);
                std::memcpy(at, &n, sizeof n);
            } else if (type == SQL_SHORT) {
                const ISC_SHORT n = ISC_SHORT(v.number);
                std::memcpy(at, &n, sizeof n);
            } else if (type == SQL_DOUBLE) {
                const double n = double(v.number);
                std::memcpy(at, &n, sizeof n);
            } else {
                const ISC_INT64 n = v.number;
                std::memcpy(at, &n, sizeof n);
            }
        }
        ITransaction* tra = m_attachment->startTransaction(&st, tpbLength, tpb);
        qint64 first = 0;
        if (m_statement->getFlags(&st) & IStatement::FLAG_HAS_CURSOR) {
            IResultSet* cursor =
                m_statement->openCursor(&st, tra, m_in, m_inBuffer.data(), m_out, 0);
            if (cursor->fetchNext(&st, m_outBuffer.data()) == IStatus::RESULT_OK)
                first = readFirst(st);
            cursor->close(&st);
        } else {
            m_statement->execute(&st, tra, m_in, m_inBuffer.data(), m_out, m_outBuffer.data());
            if (m_out->getCount(&st) > 0)
                first = readFirst(st);
        }
        tra->commit(&st);
        st.dispose();
        return first;
    }

private:
    qint64 readFirst(ThrowStatusWrapper& st)
    {
        if (m_out->getCount(&st) == 0)
            return 0;
        const char* at = m_outBuffer.constData() + m_out->getOffset(&st, 0);
        switch (m_out->getType(&st, 0) & ~1u) {
        case SQL_LONG: {
            ISC_LONG n;
            std::memcpy(&n, at, sizeof n);
            return n;
        }
        case SQL_INT64: {
            ISC_INT64 n;
            std::memcpy(&n, at, sizeof n);
            return n;
        }
        default:
            return 1;
        }
    }

    IAttachment* m_attachment;
    IStatement* m_statement = nullptr;
    IMessageMetadata* m_in = nullptr;
    IMessageMetadata* m_out = nullptr;
    QByteArray m_inBuffer;
    QByteArray m_outBuffer;
};

// The five statements of a call from a new number, as the program runs them.
class RawCall
{
public:
    explicit RawCall(const QString& database)
    {
        ThrowStatusWrapper st(master()->getStatus());
        IXpbBuilder* dpb =
            master()->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(&st, isc_dpb_user_name, DbLogin::user().toUtf8().constData());
        dpb->insertString(&st, isc_dpb_password, DbLogin::password().toUtf8().constData());
        IProvider* provider = master()->getDispatcher();
        m_attachment = provider->attachDatabase(&st, QFile::encodeName(database).constData(),
                                                dpb->getBufferLength(&st), dpb->getBuffer(&st));
        provider->release();
        dpb->dispose();
        st.dispose();
        m_telsRead = std::make_unique<RawStatement>(
            m_attachment,
            "select TEL_NO, CUST_TEL_NON, CALLER, READ_NAME from TELS where TEL_NO = ?");
        m_custRead = std::make_unique<RawStatement>(
            m_attachment,
            "select CUST_TEL_NON, CUST_NAME, CUST_KANA from CUSTOMER where CUST_TEL_NON = ?");
        m_telsInsert = std::make_unique<RawStatement>(
            m_attachment, "insert into TELS ( TEL_NO, CUST_TEL_NON, CALLER, READ_NAME, UPDT) "
                          "values (?, ?, ?, ?, CURRENT_TIMESTAMP )");
        m_logNo = std::make_unique<RawStatement>(
            m_attachment, "select gen_id(SEQ_LOG_NO,1) as GENID FROM RDB$DATABASE");
        m_logInsert = std::make_unique<RawStatement>(
            m_attachment, "insert into LOG (LOG_NO, DT_FROM, TEL_NO, TEL_TYPE, DT_TO, TEL_TERM, "
                          "TEL_MEMO, TEL_TIME, PORT_NO) values (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    }
    ~RawCall()
    {
        m_telsRead.reset();
        m_custRead.reset();
        m_telsInsert.reset();
        m_logNo.reset();
        m_logInsert.reset();
        ThrowStatusWrapper st(master()->getStatus());
        m_attachment->detach(&st);
        st.dispose();
    }

    void record(const QByteArray& telNo)
    {
        static const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
                                            isc_tpb_rec_version, isc_tpb_wait};
        // The program reads in read-only transactions, which need no write at their end.
        static const unsigned char readTpb[] = {isc_tpb_version3, isc_tpb_read,
                                                isc_tpb_read_committed, isc_tpb_rec_version,
                                                isc_tpb_wait};
        static const QByteArray caller = Sjis::encode(QStringLiteral("発信者不明"));
        static const QByteArray kana = Sjis::encode(QStringLiteral("はっしんしゃふめい"));
        static const QByteArray incoming = Sjis::encode(QStringLiteral("着信"));
        m_telsRead->run({text(telNo)}, readTpb, sizeof readTpb);
        m_custRead->run({text(telNo)}, readTpb, sizeof readTpb);
        m_telsInsert->run({text(telNo), text(telNo), text(caller), text(kana)}, tpb, sizeof tpb);
        const qint64 logNo = m_logNo->run({}, tpb, sizeof tpb);
        // DT_TO is null for an incoming call.
        std::vector<Value> row{number(logNo), stamp(QDateTime::currentDateTime()),
                               text(telNo),   text(incoming),
                               null(),        text("0:00:00"),
                               text(""),      number(0),
                               number(1)};
        // DT_TO is null for an incoming call.
        m_logInsert->run(row, tpb, sizeof tpb);
    }

private:
    IAttachment* m_attachment = nullptr;
    std::unique_ptr<RawStatement> m_telsRead, m_custRead, m_telsInsert, m_logNo, m_logInsert;
};

// ---- The program's side -------------------------------------------------------------------

QByteArray adapterRecord(const QByteArray& number)
{
    return "\x02"
           "A12345678" +
           number + "\x03";
}

bool waitForLog(const QString& text, int timeoutMs)
{
    QFile log(Folders::currentLogFile());
    const auto start = SteadyClock::now();
    while (msSince(start) < timeoutMs) {
        if (log.open(QIODevice::ReadOnly)) {
            const bool found = log.readAll().contains(text.toUtf8());
            log.close();
            if (found)
                return true;
        }
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    return false;
}

struct Figures
{
    std::vector<double> call;
    std::vector<double> raw;
};

struct Scenario
{
    QString name;
    int rows = 0;
    int today = 0;
    int intervalMs = 250;
    QString folder;
};

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readLine()).section(' ', 0, 2);
}

bool measure(const Scenario& scenario, int calls, Figures& figures)
{
    const int intervalMs = scenario.intervalMs;
    BenchInstallation::useFolder(scenario.folder);
    BenchInstallation::prepare(scenario.rows);
    if (scenario.today > 0)
        BenchInstallation::fillToday(scenario.today);
    PtyDevice com1;
    com1.mapToCom(1);
    QFile::remove(QDir(Folders::dataFolder()).filePath("calls.journal"));

    TdmCmn dm;
    FbEnv::prepare();
    FbQuery seen(dm.IBDatabase1());
    seen.setKeepPrepared(true);
    auto visible = [&](const QString& telNo) {
        seen.setSql("select count(*) from LOG where TEL_NO = ?");
        seen.bind(telNo);
        seen.open();
        const bool found = seen.field(0).asInt() > 0;
        seen.close();
        return found;
    };
    RawCall raw(dm.databasePath());

    QFile::remove(Folders::currentLogFile());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("RINGMATE_MSGBOX_ANSWERS", "no");
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    // Ends with this benchmark even when it is killed.
    program.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    program.start(RINGMATE_MAIN_PROGRAM, {});
    if (!program.waitForStarted() || !waitForLog("TfrmMain.FormShow", 600000)) {
        std::printf("ringmate_main did not start\n");
        return false;
    }
    if (!waitForLog(QStringLiteral("索引の統計"), 600000)) {
        std::printf("ringmate_main did not check its index statistics\n");
        return false;
    }
    std::printf("%s: load average before the calls %s\n", qPrintable(scenario.name),
                qPrintable(loadAverage()));

    // The program goes with this function, however it ends: left running, it would go on
    // reopening a pseudo-terminal name that another program may get next.
    struct EndProgram
    {
        QProcess& program;
        ~EndProgram()
        {
            ::kill(pid_t(program.processId()), SIGTERM);
            if (!program.waitForFinished(60000))
                program.kill();
        }
    } end{program};

    const QByteArray run = QByteArray::number(QDateTime::currentSecsSinceEpoch() % 100000);
    bool ok = true;
    for (int i = 0; i < calls && ok; ++i) {
        const QByteArray callNo = "071" + run + QByteArray::number(10000 + i);
        const QString telNo = QString::fromLatin1(callNo);
        const auto start = SteadyClock::now();
        com1.write(adapterRecord(callNo));
        while (!visible(telNo)) {
            if (msSince(start) > 10000) {
                std::printf("call %s was not recorded within 10 s\n", callNo.constData());
                ok = false;
                break;
            }
            QThread::usleep(200);
        }
        figures.call.push_back(msSince(start));
        QCoreApplication::processEvents();
        com1.takeReceived();
        QThread::msleep(unsigned(intervalMs / 2));
        QCoreApplication::processEvents();

        const QByteArray rawNo = "072" + run + QByteArray::number(10000 + i);
        const auto rawStart = SteadyClock::now();
        raw.record(rawNo);
        figures.raw.push_back(msSince(rawStart));
        if (!visible(QString::fromLatin1(rawNo))) {
            std::printf("raw call %s is not visible\n", rawNo.constData());
            ok = false;
        }
        QThread::msleep(unsigned(intervalMs / 2));
    }
    return ok;
}

// One scenario's figures, kept for the summary: median and p99 of the calls and of the raw
// runs, and the load average after the scenario.
QString summaryFile(const QString& base, int index)
{
    return base + "/summary-" + QString::number(index) + ".txt";
}

void report(const Scenario& scenario, const Figures& f, const QString& summary)
{
    const double callMedian = percentile(f.call, 0.5);
    const double callP99 = percentile(f.call, 0.99);
    const double rawMedian = percentile(f.raw, 0.5);
    const double rawP99 = percentile(f.raw, 0.99);
    const QByteArray nameBytes = scenario.name.toLocal8Bit();
    const char* name = nameBytes.constData();
    std::printf("%s, %zu calls: record written -> LOG row visible: median %.2f ms, p99 %.2f ms, "
                "max %.2f ms\n",
                name, f.call.size(), callMedian, callP99, percentile(f.call, 1.0));
    std::printf("%s, %zu raw runs of the same five statements: median %.2f ms, p99 %.2f ms, "
                "max %.2f ms\n",
                name, f.raw.size(), rawMedian, rawP99, percentile(f.raw, 1.0));
    std::printf("%s: call/raw median %.2fx (goal <= 1.5x), p99 call / p99 raw %.2fx (goal <= "
                "3x); load average after %s\n",
                name, callMedian / rawMedian, callP99 / rawP99, qPrintable(loadAverage()));
    std::fflush(stdout);
    QFile file(summary);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QString("%1\t%2\t%3\t%4\t%5\t%6\n")
                       .arg(scenario.name)
                       .arg(callMedian, 0, 'f', 2)
                       .arg(callP99, 0, 'f', 2)
                       .arg(rawMedian, 0, 'f', 2)
                       .arg(rawP99, 0, 'f', 2)
                       .arg(loadAverage())
                       .toUtf8());
}

// Every scenario's figures in one table; a busy day's call figures are set beside those of
// the empty history (goal: within 1.2x).
void printSummary(const QString& base, int count)
{
    std::printf("\nsummary (ms; load average after each scenario)\n");
    double emptyMedian = 0;
    double emptyP99 = 0;
    for (int i = 0; i < count; ++i) {
        QFile file(summaryFile(base, i));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QStringList f = QString::fromUtf8(file.readAll()).trimmed().split('\t');
        if (f.size() < 6)
            continue;
        const double median = f[1].toDouble();
        const double p99 = f[2].toDouble();
        std::printf("%s: call median %s p99 %s | raw median %s p99 %s | call/raw %.2fx %.2fx | "
                    "load %s\n",
                    qPrintable(f[0]), qPrintable(f[1]), qPrintable(f[2]), qPrintable(f[3]),
                    qPrintable(f[4]), median / f[3].toDouble(), p99 / f[4].toDouble(),
                    qPrintable(f[5]));
        if (f[0].startsWith("0 LOG rows")) {
            emptyMedian = median;
            emptyP99 = p99;
        } else if (f[0].contains("calls today") && emptyMedian > 0) {
            std::printf("  beside the empty history: median %.2fx, p99 %.2fx (goal <= 1.2x)\n",
                        median / emptyMedian, p99 / emptyP99);
        }
    }
    std::fflush(stdout);
}

QList<Scenario> scenarios(const QCommandLineParser& parser)
{
    const QString base = parser.value("folder");
    const int interval = parser.value("interval").toInt();
    const int today = parser.value("today").toInt();
    QList<Scenario> list;
    for (const QString& rowsText : parser.value("rows").split(',', Qt::SkipEmptyParts)) {
        const int rows = rowsText.toInt();
        list << Scenario{QString("%1 LOG rows, a call every %2 ms").arg(rows).arg(interval), rows,
                         0, interval, base + "/rows-" + QString::number(rows)};
    }
    if (today > 0) {
        const QString busy = base + "/today-" + QString::number(today);
        list << Scenario{QString("%1 calls today, a call every %2 ms").arg(today).arg(interval), 0,
                         today, interval, busy};
        const int burst = parser.value("burst").toInt();
        list << Scenario{QString("%1 calls today, a call every %2 ms").arg(today).arg(burst), 0,
                         today, burst, busy};
    }
    return list;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({"rows", "LOG sizes to measure on, comma-separated", "N,...", "0,1000000"});
    parser.addOption(
        {"today", "calls already today on the busy day (0: no busy day)", "N", "5000"});
    parser.addOption({"calls", "calls per scenario", "C", "200"});
    parser.addOption({"interval", "ms between calls", "MS", "250"});
    parser.addOption({"burst", "ms between calls of the burst on the busy day", "MS", "100"});
    parser.addOption({"folder", "base of the installation folders", "DIR",
                      QDir::tempPath() + "/ringmate-bench-latency"});
    parser.addOption({"scenario", "run only this scenario (its index)", "I"});
    parser.process(app);

    // Each scenario runs in a process of its own: the folders and the database engine's
    // lock folder are fixed for a process once it has opened a database.
    const QList<Scenario> list = scenarios(parser);
    const QString base = parser.value("folder");
    if (!parser.isSet("scenario")) {
        int result = 0;
        for (int i = 0; i < list.size(); ++i) {
            QDir().mkpath(base);
            QFile::remove(summaryFile(base, i));
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QCoreApplication::applicationFilePath(),
                        app.arguments().mid(1) + QStringList{"--scenario", QString::number(i)});
            child.waitForFinished(-1);
            result =
                qMax(result, child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 1);
        }
        printSummary(base, int(list.size()));
        return result;
    }
    const int index = parser.value("scenario").toInt();
    if (index < 0 || index >= list.size())
        return 2;
    const Scenario& scenario = list.at(index);
    Figures f;
    bool measured = false;
    try {
        measured = measure(scenario, parser.value("calls").toInt(), f);
    } catch (const FbException& e) {
        char text[1024];
        master()->getUtilInterface()->formatStatus(text, sizeof text, e.getStatus());
        std::printf("database error: %s\n", text);
    } catch (const std::exception& e) {
        std::printf("error: %s\n", e.what());
    }
    if (!measured)
        return 1;
    report(scenario, f, summaryFile(base, index));
    return 0;
}
