#include "codec.h"
#include "ini_file.h"
#include "test_env.h"

#include <QFile>
#include <QtTest>

class TestIniFile : public QObject
{
    Q_OBJECT

private:
    QString m_path;

    void writeRaw(const QByteArray& bytes)
    {
        QFile f(m_path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QByteArray readRaw()
    {
        QFile f(m_path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private Q_SLOTS:
    void init()
    {
        m_path = TestEnv::root() + "/t.ini";
        QFile::remove(m_path);
    }

    void missingFileReadsDefault()
    {
        IniFile ini(m_path);
        QCOMPARE(ini.read("UDP", "SERVER_PORT", "5601"), QString("5601"));
        QVERIFY(!ini.contains("UDP", "SERVER_PORT"));
    }

    void readsLikePrivateProfile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QByteArray("[A]\r\nK=v\r\n") << "v";
        QTest::newRow("case and blanks") << QByteArray(" [ a ] \nk = v \n") << "v";
        QTest::newRow("first wins") << QByteArray("[A]\nK=1\nK=2\n") << "1";
        QTest::newRow("quotes dropped") << QByteArray("[A]\nK=\"x y\"\n") << "x y";
        QTest::newRow("mismatched quotes kept") << QByteArray("[A]\nK=\"x'\n") << "\"x'";
        QTest::newRow("other section") << QByteArray("[B]\nK=1\n[A]\nK=2\n") << "2";
        QTest::newRow("stray lines") << QByteArray("junk\n[A]\nnoequals\nK=3\r") << "3";
        QTest::newRow("missing key") << QByteArray("[A]\nX=1\n") << "def";
    }

    void readsLikePrivateProfile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        writeRaw(content);
        QCOMPARE(IniFile(m_path).read("A", "K", "def"), expected);
    }

    void writeKeepsOtherLinesAndJapanese()
    {
        writeRaw("; comment\r\n[SPEAK]\r\nENABLED=1\r\n\r\n[UDP]\r\nSERVER_PORT=5601\r\n");
        IniFile ini(m_path);
        ini.write("SPEAK", "FOOT", QStringLiteral("、です"));
        ini.write("udp", "server_port", "6000");
        ini.write("NEW", "KEY", "");
        QCOMPARE(ini.read("SPEAK", "FOOT"), QStringLiteral("、です"));
        QVERIFY(readRaw().contains(Sjis::encode(QStringLiteral("FOOT=、です"))));
        QCOMPARE(readRaw(), QByteArray("; comment\r\n[SPEAK]\r\nENABLED=1\r\n") +
                                Sjis::encode(QStringLiteral("FOOT=、です")) +
                                "\r\n\r\n[UDP]\r\nserver_port=6000\r\n[NEW]\r\nKEY=\r\n");
        QVERIFY(ini.contains("NEW", "KEY"));
    }
};

RINGMATE_TEST_MAIN_CORE(TestIniFile)
#include "tst_ini_file.moc"
