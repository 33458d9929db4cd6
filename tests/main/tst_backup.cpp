// "バックアップ" and the backup at the close of the program's own TfrmMain, on a real embedded
// database: the copy lands in the backup folder, earlier copies are kept under their time,
// a copy taken while calls are being recorded is a sound snapshot, and a copy that fails
// leaves the previous backup as it was.
#include "call_pipeline.h"
#include "clock.h"
#include "db_backup.h"
#include "db_reads.h"
#include "dm_cmn_u.h"
#include "fb_client.h"
#include "folders.h"
#include "foundation.h"
#include "ini_file.h"
#include "main_window_fixture.h"
#include "msg_box.h"
#include "pty_device.h"
#include "ringmate_u.h"
#include "settings.h"
#include "test_env.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <clocale>
#include <memory>
#include <set>

#include <langinfo.h>
#include <sys/file.h>

namespace {

const QString kCopyFailed = QStringLiteral(
    "Error: データファイル 「RINGMATEDB.FDB」 を指定された場所にコピーできませんでした。");
const QString kDone = QStringLiteral("Information: バックアップ完了しました。");

// The LOG_NOs a database file holds, read through a connection of its own.
std::set<int> callsIn(const QString& file)
{
    FbConnection db;
    db.setDatabaseName(file);
    db.setLogin("SYSDBA", QString());
    std::set<int> numbers;
    FbQuery q(db);
    for (const QVariantList& row : DbReads::rows(q, "select LOG_NO from LOG"))
        numbers.insert(row.at(0).toInt());
    q.close();
    db.close();
    return numbers;
}

QByteArray fileHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

} // namespace

class TestBackup : public QObject, private MainWindowFixture
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_folder;

    QStringList backupFiles() const
    {
        QStringList names = QDir(m_folder->path()).entryList(QDir::Files, QDir::Name);
        return names;
    }

    // 0 when the live database is in its ordinary state (not left in the backup state).
    int backupState()
    {
        return DbReads::count(m_dm->sqlWork2(), "select MON$BACKUP_STATE from MON$DATABASE");
    }

    QString backupPath(const QString& name) const { return QDir(m_folder->path()).filePath(name); }

