/*
 * Tests TLineSet, a set of serial lines, against pseudo-terminal devices whose paths are mapped
 * into the ini section COM_PORTS. Before each test, COM1–COM6 all point at paths that do not
 * exist; a test maps the ports it needs to a PtyDevice's slave path. InitAryCommX opens the ports
 * given by setPortNos. When any port fails, it shows one question through MsgBox, whose answer is
 * set beforehand; its result is false when every port opens or the answer is No, and true after
 * Yes. AlohaTimerTimer is the supervision tick: it retries closed lines and sets the warning. Log
 * lines are counted to see which ports were retried.
 */
#include "TelComMain.h"
#include "diag_log.h"
#include "folders.h"
#include "ini_file.h"
#include "line_set.h"
#include "msg_box.h"
#include "pty_device.h"
#include "settings.h"
#include "test_env.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// The five lines of the main window against pseudo-terminals: opening at start, the
// question about ports that failed, and the supervision tick with its status warning.
class TestLineSet : public QObject
{
    Q_OBJECT

private:
    QString missingDevice(int comNo) const
    {
        // No test creates a file at this path until makeLink places a device there, so a port
        // mapped here fails to open.
        return TestEnv::root() + "/devices/com" + QString::number(comNo);
    }
    void mapPort(int comNo, const QString& device)
    {
        // Writes the device path that COMn is opened from.
        IniWrite("COM_PORTS", "COM" + QString::number(comNo), device);
    }
    int logCount(const QString& text) const
    {
        // Counts matches in the whole log, which grows across tests, so callers compare a count
        // taken before with one taken after.
        QFile file(Folders::currentLogFile());
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        return QString::fromUtf8(file.readAll()).count(text);
    }

private Q_SLOTS:
    void initTestCase()
    {
        Folders::createAtStart();
        // makeLink needs this folder in order to place a device at a missing port's path.
        QDir().mkpath(TestEnv::root() + "/devices");
        ReadInifile();
    }

    void init()
    {
        MsgBox::clearShown();
        // Remaps every port to a missing path, so no device mapping carries over from an earlier
        // test.
        for (int comNo = 1; comNo <= 6; ++comNo)
            mapPort(comNo, missingDevice(comNo));
    }

    void startAsksAboutFailedPortsOnly_data()
    {
        QTest::addColumn<QStringList>("ports");
        QTest::addColumn<QList<int>>("present");
        QTest::addColumn<QString>("question");

        // Only the ports that failed are named, joined with ", " as in "1, 4".
        QTest::newRow("3 present, 5 missing")
            << QStringList{"3", "5"} << QList<int>{3}
            << "5 ポートをオープンできませんでした。電話着信できませんので通信ポートの設定を行って"
               "ください。\r\n今すぐ設定を行いますか？";
        QTest::newRow("two missing")
            << QStringList{"1", "2", "4"} << QList<int>{2}
            << "1, 4 ポートをオープンできませんでした。電話着信できませんので通信ポートの設定を"
               "行ってください。\r\n今すぐ設定を行いますか？";
        // A port entry that is not a number is named as it stands.
        QTest::newRow("not a number") << QStringList{"x"} << QList<int>{}
                                      << "x ポートをオープンできませんでした。電話着信できません"
                                         "ので通信ポートの設定を行ってください。\r\n今すぐ設定を"
                                         "行いますか？";
        // An empty port list gets its own message, without port numbers.
        QTest::newRow("no port")
            << QStringList{} << QList<int>{}
            << "ポートが選択されていません。電話着信できませんので通信ポートの設定を行ってくださ"
               "い。\r\n今すぐ設定を行いますか？";
        QTest::newRow("all present") << QStringList{"2", "6"} << QList<int>{2, 6} << QString();
    }

