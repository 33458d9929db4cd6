#include "app_error.h"
#include "codec.h"
#include "ini_file.h"
#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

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

    // Dates the file's last write an hour back, as a settings file that has been in place
    // for a while.
    void makeOld(qint64 secondsBack = 3600)
    {
        const timespec back{time(nullptr) - secondsBack, 0};
        const timespec times[2] = {back, back};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(m_path).constData(), times, 0), 0);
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
        QTest::newRow("comment after section") << QByteArray("[A] ; main\r\nK=4\r\n") << "4";
        QTest::newRow("first section wins") << QByteArray("[A]\nX=1\n[B]\n[A]\nK=5\n") << "def";
        QTest::newRow("commented key") << QByteArray("[A]\n;K=6\nK=7\n") << "7";
        QTest::newRow("value with equals") << QByteArray("[A]\nK=a=b\n") << "a=b";
        QTest::newRow("empty value") << QByteArray("[A]\nK=\n") << "";
        QTest::newRow("windows line ends and japanese")
            << (QByteArray("[A]\r\nK=") + Sjis::encode(QStringLiteral("発信者不明")) + "\r\n")
            << QStringLiteral("発信者不明");
        QTest::newRow("UTF-8 byte-order mark before the first section")
            << QByteArray("\xEF\xBB\xBF[A]\r\nK=8\r\n") << "8";
        QTest::newRow("byte-order mark only at the very start")
            << QByteArray("[B]\r\n\xEF\xBB\xBF[A]\r\nK=9\r\n") << "def";
    }

    void readsLikePrivateProfile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);
        writeRaw(content);
        QCOMPARE(IniFile(m_path).read("A", "K", "def"), expected);
    }

    // Several keys in one replacement: existing keys changed in place, new ones added to their
    // sections, other lines kept; a file that cannot be replaced gets none of them.
    void writeAllChangesEveryKeyOrNone()
    {
        writeRaw("; comment\r\n[BASIC]\r\nJOUCHU=0\r\n");
        IniFile ini(m_path);
        ini.writeAll({{"BASIC", "JOUCHU", "1"},
                      {"LINK", "ENABLED", "1"},
                      {"basic", "STARTUP", "0"},
                      {"LINK", "IF_NO", "-1"}});
        QCOMPARE(readRaw(), QByteArray("; comment\r\n[BASIC]\r\nJOUCHU=1\r\nSTARTUP=0\r\n"
                                       "[LINK]\r\nENABLED=1\r\nIF_NO=-1\r\n"));

        QFile::remove(m_path);
        QVERIFY(QDir().mkpath(m_path));
        QVERIFY_THROWS_EXCEPTION(AppError, ini.writeAll({{"BASIC", "JOUCHU", "0"}}));
        QVERIFY(QDir(m_path).removeRecursively());
        QVERIFY(!QFile::exists(m_path));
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

    void writeKeepsOddLinesByteForByte()
    {
        // Stray text, a duplicate key, LF-only and CR-only line ends, and bytes that are
        // not Shift-JIS at all: all kept as they were, only the written key changes.
        const QByteArray odd = "garbage \xff\xfe line";
        writeRaw("[A]\nK=1\nK=2\r" + odd + "\r\n[B]\r\nX=y\r\n");
        IniFile ini(m_path);
        ini.write("A", "K", "3");
        QCOMPARE(readRaw(), "[A]\r\nK=3\r\nK=2\r\n" + odd + "\r\n[B]\r\nX=y\r\n");
        QCOMPARE(ini.read("A", "K"), QString("3"));
    }

    // A file saved with a byte-order mark is written back without it, its first section
    // found and kept.
    void writeAfterByteOrderMark()
    {
        writeRaw("\xEF\xBB\xBF[RINGMATE_DB]\r\nDB_PATH=server:/db.fdb\r\n");
        IniFile ini(m_path);
        ini.write("RINGMATE_DB", "LAN", "1");
        QCOMPARE(readRaw(), QByteArray("[RINGMATE_DB]\r\nDB_PATH=server:/db.fdb\r\nLAN=1\r\n"));
        QCOMPARE(ini.read("RINGMATE_DB", "DB_PATH"), QString("server:/db.fdb"));
    }

    void writeKeepsValueOnOneLine()
    {
        IniFile ini(m_path);
        ini.write("LINK", "DB_PATH", "a\r\n[RINGMATE_DB]\nDB_PATH=evil");
        QCOMPARE(ini.read("LINK", "DB_PATH"), QString("a [RINGMATE_DB] DB_PATH=evil"));
        QVERIFY(!ini.contains("RINGMATE_DB", "DB_PATH"));
    }

    // The file may hold a database password: readable by its owner only.
    void writeCreatesFileForTheOwnerOnly()
    {
        IniFile(m_path).write("HANDLE", "MAIN_FORM", "1234");
        QCOMPARE(readRaw(), QByteArray("[HANDLE]\r\nMAIN_FORM=1234\r\n"));
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(m_path).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0600u);
        QVERIFY(!QFile::exists(m_path + ".lock"));
    }

    void unreadableFileIsNeverReplaced()
    {
        // A path that exists but cannot be read as a file (here a folder): the write refuses
        // instead of replacing it with a file holding one key.
        QDir().mkpath(m_path);
        QVERIFY_THROWS_EXCEPTION(AppError, IniFile(m_path).write("A", "K", "v"));
        QVERIFY(QFileInfo(m_path).isDir());
        QDir(m_path).removeRecursively();
    }

    void readOncePerChange_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("reads");
        QTest::addColumn<QString>("expected");
        QTest::newRow("untouched") << "none" << 0 << "1";
        QTest::newRow("rewritten by another program") << "rewrite" << 1 << "22";
        QTest::newRow("same size, time stamp put back") << "same size" << 1 << "2";
        QTest::newRow("written by this program") << "own write" << 1 << "3";
        QTest::newRow("removed") << "remove" << 1 << "def";
    }

    // Many keys cost one reading of the file; any change of it is seen at the next key.
    void readOncePerChange()
    {
        QFETCH(QString, change);
        QFETCH(int, reads);
        QFETCH(QString, expected);
        writeRaw("[A]\r\nK=1\r\nL=x\r\n[B]\r\nM=y\r\n");
        makeOld();
        const IniFile ini(m_path);
        const int before = IniFile::decodedReads();
        for (int i = 0; i < 20; ++i) {
            QCOMPARE(ini.read("A", "K"), QString("1"));
            QCOMPARE(ini.read("B", "M"), QString("y"));
            QCOMPARE(ini.readSection("A").size(), 2);
        }
        QCOMPARE(IniFile::decodedReads() - before, 1);

        if (change == "rewrite") {
            writeRaw("[A]\r\nK=22\r\nL=x\r\n[B]\r\nM=y\r\n");
        } else if (change == "same size") {
            writeRaw("[A]\r\nK=2\r\nL=x\r\n[B]\r\nM=y\r\n");
            makeOld();
        } else if (change == "own write") {
            ini.write("A", "K", "3");
        } else if (change == "remove") {
            QVERIFY(QFile::remove(m_path));
        }
        const int afterChange = IniFile::decodedReads();
        QCOMPARE(ini.read("A", "K", "def"), expected);
        QCOMPARE(IniFile::decodedReads() - afterChange, reads);
    }

    // A file written a moment ago may change again under the same time stamp: it is read
    // for every key until its last write is old enough.
    void recentlyWrittenFileIsReadEachTime()
    {
        writeRaw("[A]\r\nK=1\r\n");
        const int before = IniFile::decodedReads();
        QCOMPARE(IniFile(m_path).read("A", "K"), QString("1"));
        writeRaw("[A]\r\nK=2\r\n");
        QCOMPARE(IniFile(m_path).read("A", "K"), QString("2"));
        QCOMPARE(IniFile::decodedReads() - before, 2);
    }

    void readSectionFirstOccurrenceWins()
    {
        writeRaw("[COM_PORTS]\nCOM1=/dev/pts/1\ncom1=/dev/pts/9\nCOM3 = /dev/ttyUSB0 \n"
                 "[OTHER]\nCOM2=x\n[COM_PORTS]\nCOM4=y\n");
        const auto pairs = IniFile(m_path).readSection("com_ports");
        QCOMPARE(pairs.size(), 2);
        QCOMPARE(pairs[0], qMakePair(QString("COM1"), QString("/dev/pts/1")));
        QCOMPARE(pairs[1], qMakePair(QString("COM3"), QString("/dev/ttyUSB0")));
    }
};

RINGMATE_TEST_MAIN_CORE(TestIniFile)
#include "tst_ini_file.moc"
