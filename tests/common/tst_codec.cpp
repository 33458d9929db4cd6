/*
 * Checks the Sjis codec for Windows-31J. It decodes and re-encodes every two-byte code and every
 * single byte, and compares the choice among codes for characters held twice with the ICU
 * converter that QStringEncoder provides. Alternative Unicode forms typed on Linux must map to the
 * code page's codes. A character the code page lacks becomes one '?' byte, and each encode call
 * that replaces any character writes a single log line. Undecodable bytes become ・ or private-use
 * characters, and the byte-width helpers never split a two-byte character or a surrogate pair.
 */
#include "codec.h"
#include "folders.h"
#include "test_env.h"

#include <QFile>
#include <QStringEncoder>
#include <QtTest>

// The Windows-31J codec: every character of the code page round-trips, the JIS forms of the
// symbols Linux input methods type are written under their Windows-31J codes, duplicates are
// written where Windows writes them, and a character the code page cannot hold costs only
// itself.
class TestCodec : public QObject
{
    Q_OBJECT

private:
    // QByteArray::fromHex skips the blanks that the data rows put between codes.
    static QByteArray bytes(const char* hex) { return QByteArray::fromHex(hex); }

    static QByteArray readLog()
    {
        QFile f(Folders::currentLogFile());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Codes that hold a character also held at an earlier-preferred code: the NEC-selected
    // IBM extensions (ED, EE), the NEC row 13 copies of JIS X 0208 symbols (8790–879C) and
    // the IBM copies of JIS or NEC symbols (FA4A–FA5B).
    static bool isDuplicateArea(int code)
    {
        // The lead is the high byte, so 0xED40 has lead 0xED.
        const int lead = code >> 8;
        return lead == 0xED || lead == 0xEE || (code >= 0x8790 && code <= 0x879C) ||
               (code >= 0xFA4A && code <= 0xFA5B);
    }

    // What the system's ICU converter writes for one character, with a converter of its own
    // (an ICU converter stays in error once it has failed).
    static QByteArray icuEncode(QChar c)
    {
        QStringEncoder encoder("Windows-31J", QStringConverter::Flag::Stateless);
        const QByteArray out = encoder.encode(QStringView(&c, 1));
        // A failure gives an empty array, so the comparison fails for a character ICU cannot
        // write.
        return encoder.hasError() ? QByteArray() : out;
    }

private Q_SLOTS:
    void initTestCase() { Folders::createAtStart(); }

    void everyDoubleByteCharacterRoundTrips()
    {
        int characters = 0;
        int duplicates = 0;
        int userDefined = 0;
        // Lead bytes 0x81–0xFC are filtered by isLeadByte, and trail bytes run from 0x40 to 0xFC
        // without 0x7F.
        for (int lead = 0x81; lead <= 0xFC; ++lead) {
            if (!Sjis::isLeadByte(uchar(lead)))
                continue;
            for (int trail = 0x40; trail <= 0xFC; ++trail) {
                if (trail == 0x7F)
                    continue;
                const int code = (lead << 8) | trail;
                const QByteArray pair = QByteArray(1, char(lead)) + char(trail);
                const QString text = Sjis::decode(pair);
                // Each pair decodes to exactly one character, and unassigned pairs decode to ・.
                QCOMPARE(text.size(), 1);
                // Only 0x8145 truly holds ・; the other pairs that decode to it are unassigned and
                // are skipped.
                if (text == QStringLiteral("・") && code != 0x8145)
                    continue;
                ++characters;
                const QByteArray written = Sjis::encode(text);
                QVERIFY2(Sjis::decode(written) == text, qPrintable(pair.toHex()));
                // Re-encoding may choose another code only inside the duplicate areas.
                if (written != pair) {
                    QVERIFY2(isDuplicateArea(code),
                             qPrintable(pair.toHex() + " -> " + written.toHex()));
                    ++duplicates;
                }
                // User-defined codes are counted but not compared with ICU.
                if (lead >= 0xF0 && lead <= 0xF9) {
                    ++userDefined;
                    continue;
                }
                // The choice among duplicates is the one the ICU tables make too.
                QCOMPARE(written.toHex(), icuEncode(text.at(0)).toHex());
            }
        }
        // JIS X 0208 6879, NEC row 13 83, NEC-selected IBM 374, IBM 388; user-defined 1880.
        QCOMPARE(characters - userDefined, 6879 + 83 + 374 + 388);
        // 10 lead bytes (F0–F9) × 188 trail bytes (0x40–0xFC, less 0x7F) = 1880.
        QCOMPARE(userDefined, 1880);
        QCOMPARE(duplicates, 374 + 9 + 15);
    }

    void everySingleByteRoundTrips()
    {
        // Every byte that is not a lead byte must encode back to itself, including 0x80, 0xA0 and
        // 0xFD.
        for (int b = 0; b < 0x100; ++b) {
            if (Sjis::isLeadByte(uchar(b)))
                continue;
            const QByteArray one(1, char(b));
            QCOMPARE(Sjis::encode(Sjis::decode(one)).toHex(), one.toHex());
        }
        // A half-width kana and the half-width sound mark after it stay two separate characters.
        QCOMPARE(Sjis::decode(bytes("b1df")), QStringLiteral("ｱﾟ"));
    }

    void characters_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QString>("readBack");
        const auto row = [](const char* name, const QString& typed, const char* hex,
                            const QString& readBack) {
            QTest::newRow(name) << typed << bytes(hex) << readBack;
        };
        // JIS forms, as Linux input methods type them.
        row("wave dash", u"〜"_qs, "8160", u"～"_qs);
        row("double vertical line", u"‖"_qs, "8161", u"∥"_qs);
        row("minus sign", u"−"_qs, "817c", u"－"_qs);
        row("em dash", u"—"_qs, "815c", u"―"_qs);
        row("cent", u"¢"_qs, "8191", u"￠"_qs);
        row("pound", u"£"_qs, "8192", u"￡"_qs);
        row("not sign", u"¬"_qs, "81ca", u"￢"_qs);
        row("broken bar", u"¦"_qs, "fa55", u"￤"_qs);
        // Yen and overline go to single bytes 5C and 7E, which read back as backslash and tilde.
        row("yen of JIS X 0201", u"¥"_qs, "5c", u"\\"_qs);
        row("overline of JIS X 0201", u"‾"_qs, "7e", u"~"_qs);
        // The Microsoft forms themselves.
        row("fullwidth tilde", u"～"_qs, "8160", u"～"_qs);
        row("fullwidth hyphen-minus", u"－"_qs, "817c", u"－"_qs);
        // Extensions keep their codes; duplicates go where Windows writes them.
        row("high-ladder taka", u"髙"_qs, "fbfc", u"髙"_qs);
        row("circled one", u"①"_qs, "8740", u"①"_qs);
        row("parenthesised kabu", u"㈱"_qs, "878a", u"㈱"_qs);
        row("roman one", u"Ⅰ"_qs, "8754", u"Ⅰ"_qs);
        row("small roman one", u"ⅰ"_qs, "fa40", u"ⅰ"_qs);
        row("kou of NEC and IBM", u"纊"_qs, "fa5c", u"纊"_qs);
        row("because", u"∵"_qs, "81e6", u"∵"_qs);
        row("user-defined first", QString(QChar(0xE000)), "f040", QString(QChar(0xE000)));
        row("user-defined last", QString(QChar(0xE757)), "f9fc", QString(QChar(0xE757)));
        // Second bytes that are ASCII marks.
        row("so", u"ソ"_qs, "835c", u"ソ"_qs);
        row("da", u"ダ"_qs, "835f", u"ダ"_qs);
        row("a", u"ア"_qs, "8341", u"ア"_qs);
        row("half-width ka", u"ｶ"_qs, "b6", u"ｶ"_qs);
        row("phone-book name", u"山田様 9時〜17時在席"_qs,
            "8e52 9363 976c 20 39 8e9e 8160 3137 8e9e 8ddd 90c8", u"山田様 9時～17時在席"_qs);
        row("memo", u"A−B‖C"_qs, "41 817c 42 8161 43", u"A－B∥C"_qs);
    }