    void startAsksAboutFailedPortsOnly()
    {
        QFETCH(QStringList, ports);
        QFETCH(QList<int>, present);
        QFETCH(QString, question);

        // The devices stay in the vector until the test ends, so their slave paths stay valid
        // while the ports open.
        std::vector<std::unique_ptr<PtyDevice>> devices;
        for (int comNo : present) {
            devices.push_back(std::make_unique<PtyDevice>());
            QVERIFY(devices.back()->isOpen());
            mapPort(comNo, devices.back()->slavePath());
        }
        TLineSet lines;
        lines.setPortNos(ports);
        if (!question.isEmpty())
            MsgBox::setNextAnswer(MsgBox::No);
        QVERIFY(!lines.InitAryCommX());

        const QStringList shown = MsgBox::shownSoFar();
        // The message is shown with the prefix "Error: ".
        QCOMPARE(shown, question.isEmpty() ? QStringList() : QStringList{"Error: " + question});
        for (int i = 0; i < ports.size(); ++i) {
            // "x".toInt() is 0, which is never in `present`, so that line must stay inactive.
            const bool shouldBeOpen = present.contains(ports[i].toInt());
            QCOMPARE(lines.lineActive(i), shouldBeOpen);
        }
        lines.closeAll();
    }

    void answeringYesAsksForThePortDialog()
    {
        TLineSet lines;
        lines.setPortNos({"4"});
        // Port 4 is missing, and a Yes turns the result of InitAryCommX to true.
        MsgBox::setNextAnswer(MsgBox::Yes);
        QVERIFY(lines.InitAryCommX());
    }

    // Ports 3 and 5 configured, 5 missing: the warning names 5, every tick retries 5, and
    // once the device is there the warning goes away.
    void tickRetriesMissingPortUntilItAppears()
    {
        PtyDevice com3;
        mapPort(3, com3.slavePath());
        TLineSet lines;
        lines.setPortNos({"3", "5"});
        MsgBox::setNextAnswer(MsgBox::No);
        lines.InitAryCommX();
        QSignalSpy warnings(&lines, &TLineSet::warningChanged);

        // Every open attempt writes a log line with its port number, so counting these lines
        // counts the retries.
        const QString retry = "TfrmMain.CommXOpen PortNo=5";
        const QString wellLine = "TfrmMain.CommXOpen PortNo=3";
        const int before = logCount(retry);
        const int wellBefore = logCount(wellLine);
        // QTRY waits because the warning text is set asynchronously after the tick.
        lines.AlohaTimerTimer();
        QTRY_COMPARE(lines.warningText(), QStringLiteral("通信ポート無効(5)"));
        lines.AlohaTimerTimer();
        lines.AlohaTimerTimer();
        // Three ticks give three retries of port 5, while port 3 is open and is not retried.
        QCOMPARE(logCount(retry), before + 3);
        QCOMPARE(logCount(wellLine), wellBefore);
        QCoreApplication::processEvents();
        // Three failing ticks emit warningChanged only once, because the text did not change
        // between them.
        QCOMPARE(warnings.count(), 1);

        PtyDevice com5;
        QVERIFY(com5.makeLink(missingDevice(5)));
        lines.AlohaTimerTimer(); // reopens 5; the warning of the first failing tick stays
        QVERIFY(lines.lineActive(1));
        QCoreApplication::processEvents();
        QCOMPARE(lines.warningText(), QStringLiteral("通信ポート無効(5)"));
        lines.AlohaTimerTimer();
        // The next tick clears the warning, and the clear is the second emission, carrying an
        // empty string.
        QTRY_COMPARE(lines.warningText(), QString());
        QCOMPARE(warnings.count(), 2);
        QCOMPARE(warnings.last().first().toString(), QString());
        lines.closeAll();
    }

    void tickWithoutPortsWarnsWithoutList()
    {
        TLineSet lines;
        lines.AlohaTimerTimer();
        // With no ports configured, the warning has no list of numbers in parentheses.
        QTRY_COMPARE(lines.warningText(), QStringLiteral("通信ポート無効"));
    }

