// Readings of committed names through MeCab's dictionary.
#include "kana.h"
#include "kana_reading.h"
#include "test_env.h"

class TstKanaReading : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // If the reading dictionary cannot be loaded, this check fails the test case and none of the
    // reading rows run, so a missing dictionary shows as one failure rather than a wrong result on
    // every row.
    void initTestCase() { QVERIFY(KanaReading::available()); }

    void reading_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reading");
        // Each row gives committed text and its expected reading. Kanji, hiragana and katakana all
        // come out as katakana, while latin letters, digits and the blank stay as typed.
        QTest::newRow("kanji name") << "山田太郎"
                                    << "ヤマダタロウ";
        QTest::newRow("company") << "株式会社東京商店"
                                 << "カブシキガイシャトウキョウショウテン";
        QTest::newRow("hiragana as typed") << "さくら"
                                           << "サクラ";
        QTest::newRow("katakana as typed") << "サクラ"
                                           << "サクラ";
        QTest::newRow("latin and digits stay") << "ABC123"
                                               << "ABC123";
        QTest::newRow("blank kept") << "山田 花子"
                                    << "ヤマダ ハナコ";
        QTest::newRow("empty") << ""
                               << "";
    }

    void reading()
    {
        QFETCH(QString, text);
        QFETCH(QString, reading);
        // The reading is built in two steps: KanaReading::of first, then Kana::toReadingStyle with
        // style 0. The expected values are what the pair gives together.
        QCOMPARE(Kana::toReadingStyle(KanaReading::of(text), 0), reading);
    }
};

RINGMATE_TEST_MAIN_CORE(TstKanaReading)
#include "tst_kana_reading.moc"