    void characters()
    {
        QFETCH(QString, typed);
        QFETCH(QByteArray, written);
        QFETCH(QString, readBack);
        // Every row is encodable, and byteLength must equal the number of bytes written.
        QCOMPARE(Sjis::firstUnencodable(typed), QString());
        QCOMPARE(Sjis::encode(typed).toHex(' '), written.toHex(' '));
        QCOMPARE(Sjis::decode(written), readBack);
        QCOMPARE(Sjis::byteLength(typed), int(written.size()));
    }

    void unencodable_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QString>("logged");
        QTest::newRow("emoji between kana")
            << u"ア😀イ"_qs << u"😀"_qs << bytes("8341 3f 8343") << "U+1F600";
        QTest::newRow("two in a row, text after kept")
            << u"A😀𠮷B〜"_qs << u"😀"_qs << bytes("41 3f 3f 42 8160") << "U+20BB7";
        QTest::newRow("character outside the code page")
            << u"é点"_qs << u"é"_qs << bytes("3f 935f") << "U+00E9";
        QTest::newRow("lone surrogate")
            << QString(QChar(0xD800)) + "x" << QString(QChar(0xD800)) << bytes("3f 78") << "U+D800";
    }

    void unencodable()
    {
        QFETCH(QString, text);
        QFETCH(QString, first);
        QFETCH(QByteArray, written);
        QFETCH(QString, logged);
        QCOMPARE(Sjis::firstUnencodable(text), first);
        // byteLength counts the '?' bytes as well.
        QCOMPARE(Sjis::byteLength(text), int(written.size()));
        const qsizetype logBefore = readLog().size();
        QCOMPARE(Sjis::encode(text).toHex(' '), written.toHex(' '));
        const QString newLines = QString::fromUtf8(readLog().mid(logBefore));
        QVERIFY2(newLines.contains(logged), qPrintable(newLines));
        // One newline means one log line per encode call, even with two replacements.
        QCOMPARE(newLines.count(QLatin1Char('\n')), 1);
    }

    void bytesWithoutCharacter_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("shown");
        QTest::newRow("lead byte at the end") << bytes("4181") << u"A・"_qs;
        QTest::newRow("lead byte before a blank") << bytes("812041") << u"・ A"_qs;
        QTest::newRow("unassigned pair") << bytes("85404142") << u"・AB"_qs;
        QTest::newRow("bytes outside the code page")
            << bytes("80a0fd") << QStringLiteral("\u0080\uF8F0\uF8F1");
    }

    void bytesWithoutCharacter()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, shown);
        QCOMPARE(Sjis::decode(input), shown);
    }

    void byteWidths_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxBytes");
        QTest::addColumn<QString>("left");
        // アイ takes 4 bytes; with a limit of 3, adding イ would make 4, so only ア (2 bytes) is kept.
        QTest::newRow("kana never split") << u"アイ"_qs << 3 << u"ア"_qs;
        // The emoji counts as one byte, the '?' it is written as, so "a😀" fits in 2 bytes.
        QTest::newRow("surrogate pair whole") << u"a😀b"_qs << 2 << u"a😀"_qs;
        QTest::newRow("JIS form counts two") << u"〜x"_qs << 2 << u"〜"_qs;
        QTest::newRow("all fits") << u"ab"_qs << 9 << u"ab"_qs;
    }

    void byteWidths()
    {
        QFETCH(QString, text);
        QFETCH(int, maxBytes);
        QFETCH(QString, left);
        QCOMPARE(Sjis::leftBytes(text, maxBytes), left);
        // Keeping 3 bytes would split the second pair, so only the first pair's 2 bytes remain.
        QCOMPARE(Sjis::cutToBytes(bytes("8341 8343"), 3), bytes("8341"));
    }
};

RINGMATE_TEST_MAIN_CORE(TestCodec)
#include "tst_codec.moc"
