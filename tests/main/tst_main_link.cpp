// Speech and the link to other programs in the real main window, on a real embedded database
// and with a small program that records how it was started: the customer-information
// button with the link off and on, the registration dialog behind "外部接続" and the link
// menu it rebuilds, and what a shown call speaks and starts.
#include "dm_cmn_u.h"
#include "ext_link.h"
#include "folders.h"
#include "ini_file.h"
#include "modal_driver.h"
#include "msg_box.h"
#include "ringmate_app.h"
#include "ringmate_u.h"
#include "settings.h"
#include "speech.h"
#include "tels_u.h"
#include "test_env.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

QString logText()
{
    QFile file(Folders::currentLogFile());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QStringList decoded(const QString& field)
{
    QStringList texts;
    for (const QString& part : field.split(' ', Qt::SkipEmptyParts))
        texts << QUrl::fromPercentEncoding(part.toLatin1());
    return texts;
}

TInterfaceInfo probeRow(int ifNo, const QString& name, const QString& command)
{
    TInterfaceInfo info;
    info.IF_NO = ifNo;
    info.IF_NAME = name;
    info.IF_TYPE = "EXE";
    info.EXEC_PATH = LINK_PROBE;
    info.COMMAND = command;
    info.EVERY_CLOSE = "0";
    info.TEXT_PORT = "0";
    info.TEXT_DT = "0";
    return info;
}

} // namespace

class TestMainLink : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TdmCmn> m_dm;
    QTemporaryDir m_dir;

    QString probeLog() const { return m_dir.filePath("probe.log"); }

    // The argument lists the probe was started with, one per start.
    QList<QStringList> probeStarts() const
    {
        QList<QStringList> starts;
        QFile file(probeLog());
        if (!file.open(QIODevice::ReadOnly))
            return starts;
        for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
            const QStringList fields = line.split('\t');
            if (fields.first() == "started")
                starts << decoded(fields.value(4));
        }
        return starts;
    }

    std::unique_ptr<TfrmMain> createWindow()
    {
        auto window = std::make_unique<TfrmMain>(*m_dm, QStringList());
        return window->startupAbandoned() ? nullptr : std::move(window);
    }

    static void runCall(TfrmMain& window, int portNo, const QString& telNo)
    {
        window.TelComReceivedTelNo(portNo, telNo);
        QTRY_VERIFY(window.callsSettled());
    }

