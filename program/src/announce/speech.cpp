/*
 * Wraps the process-wide espeak-ng library for one Japanese voice. The static helpers turn text
 * into something that voice can read: spaces removed, words replaced by kana readings, latin
 * letters spoken by name. `rateForSpeed` turns a percentage speed into the library's rate.
 * Create() checks for a sound device unless a WAV path is set, then prepares the library in
 * playback or synchronous mode; for WAV output it also starts a worker thread. Speak() either
 * queues text for the library's own playback, or posts a job to the worker that collects samples
 * through collectSamples, writes the file and emits `written` back on the object's thread.
 */
#include "speech.h"

#include "diag_log.h"
#include "folders.h"
#include "kana.h"
#include "kana_reading.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <espeak-ng/espeak_ng.h>

#include <mutex>
#include <vector>

namespace {

// Prefix of m_failure; Create() appends the cause in parentheses after it.
const QString kCreateFailed = QStringLiteral("音声合成エンジンの作成に失敗しました。");

// When set, it replaces the device check in soundDevicePresent for every TSpeech.
std::function<bool()> gDeviceProbe;

// The library's state is global: one lock for every call into it, and the samples the
// synchronous callback hands over while a WAV file is being written.
std::mutex gEngineLock;
// Set once espeak_ng_Initialize succeeds and never cleared, so later prepareLibrary calls only
// redo the output mode, voice and callback.
bool gLibraryReady = false;
// Filled by collectSamples during a synchronous synthesize and read right after it, both under
// gEngineLock; cleared before each file.
std::vector<short> gSamples;

// The Japanese names of the latin letters, as announcers read them.
const char* const kLetterNames[26] = {
    "エー",   "ビー",   "シー", "ディー", "イー",       "エフ",     "ジー", "エイチ", "アイ",
    "ジェー", "ケー",   "エル", "エム",   "エヌ",       "オー",     "ピー", "キュー", "アール",
    "エス",   "ティー", "ユー", "ブイ",   "ダブリュー", "エックス", "ワイ", "ゼット"};

bool isKana(QChar c)
{
    // Hiragana U+3041..U+309F and katakana U+30A0..U+30FF, which includes the long-vowel mark
    // U+30FC and the middle dot U+30FB.
    return (c >= QChar(0x3041) && c <= QChar(0x309F)) || (c >= QChar(0x30A0) && c <= QChar(0x30FF));
}

// Punctuation the voice reads as a pause.
bool isPause(QChar c)
{
    return QStringLiteral("、。，．！？!?,.・").contains(c);
}

// Full-width latin letters, digits and signs to their ASCII forms.
QString narrowAscii(const QString& text)
{
    // Maps U+FF01..U+FF5E onto U+0021..U+007E by subtracting 0xFEE0, e.g. full-width 'Ａ' U+FF21
    // becomes 'A' U+0041; the ideographic space U+3000 lies outside the range and stays.
    QString out = text;
    for (QChar& c : out) {
        if (c >= QChar(0xFF01) && c <= QChar(0xFF5E))
            c = QChar(c.unicode() - 0xFEE0);
    }
    return out;
}

// Synchronous-mode callback: appends each chunk the library hands over; returning 0 lets synthesis
// go on. A null or empty chunk adds nothing.
int collectSamples(short* wave, int count, espeak_EVENT*)
{
    if (wave && count > 0)
        gSamples.insert(gSamples.end(), wave, wave + count);
    return 0;
}

QString statusText(espeak_ng_STATUS status)
{
    char text[512] = {};
    espeak_ng_GetStatusCodeMessage(status, text, sizeof text);
    return QString::fromLocal8Bit(text);
}

// Appends the low `bytes` bytes, least significant first: 0x12345678 with 4 bytes gives 78 56 34
// 12.
void putLe(QByteArray& out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

// Builds a 44-byte PCM header, then the samples. The RIFF size is 36 plus the data bytes. The byte
// rate is rate * 2 for 16-bit mono, so 22050 Hz gives 44100. Returns true only when the whole
// buffer reached the file.
bool writeWav(const QString& path, const std::vector<short>& samples, int sampleRate)
{
    const quint32 dataBytes = quint32(samples.size() * sizeof(short));
    QByteArray wav;
    wav.append("RIFF");
    putLe(wav, 36 + dataBytes, 4);
    wav.append("WAVEfmt ");
    putLe(wav, 16, 4);
    putLe(wav, 1, 2); // PCM
    putLe(wav, 1, 2); // mono
    putLe(wav, quint32(sampleRate), 4);
    putLe(wav, quint32(sampleRate) * 2, 4);
    putLe(wav, 2, 2);
    putLe(wav, 16, 2);
    wav.append("data");
    putLe(wav, dataBytes, 4);
    for (short sample : samples)
        putLe(wav, quint16(sample), 2);
    QFile file(path);
    // Truncate so a shorter recording leaves none of an older file's bytes behind.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(wav) == wav.size();
}

// Prepares the library for `mode`; the caller holds gEngineLock.
espeak_ng_STATUS prepareLibrary(espeak_ng_OUTPUT_MODE mode)
{
    if (!gLibraryReady) {
        espeak_ng_InitializePath(nullptr);
        espeak_ng_ERROR_CONTEXT context = nullptr;
        const espeak_ng_STATUS status = espeak_ng_Initialize(&context);
        // The error context is released whether or not initialisation succeeded.
        espeak_ng_ClearErrorContext(&context);
        if (status != ENS_OK)
            return status;
        gLibraryReady = true;
    }
    // The output mode is set again on every call, so the last Create() decides the mode of the
    // shared library.
    espeak_ng_STATUS status = espeak_ng_InitializeOutput(mode, 0, nullptr);
    if (status == ENS_OK)
        status = espeak_ng_SetVoiceByName("ja");
    // The sample callback matters only in synchronous mode, where audio goes to gSamples instead
    // of the sound device.
    if (status == ENS_OK && (mode & ENOUTPUT_MODE_SYNCHRONOUS))
        espeak_SetSynthCallback(collectSamples);
    return status;
}

espeak_ng_STATUS synthesize(const QByteArray& utf8, int speed)
{
    // The rate is a library-wide parameter, so it is set before each synthesis; the size counts
    // the terminating null of the UTF-8 buffer.
    espeak_ng_SetParameter(espeakRATE, TSpeech::rateForSpeed(speed), 0);
    return espeak_ng_Synthesize(utf8.constData(), size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0,
                                espeakCHARS_UTF8, nullptr, nullptr);
}

} // namespace

int TSpeech::rateForSpeed(int speed)
{
    // Adding 50 rounds to the nearest: speed 140 gives (24500 + 50) / 100 = 245; speed 10 gives
    // 18, raised to 80; speed 300 gives 525, lowered to 450.
    return qBound(kMinRate, (kNormalRate * speed + 50) / 100, kMaxRate);
}

QString TSpeech::cleanText(const QString& text)
{
    QString cleaned = text;
    // Only U+0020 and U+3000 go; tabs and other whitespace stay.
    cleaned.remove(QChar(u' '));
    cleaned.remove(QChar(u'\u3000'));
    return cleaned;
}

QString TSpeech::kanaText(const QString& text)
{
    // Widened by Kana::toFullWidth first, then full-width ASCII narrowed, so the letters and
    // digits below are plain ASCII before KanaReading replaces words.
    const QString reading = KanaReading::ofWordsNotInKana(narrowAscii(Kana::toFullWidth(text)));
    QString out;
    QString dropped;
    for (const QChar c : reading) {
        const QChar upper = c.toUpper();
        // A letter in either case becomes its name, e.g. "b" becomes "ビー".
        if (upper >= QLatin1Char('A') && upper <= QLatin1Char('Z')) {
            out += QString::fromUtf8(kLetterNames[upper.unicode() - 'A']);
        } else if (c.isDigit() && c.unicode() < 0x80) {
            out += c;
        } else if (c == QChar(0x30FC) ? !out.isEmpty() && isKana(out.back()) : isKana(c)) {
            out += c; // a long-vowel mark only after kana
        } else if (isPause(c) || c.isSpace()) {
            out += c;
        } else {
            dropped += c;
        }
    }
    if (!dropped.isEmpty())
        LogDetail("TSpeech: 読めない文字を除きました: " + dropped);
    return out;
}

QString TSpeech::phonemes(const QString& text)
{
    // Initialises the library in synchronous mode only when it never was; otherwise whatever
    // output mode is current stays. espeak_TextToPhonemes advances `at` and sets it to null after
    // the last clause; the pieces are joined by spaces.
    const std::lock_guard<std::mutex> lock(gEngineLock);
    if (!gLibraryReady && prepareLibrary(ENOUTPUT_MODE_SYNCHRONOUS) != ENS_OK)
        return QString();
    const QByteArray utf8 = text.toUtf8();
    const void* at = utf8.constData();
    QString out;
    while (at) {
        const char* part = espeak_TextToPhonemes(&at, espeakCHARS_UTF8, espeakPHONEMES_IPA);
        if (part)
            out += QString::fromUtf8(part) + QLatin1Char(' ');
    }
    return out.trimmed();
}

TSpeech::TSpeech(QObject* parent)
    : QObject(parent)
{
}

TSpeech::~TSpeech()
{
    // Release() runs first; the worker is joined before the context object living on it is
    // deleted.
    Release();
    if (m_worker) {
        m_worker->quit();
        m_worker->wait();
        delete m_workerContext;
        delete m_worker;
    }
}

void TSpeech::setWavOutput(const QString& path)
{
    m_wavPath = path;
}

void TSpeech::setSoundDeviceProbeForTest(std::function<bool()> probe)
{
    gDeviceProbe = std::move(probe);
}

bool TSpeech::soundDevicePresent()
{
    if (gDeviceProbe)
        return gDeviceProbe();
    // QDir::System is needed because ALSA device nodes are not regular files; pcmC*p matches
    // playback devices.
    const QStringList devices =
        QDir(QStringLiteral("/dev/snd")).entryList({QStringLiteral("pcmC*p")}, QDir::System);
    const QString runtime = Folders::runtimeFolder();
    return !devices.isEmpty() || QFileInfo::exists(runtime + "/pulse/native") ||
           QFileInfo::exists(runtime + "/pipewire-0");
}

bool TSpeech::Create()
{
    if (m_created)
        return true;
    // Logs only when the message differs from the last one logged, so repeated Create() calls with
    // the same cause log once.
    const auto fail = [this](const QString& cause) {
        m_failure = kCreateFailed + " (" + cause + ")";
        if (m_failure != m_loggedFailure) {
            m_loggedFailure = m_failure;
            LogError(m_failure);
        }
        return false;
    };
    const bool toFile = !m_wavPath.isEmpty();
    // The device check is skipped for WAV output.
    m_noSoundDevice = !toFile && !soundDevicePresent();
    m_engineProblem.clear();
    if (m_noSoundDevice)
        return fail(QStringLiteral("音声出力デバイスがありません"));
    espeak_ng_STATUS status = ENS_OK;
    {
        const std::lock_guard<std::mutex> lock(gEngineLock);
        status = prepareLibrary(toFile ? ENOUTPUT_MODE_SYNCHRONOUS : ENOUTPUT_MODE_SPEAK_AUDIO);
    }
    if (status != ENS_OK) {
        m_engineProblem = statusText(status);
        return fail(m_engineProblem);
    }
    // The worker is made once and reused when Create() follows a Release().
    if (toFile && !m_worker) {
        m_worker = new QThread;
        m_worker->setObjectName("speech");
        m_workerContext = new QObject;
        m_workerContext->moveToThread(m_worker);
        m_worker->start();
    }
    m_created = true;
    m_failure.clear();
    // Cleared so that the same failure after a later success is logged again.
    m_loggedFailure.clear();
    return true;
}

QString TSpeech::missingText() const
{
    if (m_noSoundDevice)
        return QStringLiteral("音声出力デバイス（スピーカーやヘッドホン）が見つからないため、"
                              "着信を読み上げられません。\r\nサウンドの設定を確認してください。");
    QString text = QStringLiteral("音声合成エンジンを起動できないため、着信を読み上げられません。");
    if (!m_engineProblem.isEmpty())
        text += QStringLiteral("\r\n理由: ") + m_engineProblem;
    return text;
}

void TSpeech::Speak(const QString& text, int speed)
{
    if (!m_created)
        return;
    // Recorded only once the engine exists.
    m_lastText = text;
    const QByteArray utf8 = text.toUtf8();
    if (m_wavPath.isEmpty()) {
        // The library queues the text and plays it on its own thread.
        const std::lock_guard<std::mutex> lock(gEngineLock);
        const espeak_ng_STATUS status = synthesize(utf8, speed);
        if (status != ENS_OK)
            LogError("TSpeech.Speak " + statusText(status));
        return;
    }
    // Copied so a later setWavOutput does not change a job already posted.
    const QString path = m_wavPath;
    // Runs on the worker thread; `samples` stays 0 when synthesis or writing fails.
    QMetaObject::invokeMethod(m_workerContext, [this, utf8, text, speed, path] {
        int samples = 0;
        int rate = 0;
        {
            const std::lock_guard<std::mutex> lock(gEngineLock);
            gSamples.clear();
            if (synthesize(utf8, speed) == ENS_OK) {
                rate = espeak_ng_GetSampleRate();
                if (writeWav(path, gSamples, rate))
                    samples = int(gSamples.size());
            }
        }
        // Emitted from this object's thread through a queued call.
        QMetaObject::invokeMethod(
            this, [this, text, samples, rate] { Q_EMIT written(text, samples, rate); },
            Qt::QueuedConnection);
    });
}

void TSpeech::Release()
{
    if (!m_created)
        return;
    // Speak() becomes a no-op at once; playback is cancelled only for device output, while WAV
    // jobs already posted still run.
    m_created = false;
    if (m_wavPath.isEmpty()) {
        const std::lock_guard<std::mutex> lock(gEngineLock);
        espeak_ng_Cancel();
    }
}
