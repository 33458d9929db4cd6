/*
 * Runs the diagnostic log under a fixed clock, so every written line and the stamp in a rotated
 * file's name can be compared byte for byte. Before each test, init fixes the clock, turns
 * detailed logging on and empties the log folder, so each case starts with no current log file.
 * The cases read the files back directly. On Linux they also count this process's open descriptors
 * through /proc to see how the log holds its file.
 */
#include "clock.h"
#include "diag_log.h"
#include "folders.h"
#include "ini_file.h"
#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <sys/stat.h>

// The diagnostic log: line format, rotation at 640,128 bytes, the detailed-log switch and
// the purge of old files.
class TestDiagLog : public QObject
{
    Q_OBJECT

private:
    // This value forms the prefix of every expected line and the yyyyMMdd_hhmmss stamp in
    // rotatedFile().
    const QDateTime m_now{QDate(2024, 1, 31), QTime(14, 22, 5)};

    static QByteArray readAll(const QString& path)
    {
        QFile f(path);
        // A file that cannot be opened reads as empty, so a missing log compares equal to an empty
        // expectation.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static void writeFile(const QString& path, const QByteArray& content)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    // How many descriptors of this process are open on `path`.
    static int openDescriptorsOf(const QString& path)
    {
        // canonicalFilePath() is empty for a file that no longer exists, and the isEmpty check
        // below then counts nothing.
        const QString target = QFileInfo(path).canonicalFilePath();
        int count = 0;
        // Each entry under /proc/self/fd is a symbolic link from one open descriptor to the file
        // it refers to.
        const QFileInfoList fds = QDir("/proc/self/fd").entryInfoList(QDir::Files | QDir::System);
        for (const QFileInfo& fd : fds) {
            if (!target.isEmpty() && fd.symLinkTarget() == target)
                ++count;
        }
        return count;
    }

    QString rotatedFile() const
    {
        return Folders::logFolder() + "/log_" + Folders::computerName() + "_20240131_142205.txt";
    }

private Q_SLOTS:
    void initTestCase() { Folders::createAtStart(); }

    void init()
    {
        Clock::setFixed(m_now);
        // Detail starts on in every test; switchingDetailedLogging relies on its first toggle
        // turning it off.
        DiagLog::setDetailEnabled(true);
        QDir logs(Folders::logFolder());
        // Clearing the folder drops both the current and the rotated files an earlier row left
        // behind.
        for (const QString& name : logs.entryList(QDir::Files))
            logs.remove(name);
    }

    void cleanupTestCase() { Clock::reset(); }

    void lineFormat()
    {
        LogDetail("TfrmMain.FormCreate");
        // The value is written as UTF-8, and each line ends in CRLF.
        LogError(QStringLiteral("gComputerName=受付"));
        QCOMPARE(readAll(Folders::currentLogFile()),
                 QByteArray("2024/01/31 14:22:05 TfrmMain.FormCreate\r\n") +
                     QStringLiteral("2024/01/31 14:22:05 gComputerName=受付\r\n").toUtf8());
        QCOMPARE(QFileInfo(Folders::currentLogFile()).fileName(),
                 "log_" + Folders::computerName() + "_Cur.txt");
    }

    void rotation_data()
    {
        QTest::addColumn<qint64>("sizeBefore");
        QTest::addColumn<bool>("rotated");
        QTest::newRow("empty") << qint64(0) << false;
        // The written line is 26 bytes, so 640,127 grows past 640,128 yet is not rotated: the
        // check uses the size found before the write, and 640,128 or more triggers it.
        QTest::newRow("640,000 bytes") << qint64(640000) << false;
        QTest::newRow("640,127 bytes") << qint64(640127) << false;
        QTest::newRow("640,128 bytes") << qint64(640128) << true;
        QTest::newRow("700,000 bytes") << qint64(700000) << true;
    }

    void rotation()
    {
        QFETCH(qint64, sizeBefore);
        QFETCH(bool, rotated);
        writeFile(Folders::currentLogFile(), QByteArray(sizeBefore, 'x'));
        LogError("next");
        const QByteArray line = "2024/01/31 14:22:05 next\r\n";
        if (rotated) {
            QVERIFY(!QFile::exists(Folders::currentLogFile()));
            // The new line is appended first, and the whole file then takes the stamped name.
            QCOMPARE(QFileInfo(rotatedFile()).size(), sizeBefore + line.size());
            // The next write opens a fresh current file that holds only its own line.
            LogError("after");
            QCOMPARE(readAll(Folders::currentLogFile()),
                     QByteArray("2024/01/31 14:22:05 after\r\n"));
        } else {
            QVERIFY(!QFile::exists(rotatedFile()));
            QCOMPARE(QFileInfo(Folders::currentLogFile()).size(), sizeBefore + line.size());
        }
    }

    void errorLogIgnoresTheSwitch()
    {
        DiagLog::setDetailEnabled(false);
        LogDetail("detail");
        LogError("error");
        // Only the error line appears; the switch dropped the detail line.
        QCOMPARE(readAll(Folders::currentLogFile()), QByteArray("2024/01/31 14:22:05 error\r\n"));
    }

    void unwritableLogNeverFailsTheCaller()
    {
        // Without a log folder the call must still return, and it must not recreate the folder.
        QVERIFY(QDir(Folders::logFolder()).removeRecursively());
        LogError("goes to standard error");
        QVERIFY(!QFileInfo::exists(Folders::logFolder()));
        // The folder is made again so later tests can write to it.
        QVERIFY(QDir().mkpath(Folders::logFolder()));
    }

    void switchingDetailedLogging()
    {
        LogDetail("first");
        // toggleDetail returns the new state and stores it as "0" or "1" under COMMON/DEBUG;
        // switching off leaves the current file in place.
        QCOMPARE(DiagLog::toggleDetail(), false);
        QVERIFY(!DiagLog::detailEnabled());
        QVERIFY(DiagLog::currentLogExists());
        QCOMPARE(IniRead("COMMON", "DEBUG"), QStringLiteral("0"));
        LogDetail("dropped");
        QCOMPARE(readAll(Folders::currentLogFile()), QByteArray("2024/01/31 14:22:05 first\r\n"));

        QCOMPARE(DiagLog::toggleDetail(), true);
        // Switching back on deletes the current log, so the next detail line starts a new file.
        QVERIFY(!DiagLog::currentLogExists());
        QCOMPARE(IniRead("COMMON", "DEBUG"), QStringLiteral("1"));
        LogDetail("fresh");
        QCOMPARE(readAll(Folders::currentLogFile()), QByteArray("2024/01/31 14:22:05 fresh\r\n"));
    }

    // The file stays open between lines, yet each line is in the file before the call
    // returns, and a file that another program rotated or someone removed is followed.
    void fileKeptOpenAndFollowed_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("untouched") << QString();
        QTest::newRow("rotated by another program") << QStringLiteral("rename");
        QTest::newRow("removed") << QStringLiteral("remove");
        QTest::newRow("replaced by another file") << QStringLiteral("replace");
    }

