// The link to other programs on a real embedded database, with a small program that records
// its arguments and the messages it receives: started with the command and the number, the
// running copy reached instead of a second start, text files named by port and time, URLs
// through a handler the test installs, and numbers that a shell would have run.
#include "clock.h"
#include "codec.h"
#include "desktop_windows.h"
#include "dm_cmn_u.h"
#include "ext_link.h"
#include "folders.h"
#include "messenger.h"
#include "msg_box.h"
#include "settings.h"
#include "temp_database.h"
#include "test_env.h"
#include "xvfb_display.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QUrl>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

QStringList decoded(const QString& field)
{
    QStringList texts;
    for (const QString& part : field.split(' ', Qt::SkipEmptyParts))
        texts << QUrl::fromPercentEncoding(part.toLatin1());
    return texts;
}

// Takes the place of the desktop's URL opener.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> opened;

public Q_SLOTS:
    void openUrl(const QUrl& url) { opened << url; }
};

// Gone, or ended and waiting to be reaped by a parent that has not come to it yet.
bool processEnded(const QString& pid)
{
    QFile stat("/proc/" + pid + "/stat");
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray fields = stat.readAll();
    return fields.mid(fields.lastIndexOf(')') + 2, 1) == "Z";
}

struct ProbeLine
{
    QString kind;
    QStringList fields;
};

} // namespace

class TestExtLink : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TempDatabase> m_db;
    std::unique_ptr<TdmCmn> m_dm;
    QTemporaryDir m_dir;
    UrlCatcher m_urls;
    int m_title = 0;

    QString probeLog() const { return m_dir.filePath("probe.log"); }

    QList<ProbeLine> probeLines() const
    {
        QList<ProbeLine> lines;
        QFile file(probeLog());
        if (!file.open(QIODevice::ReadOnly))
            return lines;
        for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
            if (line.isEmpty())
                continue;
            QStringList fields = line.split('\t');
            const QString kind = fields.takeFirst();
            lines.append({kind, fields});
        }
        return lines;
    }

    QList<ProbeLine> linesOf(const QString& kind) const
    {
        QList<ProbeLine> found;
        for (const ProbeLine& line : probeLines())
            if (line.kind == kind)
                found.append(line);
        return found;
    }

    // The arguments of the n-th start of the probe.
    QStringList startedArgs(int n = 0) const
    {
        const QList<ProbeLine> starts = linesOf("started");
        if (n >= starts.size())
            return {"<not started>"};
        return decoded(starts[n].fields.value(3));
    }

    QString uniqueTitle() { return QStringLiteral("連携テスト%1").arg(++m_title); }

    static QString startFailed(const TInterfaceInfo& info, const QString& reason)
    {
        return QStringLiteral("プログラムの起動に失敗しました。\r\n外部接続: %1 %2\r\n"
                              "プログラム: %3\r\n理由: %4")
            .arg(QString::number(info.IF_NO), info.IF_NAME, info.EXEC_PATH, reason);
    }

    TInterfaceInfo row(int ifNo, const QString& type, const QString& command,
                       const QString& caption = QString())
    {
        TInterfaceInfo info;
        info.IF_NO = ifNo;
        info.IF_NAME = "probe " + type;
        info.IF_TYPE = type;
        info.EXEC_PATH = LINK_PROBE;
        info.COMMAND = command;
        info.CAPTION = caption;
        info.START_REQ = 7;
        info.END_REQ = 9;
        info.EVERY_CLOSE = "0";
        info.TEXT_PORT = "0";
        info.TEXT_DT = "0";
        return info;
    }

    // A copy of the probe that already runs and listens under `title`.
    void startRunningProbe(const QString& title)
    {
        const int before = int(linesOf("started").size());
        qputenv("LINK_PROBE_TITLE", title.toUtf8());
        QVERIFY(QProcess::startDetached(LINK_PROBE, {"running"}));
        qunsetenv("LINK_PROBE_TITLE");
        QTRY_COMPARE_WITH_TIMEOUT(linesOf("started").size(), before + 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!MessengerClient::findWindow(title).isEmpty(), 10000);
    }

    void stopProbes()
    {
        for (const ProbeLine& line : linesOf("started"))
            ::kill(pid_t(line.fields.value(0).toLongLong()), SIGTERM);
    }

