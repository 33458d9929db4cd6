/*
 * Each area is tested the same way: a _data slot lists rows of input and expected output, and the
 * slot of the same name fetches each row and compares the helper's result. Most helpers receive
 * every input they depend on, such as the reference date for typed dates and the os-release text
 * and kernel version for the OS text, so results do not change between machines. The live host
 * facts, the live OS text and the compiled-in version are the exceptions, and only the shape of
 * those results is checked.
 */
#include "app_error.h"
#include "host_facts.h"
#include "input_text.h"
#include "kana.h"
#include "test_env.h"
#include "text_helpers.h"
#include "typed_number.h"
#include "version.h"

#include <QtTest>

// Registers the interface address type so that a list of it can be a test data column in
// subnetBroadcast_data.
Q_DECLARE_METATYPE(HostFacts::InterfaceAddress)

// The small text rules: quoting, URL encoding, authority, age, kana styles, version text,
// and the address helpers of the host facts.
class TestTextHelpers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QuotedStr wraps text in single quotes and doubles each embedded quote, so two quotes become
    // six characters. TextOrNull returns text unquoted and turns only the empty string into the
    // word null.
    void quoting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("single");
        QTest::addColumn<QString>("orNull");
        QTest::newRow("plain") << "abc"
                               << "'abc'"
                               << "abc";
        QTest::newRow("embedded quote") << "O'Brien"
                                        << "'O''Brien'"
                                        << "O'Brien";
        QTest::newRow("only quotes") << "''"
                                     << "''''''"
                                     << "''";
        QTest::newRow("empty") << ""
                               << "''"
                               << "null";
    }

    void quoting()
    {
        QFETCH(QString, text);
        QFETCH(QString, single);
        QFETCH(QString, orNull);
        QCOMPARE(QuotedStr(text), single);
        QCOMPARE(TextOrNull(text), orNull);
        // DoubleQuotedStr is expected only to wrap the text; no row contains a double quote.
        QCOMPARE(DoubleQuotedStr(text), '"' + text + '"');
    }

    // A space becomes '+' and a fixed set of marks passes through; every other byte becomes % plus
    // two lower-case hex digits. Non-ASCII text is encoded as UTF-8 first: three bytes for each
    // kanji here, so nine escapes.
    void urlEncoding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("space and ampersand") << "a b&c"
                                             << "a+b%26c";
        QTest::newRow("kept marks") << "x@y*z._-$!'()"
                                    << "x@y*z._-$!'()";
        QTest::newRow("other marks") << "/?=#%~"
                                     << "%2f%3f%3d%23%25%7e";
        QTest::newRow("japanese as utf-8")
            << QStringLiteral("東京都") << "%e6%9d%b1%e4%ba%ac%e9%83%bd";
    }

    void urlEncoding()
    {
        QFETCH(QString, text);
        QFETCH(QString, encoded);
        QCOMPARE(UrlEncode(text), encoded);
    }

    // Only 1 and 9999 have a name and a list index, 0 and 1 in that order. Any other value gives
    // empty text and index -1. AuthorityIndex takes the number as text.
    void authority_data()
    {
        QTest::addColumn<int>("authority");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("index");
        QTest::newRow("general") << 1 << QStringLiteral("一般") << 0;
        QTest::newRow("administrator") << 9999 << QStringLiteral("管理者") << 1;
        QTest::newRow("other") << 5 << QString() << -1;
        QTest::newRow("zero") << 0 << QString() << -1;
    }

    void authority()
    {
        QFETCH(int, authority);
        QFETCH(QString, text);
        QFETCH(int, index);
        QCOMPARE(AuthorityText(authority), text);
        QCOMPARE(AuthorityIndex(QString::number(authority)), index);
    }

    // Age counts completed years, so a birthday not yet reached takes one off. Someone born on 29
    // February turns older on 1 March in non-leap years, so the age on 2023-02-28 is still 22.
    void age_data()
    {
        QTest::addColumn<QDate>("birth");
        QTest::addColumn<QDate>("at");
        QTest::addColumn<int>("years");
        QTest::newRow("birthday reached") << QDate(1980, 5, 10) << QDate(2024, 5, 10) << 44;
        QTest::newRow("day before birthday") << QDate(1980, 5, 10) << QDate(2024, 5, 9) << 43;
        QTest::newRow("month before") << QDate(1980, 5, 10) << QDate(2024, 4, 30) << 43;
        QTest::newRow("leap day, non-leap year") << QDate(2000, 2, 29) << QDate(2023, 2, 28) << 22;
        QTest::newRow("leap day, next march") << QDate(2000, 2, 29) << QDate(2023, 3, 1) << 23;
        QTest::newRow("newborn") << QDate(2024, 1, 1) << QDate(2024, 1, 1) << 0;
    }

    void age()
    {
        QFETCH(QDate, birth);
        QFETCH(QDate, at);
        QFETCH(int, years);
        QCOMPARE(AgeInYears(birth, at), years);
    }

    // Counts in messages: thousands grouped with commas, whatever the locale.
    void groupedNumber_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0";
        QTest::newRow("below a thousand") << qint64(999) << "999";
        QTest::newRow("postal codes") << qint64(122200) << "122,200";
        QTest::newRow("millions") << qint64(1048576) << "1,048,576";
    }

    void groupedNumber()
    {
        QFETCH(qint64, value);
        QFETCH(QString, text);
        QCOMPARE(GroupedNumber(value), text);
    }

    // kanaType picks the reading style: 0 is full-width katakana, 1 hiragana, 2 half-width
    // katakana. Any other value gives no caption and no input mode, and leaves text unchanged. The
    // mixed sample holds hiragana, half-width katakana, a middle dot and a full-width digit. The
    // digit stays full-width in every style, while the dot becomes half-width only in style 2.
    void readingStyle_data()
    {
        QTest::addColumn<int>("kanaType");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("styled");
        const QString mixed = QStringLiteral("やまだ ﾀﾛｳ・ガッコウ１");
        QTest::newRow("full-width katakana")
            << 0 << QStringLiteral("顧客カナ") << int(Kana::InputMode::FullKatakana) << mixed
            << QStringLiteral("ヤマダ タロウ・ガッコウ１");
        QTest::newRow("hiragana") << 1 << QStringLiteral("顧客かな")
                                  << int(Kana::InputMode::Hiragana) << mixed
                                  << QStringLiteral("やまだ たろう・がっこう１");
        QTest::newRow("half-width katakana")
            << 2 << QStringLiteral("顧客ｶﾅ") << int(Kana::InputMode::HalfKatakana) << mixed
            << QStringLiteral("ﾔﾏﾀﾞ ﾀﾛｳ･ｶﾞｯｺｳ１");
        // In half width, voiced and semi-voiced kana split into a base letter plus a separate
        // mark, so the four characters grow to seven; the next row joins them back.
        QTest::newRow("voiced and semi-voiced")
            << 2 << QStringLiteral("顧客ｶﾅ") << int(Kana::InputMode::HalfKatakana)
            << QStringLiteral("ぱぴヴー") << QStringLiteral("ﾊﾟﾋﾟｳﾞｰ");
        QTest::newRow("half-width joined")
            << 0 << QStringLiteral("顧客カナ") << int(Kana::InputMode::FullKatakana)
            << QStringLiteral("ﾊﾟﾋﾟｳﾞｰ") << QStringLiteral("パピヴー");
        QTest::newRow("other value")
            << 3 << QString() << int(Kana::InputMode::None) << mixed << mixed;
    }

    void readingStyle()
    {
        QFETCH(int, kanaType);
        QFETCH(QString, caption);
        QFETCH(int, mode);
        QFETCH(QString, text);
        QFETCH(QString, styled);
        QCOMPARE(Kana::readingCaption(kanaType), caption);
        QCOMPARE(int(Kana::readingInputMode(kanaType)), mode);
        QCOMPARE(Kana::toReadingStyle(text, kanaType), styled);
    }

    // ASCII letters, digits, blanks and marks map to full-width forms. A half-width kana followed
    // by a voicing mark joins into one full-width letter, while a mark with no letter before it
    // becomes a full-width mark of its own. Kanji and characters already full-width are kept.
    void fullWidth_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("wide");
        QTest::newRow("ascii") << "Ab1 -~" << QStringLiteral("Ａｂ１　－～");
        QTest::newRow("half katakana voiced")
            << QStringLiteral("ｶﾞｯｺｳ ﾎﾟｲﾝﾄ") << QStringLiteral("ガッコウ　ポイント");
        QTest::newRow("lone voiced mark") << QStringLiteral("ﾞｱ") << QStringLiteral("゛ア");
        QTest::newRow("kanji and full width kept")
            << QStringLiteral("山田①Ａ") << QStringLiteral("山田①Ａ");
        QTest::newRow("half punctuation")
            << QStringLiteral("｢ｱ｣､｡") << QStringLiteral("「ア」、。");
    }

    void fullWidth()
    {
        QFETCH(QString, text);
        QFETCH(QString, wide);
        QCOMPARE(Kana::toFullWidth(text), wide);
    }

    // The compiled-in version text must equal its four numeric parts joined with dots. fromText
    // with only two parts leaves the missing build part at 0.
    void version()
    {
        const ProgramVersion& v = programVersion();
        QCOMPARE(v.text, QStringLiteral(RINGMATE_VERSION));
        QCOMPARE(QString("%1.%2.%3.%4").arg(v.major).arg(v.minor).arg(v.release).arg(v.build),
                 v.text);
        QCOMPARE(programVersionCaption(), "Pro. Ver. " + v.text);
        const ProgramVersion odd = ProgramVersion::fromText("6.2");
        QCOMPARE(odd.major, 6);
        QCOMPARE(odd.minor, 2);
        QCOMPARE(odd.build, 0);
    }

    // Valid text has exactly four dot-separated parts of digits only, each from 0 to 255. Leading
    // zeros are read as decimal, so 010 gives 10. Anything else, including a blank or a minus
    // sign, raises AppError.
    void stringToIpAddress_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("address");
        QTest::newRow("plain") << "192.168.1.20"
                               << "192.168.1.20";
        QTest::newRow("loopback") << "127.0.0.1"
                                  << "127.0.0.1";
        QTest::newRow("leading zeros") << "010.001.000.255"
                                       << "10.1.0.255";
        QTest::newRow("missing point") << "192.168.1" << QString();
        QTest::newRow("not a number") << "192.168.a.1" << QString();
        QTest::newRow("empty part") << "192..1.1" << QString();
        QTest::newRow("above 255") << "192.168.1.256" << QString();
        QTest::newRow("negative") << "192.168.-1.1" << QString();
        QTest::newRow("blank") << "192.168.1. 1" << QString();
        QTest::newRow("five parts") << "1.2.3.4.5" << QString();
    }

    void stringToIpAddress()
    {
        QFETCH(QString, text);
        QFETCH(QString, address);
        // An empty expected address marks a row that must throw; QFAIL is reached only if the call
        // returns normally.
        if (address.isEmpty()) {
            try {
                HostFacts::stringToIpAddress(text);
                QFAIL("no error raised");
            } catch (const AppError& e) {
                QCOMPARE(e.message(), QStringLiteral("Invalid IP address in StringToIPAddress"));
            }
        } else {
            QCOMPARE(HostFacts::stringToIpAddress(text).toString(), address);
        }
    }

    void subnetBroadcast_data()
    {
        using A = HostFacts::InterfaceAddress;
        const auto ip = [](const char* t) { return QHostAddress(QString::fromLatin1(t)); };
        QTest::addColumn<QList<A>>("addresses");
        QTest::addColumn<QString>("broadcast");
        QTest::newRow("class C") << QList<A>{{true, ip("192.168.10.5"), ip("255.255.255.0")}}
                                 << "192.168.10.255";
        QTest::newRow("loopback skipped") << QList<A>{{true, ip("127.0.0.1"), ip("255.0.0.0")},
                                                      {true, ip("10.1.2.3"), ip("255.255.0.0")}}
                                          << "10.1.255.255";
        QTest::newRow("down interface skipped")
            << QList<A>{{false, ip("192.168.1.2"), ip("255.255.255.0")},
                        {true, ip("172.16.5.9"), ip("255.255.252.0")}}
            << "172.16.7.255";
        QTest::newRow("ipv6 skipped")
            << QList<A>{{true, ip("fe80::1"), ip("ffff:ffff:ffff:ffff::")},
                        {true, ip("192.168.0.7"), ip("255.255.255.128")}}
            << "192.168.0.127";
        QTest::newRow("none qualifies")
            << QList<A>{{true, ip("127.0.0.1"), ip("255.0.0.0")}} << "255.255.255.255";
        QTest::newRow("no interfaces") << QList<A>{} << "255.255.255.255";
    }

    void subnetBroadcast()
    {
        QFETCH(QList<HostFacts::InterfaceAddress>, addresses);
        QFETCH(QString, broadcast);
        QCOMPARE(HostFacts::subnetBroadcastAddress(addresses), broadcast);
    }

    void thisHostsFacts()
    {
        // These values depend on the machine, so only their shape is checked: the user name is
        // non-empty and upper case, and the host address is empty or IPv4.
        QVERIFY(!QHostAddress(HostFacts::subnetBroadcastAddress()).isNull());
        const QString user = HostFacts::userName();
        QVERIFY(!user.isEmpty());
        QCOMPARE(user, user.toUpper());
        const QString address = HostFacts::hostAddress();
        QVERIFY(address.isEmpty() ||
                QHostAddress(address).protocol() == QAbstractSocket::IPv4Protocol);
    }

    // PRETTY_NAME is taken with or without quotes, followed by a blank and the kernel version;
    // with no os-release text the name falls back to Linux.
    void osText_data()
    {
        QTest::addColumn<QByteArray>("osRelease");
        QTest::addColumn<QString>("text");
        QTest::newRow("debian") << QByteArray("NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian "
                                              "GNU/Linux 12 (bookworm)\"\nID=debian\n")
                                << "Debian GNU/Linux 12 (bookworm) 6.1.0-18-amd64";
        QTest::newRow("unquoted") << QByteArray("PRETTY_NAME=Alpine\n") << "Alpine 6.1.0-18-amd64";
        QTest::newRow("no file") << QByteArray() << "Linux 6.1.0-18-amd64";
    }

    void osText()
    {
        QFETCH(QByteArray, osRelease);
        QFETCH(QString, text);
        QCOMPARE(HostFacts::osTextFrom(osRelease, "6.1.0-18-amd64"), text);
        // The live call is checked only for ending with this machine's kernel version.
        QVERIFY(HostFacts::osText().endsWith(QSysInfo::kernelVersion()));
    }
    // typedDates passes a fixed reference date in 2026. Two-digit years up to twenty years past it
    // go to this century, so 46 is 2046 and 47 is 1947. Eight digits read as yyyymmdd, and
    // full-width characters are narrowed first. Seven digits, a letter, or a day or month that
    // does not exist give an invalid date.
    void typedDates_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("date");
        QTest::newRow("yyyymmdd") << "19750401" << QDate(1975, 4, 1);
        QTest::newRow("yyyy/mm/dd") << "1975/04/01" << QDate(1975, 4, 1);
        QTest::newRow("one-digit month and day") << "1975/4/1" << QDate(1975, 4, 1);
        QTest::newRow("hyphens and dots") << "1975-04-01" << QDate(1975, 4, 1);
        QTest::newRow("yy/mm/dd of the last century") << "75/04/01" << QDate(1975, 4, 1);
        QTest::newRow("yy/mm/dd of this century") << "24/12/31" << QDate(2024, 12, 31);
        QTest::newRow("yy/mm/dd twenty years ahead") << "46/01/01" << QDate(2046, 1, 1);
        QTest::newRow("yy/mm/dd beyond") << "47/01/01" << QDate(1947, 1, 1);
        QTest::newRow("full-width digits and slashes")
            << QStringLiteral("１９７５／０４／０１") << QDate(1975, 4, 1);
        QTest::newRow("blanks around") << " 19750401 " << QDate(1975, 4, 1);
        QTest::newRow("no such day") << "19750231" << QDate();
        QTest::newRow("month 13") << "1975/13/01" << QDate();
        QTest::newRow("seven digits") << "1975041" << QDate();
        QTest::newRow("letters") << "1975/O4/01" << QDate();
        QTest::newRow("empty") << "" << QDate();
    }

    void typedDates()
    {
        QFETCH(QString, typed);
        QFETCH(QDate, date);
        QCOMPARE(ParseTypedDate(typed, QDate(2026, 6, 15)), date);
    }

    // CrLfLines turns every line end (LF, CR LF or a lone CR) into CR LF without doubling existing
    // pairs; LfLines turns stored CR LF back into LF.
    void lineEnds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");
        QTest::newRow("LF from an editor") << "a\nb\n\nc"
                                           << "a\r\nb\r\n\r\nc";
        QTest::newRow("already CR LF") << "a\r\nb"
                                       << "a\r\nb";
        QTest::newRow("mixed and lone CR") << "a\rb\r\nc\n"
                                           << "a\r\nb\r\nc\r\n";
        QTest::newRow("one line") << "abc"
                                  << "abc";
    }

    void lineEnds()
    {
        QFETCH(QString, text);
        QFETCH(QString, stored);
        QCOMPARE(CrLfLines(text), stored);
        QCOMPARE(LfLines(stored), QString(stored).replace("\r\n", "\n"));
    }

    // written keeps the accepted characters as typed, with full-width digits narrowed and
    // look-alike dashes turned into '-'. digits keeps only digits and + * #. invalid is the
    // rejected character, and is empty when all are accepted. Blanks are dropped silently and
    // brackets are kept in phone numbers. In postal codes the 〒 mark is dropped without being
    // invalid, while a bracket is rejected.
    void typedNumbers_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("postal");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("digits");
        QTest::addColumn<QString>("invalid");
        QTest::newRow("full-width digits and hyphens")
            << QStringLiteral("０３－１１１１－２２２２") << false << "03-1111-2222"
            << "0311112222"
            << "";
        QTest::newRow("ASCII hyphens") << "059-876-5432" << false << "059-876-5432"
                                       << "0598765432"
                                       << "";
        QTest::newRow("long sound mark and minus sign typed for dashes")
            << QStringLiteral("03ー1111−2222") << false << "03-1111-2222"
            << "0311112222"
            << "";
        QTest::newRow("blanks, full-width blank, brackets")
            << QStringLiteral("03 (1111)　2222") << false << "03(1111)2222"
            << "0311112222"
            << "";
        QTest::newRow("keys of a phone") << "+81*3#" << false << "+81*3#"
                                         << "+81*3#"
                                         << "";
        QTest::newRow("letter") << "03-1111-222O" << false << "03-1111-222"
                                << "031111222"
                                << "O";
        QTest::newRow("kanji") << QStringLiteral("03-1111-2222代") << false << "03-1111-2222"
                               << "0311112222" << QStringLiteral("代");
        QTest::newRow("postal code in full width")
            << QStringLiteral("〒１００－０００１") << true << "100-0001"
            << "1000001"
            << "";
        QTest::newRow("postal code with a bracket") << "(100)0001" << true << "1000001"
                                                    << "1000001"
                                                    << "(";
    }

    void typedNumbers()
    {
        QFETCH(QString, typed);
        QFETCH(bool, postal);
        QFETCH(QString, written);
        QFETCH(QString, digits);
        QFETCH(QString, invalid);
        const TypedNumber::Reading r =
            postal ? TypedNumber::postal(typed) : TypedNumber::phone(typed);
        QCOMPARE(r.written, written);
        QCOMPARE(r.digits, digits);
        QCOMPARE(r.invalid, invalid);
        if (!postal)
            QCOMPARE(TypedNumber::storedPhone(typed), invalid.isEmpty() ? digits : typed.trimmed());
    }

    // Width counts kanji and the wave dash as two and ASCII and half-width kana as one, so ten
    // kanji fit 20 and eleven do not. A character that cannot be stored is refused at any length,
    // and -1 means no limit.
    void inputTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("problem");
        const QString tooLong = QStringLiteral(
            "ユーザ名が長すぎます。全角10文字（半角20文字）以内で入力してください。");
        QTest::newRow("ten kanji fit twenty bytes")
            << QStringLiteral("一二三四五六七八九十") << 20 << "";
        QTest::newRow("eleven kanji do not")
            << QStringLiteral("一二三四五六七八九十壱") << 20 << tooLong;
        QTest::newRow("twenty ASCII letters fit") << QString(20, QLatin1Char('a')) << 20 << "";
        QTest::newRow("half-width kana take one byte") << QString(20, QChar(u'ｱ')) << 20 << "";
        QTest::newRow("wave dash counts two") << QString(10, QChar(u'〜')) << 20 << "";
        QTest::newRow("emoji refused, even when short")
            << QStringLiteral("山田😀") << 20
            << QStringLiteral("ユーザ名に保存できない文字「😀」が含まれています。"
                              "この文字を削除するか、別の文字に置き換えてください。");
        QTest::newRow("no limit") << QString(5000, QChar(u'あ')) << -1 << "";
    }

    void inputTexts()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(QString, problem);
        QCOMPARE(InputText::problem(QStringLiteral("ユーザ名"), text, width), problem);
    }
};

RINGMATE_TEST_MAIN_CORE(TestTextHelpers)
#include "tst_text_helpers.moc"