    void fileKeptOpenAndFollowed()
    {
        QFETCH(QString, change);
        const QString path = Folders::currentLogFile();
        LogError("first");
        // One descriptor after the first line shows the file is held open, and reading it at once
        // shows the line is not left in a buffer.
        QCOMPARE(openDescriptorsOf(path), 1);
        QCOMPARE(readAll(path), QByteArray("2024/01/31 14:22:05 first\r\n"));
        QByteArray expected = "2024/01/31 14:22:05 first\r\n";
        if (change == "rename") {
            // After a rename, the next line goes to a new file at the old path while the renamed
            // file keeps only the first line, so the log reopens by path rather than writing
            // through the old descriptor.
            QVERIFY(QFile::rename(path, Folders::logFolder() + "/elsewhere.txt"));
            expected.clear();
        } else if (change == "remove") {
            QVERIFY(QFile::remove(path));
            expected.clear();
        } else if (change == "replace") {
            QVERIFY(QFile::rename(path, Folders::logFolder() + "/elsewhere.txt"));
            // A file that someone else put at the path is appended to, not overwritten.
            writeFile(path, "other\r\n");
            expected = "other\r\n";
        }
        LogError("second");
        QCOMPARE(readAll(path), expected + "2024/01/31 14:22:05 second\r\n");
        // Exactly one descriptor is still open on the path after the change.
        QCOMPARE(openDescriptorsOf(path), 1);
        if (change == "rename" || change == "replace")
            QCOMPARE(readAll(Folders::logFolder() + "/elsewhere.txt"),
                     QByteArray("2024/01/31 14:22:05 first\r\n"));
    }