private Q_SLOTS:
    void initTestCase() { prepareOnce(); }

    void init()
    {
        MsgBox::clearShown();
        m_dm->DeleteTable("LOG");
        m_folder = std::make_unique<QTemporaryDir>();
        gSettings().autoBackupPath = m_folder->path();
        gSettings().autoBackup = false;
    }

    void cleanup()
    {
        TDbBackup::setBackupStateHookForTest({});
        m_window.reset();
        Clock::reset();
        QCOMPARE(backupState(), 0);
    }

    void cleanupTestCase() { m_dm.reset(); }

    // A folder that is not there (or no folder) is refused before anything is copied.
    void invalidFolderRefused_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("empty") << QString();
        QTest::newRow("missing") << QString("missing/folder");
        QTest::newRow("a file") << QString("file");
    }

    void invalidFolderRefused()
    {
        QFETCH(QString, folder);
        QString path = folder;
        if (folder == "file") {
            path = backupPath("plain.txt");
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else if (!folder.isEmpty()) {
            path = backupPath(folder);
        }
        gSettings().autoBackupPath = path;
        openWindow();
        MsgBox::setNextAnswer(MsgBox::Ok);
        child<QPushButton>("btnRecorderSet")->click();
        QCOMPARE(MsgBox::shownSoFar(),
                 QStringList{QStringLiteral("Warning: バックアップ先が無効です。環境設定画面で有効"
                                            "なバックアップ先を確認設定してください。")});
        QVERIFY(!QFileInfo::exists(backupPath("RINGMATEDB.FDB")));
    }

    // Three backups in a row: the current copy and one renamed copy per earlier backup, each
    // named by the moment it was made and holding the calls of that moment, readable by the
    // user only.
    void backupsInARowKeepEveryEarlierCopy()
    {
        openWindow();
        QVERIFY(child<QPushButton>("btnRecorderSet")->isEnabled());
        const QDateTime first(QDate(2024, 1, 31), QTime(14, 22, 5));
        QList<int> callsAtBackup;
        for (int i = 0; i < 3; ++i) {
            storeCall(QString("031111000%1").arg(i));
            callsAtBackup << i + 1;
            Clock::setFixed(first.addSecs(3600 * i));
            MsgBox::setNextAnswer(MsgBox::Ok);
            child<QPushButton>("btnRecorderSet")->click();
            QCOMPARE(MsgBox::shownSoFar().last(), kDone);
        }
        QCOMPARE(backupFiles(),
                 (QStringList{"RINGMATEDB.FDB", "RINGMATEDB.FDB_RENAME20240131_142205",
                              "RINGMATEDB.FDB_RENAME20240131_152205"}));
        QCOMPARE(callsIn(backupPath("RINGMATEDB.FDB_RENAME20240131_142205")).size(), size_t(1));
        QCOMPARE(callsIn(backupPath("RINGMATEDB.FDB_RENAME20240131_152205")).size(), size_t(2));
        QCOMPARE(callsIn(backupPath("RINGMATEDB.FDB")).size(), size_t(3));
        QCOMPARE(QFile::permissions(backupPath("RINGMATEDB.FDB")),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                     QFileDevice::WriteUser);
        // The live database goes on as before.
        QCOMPARE(backupState(), 0);
        storeCall("0311119999");
        QCOMPARE(DbReads::count(m_dm->sqlWork2(), "select count(*) from LOG"), 4);
    }

    // Renamed copies are kept to the number the settings give (7 when they say nothing); the
    // oldest go after a successful backup, the new copy always stays, and a failed backup
    // removes nothing. The clock names each copy.
    void generationsKeptToTheSetting_data()
    {
        QTest::addColumn<QString>("setting"); // empty: not in the settings file
        QTest::addColumn<int>("backups");
        QTest::addColumn<int>("kept");
        QTest::newRow("default keeps 7") << QString() << 10 << 7;
        QTest::newRow("2") << "2" << 5 << 2;
        QTest::newRow("0: only the newest copy") << "0" << 3 << 0;
        QTest::newRow("fewer backups than kept") << "4" << 3 << 2;
    }

    void generationsKeptToTheSetting()
    {
        QFETCH(QString, setting);
        QFETCH(int, backups);
        QFETCH(int, kept);
        IniWrite("BASIC", "AUTO_BACKUP_GENERATIONS", setting); // empty reads as not given
        openWindow();
        const QDateTime first(QDate(2024, 3, 1), QTime(8, 0, 0));
        QStringList renamed;
        for (int i = 0; i < backups; ++i) {
            storeCall(QString("03111100%1").arg(i, 2, 10, QChar('0')));
            Clock::setFixed(first.addSecs(3600 * i));
            QVERIFY(m_window->AutoBackup());
            if (i > 0)
                renamed << "RINGMATEDB.FDB_RENAME" +
                               first.addSecs(3600 * (i - 1)).toString("yyyyMMdd_hhmmss");
        }
        const QStringList newest = renamed.mid(renamed.size() - kept);
        QCOMPARE(backupFiles(), QStringList{"RINGMATEDB.FDB"} + newest);
        QCOMPARE(callsIn(backupPath("RINGMATEDB.FDB")).size(), size_t(backups));
        if (!newest.isEmpty())
            QCOMPARE(callsIn(backupPath(newest.last())).size(), size_t(backups - 1));

        // A backup that fails removes nothing.
        const QString blocker =
            backupPath(QStringLiteral("RINGMATEDB.FDB") + TDbBackup::kPartialSuffix);
        QVERIFY(QDir().mkpath(blocker + "/inside"));
        Clock::setFixed(first.addSecs(3600 * backups));
        MsgBox::setNextAnswer(MsgBox::Ok);
        QVERIFY(!m_window->AutoBackup());
        QVERIFY(QDir(blocker).removeRecursively());
        QCOMPARE(backupFiles(), QStringList{"RINGMATEDB.FDB"} + newest);
        IniWrite("BASIC", "AUTO_BACKUP_GENERATIONS", QString());
    }

    // Calls keep coming from the line while the backup runs. The copy opens cleanly (the
    // engine's full validation finds nothing), holds every call committed before the backup
    // began and none of those recorded while it ran; the live database holds them all.
    void backupDuringCallStream()
    {
        openWindow();
        QSignalSpy recorded(&m_window->callPipeline(), &TCallPipeline::callRecorded);
        int next = 0;
        QTimer stream;
        stream.setInterval(3);
        connect(&stream, &QTimer::timeout, this, [&] {
            m_window->TelComReceivedTelNo(1, QString("0312%1").arg(next++, 6, 10, QChar('0')));
        });
        stream.start();
        QTRY_VERIFY(recorded.count() >= 20);

        // Calls run on their own thread, so a call may be stored between the start of the
        // backup state and the hook: the calls surely before are those stored before the
        // backup starts, the calls surely during are those stored after the hook has looked.
        std::set<int> beforeBegin;
        for (const QVariantList& row : DbReads::rows(m_dm->sqlWork2(), "select LOG_NO from LOG"))
            beforeBegin.insert(row.at(0).toInt());
        std::set<int> duringBackup;
        TDbBackup::setBackupStateHookForTest([&] {
            const int seen =
                DbReads::count(m_dm->sqlWork2(), "select coalesce(max(LOG_NO), 0) from LOG");
            auto later = [&] {
                for (const QList<QVariant>& signal : recorded) {
                    const int logNo = signal.at(0).value<TRecordedCall>().logNo;
                    if (logNo > seen)
                        duringBackup.insert(logNo);
                }
                return duringBackup.size();
            };
            QTRY_VERIFY(later() >= 15);
        });
        QVERIFY(m_window->AutoBackup());
        stream.stop();
        // The line queues faster than calls can be stored: the backlog is recorded first.
        QTRY_VERIFY_WITH_TIMEOUT(m_window->callsSettled(), 60000);

        QVERIFY(beforeBegin.size() >= 20);
        QVERIFY(duringBackup.size() >= 15);
        const QString copy = backupPath("RINGMATEDB.FDB");
        QProcess gfix;
        gfix.setProcessChannelMode(QProcess::MergedChannels);
        gfix.start("gfix", {"-v", "-full", "-n", "-user", "SYSDBA", copy});
        QVERIFY(gfix.waitForFinished(60000));
        QCOMPARE(gfix.exitCode(), 0);
        QCOMPARE(QString::fromLocal8Bit(gfix.readAll()).trimmed(), QString());

        const std::set<int> inCopy = callsIn(copy);
        for (int logNo : beforeBegin)
            QVERIFY2(inCopy.count(logNo), qPrintable(QString::number(logNo)));
        for (int logNo : duringBackup)
            QVERIFY2(!inCopy.count(logNo), qPrintable(QString::number(logNo)));
        QCOMPARE(DbReads::count(m_dm->sqlWork2(), "select count(*) from LOG"), recorded.count());
        QCOMPARE(recorded.count(), next);
    }

    // The new copy cannot be written (something the program may not remove holds its
    // temporary name): the error is shown, the previous backup stays as it was under its own
    // name, no renamed copy appears, and the database leaves its backup state.
    void failedCopyKeepsThePreviousBackup()
    {
        openWindow();
        storeCall("0311110001");
        Clock::setFixed(QDateTime(QDate(2024, 1, 31), QTime(17, 0, 0)));
        QVERIFY(m_window->AutoBackup());
        const QByteArray previous = fileHash(backupPath("RINGMATEDB.FDB"));
        storeCall("0311110002");
        const QString blocker =
            backupPath(QStringLiteral("RINGMATEDB.FDB") + TDbBackup::kPartialSuffix);
        QVERIFY(QDir().mkpath(blocker + "/inside"));

        MsgBox::setNextAnswer(MsgBox::Ok);
        child<QPushButton>("btnRecorderSet")->click();
        // The message says why: the file that could not be written and the system's reason.
        QCOMPARE(MsgBox::shownSoFar().size(), 1);
        const QString shown = MsgBox::shownSoFar().constFirst();
        QVERIFY2(shown.startsWith(kCopyFailed + "\n" + blocker + ": "), qPrintable(shown));
        QVERIFY2(shown.size() > kCopyFailed.size() + blocker.size() + 3, qPrintable(shown));
        QCOMPARE(backupFiles(), QStringList{"RINGMATEDB.FDB"});
        QCOMPARE(fileHash(backupPath("RINGMATEDB.FDB")), previous);
        QCOMPARE(callsIn(backupPath("RINGMATEDB.FDB")).size(), size_t(1));
        QCOMPARE(backupState(), 0);
        // Once the way is clear the next backup works again.
        QVERIFY(QDir(blocker).removeRecursively());
        Clock::setFixed(QDateTime(QDate(2024, 2, 1), QTime(9, 0, 0)));
        QVERIFY(m_window->AutoBackup());
        QCOMPARE(backupFiles(),
                 (QStringList{"RINGMATEDB.FDB", "RINGMATEDB.FDB_RENAME20240131_170000"}));
        QCOMPARE(callsIn(backupPath("RINGMATEDB.FDB_RENAME20240131_170000")).size(), size_t(1));
        QCOMPARE(callsIn(backupPath("RINGMATEDB.FDB")).size(), size_t(2));
    }

    // Folders as Japanese desktops name them, with blanks, started under the C locale (a
    // desktop whose language is not installed, whose tools inherit it): the copy is made,
    // opens and holds the calls, and the next backup keeps it under its moment.
    void foldersWithJapaneseNamesAndBlanks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("Japanese with a blank") << QStringLiteral("バックアップ 2026");
        QTest::newRow("blanks") << QStringLiteral("my backups  of the office");
        QTest::newRow("nested Japanese") << QStringLiteral("ドキュメント/デスクトップ のコピー");
    }

    void foldersWithJapaneseNamesAndBlanks()
    {
        QFETCH(QString, name);
        const QString folder = backupPath(name);
        QVERIFY(QDir().mkpath(folder));
        gSettings().autoBackupPath = folder;
        const QByteArray locale = ::setlocale(LC_ALL, nullptr);
        ::setlocale(LC_ALL, "C");
        qputenv("LC_ALL", "C");
        Foundation::useUtf8ForFileNames(); // as the program's start does
        QCOMPARE(QByteArray(::nl_langinfo(CODESET)), QByteArray("UTF-8"));
        openWindow();
        storeCall("0311110001");
        Clock::setFixed(QDateTime(QDate(2026, 1, 5), QTime(8, 30, 0)));
        const bool first = m_window->AutoBackup();
        storeCall("0311110002");
        Clock::setFixed(QDateTime(QDate(2026, 1, 6), QTime(8, 30, 0)));
        const bool second = m_window->AutoBackup();
        ::setlocale(LC_ALL, locale.constData());
        qunsetenv("LC_ALL");
        QVERIFY2(first && second, qPrintable(MsgBox::shownSoFar().join('|')));
        QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name),
                 (QStringList{"RINGMATEDB.FDB", "RINGMATEDB.FDB_RENAME20260105_083000"}));
        QCOMPARE(callsIn(QDir(folder).filePath("RINGMATEDB.FDB")).size(), size_t(2));
        QCOMPARE(callsIn(QDir(folder).filePath("RINGMATEDB.FDB_RENAME20260105_083000")).size(),
                 size_t(1));
    }

    // The partial copy of a backup that was killed goes at the next start, unless a backup of
    // another program is running.
    void leftoverPartialCopyRemovedAtStart_data()
    {
        QTest::addColumn<bool>("backupRunning");
        QTest::newRow("nothing running") << false;
        QTest::newRow("another backup running") << true;
    }

    void leftoverPartialCopyRemovedAtStart()
    {
        QFETCH(bool, backupRunning);
        const QString partial =
            backupPath(QStringLiteral("RINGMATEDB.FDB") + TDbBackup::kPartialSuffix);
        QFile leftover(partial);
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        QVERIFY(leftover.write(QByteArray(1 << 20, 'x')) == 1 << 20);
        leftover.close();
        QFile lock(TDbBackup::lockFileOf(m_dm->databasePath()));
        if (backupRunning) {
            QVERIFY(lock.open(QIODevice::ReadWrite));
            QCOMPARE(::flock(lock.handle(), LOCK_EX | LOCK_NB), 0);
        }
        openWindow();
        QCOMPARE(QFileInfo::exists(partial), backupRunning);
    }

    // The daily backup: planned at the time the settings give, made quietly at that time
    // (no box, no progress window), planned again for the next day; a failure is a notice.
    // Without the automatic backup nothing is planned.
    void dailyBackupAtTheSetTime()
    {
        IniWrite("BASIC", "AUTO_BACKUP_TIME", "3:00");
        gSettings().autoBackup = true;
        Clock::setFixed(QDateTime(QDate(2026, 1, 5), QTime(2, 59, 0)));
        openWindow();
        QCOMPARE(m_window->nextDailyBackup(), QDateTime(QDate(2026, 1, 5), QTime(3, 0)));
        storeCall("0311110001");
        Clock::setFixed(QDateTime(QDate(2026, 1, 5), QTime(3, 0, 1)));
        m_window->runDailyBackup();
        QCOMPARE(backupFiles(), QStringList{"RINGMATEDB.FDB"});
        QCOMPARE(callsIn(backupPath("RINGMATEDB.FDB")).size(), size_t(1));
        QCOMPARE(m_window->nextDailyBackup(), QDateTime(QDate(2026, 1, 6), QTime(3, 0)));
        QVERIFY(MsgBox::shownSoFar().isEmpty());

        MsgBox::clearShown();
        gSettings().autoBackupPath = backupPath("gone");
        Clock::setFixed(QDateTime(QDate(2026, 1, 6), QTime(3, 0, 0)));
        m_window->runDailyBackup();
        QVERIFY(MsgBox::shownSoFar().isEmpty());
        QCOMPARE(MsgBox::noticesSoFar().size(), 1);
        QVERIFY2(MsgBox::noticesSoFar().constFirst().startsWith(
                     QStringLiteral("Warning: 毎日の自動バックアップ: バックアップ先が無効です。")),
                 qPrintable(MsgBox::noticesSoFar().constFirst()));

        gSettings().autoBackup = false;
        m_window->planDailyBackup();
        QVERIFY(!m_window->nextDailyBackup().isValid());
        IniWrite("BASIC", "AUTO_BACKUP_TIME", QString());
    }

    // Closing the window backs up only when the setting asks for it.
    void backupAtClose_data()
    {
        QTest::addColumn<bool>("autoBackup");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }

    void backupAtClose()
    {
        QFETCH(bool, autoBackup);
        storeCall("0311110001");
        openWindow();
        gSettings().autoBackup = autoBackup;
        QSignalSpy closed(m_window.get(), &TfrmMain::closed);
        m_window->endProgram();
        QCOMPARE(closed.count(), 1);
        QCOMPARE(QFileInfo::exists(backupPath("RINGMATEDB.FDB")), autoBackup);
        QVERIFY(MsgBox::shownSoFar().isEmpty());
    }
};

RINGMATE_TEST_MAIN_WIDGETS(TestBackup)
#include "tst_backup.moc"
