#include "kana_reading.h"

#include "diag_log.h"

#include <mecab.h>

#include <memory>

namespace {

// IPADIC's feature field: part of speech (four fields), conjugation type and form, base
// form, reading, pronunciation. Unknown words carry only the first seven.
constexpr int kReadingField = 7;

// One tagger for the process, opened on first use; the windows call from the main thread.
MeCab::Tagger* tagger()
{
    static std::unique_ptr<MeCab::Tagger> instance = [] {
        std::unique_ptr<MeCab::Tagger> t(MeCab::createTagger(""));
        if (!t)
            LogError(QStringLiteral("KanaReading MeCab=") +
                     QString::fromUtf8(MeCab::getTaggerError()));
        return t;
    }();
    return instance.get();
}

bool writtenInKana(const QString& surface)
{
    for (const QChar c : surface) {
        const bool kana = (c >= QChar(0x3041) && c <= QChar(0x309F)) ||
                          (c >= QChar(0x30A0) && c <= QChar(0x30FF));
        if (!kana)
            return false;
    }
    return !surface.isEmpty();
}

QString readingOfNode(const MeCab::Node* node, bool keepKana)
{
    const QString surface = QString::fromUtf8(node->surface, int(node->length));
    if (keepKana && writtenInKana(surface))
        return surface;
    const QStringList fields = QString::fromUtf8(node->feature).split(u',');
    if (fields.size() <= kReadingField || fields.at(kReadingField) == u"*")
        return surface;
    return fields.at(kReadingField);
}

} // namespace

namespace KanaReading {

bool available()
{
    return tagger() != nullptr;
}

namespace {

QString readingOf(const QString& text, bool keepKana)
{
    MeCab::Tagger* t = tagger();
    if (!t || text.isEmpty())
        return text;
    const QByteArray utf8 = text.toUtf8();
    const MeCab::Node* node = t->parseToNode(utf8.constData(), size_t(utf8.size()));
    if (!node)
        return text;
    QString reading;
    for (; node; node = node->next) {
        if (node->stat == MECAB_BOS_NODE || node->stat == MECAB_EOS_NODE)
            continue;
        // MeCab drops the blanks before a word; they belong to the reading as typed.
        const int blanks = int(node->rlength - node->length);
        reading += QString::fromUtf8(node->surface - blanks, blanks);
        reading += readingOfNode(node, keepKana);
    }
    return reading;
}

} // namespace

QString of(const QString& text)
{
    return readingOf(text, false);
}

QString ofWordsNotInKana(const QString& text)
{
    return readingOf(text, true);
}

} // namespace KanaReading