private Q_SLOTS:
    void initTestCase()
    {
        Folders::createAtStart();
        ReadInifile();
        IniWrite("COM_PORTS", "COM1", TestEnv::root() + "/no-such-device");
        qputenv("LINK_PROBE_LOG", probeLog().toUtf8());
        m_dm = std::make_unique<TdmCmn>();
        // The first start creates and upgrades the database and asks about support records.
        MsgBox::setNextAnswer(MsgBox::No);
        MsgBox::setNextAnswer(MsgBox::No);
        QVERIFY(createWindow());
        // This machine's sound device does not matter: the window's engine writes WAV files.
        TSpeech::setSoundDeviceProbeForTest([] { return false; });
    }

    void init()
    {
        MsgBox::clearShown();
        QFile::remove(probeLog());
        for (const char* table : {"LOG", "TELS", "CUSTOMER", "INTERFACE"})
            m_dm->DeleteTable(table);
        AppSettings& s = gSettings();
        s.linkEnabled = s.linkAutoLaunch = s.speakEnabled = false;
        s.linkIfNo = 1;
        s.speakFoot = QStringLiteral("、です");
    }

    void cleanupTestCase() { m_dm.reset(); }

    // Link off: the button opens the program's own customer card for the number. Link on:
    // the registered program gets the number. Either way the status bar and the log say so.
    void custInfoButton_data()
    {
        QTest::addColumn<bool>("linkOn");
        QTest::newRow("link off: own card") << false;
        QTest::newRow("link on: linked program") << true;
    }

    void custInfoButton()
    {
        QFETCH(bool, linkOn);
        gSettings().linkEnabled = linkOn;
        gSettings().linkIfNo = 3;
        m_dm->InsertInterface(probeRow(3, "CRM", "--tel="));
        auto window = createWindow();
        QVERIFY(window);
        auto* pages = window->findChild<QTabWidget*>("PageMain");
        const int pagesBefore = pages->count();
        window->findChild<QLineEdit*>("edtCall")->setText("0312345678");
        window->findChild<QPushButton*>("btnCustInfo")->click();
        if (linkOn) {
            QTRY_COMPARE_WITH_TIMEOUT(probeStarts().size(), 1, 10000);
            QCOMPARE(probeStarts().first(), QStringList{"--tel=0312345678"});
            QCOMPARE(pages->count(), pagesBefore);
        } else {
            QCOMPARE(pages->count(), pagesBefore + 1);
            QVERIFY(window->custCard(pages->currentIndex()));
            QVERIFY(probeStarts().isEmpty());
        }
        QCOMPARE(window->statusText(0), QStringLiteral("顧客情報検索します"));
        QVERIFY(logText().contains(
            QStringLiteral("アプレットへの送信無効 "
                           "Param=SearchCustomer?TelNo=0312345678&Msg=顧客情報検索します")));
    }

    // "外部接続" opens the registration dialog; a program registered there appears in the
    // link menu (the default item when it is the linked program) and runs from it.
    void interFaceButtonAndLinkMenu()
    {
        gSettings().linkEnabled = true;
        gSettings().linkIfNo = 7;
        auto window = createWindow();
        QVERIFY(window);
        MsgBox::clearShown(); // the missing line device of COM1 was reported
        QMenu* menu = window->linkMenu();
        QCOMPARE(menu->actions().last()->text(), QStringLiteral("ringmateの顧客情報(&R)"));
        QVERIFY(!menu->defaultAction());

        bool filled = false;
        QTimer::singleShot(0, window.get(), [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            QVERIFY(dialog && dialog->objectName() == "TfrmInterface");
            dialog->findChild<QPushButton*>("btnAdd")->click();
            dialog->findChild<QLineEdit*>("edtIfNo")->setText("7");
            dialog->findChild<QLineEdit*>("edtIfName")->setText(QStringLiteral("販売管理"));
            dialog->findChild<QLineEdit*>("edtExecPath")->setText(LINK_PROBE);
            dialog->findChild<QLineEdit*>("edtCommand")->setText("--from-menu ");
            dialog->findChild<QPushButton*>("btnOK")->click();
            filled = true;
            dialog->findChild<QPushButton*>("btnClose")->click();
        });
        window->findChild<QPushButton*>("btnInterFace")->click();
        QVERIFY(filled);
        QVERIFY2(MsgBox::shownSoFar().isEmpty(), qPrintable(MsgBox::shownSoFar().join('|')));

        QCOMPARE(menu->actions().first()->text(), QStringLiteral("販売管理(&1)"));
        QCOMPARE(menu->defaultAction(), menu->actions().first());
        gSettings().linkEnabled = false;
        window->SetLinkMenuDefault();
        QVERIFY(!menu->defaultAction());

        window->findChild<QLineEdit*>("edtCall")->setText("0398765432");
        menu->actions().first()->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(probeStarts().size(), 1, 10000);
        QCOMPARE(probeStarts().first(), (QStringList{"--from-menu", "0398765432"}));

        auto* pages = window->findChild<QTabWidget*>("PageMain");
        const int pagesBefore = pages->count();
        menu->actions().last()->trigger();
        QCOMPARE(pages->count(), pagesBefore + 1);
    }

    // A shown call speaks the caller's reading and FOOT without blanks, and with the
    // automatic start on hands the number as received to the linked program.
    void shownCallIsSpokenAndLinked_data()
    {
        QTest::addColumn<QString>("reading");
        QTest::addColumn<bool>("speak");
        QTest::addColumn<bool>("autoLaunch");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("unknown caller")
            << "" << true << false << QStringLiteral("はっしんしゃふめい、です");
        QTest::newRow("reading with blanks, linked")
            << QStringLiteral("やまだ しょう　てん") << true << true
            << QStringLiteral("やまだしょうてん、です");
        QTest::newRow("speech off, linked") << "" << false << true << "";
    }

    void shownCallIsSpokenAndLinked()
    {
        QFETCH(QString, reading);
        QFETCH(bool, speak);
        QFETCH(bool, autoLaunch);
        QFETCH(QString, spoken);
        const QString number = "0311112222";
        if (!reading.isEmpty())
            m_dm->InsertTels({number, number, QStringLiteral("山田商店"), reading});
        m_dm->InsertInterface(probeRow(1, "CRM", ""));
        gSettings().linkEnabled = gSettings().linkAutoLaunch = autoLaunch;
        auto window = createWindow();
        QVERIFY(window);
        window->speech().setWavOutput(m_dir.filePath("call.wav"));
        QVERIFY(window->CreateSpeechEngine());
        gSettings().speakEnabled = speak;
        QSignalSpy written(&window->speech(), &TSpeech::written);

        runCall(*window, 1, number);
        QCOMPARE(window->speech().lastText(), spoken);
        if (speak) {
            QTRY_VERIFY_WITH_TIMEOUT(!written.isEmpty(), 30000);
            QVERIFY(written.first().at(1).toInt() > 0);
        }
        if (autoLaunch) {
            QTRY_COMPARE_WITH_TIMEOUT(probeStarts().size(), 1, 10000);
            QCOMPARE(probeStarts().first(), QStringList{number});
        } else {
            QVERIFY(probeStarts().isEmpty());
        }
    }

    // A linked program that cannot be reached from a call stops nothing: every call is
    // recorded and shown, no box waits, and the cause is told once as a notice.
    void failingAutomaticLinkIsANotice_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("cause");
        QTest::newRow("not registered")
            << "missing" << QStringLiteral("Warning: 起動プログラムを設定してください。");
        QTest::newRow("text file not writable")
            << "text" << QStringLiteral("Warning: テキストファイルに書き込めません。");
    }

    void failingAutomaticLinkIsANotice()
    {
        QFETCH(QString, kind);
        QFETCH(QString, cause);
        gSettings().linkEnabled = gSettings().linkAutoLaunch = true;
        if (kind == "text") {
            TInterfaceInfo row = probeRow(1, "TXT", "");
            row.IF_TYPE = "TXT";
            row.TEXT_PATH = m_dir.filePath("no-such-folder/number.txt");
            m_dm->InsertInterface(row);
        }
        auto window = createWindow();
        QVERIFY(window);
        MsgBox::clearShown();
        runCall(*window, 1, "0355550001");
        runCall(*window, 1, "0355550002");
        QCOMPARE(window->findChild<QLineEdit*>("edtCall")->text(), QString("0355550002"));
        QVERIFY2(MsgBox::shownSoFar().isEmpty(), qPrintable(MsgBox::shownSoFar().join('|')));
        QCOMPARE(MsgBox::noticesSoFar().size(), 1);
        QVERIFY(MsgBox::noticesSoFar().first().startsWith(cause));
        QVERIFY(probeStarts().isEmpty());
    }

    // The phone book's テスト speaks the reading in its box as a call announces it (kana
    // only); without an engine the user is told in a box.
    void phoneBookReadingTest_data()
    {
        QTest::addColumn<bool>("engine");
        QTest::newRow("engine writing a WAV file") << true;
        QTest::newRow("no sound device") << false;
    }

    void phoneBookReadingTest()
    {
        QFETCH(bool, engine);
        auto window = createWindow();
        QVERIFY(window);
        if (engine) {
            window->speech().setWavOutput(m_dir.filePath("reading.wav"));
            QVERIFY(window->speech().Create());
        }
        MsgBox::clearShown();
        gSettings().speakEnabled = true;
        QSignalSpy written(&window->speech(), &TSpeech::written);
        if (!engine)
            MsgBox::setNextAnswer(MsgBox::Ok);
        bool enabled = false;
        whenModal<TfrmTels>([&enabled](TfrmTels* dialog) {
            auto* test = dialog->findChild<QPushButton*>("btnReadTest");
            enabled = test->isEnabled();
            dialog->findChild<QLineEdit*>("edtReadName")->setText(QStringLiteral("山田商店"));
            test->click();
            dialog->findChild<QPushButton*>("btnClose")->click();
        });
        window->OpenTelBook("0311112222");
        QVERIFY(enabled);
        if (engine) {
            QVERIFY(written.wait(30000));
            QCOMPARE(written.first().at(0).toString(), QStringLiteral("ヤマダショウテン、です"));
            QVERIFY(written.first().at(1).toInt() > 0);
            QVERIFY(MsgBox::shownSoFar().isEmpty());
        } else {
            QCOMPARE(MsgBox::shownSoFar().size(), 1);
            QVERIFY(MsgBox::shownSoFar().first().startsWith(QStringLiteral(
                "Warning: 音声出力デバイス（スピーカーやヘッドホン）が見つからないため、"
                "着信を読み上げられません。")));
            QCOMPARE(written.count(), 0);
        }
    }

    // Speech on at start without a sound device: one error-log line and one notice, at once
    // and without a box; calls still work and say nothing more, nor does a second attempt to
    // create the engine (the settings dialog's OK).
    void noSoundDeviceAtStart()
    {
        gSettings().speakEnabled = true;
        const QString failed = QStringLiteral("音声合成エンジンの作成に失敗しました。");
        const QString notice = QStringLiteral(
            "Warning: 音声出力デバイス（スピーカーやヘッドホン）が見つからないため、着信を"
            "読み上げられません。\r\nサウンドの設定を確認してください。");
        const int before = int(logText().count(failed));
        MsgBox::clearShown();
        auto window = createWindow();
        QVERIFY(window);
        QVERIFY(!window->speech().exists());
        QCOMPARE(logText().count(failed), before + 1);
        QCOMPARE(MsgBox::noticesSoFar().count(notice), 1);
        MsgBox::clearShown();
        runCall(*window, 1, "0322223333");
        runCall(*window, 1, "0322224444");
        QCOMPARE(window->findChild<QLineEdit*>("edtCall")->text(), QString("0322224444"));
        QVERIFY(window->speech().lastText().isEmpty());
        QVERIFY(!window->CreateSpeechEngine());
        QCOMPARE(logText().count(failed), before + 1);
        QCOMPARE(MsgBox::noticesSoFar(), QStringList());
        QVERIFY(MsgBox::shownSoFar().isEmpty());
    }
};

int main(int argc, char** argv)
{
    TestEnv::setUp();
    TRingmateApp app(argc, argv);
    TestMainLink test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_main_link.moc"
