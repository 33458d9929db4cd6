#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QThread;

// The speech engine: libespeak-ng with its Japanese voice, which reads kana.
//
// One engine per process (the library keeps global state): Create() starts it at most once
// and Release() ends it. Speak() never waits for the audio: with the sound device the
// library plays on its own thread; with a WAV file as output (tests, diagnosis) a worker
// thread of this object writes the file and `written` follows. Without a sound device the
// engine is not created: one error-log line, and every later Speak() is a no-op.
class TSpeech : public QObject
{
    Q_OBJECT

public:
    // The speed setting (SPEAK/SPEED) is a percentage of normal speech: 100 is the normal
    // pace, the default 140 a brisk announcement. eSpeak measures its rate in words per
    // minute with 175 as its normal pace, so rate = 175 * speed / 100, kept inside the
    // range the library accepts (80 to 450).
    static constexpr int kNormalRate = 175;
    static constexpr int kMinRate = 80;
    static constexpr int kMaxRate = 450;
    static int rateForSpeed(int speed);

    // Every half-width and full-width space removed: the engine would read them as pauses.
    static QString cleanText(const QString& text);

    // The text as the Japanese voice can read it: kana as written, every other word in its
    // kana reading (MeCab's dictionary), latin letters by their Japanese names, full-width
    // digits as digits, half-width katakana in full width. What
    // the voice would still read as a foreign word (a kanji the dictionary does not know, a
    // symbol) is left out, with a detail-log line.
    static QString kanaText(const QString& text);
    // The phonemes the library makes of `text` (IPA; "(en)" where it switches to English),
    // for tests and diagnosis.
    static QString phonemes(const QString& text);

    explicit TSpeech(QObject* parent = nullptr);
    ~TSpeech() override;

    // Audio to this WAV file instead of the sound device; set before Create().
    void setWavOutput(const QString& path);

    // Creates the engine unless it exists; false when it cannot, with an error-log line the
    // first time this engine meets that cause.
    bool Create();
    // Why the last Create() failed, or empty.
    QString failure() const { return m_failure; }
    // What the user is told when there is no engine: the missing sound output device or the
    // engine that could not start (with its reason), and that calls are not spoken.
    QString missingText() const;
    bool exists() const { return m_created; }
    // Starts speaking `text` (already cleaned) at `speed` and returns at once.
    void Speak(const QString& text, int speed);
    void Release();

    // The last text handed to the engine.
    QString lastText() const { return m_lastText; }

    // Test seam: whether a sound device is present (default: an ALSA playback device or a
    // PulseAudio/PipeWire socket in the runtime folder).
    static void setSoundDeviceProbeForTest(std::function<bool()> probe);

Q_SIGNALS:
    // WAV output only: the file holds the audio of `text`; `samples` 16-bit mono samples at
    // `sampleRate`. A failure gives samples = 0.
    void written(const QString& text, int samples, int sampleRate);

private:
    static bool soundDevicePresent();

    QString m_wavPath;
    bool m_created = false;
    QString m_failure;
    QString m_loggedFailure; // a cause is logged once
    bool m_noSoundDevice = false;
    QString m_engineProblem;

    QString m_lastText;
    QThread* m_worker = nullptr;
    QObject* m_workerContext = nullptr;
};
