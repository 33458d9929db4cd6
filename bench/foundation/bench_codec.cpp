// Timings of the Shift-JIS codec on the texts it meets most: a phone-book name (every call
// and every list row) and a full memo of 4000 bytes, beside the ICU converter it replaces
// (one converter per character, as the former codec used it). Run by hand:
// bench_codec [iterations]
#include "codec.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringEncoder>
#include <QTextStream>

#include <functional>

namespace {

double microsecondsPerCall(int iterations, const std::function<void()>& call)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < iterations; ++i)
        call();
    return double(timer.nsecsElapsed()) / 1000.0 / iterations;
}

QByteArray icuPerCharacter(const QString& text)
{
    QByteArray out;
    for (const QChar c : text) {
        QStringEncoder encoder("Windows-31J", QStringConverter::Flag::Stateless);
        out += encoder.encode(QStringView(&c, 1));
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int iterations = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 2000;
    const QString name = QStringLiteral("株式会社さくら商事 営業部 山田様 9時〜17時在席");
    const QString memo = QString(1000, QChar(u'あ')) + QString(1998, QLatin1Char('a'));
    const QByteArray memoBytes = Sjis::encode(memo);

    QElapsedTimer first;
    first.start();
    Sjis::byteLength(QStringLiteral("あ"));
    QTextStream out(stdout);
    out << "table built at first use: " << double(first.nsecsElapsed()) / 1e6 << " ms\n";
    const auto row = [&](const char* what, const std::function<void()>& call) {
        out << what << ": " << microsecondsPerCall(iterations, call) << " us\n";
    };
    row("encode name (26 characters)", [&] { Sjis::encode(name); });
    row("encode name, ICU converter per character", [&] { icuPerCharacter(name); });
    row("decode name", [&] { Sjis::decode(Sjis::encode(name)); });
    row("byteLength of a 4000-byte memo", [&] { Sjis::byteLength(memo); });
    row("encode a 4000-byte memo", [&] { Sjis::encode(memo); });
    row("decode a 4000-byte memo", [&] { Sjis::decode(memoBytes); });
    return 0;
}