    void tickRearmsOnlyWhileSupervisionIsOn_data()
    {
        QTest::addColumn<bool>("supervision");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }

    void tickRearmsOnlyWhileSupervisionIsOn()
    {
        QFETCH(bool, supervision);
        TLineSet lines;
        lines.setSupervision(supervision);
        QCOMPARE(lines.supervisionInterval(), 10000);
        lines.AlohaTimerTimer();
        // A tick re-arms the timer only while supervision is on, and pausing both stops the timer
        // and turns supervision off.
        QCOMPARE(lines.supervisionTimerActive(), supervision);
        QCOMPARE(lines.supervisionOn(), supervision);
        lines.pauseSupervision();
        QVERIFY(!lines.supervisionTimerActive());
        QVERIFY(!lines.supervisionOn());
    }

    // The port dialog opened as the warning is shown pauses supervision: the tick that
    // raised the warning has ended and re-armed the timer, the pause stops it for good.
    void pauseWhileTheWarningIsShownStopsTheTimer()
    {
        TLineSet lines;
        lines.setSupervision(true);
        bool paused = false;
        // Pausing happens inside the warningChanged handler, the way a port dialog opened as the
        // warning appears would pause it.
        connect(&lines, &TLineSet::warningChanged, this, [&] {
            lines.pauseSupervision();
            paused = true;
        });
        lines.AlohaTimerTimer();
        QTRY_VERIFY(paused);
        QVERIFY(!lines.supervisionTimerActive());
    }

    // The supervision timer runs on the line thread: its ticks go on while the thread that
    // owns the set does not return to its event loop.
    void supervisionTicksWhileTheOwnerIsBusy()
    {
        PtyDevice com2;
        mapPort(2, com2.slavePath());
        TLineSet lines;
        lines.setPortNos({"2"});
        // The one port opens, so no question is shown and the result is false.
        QVERIFY(!lines.InitAryCommX());
        lines.closeAll(); // not active: the next tick reopens it
        const QString reopenLine = "TfrmMain.CommXOpen PortNo=2";
        const int before = logCount(reopenLine);
        // The timer is found by object name under the line's parent and shortened to 50 ms on the
        // line thread.
        lines.onLineThread([&] {
            QTimer* timer = lines.line(0).parent()->findChild<QTimer*>("AlohaTimer");
            QVERIFY(timer);
            timer->setInterval(50);
        });
        lines.setSupervision(true);
        QDeadlineTimer deadline(10000);
        // This thread only sleeps and never processes events, so the reopen must come from the
        // line thread.
        while (!lines.lineActive(0) && !deadline.hasExpired())
            QThread::msleep(10); // no event loop on this thread
        QVERIFY(lines.lineActive(0));
        // Exactly one reopen is logged once the line is active.
        QCOMPARE(logCount(reopenLine), before + 1);
        lines.pauseSupervision();
        lines.closeAll();
    }

    void lineErrorIsShownAndLogged()
    {
        PtyDevice com2;
        mapPort(2, com2.slavePath());
        TLineSet lines;
        // The empty first entry makes line(1) the line for port 2.
        lines.setPortNos({"", "2"});
        lines.InitAryCommX();
        QSignalSpy errors(&lines, &TLineSet::lineError);
        // An error emitted on the line thread is relayed as lineError with a short text, and the
        // log line carries more fields than that text.
        lines.onLineThread([&] { Q_EMIT lines.line(1).OnError(4); });
        QTRY_COMPARE(errors.count(), 1);
        QCOMPARE(errors.first().first().toString(),
                 QStringLiteral("PORT:2 の通信でエラーが発生しました。(4) "));
        QCOMPARE(logCount("PORT:2 の通信でエラーが発生しました。(4) TEL:　名称:　Tag:1　"), 1);
        lines.closeAll();
    }
};

RINGMATE_TEST_MAIN_CORE(TestLineSet)
#include "tst_line_set.moc"
