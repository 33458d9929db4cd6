// The speech engine with its output in a WAV file: blanks removed, the speed setting mapped
// onto the engine's rate, audio that is not silent and lasts as long as spoken Japanese,
// playback that never waits, and a missing sound device that only costs one log line.
#include "diag_log.h"
#include "folders.h"
#include "settings.h"
#include "speech.h"
#include "test_env.h"

#include <QFile>
#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>

#include <cmath>

namespace {

QString logText()
{
    QFile file(Folders::currentLogFile());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

struct Wav
{
    int sampleRate = 0;
    QVector<qint16> samples;
};

Wav readWav(const QString& path)
{
    Wav wav;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return wav;
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 44 || !bytes.startsWith("RIFF") || bytes.mid(8, 8) != "WAVEfmt ")
        return wav;
    wav.sampleRate = qFromLittleEndian<qint32>(bytes.constData() + 24);
    const int dataBytes = qFromLittleEndian<qint32>(bytes.constData() + 40);
    for (int i = 44; i + 1 < 44 + dataBytes && i + 1 < bytes.size(); i += 2)
        wav.samples.append(qFromLittleEndian<qint16>(bytes.constData() + i));
    return wav;
}

double rms(const QVector<qint16>& samples)
{
    double sum = 0;
    for (qint16 s : samples)
        sum += double(s) * s;
    return samples.isEmpty() ? 0 : std::sqrt(sum / samples.size());
}

} // namespace