private Q_SLOTS:
    void initTestCase()
    {
        Folders::createAtStart();
        ReadInifile();
        m_db = std::make_unique<TempDatabase>();
        m_db->useInSettings();
        m_dm = std::make_unique<TdmCmn>();
        m_dm->InitTables();
        qputenv("LINK_PROBE_LOG", probeLog().toUtf8());
        for (const char* scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::setUrlHandler(scheme, &m_urls, "openUrl");
    }

    void init()
    {
        MsgBox::clearShown();
        Clock::reset();
        m_urls.opened.clear();
        QFile::remove(probeLog());
        m_dm->DeleteTable("INTERFACE");
        m_dm->DeleteTable("TELS");
    }

    void cleanup() { stopProbes(); }

    void cleanupTestCase()
    {
        for (const char* scheme : {"http", "https", "mailto", "file"})
            QDesktopServices::unsetUrlHandler(scheme);
        m_dm.reset();
    }

    // The program gets the command's arguments and the number; the number stays one
    // argument whatever it holds, and nothing in it is run.
    void exeStartsWithCommandAndNumber_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("number alone") << ""
                                      << "0312345678" << QStringList{"0312345678"};
        QTest::newRow("glued to the command") << "/tel="
                                              << "0312345678" << QStringList{"/tel=0312345678"};
        QTest::newRow("after quoted arguments")
            << "-c \"a b\" "
            << "0312345678" << QStringList{"-c", "a b", "0312345678"};
        QTest::newRow("semicolon and touch")
            << ""
            << "03; touch PWNED #" << QStringList{"03; touch PWNED #"};
        QTest::newRow("command substitution")
            << "--tel "
            << "$(touch PWNED)`touch PWNED`" << QStringList{"--tel", "$(touch PWNED)`touch PWNED`"};
        QTest::newRow("quotes, pipe and redirection")
            << "/tel="
            << "0'3\"|tee PWNED>PWNED&" << QStringList{"/tel=0'3\"|tee PWNED>PWNED&"};
        QTest::newRow("blanks and newline") << ""
                                            << "03 12\n34" << QStringList{"03 12\n34"};
    }

    void exeStartsWithCommandAndNumber()
    {
        QFETCH(QString, command);
        QFETCH(QString, number);
        QFETCH(QStringList, expected);
        m_dm->InsertInterface(row(1, "EXE", command));
        QDir::setCurrent(m_dir.path());
        TExtLink link(*m_dm);
        QVERIFY(link.ExecCustProg(1, number, 2));
        QTRY_COMPARE_WITH_TIMEOUT(linesOf("started").size(), 1, 10000);
        QCOMPARE(startedArgs(), expected);
        // The working folder is the program's own folder.
        QCOMPARE(linesOf("started").first().fields.value(1), QFileInfo(LINK_PROBE).absolutePath());
        QVERIFY(!QFile::exists(m_dir.filePath("PWNED")));
        QVERIFY(!QFile::exists(QFileInfo(LINK_PROBE).absolutePath() + "/PWNED"));
        QVERIFY(MsgBox::shownSoFar().isEmpty());
    }

    // A number of a customer's phone-book entry goes as the customer's representative
    // number; other numbers go as received.
    void valueIsTheRepresentativeNumber_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("expected");
        QTest::newRow("branch of a customer") << "0311112222"
                                              << "0399990000";
        QTest::newRow("found nowhere") << "0355556666"
                                       << "0355556666";
    }

    void valueIsTheRepresentativeNumber()
    {
        QFETCH(QString, number);
        QFETCH(QString, expected);
        m_dm->InsertTels({"0311112222", "0399990000", QStringLiteral("山田商店 (子番号)"),
                          QStringLiteral("やまだしょうてん")});
        m_dm->InsertInterface(row(1, "EXE", "/tel="));
        TExtLink link(*m_dm);
        QVERIFY(link.ExecCustProg(1, number, 0));
        QTRY_COMPARE_WITH_TIMEOUT(linesOf("started").size(), 1, 10000);
        QCOMPARE(startedArgs(), QStringList{"/tel=" + expected});
    }

    // With the program running, the number reaches it as a copy-data message and no second
    // copy starts; linked twice it is remembered once and gets one end request at the end.
    // With close-and-restart, the running copy is asked to close and a new one starts.
    void runningProgramIsReached()
    {
        const QString title = uniqueTitle();
        startRunningProbe(title);
        m_dm->InsertInterface(row(1, "EXE", "/tel=", title));
        TExtLink link(*m_dm);
        QVERIFY(link.ExecCustProg(1, "0312345678", 1));
        QVERIFY(link.ExecCustProg(1, "0398765432", 2));
        const QList<ProbeLine> received = linesOf("copydata");
        QCOMPARE(received.size(), 2);
        QCOMPARE(received[0].fields.value(0), QString("1"));
        QCOMPARE(decoded(received[0].fields.value(1)), QStringList{"0312345678"});
        QCOMPARE(decoded(received[1].fields.value(1)), QStringList{"0398765432"});
        QCOMPARE(linesOf("started").size(), 1);
        QCOMPARE(link.remembered().size(), 1);
        QCOMPARE(link.remembered().first().endReq, QString::number(0x400 + 9));

        link.SendEndReq();
        QTRY_COMPARE_WITH_TIMEOUT(linesOf("posted").size(), 1, 10000);
        QCOMPARE(linesOf("posted").first().fields, QStringList{QString::number(0x400 + 9)});

        TInterfaceInfo restart = row(1, "EXE", "/tel=", title);
        restart.EVERY_CLOSE = "1";
        m_dm->UpdateInterface(restart);
        QVERIFY(link.ExecCustProg(1, "0311110000", 0));
        QTRY_COMPARE_WITH_TIMEOUT(linesOf("started").size(), 2, 10000);
        QCOMPARE(linesOf("posted").last().fields,
                 QStringList{QString::number(TExtLink::kCloseMessage)});
        QCOMPARE(startedArgs(1), QStringList{"/tel=0311110000"});
        QCOMPARE(link.remembered().size(), 1);
    }

    // An ordinary program that does not speak the messenger: while a window of the
    // registered title is on the display (or, with no display, while a process of the
    // program runs) no second copy starts; close-and-restart asks the window to close and
    // starts a new one.
    void desktopProgramIsNotStartedTwice_data()
    {
        QTest::addColumn<bool>("onDisplay");
        QTest::newRow("window on an X display") << true;
        QTest::newRow("process, no display") << false;
    }

    void desktopProgramIsNotStartedTwice()
    {
        QFETCH(bool, onDisplay);
        const QByteArray display = qgetenv("DISPLAY");
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        const auto restore = qScopeGuard([&] {
            display.isNull() ? qunsetenv("DISPLAY") : qputenv("DISPLAY", display);
            qputenv("QT_QPA_PLATFORM", platform);
        });
        std::unique_ptr<XvfbDisplay> x;
        if (onDisplay) {
            if (!XvfbDisplay::missing().isEmpty())
                QSKIP(qPrintable(XvfbDisplay::missing()));
            x = std::make_unique<XvfbDisplay>();
            QVERIFY(x->start());
            qputenv("DISPLAY", x->display().toUtf8());
            qputenv("QT_QPA_PLATFORM", "xcb"); // for the program the link starts
        } else {
            qunsetenv("DISPLAY");
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        // The programs end before their display does.
        const auto stop = qScopeGuard([this] { stopProbes(); });
        const QString title = uniqueTitle();
        TInterfaceInfo info = row(1, "EXE", title + " ", title);
        info.EXEC_PATH = TITLED_WINDOW;
        m_dm->InsertInterface(info);
        TExtLink link(*m_dm);

        QVERIFY(link.ExecCustProg(1, "0312345678", 1));
        QTRY_COMPARE_WITH_TIMEOUT(linesOf("started").size(), 1, 10000);
        if (onDisplay)
            QTRY_COMPARE_WITH_TIMEOUT(DesktopWindows::hasWindowTitled(title),
                                      DesktopWindows::Found::Yes, 10000);
        else
            QCOMPARE(DesktopWindows::hasWindowTitled(title), DesktopWindows::Found::NoDisplay);
        QVERIFY(link.ExecCustProg(1, "0398765432", 2));
        QVERIFY(MsgBox::shownSoFar().isEmpty());

        info.EVERY_CLOSE = "1";
        m_dm->UpdateInterface(info);
        QVERIFY(link.ExecCustProg(1, "0311110000", 0));
        QTRY_COMPARE_WITH_TIMEOUT(linesOf("started").size(), 2, 10000);
        QCOMPARE(startedArgs(0), (QStringList{title, "0312345678"}));
        QCOMPARE(startedArgs(1), (QStringList{title, "0311110000"}));
        if (onDisplay) {
            // The first copy closed at its window's close request.
            const QString first = linesOf("started").first().fields.value(0);
            QTRY_VERIFY_WITH_TIMEOUT(processEnded(first), 10000);
        }
    }

    // The text file holds the number and CR LF; its name gets the port (0 for a manual link)
    // and/or the time between name and extension. A running program gets the start request.
    void txtFileNames_data()
    {
        QTest::addColumn<bool>("withPort");
        QTest::addColumn<bool>("withTime");
        QTest::addColumn<int>("portNo");
        QTest::addColumn<QString>("expectedName");
        QTest::newRow("as registered") << false << false << 3 << "call.txt";
        QTest::newRow("manual link with port") << true << false << 0 << "call0.txt";
        QTest::newRow("line 3 with port") << true << false << 3 << "call3.txt";
        QTest::newRow("time") << false << true << 3 << "call_20260304101112345.txt";
        QTest::newRow("port and time") << true << true << 2 << "call2_20260304101112345.txt";
    }

    void txtFileNames()
    {
        QFETCH(bool, withPort);
        QFETCH(bool, withTime);
        QFETCH(int, portNo);
        QFETCH(QString, expectedName);
        Clock::setFixed(QDateTime(QDate(2026, 3, 4), QTime(10, 11, 12, 345)));
        const QString title = uniqueTitle();
        startRunningProbe(title);
        QDir folder(m_dir.filePath("txt"));
        folder.removeRecursively();
        QVERIFY(folder.mkpath("."));
        TInterfaceInfo info = row(4, "TXT", "--watch", title);
        info.TEXT_PATH = folder.filePath("call.txt");
        info.TEXT_PORT = withPort ? "1" : "0";
        info.TEXT_DT = withTime ? "1" : "0";
        m_dm->InsertInterface(info);
        TExtLink link(*m_dm);
        QVERIFY(link.ExecCustProg(4, QStringLiteral("03-1234 ｶﾅ;rm -rf"), portNo));
        QCOMPARE(folder.entryList(QDir::Files), QStringList{expectedName});
        QFile file(folder.filePath(expectedName));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), Sjis::encode(QStringLiteral("03-1234 ｶﾅ;rm -rf")) + "\r\n");
        QTRY_COMPARE_WITH_TIMEOUT(linesOf("posted").size(), 1, 10000);
        QCOMPARE(linesOf("posted").first().fields, QStringList{QString::number(0x400 + 7)});
        QCOMPARE(linesOf("started").size(), 1);
    }

    // Without the program running, the program starts with the command alone; an empty text
    // path writes and starts nothing.
    void txtStartsOrWarns()
    {
        TInterfaceInfo info = row(5, "TXT", "--watch \"x y\"");
        info.TEXT_PATH = m_dir.filePath("start.txt");
        m_dm->InsertInterface(info);
        TExtLink link(*m_dm);
        QVERIFY(link.ExecCustProg(5, "0312345678", 0));
        QTRY_COMPARE_WITH_TIMEOUT(linesOf("started").size(), 1, 10000);
        QCOMPARE(startedArgs(), (QStringList{"--watch", "x y"}));

        info.TEXT_PATH.clear();
        m_dm->UpdateInterface(info);
        QVERIFY(!link.ExecCustProg(5, "0312345678", 0));
        QCOMPARE(MsgBox::shownSoFar(),
                 QStringList{QStringLiteral("Warning: テキスト出力先を設定してください。")});
        QCOMPARE(linesOf("started").size(), 1);
    }

    // A URL is the command followed by the percent-encoded number: opened by the desktop's
    // handler, or handed to the registered program as one argument.
    void urlOpensTheEncodedNumber_data()
    {
        QTest::addColumn<bool>("withProgram");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("expected");
        QTest::newRow("browser") << false << "0312345678"
                                 << "http://crm.example/find?tel=0312345678";
        QTest::newRow("browser, number with query characters")
            << false << "03 1234&admin=1#x"
            << "http://crm.example/find?tel=03%201234%26admin%3D1%23x";
        QTest::newRow("program") << true << "03;reboot"
                                 << "http://crm.example/find?tel=03%3Breboot";
    }

    void urlOpensTheEncodedNumber()
    {
        QFETCH(bool, withProgram);
        QFETCH(QString, number);
        QFETCH(QString, expected);
        TInterfaceInfo info = row(6, "URL", "http://crm.example/find?tel=");
        if (!withProgram)
            info.EXEC_PATH.clear();
        m_dm->InsertInterface(info);
        TExtLink link(*m_dm);
        QVERIFY(link.ExecCustProg(6, number, 0));
        if (withProgram) {
            QTRY_COMPARE_WITH_TIMEOUT(linesOf("started").size(), 1, 10000);
            QCOMPARE(startedArgs(), QStringList{expected});
            QVERIFY(m_urls.opened.isEmpty());
        } else {
            QCOMPARE(m_urls.opened.size(), 1);
            QCOMPARE(m_urls.opened.first().toString(QUrl::FullyEncoded), expected);
        }
    }

    // No registration: the user is sent to the settings. A program that cannot start is
    // reported and not remembered.
    void failures()
    {
        TExtLink link(*m_dm);
        QSignalSpy settings(&link, &TExtLink::settingsRequested);
        QVERIFY(!link.ExecCustProg(8, "0312345678", 0));
        QCOMPARE(settings.size(), 1);
        QCOMPARE(MsgBox::shownSoFar(),
                 QStringList{QStringLiteral("Warning: 起動プログラムを設定してください。")});

        MsgBox::clearShown();
        TInterfaceInfo info = row(8, "EXE", "", uniqueTitle());
        info.EXEC_PATH = m_dir.filePath("no-such-program");
        m_dm->InsertInterface(info);
        QVERIFY(!link.ExecCustProg(8, "0312345678", 0));
        QCOMPARE(
            MsgBox::shownSoFar(),
            QStringList{"Warning: " + startFailed(info, QStringLiteral("ファイルがありません。"))});
        QVERIFY(link.remembered().isEmpty());
    }

    // The failure names the registration, the program and why it did not start.
    void startFailureNamesTheCause_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not executable")
            << "plain.sh" << QStringLiteral("実行を許可されていないファイルです。");
        QTest::newRow("a folder") << "" << QStringLiteral("ファイルではなくフォルダです。");
        QTest::newRow("bare name not on the PATH")
            << "no-such-program-anywhere"
            << QStringLiteral("このPCで実行できるプログラムの中に見つかりません。");
    }

    void startFailureNamesTheCause()
    {
        QFETCH(QString, program);
        QFETCH(QString, reason);
        TInterfaceInfo info = row(9, "EXE", "", uniqueTitle());
        if (program.isEmpty()) {
            info.EXEC_PATH = m_dir.path();
        } else if (program.endsWith(".sh")) {
            info.EXEC_PATH = m_dir.filePath(program);
            QFile file(info.EXEC_PATH);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\n");
        } else {
            info.EXEC_PATH = program;
        }
        m_dm->InsertInterface(info);
        TExtLink link(*m_dm);
        QSignalSpy failed(&link, &TExtLink::linkFailed);
        QVERIFY(!link.ExecCustProg(9, "0312345678", 1, TExtLink::Origin::Call));
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), startFailed(info, reason));
        QVERIFY(MsgBox::shownSoFar().isEmpty());
    }
};

int main(int argc, char** argv)
{
    TestEnv::setUp();
    QGuiApplication app(argc, argv);
    TestExtLink test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ext_link.moc"