    void newLogIsPrivate()
    {
        LogError("x");
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(Folders::currentLogFile()).constData(), &info), 0);
        // Owner read and write only; group and others get nothing.
        QCOMPARE(info.st_mode & 0777, 0600u);
    }

    // A value that holds line ends or other control characters stays on its line.
    void controlCharactersEscaped_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("written");
        // Escaping CR and LF keeps a message from starting a second line that looks like a real
        // timestamped entry.
        QTest::newRow("forged line") << QStringLiteral("/s text=0312\r\n2024/01/01 00:00:00 forged")
                                     << QByteArray("/s text=0312\\r\\n2024/01/01 00:00:00 forged");
        QTest::newRow("bare LF") << QStringLiteral("a\nb") << QByteArray("a\\nb");
        QTest::newRow("tab") << QStringLiteral("a\tb") << QByteArray("a\\tb");
        QTest::newRow("NUL, ESC, DEL")
            << QString::fromLatin1("a\0b\x1b[2Jc\x7f", 9) << QByteArray("a\\x00b\\x1b[2Jc\\x7f");
        // Code points up to 0xFF are written as backslash-x and two hex digits, higher ones as
        // backslash-u and four.
        QTest::newRow("C1 next line") << QString(QChar(0x85)) << QByteArray("\\x85");
        QTest::newRow("line separator") << QString(QChar(0x2028)) << QByteArray("\\u2028");
        QTest::newRow("Japanese kept")
            << QStringLiteral("受付　様") << QStringLiteral("受付　様").toUtf8();
    }

    void controlCharactersEscaped()
    {
        QFETCH(QString, message);
        QFETCH(QByteArray, written);
        LogError(message);
        QCOMPARE(readAll(Folders::currentLogFile()), "2024/01/31 14:22:05 " + written + "\r\n");
    }

    void purgeRemovesOldFilesOnly()
    {
        const QString folder = TestEnv::root() + "/purge";
        QDir().mkpath(folder + "/sub");
        // With the limit 100 days back, a 101-day-old file goes and a 99-day-old one stays; the
        // 200-day-old file in a subfolder also stays, so purge only looks at the folder's own
        // files.
        const QDateTime limit = QDateTime::currentDateTime().addDays(-100);
        const struct
        {
            const char* name;
            int ageDays;
        } files[] = {{"old.txt", 101}, {"new.txt", 99}, {"sub/old.txt", 200}};
        for (const auto& f : files) {
            QFile file(folder + "/" + f.name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // Each file's modification time is set back by its age while it is open for writing.
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(-f.ageDays),
                                     QFileDevice::FileModificationTime));
        }
        DiagLog::purge(folder, limit);
        QVERIFY(!QFile::exists(folder + "/old.txt"));
        QVERIFY(QFile::exists(folder + "/new.txt"));
        QVERIFY(QFile::exists(folder + "/sub/old.txt"));
    }
};

RINGMATE_TEST_MAIN_CORE(TestDiagLog)
#include "tst_diag_log.moc"