class TestSpeech : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        Folders::createAtStart();
        ReadInifile();
    }

    void cleanText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("half-width blanks") << "やまだ しょう てん、です"
                                           << "やまだしょうてん、です";
        QTest::newRow("full-width blanks") << "やまだ　しょうてん　、です"
                                           << "やまだしょうてん、です";
        QTest::newRow("none") << "はっしんしゃふめい、です"
                              << "はっしんしゃふめい、です";
        QTest::newRow("only blanks") << " 　 "
                                     << "";
    }

    void cleanText()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(TSpeech::cleanText(text), expected);
    }

    void rateForSpeed_data()
    {
        QTest::addColumn<int>("speed");
        QTest::addColumn<int>("rate");
        QTest::newRow("normal") << 100 << 175;
        QTest::newRow("default 140") << 140 << 245;
        QTest::newRow("slow 50") << 50 << 88;
        QTest::newRow("above the engine's limit") << 300 << 450;
        QTest::newRow("zero") << 0 << 80;
        QTest::newRow("negative") << -20 << 80;
    }

    void rateForSpeed()
    {
        QFETCH(int, speed);
        QFETCH(int, rate);
        QCOMPARE(TSpeech::rateForSpeed(speed), rate);
    }

    // Without a sound device the engine is not created: one error-log line, and speaking
    // does nothing.
    void noSoundDevice()
    {
        TSpeech::setSoundDeviceProbeForTest([] { return false; });
        const int before =
            int(logText().count(QStringLiteral("音声合成エンジンの作成に失敗しました。")));
        TSpeech speech;
        QVERIFY(!speech.Create());
        QVERIFY(!speech.exists());
        speech.Speak(QStringLiteral("はっしんしゃふめい、です"), 140);
        QVERIFY(speech.lastText().isEmpty());
        QCOMPARE(logText().count(QStringLiteral("音声合成エンジンの作成に失敗しました。")),
                 before + 1);
        TSpeech::setSoundDeviceProbeForTest({});
    }

    // Speak returns before the audio exists; the audio is not silent and lasts about as long
    // as the text spoken at that speed (kana at 5 to 25 morae a second).
    void audioOfPlausibleLength_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("speed");
        QTest::addColumn<int>("morae");
        QTest::newRow("unknown caller, default speed") << "はっしんしゃふめい、です" << 140 << 11;
        QTest::newRow("customer, normal speed") << "やまだしょうてん、です" << 100 << 10;
        QTest::newRow("katakana, slow") << "カブシキガイシャサトウ、です" << 60 << 13;
    }

    void audioOfPlausibleLength()
    {
        QFETCH(QString, text);
        QFETCH(int, speed);
        QFETCH(int, morae);
        const QString path = m_dir.filePath(QString(QTest::currentDataTag()) + ".wav");
        TSpeech speech;
        speech.setWavOutput(path);
        QVERIFY(speech.Create());
        QSignalSpy written(&speech, &TSpeech::written);
        speech.Speak(text, speed);
        QCOMPARE(written.size(), 0);
        QVERIFY(written.wait(30000));
        QCOMPARE(written.first().at(0).toString(), text);
        const Wav wav = readWav(path);
        QVERIFY(wav.sampleRate > 8000);
        QCOMPARE(wav.samples.size(), written.first().at(1).toInt());
        const double seconds = double(wav.samples.size()) / wav.sampleRate;
        qInfo("%s: %.2f s, rms %.0f", qPrintable(text), seconds, rms(wav.samples));
        QVERIFY2(seconds > morae / 25.0 && seconds < morae / 5.0 * 100.0 / speed + 1.0,
                 qPrintable(QString::number(seconds)));
        QVERIFY(rms(wav.samples) > 300);
    }

    // What the voice is given: kana readings, letters by their Japanese names, digits as
    // digits, nothing it would read as a foreign word.
    void kanaText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kana");
        QTest::newRow("kanji caller")
            << QStringLiteral("山田商店、です") << QStringLiteral("ヤマダショウテン、です");
        QTest::newRow("default texts") << QStringLiteral("はっしんしゃふめい、です")
                                       << QStringLiteral("はっしんしゃふめい、です");
        QTest::newRow("letters") << QStringLiteral("ＡＢＣ、です")
                                 << QStringLiteral("エービーシー、です");
        QTest::newRow("digits") << QStringLiteral("０３の1番") << QStringLiteral("03の1バン");
        QTest::newRow("half-width katakana")
            << QStringLiteral("ﾔﾏﾀﾞ、です") << QStringLiteral("ヤマダ、です");
        QTest::newRow("signs") << QStringLiteral("★ー山田☆") << QStringLiteral("ヤマダ");
    }

    void kanaText()
    {
        QFETCH(QString, text);
        QFETCH(QString, kana);
        QCOMPARE(TSpeech::kanaText(text), kana);
    }

    // An announcement as the main window composes it (the reading, then the text after it),
    // rendered by the library into a WAV file: real audio, and phonemes without a word of
    // English.
    void announcementIsJapaneseOnly_data()
    {
        QTest::addColumn<QString>("announcement");
        QTest::addColumn<bool>("foreignAsWritten"); // the text as typed has English in it
        QTest::newRow("kanji caller") << QStringLiteral("株式会社佐藤工務店、です") << true;
        QTest::newRow("default texts") << QStringLiteral("はっしんしゃふめい、です") << false;
        QTest::newRow("letters and digits") << QStringLiteral("ＮＴＴ東日本１１６、です") << true;
    }

    void announcementIsJapaneseOnly()
    {
        QFETCH(QString, announcement);
        QFETCH(bool, foreignAsWritten);
        QCOMPARE(TSpeech::phonemes(announcement).contains(QLatin1String("(en)")), foreignAsWritten);
        const QString spoken = TSpeech::cleanText(TSpeech::kanaText(announcement));
        const QString phonemes = TSpeech::phonemes(spoken);
        qInfo("%s => %s => %s", qPrintable(announcement), qPrintable(spoken), qPrintable(phonemes));
        QVERIFY(!phonemes.isEmpty());
        QVERIFY2(!phonemes.contains(QLatin1String("(en)")), qPrintable(phonemes));

        TSpeech speech;
        speech.setWavOutput(m_dir.filePath(QString(QTest::currentDataTag()) + ".wav"));
        QVERIFY(speech.Create());
        QSignalSpy written(&speech, &TSpeech::written);
        speech.Speak(spoken, 140);
        QVERIFY(written.wait(30000));
        QVERIFY(written.first().at(1).toInt() > 0);
    }

    // A faster speed setting gives shorter audio for the same text.
    void speedShortensTheAudio()
    {
        TSpeech speech;
        speech.setWavOutput(m_dir.filePath("speed.wav"));
        QVERIFY(speech.Create());
        QSignalSpy written(&speech, &TSpeech::written);
        speech.Speak(QStringLiteral("はっしんしゃふめい、です"), 80);
        speech.Speak(QStringLiteral("はっしんしゃふめい、です"), 200);
        QTRY_COMPARE_WITH_TIMEOUT(written.size(), 2, 30000);
        const int slow = written[0].at(1).toInt();
        const int fast = written[1].at(1).toInt();
        QVERIFY2(fast < slow * 0.75, qPrintable(QString("%1 vs %2").arg(fast).arg(slow)));
    }
};

RINGMATE_TEST_MAIN_CORE(TestSpeech)

#include "tst_speech.moc"
