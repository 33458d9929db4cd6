/*
 * Runs the main window against a real embedded database in the test folder and checks how it
 * starts, looks, hides, reports errors and ends. `useMode` writes the shared global settings for
 * standalone, server or client, and `cleanup` puts them back to standalone after every test. Each
 * test builds a fresh `TdmCmn` and then a `TfrmMain` on it through `createWindow`, queuing
 * `MsgBox` answers before that for the boxes the start will show, such as the question about the
 * missing COM1 port. `Failing` throws from an event handler, `UrlCatcher` takes file URLs in place
 * of the desktop's opener, and `handOverAsFromAnEarlierCopy` plants the pipe a restarted copy
 * would read. `main` builds a `TRingmateApp`, not a plain application, so errors that escape a
 * handler reach the program's own handler.
 */
#include "TelComMain.h"
#include "accept_master_u.h"
#include "diag_log.h"
#include "dm_cmn_u.h"
#include "fb_client.h"
#include "folders.h"
#include "foundation.h"
#include "ini_file.h"
#include "line_set.h"
#include "logExport_u.h"
#include "login_throttle.h"
#include "login_u.h"
#include "loopback_udp.h"
#include "msg_box.h"
#include "pty_device.h"
#include "ringmate_app.h"
#include "ringmate_u.h"
#include "set_u.h"
#include "settings.h"
#include "temp_database.h"
#include "test_env.h"
#include "total_u.h"
#include "user_u.h"
#include "user_values.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

#include <unistd.h>

#include <memory>

namespace {

// Settings of one operating mode. The database stays the embedded file of the test folder,
// so server and client runs need no server.
void useMode(const QString& mode)
{
    // The settings are global and shared by every test, so a test that changes them relies on
    // `cleanup` calling this again with "standalone".
    AppSettings& s = gSettings();
    // Example: "server" gives lan true and client false, "client" gives both true, and
    // "standalone" gives both false.
    s.lan = mode != "standalone";
    s.client = mode == "client";
    // Only the LAN modes get a configured path, while `dbPath` is the same embedded file in every
    // mode, so all three modes open one database.
    s.dbPathSetting = s.lan ? Folders::defaultDatabaseFile() : QString();
    s.dbPath = Folders::defaultDatabaseFile();
    LoopbackUdp::useInSettings();
}

// Reads the whole current log. It returns an empty string when the file cannot be opened, so a
// later `contains` check fails instead of crashing. The log grows across tests, so checks compare
// counts taken before and after.
QString logText()
{
    QFile file(Folders::currentLogFile());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Builds a settings object only to learn the file the per-user values live in. Tests remove this
// file and then check whether it exists to tell whether the window wrote its values on the way
// out.
QString userValuesFile()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, "zemvo", "ringmate3")
        .fileName();
}

// An object whose event handler fails, as a window action can: with a database error
// code, or with an ordinary error when the code is 0.
class Failing : public QObject
{
public:
    // A code of 0 picks an ordinary `AppError`; any other code picks a database error that carries
    // the code.
    Failing(int code, QString message)
        : m_code(code)
        , m_message(std::move(message))
    {
    }

    // Only `QEvent::User` throws, and every other event goes to `QObject::event`, so creating and
    // destroying the object behave as usual. With `kLostDbConnection` as the code, the thrown
    // error takes the reconnect path that the test checks in the log.
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        if (m_code)
            throw FbError(m_message, {m_code});
        throw AppError(m_message);
    }

private:
    int m_code;
    QString m_message;
};

// Takes the place of the desktop's file opener.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    // Every URL handed over is appended in order, so a test that expects one exact element also
    // fails when the page is opened twice.
    QList<QUrl> opened;

public Q_SLOTS:
    // This must be a slot, because `QDesktopServices::setUrlHandler` calls it by the name
    // "openUrl".
    void openUrl(const QUrl& url) { opened << url; }
};

// The pipe a copy that starts this program again leaves open for it.
void handOverAsFromAnEarlierCopy(const QByteArray& data)
{
    // `fds[0]` is the read end and `fds[1]` the write end.
    int fds[2];
    QVERIFY(::pipe(fds) == 0);
    // All the bytes have to go through in one `write` call, or the check fails before the variable
    // is set.
    QCOMPARE(::write(fds[1], data.constData(), size_t(data.size())), ssize_t(data.size()));
    ::close(fds[1]);
    // The write end is already closed, so the reader sees end-of-file right after the data. The
    // variable carries the read end's descriptor number, and `loginAtStart` checks that the
    // variable is gone after the start.
    qputenv("RINGMATE_HANDOVER_FD", QByteArray::number(fds[0]));
}

} // namespace

// The main window on a real embedded database: start-up in each operating mode, the status
// bar, resident mode, the size limit, the error handler and an abandoned start.
class TestMainWindow : public QObject
{
    Q_OBJECT

private:
    // Every window holds a reference to this object, so it must outlive the window: test windows
    // die at the end of each test, and `cleanup` resets this afterwards.
    std::unique_ptr<TdmCmn> m_dm;

    // Each call replaces the previous `TdmCmn`. A window built earlier must therefore be destroyed
    // first, which is why `placeComesBackWithoutDrift` resets its window before calling this
    // again.
    std::unique_ptr<TfrmMain> createWindow()
    {
        m_dm = std::make_unique<TdmCmn>();
        // The empty list means no user ID or password is passed as arguments.
        return std::make_unique<TfrmMain>(*m_dm, QStringList());
    }

private Q_SLOTS:
    // Runs the first start once so that every test begins on an upgraded database.
    void initTestCase()
    {
        // The folders have to exist before the ini file is read.
        Folders::createAtStart();
        ReadInifile();
        // The listened port that the upgrade carries into a new database (COM1) leads to a
        // device that does not exist.
        IniWrite("COM_PORTS", "COM1", TestEnv::root() + "/no-such-device");
        // The first start upgrades the new database and asks about support records.
        useMode("standalone");
        // Two answers are queued for the first start, one for each box it shows, and both decline.
        MsgBox::setNextAnswer(MsgBox::No);
        MsgBox::setNextAnswer(MsgBox::No);
        // The window is destroyed at the end of this scope, so the upgrade is finished before any
        // test begins.
        auto window = createWindow();
        QVERIFY(!window->startupAbandoned());
    }

    // Drops the message boxes and resident-mode flags left by the previous test and sets the tray
    // availability back to -1, the value tests otherwise set to 0 or 1.
    void init()
    {
        MsgBox::clearShown();
        gSettings().jouchu = false;
        gSettings().jouchuKidou = false;
        TfrmMain::setTrayAvailabilityForTest(-1);
    }

    // Runs after the test's local window is gone, so resetting the database object leaves no
    // window pointing at it.
    void cleanup()
    {
        m_dm.reset();
        useMode("standalone");
    }

    // In client mode the backup button is hidden and no lines are opened; the other two modes open
    // the lines and so meet the missing port.
    void modeShowsInStatusBarAndButtons_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("mark");
        QTest::addColumn<bool>("backupButton");
        QTest::addColumn<bool>("linesOpened");

        QTest::newRow("standalone") << "standalone"
                                    << " (ｽﾀﾝﾄﾞｱﾛﾝ)" << true << true;
        QTest::newRow("server") << "server"
                                << " (ｻｰﾊﾞｰ)" << true << true;
        QTest::newRow("client") << "client"
                                << " (ｸﾗｲｱﾝﾄ)" << false << false;
    }

    void modeShowsInStatusBarAndButtons()
    {
        QFETCH(QString, mode);
        QFETCH(QString, mark);
        QFETCH(bool, backupButton);
        QFETCH(bool, linesOpened);

        useMode(mode);
        // Only modes that open lines show the port question, so the answer is queued only for
        // them. A spare answer would be left over for the next box.
        if (linesOpened)
            MsgBox::setNextAnswer(MsgBox::No);
        auto window = createWindow();
        window->showAtStart();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        // Panel 2 shows the version followed by the mode mark. Example: server mode shows "Pro.
        // Ver. " plus the version plus " (ｻｰﾊﾞｰ)".
        QCOMPARE(window->statusText(2), "Pro. Ver. " + QString(RINGMATE_VERSION) + mark);
        QCOMPARE(!window->findChild<QPushButton*>("btnRecorderSet")->isHidden(), backupButton);
        // The supervision timer runs exactly when the lines were opened.
        QCOMPARE(window->lines().supervisionTimerActive(), linesOpened);
        const QStringList shown = MsgBox::shownSoFar();
        if (linesOpened) {
            // With COM1 leading to a device that does not exist, the single box is the error for
            // port 1.
            QCOMPARE(shown.size(), 1);
            QVERIFY(shown.first().startsWith("Error: 1 ポートをオープンできませんでした。"));
        } else {
            QVERIFY2(shown.isEmpty(), qPrintable(shown.join('|')));
            // In client mode no line is active, checked for each of the `kLineCount` lines.
            for (int i = 0; i < TLineSet::kLineCount; ++i)
                QVERIFY(!window->lines().lineActive(i));
        }
    }

    // Ports 3 and 5 in PORT_T, COM5 missing: the start asks about 5, every tick shows the
    // warning in the status bar and retries 5, and once the device is there it clears.
    void missingPortIsWarnedUntilItAppears()
    {
        // COM3 exists as a pseudo-terminal, while COM5 is a path whose link has not been made yet.
        PtyDevice com3;
        com3.mapToCom(3);
        const QString com5Path = TestEnv::root() + "/com5-link";
        IniWrite("COM_PORTS", "COM5", com5Path);
        m_dm = std::make_unique<TdmCmn>();
        // `PORT_T` is rebuilt to list exactly ports 3 and 5.
        m_dm->DeleteTable("PORT_T");
        m_dm->InsertPort(3);
        m_dm->InsertPort(5);
        // "No" declines the offer to open the port settings right away.
        MsgBox::setNextAnswer(MsgBox::No);
        auto window = std::make_unique<TfrmMain>(*m_dm, QStringList());
        QCOMPARE(MsgBox::shownSoFar(),
                 QStringList{"Error: 5 ポートをオープンできませんでした。電話着信できませんので通信"
                             "ポートの設定を行ってください。\r\n今すぐ設定を行いますか？"});
        // The supervision timer ticks every 10000 ms.
        QCOMPARE(window->lines().supervisionInterval(), 10000);

        // The log is shared across tests, so retries are counted from the current total.
        const int retriesBefore = logText().count("TfrmMain.CommXOpen PortNo=5");
        // Calling the tick twice by hand stands for two timer periods; each call retries port 5
        // once, hence `retriesBefore + 2`.
        window->lines().AlohaTimerTimer();
        window->lines().AlohaTimerTimer();
        // Panel 1 names the port that is still missing.
        QTRY_COMPARE(window->statusText(1), QStringLiteral("通信ポート無効(5)"));
        QCOMPARE(logText().count("TfrmMain.CommXOpen PortNo=5"), retriesBefore + 2);
        QVERIFY(window->lines().supervisionTimerActive());

        PtyDevice com5;
        // Once the link exists, the next ticks open port 5 and the warning clears.
        QVERIFY(com5.makeLink(com5Path));
        window->lines().AlohaTimerTimer();
        window->lines().AlohaTimerTimer();
        QTRY_COMPARE(window->statusText(1), QString());

        // The window goes first because it uses `m_dm`. Port 1 is then put back so later tests see
        // the same `PORT_T` that `initTestCase` left.
        window.reset();
        m_dm->DeleteTable("PORT_T");
        m_dm->InsertPort(1);
    }

    void windowCannotShrinkBelowDesignSize()
    {
        MsgBox::setNextAnswer(MsgBox::No);
        auto window = createWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // The minimum is the design size, so the request for 300×200 below is held at 770×688.
        QCOMPARE(window->minimumSize(), QSize(770, 688));
        window->resize(300, 200);
        QVERIFY(window->width() >= 770);
        QVERIFY(window->height() >= 688);
        QCOMPARE(window->windowTitle(), QStringLiteral("ringmate３"));
        QCOMPARE(window->findChild<QTabWidget*>("PageMenu")->height(), 84);
    }

    // Resident mode: the close box and the close buttons hide the window, "終了(&C)" ends the
    // program. Without a notification area the window is minimised instead, and the log
    // says why.
    void residentModeHidesInsteadOfClosing_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::newRow("notification area") << true;
        QTest::newRow("no notification area") << false;
    }

    void residentModeHidesInsteadOfClosing()
    {
        QFETCH(bool, tray);
        // 1 or 0 forces the notification area to be present or absent, whatever the desktop
        // offers.
        TfrmMain::setTrayAvailabilityForTest(tray ? 1 : 0);
        gSettings().jouchu = true;
        MsgBox::setNextAnswer(MsgBox::No);
        auto window = createWindow();
        // Without a tray icon, the window logs why resident mode falls back to minimising.
        QCOMPARE(window->trayIconPresent(), tray);
        QCOMPARE(window->findChild<QPushButton*>("btnClose")->text(), QStringLiteral("閉じる"));
        QCOMPARE(logText().contains("the desktop has no notification area"), !tray);
        window->showAtStart();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QSignalSpy closed(window.get(), &TfrmMain::closed);

        // The close event is not accepted, so the window survives the close box.
        QCloseEvent closeBox;
        QCoreApplication::sendEvent(window.get(), &closeBox);
        QVERIFY(!closeBox.isAccepted());
        // With the tray the window is hidden at once; minimising happens later, hence the `QTRY`
        // in the other branch.
        if (tray)
            QVERIFY(!window->isVisible());
        else
            QTRY_VERIFY(window->isMinimized());
        QCOMPARE(closed.count(), 0);

        // `Open1Click` brings the hidden window back, so the second close button can be tried on a
        // visible window.
        window->Open1Click();
        QVERIFY(window->isVisible());
        window->findChild<QPushButton*>("btnClose2")->click();
        QCOMPARE(closed.count(), 0);

        // Only the end of the program emits `closed`, and it does so once.
        window->endProgram();
        QCOMPARE(closed.count(), 1);
    }

    void hiddenStartShowsOnlyTheIcon_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::newRow("notification area") << true;
        QTest::newRow("no notification area") << false;
    }

    void hiddenStartShowsOnlyTheIcon()
    {
        QFETCH(bool, tray);
        TfrmMain::setTrayAvailabilityForTest(tray ? 1 : 0);
        gSettings().jouchu = true;
        // `jouchuKidou` asks for a start that stays hidden.
        gSettings().jouchuKidou = true;
        MsgBox::setNextAnswer(MsgBox::No);
        auto window = createWindow();
        window->showAtStart();
        // Lets the work queued by `showAtStart` run before visibility is checked.
        QCoreApplication::processEvents();
        if (tray) {
            QVERIFY(!window->isVisible());
            QVERIFY(window->trayIconPresent());
        } else {
            QVERIFY(window->isMinimized());
        }
    }

    // The saved normal position is restored only when it lies on a monitor.
    void savedPositionIsRestoredOnAMonitorOnly_data()
    {
        // Rows pass 1 for a normal saved state and 3 for a minimised one. Only a normal state on a
        // monitor restores the position: (9000, 9000) and the minimised row both end at (0, 0),
        // and every row keeps the saved 800×700 size.
        QTest::addColumn<int>("state");
        QTest::addColumn<QPoint>("saved");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("normal, on the monitor") << 1 << QPoint(40, 30) << QPoint(40, 30);
        QTest::newRow("normal, off every monitor") << 1 << QPoint(9000, 9000) << QPoint(0, 0);
        QTest::newRow("minimised") << 3 << QPoint(40, 30) << QPoint(0, 0);
    }

    void savedPositionIsRestoredOnAMonitorOnly()
    {
        QFETCH(int, state);
        QFETCH(QPoint, saved);
        QFETCH(QPoint, expected);
        // The window reads these values while it is built, so they are written before
        // `createWindow`.
        UserValues::writeInt("frmMainWindowState", state);
        UserValues::writeInt("frmMainLeft", saved.x());
        UserValues::writeInt("frmMainTop", saved.y());
        UserValues::writeInt("frmMainWidth", 800);
        UserValues::writeInt("frmMainHeight", 700);
        MsgBox::setNextAnswer(MsgBox::No);
        auto window = createWindow();
        // Checked straight after construction, with the window never shown.
        QCOMPARE(window->pos(), expected);
        QCOMPARE(window->size(), QSize(800, 700));
    }

    // A window moved by the user opens where it was left, start after start: the stored
    // place is not shifted by the window's frame or title bar each time.
    void placeComesBackWithoutDrift()
    {
        const QRect placed(150, 120, 800, 700);
        MsgBox::setNextAnswer(MsgBox::No);
        auto window = createWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Only the first window is placed by hand. Each later one must find this place in the
        // values the previous window wrote when it was destroyed.
        window->setGeometry(placed);
        QTRY_COMPARE(window->geometry(), placed);
        // Three starts in a row: a shift of d pixels per start would show as a top of 120+d, then
        // 120+2d, so the drift cannot hide inside a single round.
        for (int start = 1; start <= 3; ++start) {
            // The old window is destroyed before `createWindow` replaces the database object it
            // refers to, and its destruction is what stores the place.
            window.reset();
            window = createWindow();
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
            QTRY_COMPARE(window->geometry(), placed);
        }
    }

    // The office's own banner replaces the drawn one, stretched as BANNER/STRETCH says.
    void bannerPictureIsLoaded_data()
    {
        QTest::addColumn<bool>("stretch");
        QTest::newRow("stretched") << true;
        QTest::newRow("natural size") << false;
    }

    void bannerPictureIsLoaded()
    {
        QFETCH(bool, stretch);
        // A 40×20 bitmap is saved where the window looks for the office banner.
        QImage picture(40, 20, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(Folders::bannerPicture(), "BMP"));
        gSettings().bannerStretch = stretch;
        MsgBox::setNextAnswer(MsgBox::No);
        auto window = createWindow();
        // Removed once the window is built, so later tests get the drawn banner again.
        QFile::remove(Folders::bannerPicture());
        auto* banner = window->findChild<QLabel*>("ImgTitle");
        // The pixmap keeps its 40×20 source size either way; `stretch` only switches scaled
        // contents.
        QCOMPARE(banner->pixmap().size(), QSize(40, 20));
        QCOMPARE(banner->hasScaledContents(), stretch);
        QVERIFY(!window->findChild<QLabel*>("ImgTitle2")->isVisibleTo(window.get()));
    }

    // "ヘルプ(&H)" opens help/index.html of the program folder, or says it is missing.
    void helpOpensThePageOrWarns_data()
    {
        QTest::addColumn<bool>("present");
        QTest::newRow("help page present") << true;
        QTest::newRow("help page missing") << false;
    }

    void helpOpensThePageOrWarns()
    {
        QFETCH(bool, present);
        // The help folder sits beside the test binary. The page is created empty, since only its
        // presence matters here.
        const QString folder = QCoreApplication::applicationDirPath() + "/help";
        QDir(folder).removeRecursively();
        if (present) {
            QDir().mkpath(folder);
            QFile page(folder + "/index.html");
            QVERIFY(page.open(QIODevice::WriteOnly));
        }
        UrlCatcher catcher;
        // File URLs go to the catcher, so no real viewer starts. The handler is removed before any
        // check, so a failing check cannot leave it installed.
        QDesktopServices::setUrlHandler("file", &catcher, "openUrl");
        MsgBox::setNextAnswer(MsgBox::No);
        auto window = createWindow();
        // Drops the port box of the start, so only what the click shows is compared.
        MsgBox::clearShown();
        window->findChild<QPushButton*>("btnHelp")->click();
        QDesktopServices::unsetUrlHandler("file");
        QDir(folder).removeRecursively();
        if (present) {
            QCOMPARE(catcher.opened, QList<QUrl>{QUrl::fromLocalFile(folder + "/index.html")});
            QVERIFY(MsgBox::shownSoFar().isEmpty());
        } else {
            QVERIFY(catcher.opened.isEmpty());
            QCOMPARE(MsgBox::shownSoFar(),
                     QStringList{"Warning: ヘルプファイルが見つかりません。"});
        }
    }

    // The help page built beside the program: the button hands it to the desktop, and the
    // page covers what a new office needs, every link on it leading to a part of it.
    void shippedHelpPageOpens()
    {
        // The page built beside the program is copied to where the button looks for it.
        const QString built =
            QStringLiteral(RINGMATE_BINARY_DIR "/program/src/main/help/index.html");
        const QString folder = QCoreApplication::applicationDirPath() + "/help";
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::copy(built, folder + "/index.html"));
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler("file", &catcher, "openUrl");
        MsgBox::setNextAnswer(MsgBox::No);
        auto window = createWindow();
        MsgBox::clearShown();
        window->findChild<QPushButton*>("btnHelp")->click();
        QDesktopServices::unsetUrlHandler("file");
        QCOMPARE(catcher.opened, QList<QUrl>{QUrl::fromLocalFile(folder + "/index.html")});
        QVERIFY(MsgBox::shownSoFar().isEmpty());

        // Reads the page through the URL actually handed over, not through the built path.
        QFile page(catcher.opened.constFirst().toLocalFile());
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(page.readAll());
        QDir(folder).removeRecursively();
        QVERIFY(html.contains(QStringLiteral("<html lang=\"ja\">")));
        // Each of the four topics needs a section with exactly that id.
        for (const char* part : {"first-start", "adapter", "lan", "backup"})
            QVERIFY2(html.contains(QStringLiteral("<section id=\"%1\">").arg(QLatin1String(part))),
                     part);
        for (const QString& heading :
             {QStringLiteral("はじめて使うとき"), QStringLiteral("着信表示アダプタの接続"),
              QStringLiteral("LANで使う"), QStringLiteral("バックアップと復元")})
            QVERIFY2(html.contains(heading), qPrintable(heading));
        // Every link must be a fragment that has a matching id. Example: `href="#lan"` needs
        // `id="lan"` somewhere on the page.
        const QRegularExpression link(QStringLiteral("href=\"([^\"]*)\""));
        for (auto it = link.globalMatch(html); it.hasNext();) {
            const QString target = it.next().captured(1);
            QVERIFY2(target.startsWith('#'), qPrintable(target));
            QVERIFY2(html.contains(QStringLiteral("id=\"%1\"").arg(target.mid(1))),
                     qPrintable(target));
        }
    }

    void closingOutsideResidentModeEnds()
    {
        MsgBox::setNextAnswer(MsgBox::No);
        auto window = createWindow();
        window->show();
        QSignalSpy closed(window.get(), &TfrmMain::closed);
        // Outside resident mode the close button ends the program: `closed` is emitted once and
        // the window is hidden.
        window->findChild<QPushButton*>("btnClose")->click();
        QCOMPARE(closed.count(), 1);
        QVERIFY(!window->isVisible());
    }

    // "データ出力" opens the export window on the call list's day; the choices made there
    // are kept with the per-user values.
    void exportButtonOpensTheExportWindow()
    {
        MsgBox::setNextAnswer(MsgBox::No);
        auto window = createWindow();
        window->show();
        // The call list's day is set before the click, so the export window can be checked for it.
        window->findChild<QDateEdit*>("DateTimePicker1")->setDate(QDate(2026, 3, 1));
        QDate shown;
        // The click runs the dialog's modal loop, and this zero-delay timer fires inside that
        // loop, where the dialog is the active modal widget.
        QTimer::singleShot(0, window.get(), [&] {
            auto* dialog = qobject_cast<TfrmExport*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            shown = dialog->findChild<QDateEdit*>("dtToTel")->date();
            dialog->findChild<QCheckBox*>("cbxDelCrlfCust")->setChecked(false);
            dialog->close();
        });
        window->findChild<QPushButton*>("BtnExport")->click();
        QCOMPARE(shown, QDate(2026, 3, 1));
        // Destroying the window writes the per-user values, and `readFlag` defaults to true, so
        // reading false proves the choice was stored.
        window.reset();
        QCOMPARE(UserValues::readFlag("ExportDelCrlfCust", true), false);
    }

    // "集計(&P)" opens the totals window on the call list's day, and OK there shows the
    // ranking's preview.
    void totalsButtonOpensTheTotalsWindow()
    {
        MsgBox::setNextAnswer(MsgBox::No);
        auto window = createWindow();
        window->show();
        auto* button = window->findChild<QPushButton*>("btnPrint");
        QVERIFY(button->isEnabled());
        QCOMPARE(button->toolTip(), QStringLiteral("着信件数を集計して印刷します。"));
        window->findChild<QDateEdit*>("DateTimePicker1")->setDate(QDate(2026, 3, 1));
        QDate from;
        QDate to;
        QString title;
        // Same timer pattern: the totals dialog is read and closed from inside its own modal loop.
        QTimer::singleShot(0, window.get(), [&] {
            auto* dialog = qobject_cast<TfrmTotal*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            title = dialog->windowTitle();
            from = dialog->findChild<QDateEdit*>("dtpFrom")->date();
            to = dialog->findChild<QDateEdit*>("dtpTo")->date();
            dialog->close();
        });
        button->click();
        QCOMPARE(title, QStringLiteral("集計印刷"));
        QCOMPARE(from, QDate(2026, 3, 1));
        // The totals window opens with both bounds on the call list's day.
        QCOMPARE(to, QDate(2026, 3, 1));
    }

    void hintsGoToFirstPanel()
    {
        MsgBox::setNextAnswer(MsgBox::No);
        auto window = createWindow();
        // A status tip sent to the window lands in panel 0. The same text is `btnPort`'s tooltip,
        // so a button's hint reaches this panel.
        QStatusTipEvent tip(QStringLiteral("アダプタと通信するポートの設定を行います。"));
        QCoreApplication::sendEvent(window.get(), &tip);
        QCOMPARE(window->statusText(0),
                 QStringLiteral("アダプタと通信するポートの設定を行います。"));
        QCOMPARE(window->findChild<QPushButton*>("btnPort")->toolTip(), tip.tip());
    }

    // An error that escapes an event handler reaches the application-wide handler: it is
    // logged and shown, a lost connection is opened again, and the program goes on.
    void escapedErrorIsShownAndLogged_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("ordinary error") << 0 << QStringLiteral("集計に失敗しました。");
        // The connection-lost row uses the database code that triggers a reconnect.
        QTest::newRow("connection lost")
            << FbCode::kLostDbConnection << QStringLiteral("connection lost to database");
    }

    void escapedErrorIsShownAndLogged()
    {
        QFETCH(int, code);
        QFETCH(QString, message);
        MsgBox::setNextAnswer(MsgBox::No);
        auto window = createWindow();
        // The start's port box is cleared, so the comparison sees only the error box.
        MsgBox::clearShown();
        Failing failing(code, message);
        QEvent event(QEvent::User);
        // The throw leaves `Failing::event` without a result, and `sendEvent` returns false once
        // the handler of the `TRingmateApp` in `main` has taken the error.
        QVERIFY(!QCoreApplication::sendEvent(&failing, &event));
        QCOMPARE(MsgBox::shownSoFar(), QStringList{"Error: " + message});
        const QString log = logText();
        // Both log lines are expected in both rows, so the ordinary error also reaches the
        // reconnect step.
        QVERIFY(log.contains("This is on AppException Proc., E.Message=" + message));
        QVERIFY(log.contains("TfrmMain.ReDBConnect ErrorMsg=" + message));
        // The database is connected again and answers a query, so the program goes on after the
        // error.
        QVERIFY(m_dm->IBDatabase1().connected());
        QCOMPARE(m_dm->GetUserName(QStringLiteral("admin")), QStringLiteral("管理者"));
    }

    // A database that cannot be opened: one box with the three-line message, and the start
    // is given up without any clean-up: no per-user values, no log purge.
    void unusableDatabaseAbandonsStart()
    {
        // An old log file and a missing per-user file are set up so that any clean-up at the end
        // would show: the log would be purged or the values written.
        QFile::remove(userValuesFile());
        const QString oldLog = Folders::logFolder() + "/old.txt";
        QFile old(oldLog);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.setFileTime(QDateTime::currentDateTime().addDays(-200),
                        QFileDevice::FileModificationTime);
        old.close();

        AppSettings& s = gSettings();
        s.lan = false;
        // An embedded database path in a folder that does not exist, with LAN off.
        s.dbPathSetting = TestEnv::root() + "/missing/RINGMATEDB.FDB";
        s.dbPath = s.dbPathSetting;
        // "Ok" answers the one error box.
        MsgBox::setNextAnswer(MsgBox::Ok);
        auto window = createWindow();
        QVERIFY(window->startupAbandoned());
        const QStringList shown = MsgBox::shownSoFar();
        QCOMPARE(shown.size(), 1);
        QVERIFY(shown.first().startsWith(
            "Error: データベースへの接続に失敗しました。\r\nringmate3.iniファイルの設定を確認して"
            "ください。\r\n"));
        // The box carries more text after the fixed lines, so its full length passes 60
        // characters.
        QVERIFY(shown.first().size() > 60);
        // After an abandoned start, `showAtStart` leaves the window hidden.
        window->showAtStart();
        QVERIFY(!window->isVisible());
        window.reset();
        QVERIFY(!QFile::exists(userValuesFile()));
        QVERIFY(QFile::exists(oldLog));
    }

    // The per-user file is removed after construction, so its presence afterwards shows that
    // `endSession` wrote it. `FormDestroy` is logged once even though the window is destroyed
    // later, so the end's work does not run twice.
    void endOfSessionCleansUpOnce()
    {
        MsgBox::setNextAnswer(MsgBox::No);
        auto window = createWindow();
        QFile::remove(userValuesFile());
        QSignalSpy closed(window.get(), &TfrmMain::closed);
        const int before = logText().count("TfrmMain.FormDestroy");
        window->endSession();
        QCOMPARE(closed.count(), 1);
        QVERIFY(QFile::exists(userValuesFile()));
        QVERIFY(!window->lines().supervisionTimerActive());
        window.reset();
        QCOMPARE(logText().count("TfrmMain.FormDestroy"), before + 1);
    }

    // With the login screen on, the program starts only for a user who logged in: through
    // the login dialog, or silently with the credentials the program handed to the copy it
    // started again (which then leave the environment).
    void loginAtStart_data()
    {
        // A null handover password means nothing is handed over, and a null typed password means
        // the dialog is closed. An empty string is a real password, the one that works for admin
        // in this database: the "stale" row fails the handover, then succeeds in the dialog with
        // "".
        QTest::addColumn<QString>("relaunchPassword");
        QTest::addColumn<QString>("typedPassword");
        QTest::addColumn<bool>("dialogShown");
        QTest::addColumn<bool>("started");
        QTest::newRow("dialog, right password") << QString() << "" << true << true;
        QTest::newRow("dialog closed") << QString() << QString() << true << false;
        QTest::newRow("started again by the program") << "" << QString() << false << true;
        QTest::newRow("started again, credentials no longer hold") << "stale"
                                                                   << "" << true << true;
    }

    void loginAtStart()
    {
        QFETCH(QString, relaunchPassword);
        QFETCH(QString, typedPassword);
        QFETCH(bool, dialogShown);
        QFETCH(bool, started);
        gSettings().loginAuth = true;
        // Clears the logged-in user and the throttle, so failures left by earlier rows cause no
        // wait.
        gLoginUser() = TUser();
        LoginThrottle::recordSuccess();
        if (!relaunchPassword.isNull())
            handOverAsFromAnEarlierCopy(QByteArray("admin\0", 6) + relaunchPassword.toUtf8());
        bool shown = false;
        // Replaces the login dialog for this start. The hook reports whether it was called and
        // returns true only when the dialog was accepted.
        TfrmMain::setLoginDialog([&](TdmCmn& dm, QWidget* parent) {
            shown = true;
            TfrmLogin dialog(dm, parent);
            // Fills the dialog from inside its own modal loop. A null typed password closes it
            // instead, which counts as not accepted.
            QTimer::singleShot(0, &dialog, [&dialog, typedPassword] {
                if (typedPassword.isNull()) {
                    dialog.close();
                    return;
                }
                dialog.findChild<QLineEdit*>("edtUserId")->setText("admin");
                dialog.findChild<QLineEdit*>("edtPwd")->setText(typedPassword);
                dialog.findChild<QPushButton*>("btnOk")->click();
            });
            return dialog.exec() == QDialog::Accepted;
        });
        // The port question comes only when the start goes on, so its answer is queued only then.
        if (started)
            MsgBox::setNextAnswer(MsgBox::No); // the listened port that does not exist
        auto window = createWindow();
        // The hook and `loginAuth` are reset right after construction, so no later test starts
        // behind a login.
        TfrmMain::setLoginDialog({});
        gSettings().loginAuth = false;
        QCOMPARE(shown, dialogShown);
        QCOMPARE(!window->startupAbandoned(), started);
        QCOMPARE(gLoginUser().USERID, started ? QString("admin") : QString());
        // The variable is gone after the start, whether this row set it or not.
        QVERIFY(qEnvironmentVariableIsEmpty("RINGMATE_HANDOVER_FD"));
        window.reset();
        MsgBox::clearShown();
    }

    // "環境設定" opens the settings dialog; resident mode switches at once.
    void setupButtonSwitchesResidentMode()
    {
        // With no notification area, resident mode only changes the close button's text here, so
        // nothing is hidden.
        TfrmMain::setTrayAvailabilityForTest(0);
        MsgBox::setNextAnswer(MsgBox::No);
        auto window = createWindow();
        auto* close = window->findChild<QPushButton*>("btnClose");
        for (bool resident : {true, false}) {
            // A new timer each round catches that round's settings dialog.
            QTimer::singleShot(0, this, [resident] {
                auto* dialog = qobject_cast<TfrmSet*>(QApplication::activeModalWidget());
                QVERIFY(dialog);
                dialog->findChild<QCheckBox*>("chkJouchu")->setChecked(resident);
                dialog->findChild<QPushButton*>("btnOK")->click();
            });
            window->findChild<QPushButton*>("btnSetup")->click();
            QCOMPARE(gSettings().jouchu, resident);
            // The caption changes as soon as the dialog closes: "閉じる" in resident mode, "閉じる(&X)"
            // without it.
            QCOMPARE(close->text(),
                     resident ? QStringLiteral("閉じる") : QStringLiteral("閉じる(&X)"));
        }
        // After the last round turns resident mode off, the ini file holds "0".
        QCOMPARE(IniRead("BASIC", "JOUCHU"), QString("0"));
    }

    // "担当者登録" opens the user editor; a user registered there is offered at once.
    void userMenuItemRegistersUsers()
    {
        MsgBox::setNextAnswer(MsgBox::No);
        auto window = createWindow();
        // Checked in the window's master cache, not in the database, so the cache has to be
        // refreshed after the editor closes.
        QVERIFY(!window->masterCache().userIds.contains("kato"));
        QTimer::singleShot(0, this, [] {
            auto* dialog = qobject_cast<TfrmUser*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->findChild<QLineEdit*>("edtId")->setText("kato");
            dialog->findChild<QLineEdit*>("edtName")->setText("加藤");
            dialog->findChild<QComboBox*>("cbxAuth")->setCurrentIndex(0);
            dialog->findChild<QPushButton*>("btnInsert")->click();
            dialog->findChild<QPushButton*>("btnClose")->click();
        });
        window->findChild<QAction*>("itemUser")->trigger();
        QVERIFY(window->masterCache().userIds.contains("kato"));
        QVERIFY(window->masterCache().userNames.contains(QStringLiteral("加藤")));
    }

    // "対応区分登録" and "対応結果登録" open their editors; a row registered there is offered
    // at once, one deleted there is no longer offered.
    void supportMasterMenuItems_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("types");
        QTest::newRow("types") << "itemAcceptType" << true;
        QTest::newRow("results") << "itemAcceptResult" << false;
    }

    void supportMasterMenuItems()
    {
        QFETCH(QString, item);
        QFETCH(bool, types);
        MsgBox::setNextAnswer(MsgBox::No);
        auto window = createWindow();
        const auto names = [&] {
            return types ? window->masterCache().typeNames : window->masterCache().resultNames;
        };
        QVERIFY(!names().contains(QStringLiteral("訪問")));
        QTimer::singleShot(0, this, [] {
            auto* dialog = qobject_cast<TfrmAcceptMaster*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            // Inserts 0007 "訪問", then deletes 0001. The delete's confirmation is answered with
            // "Ok" queued just before the click.
            dialog->findChild<QLineEdit*>("edtId")->setText("0007");
            dialog->findChild<QLineEdit*>("edtName")->setText(QStringLiteral("訪問"));
            dialog->findChild<QPushButton*>("btnInsert")->click();
            dialog->findChild<QLineEdit*>("edtId")->setText("0001");
            MsgBox::setNextAnswer(MsgBox::Ok);
            dialog->findChild<QPushButton*>("btnDelete")->click();
            dialog->findChild<QPushButton*>("btnClose")->click();
        });
        QAction* action = window->findChild<QAction*>(item);
        QVERIFY(action->isEnabled());
        action->trigger();
        QVERIFY(names().contains(QStringLiteral("訪問")));
        // After insert and delete, the list holds three entries: the empty one, 0002 and 0007.
        QCOMPARE(names().size(), 3); // the empty entry, 0002 and 0007
    }

    void restartEndsAndAsksForRelaunch()
    {
        MsgBox::setNextAnswer(MsgBox::No);
        auto window = createWindow();
        QSignalSpy closed(window.get(), &TfrmMain::closed);
        // A restart ends the window like "終了" and also leaves a relaunch request behind.
        window->restartProgram();
        QCOMPARE(closed.count(), 1);
        QVERIFY(Foundation::relaunchRequested());
        // The request is cleared so the later tests and the test's exit find none pending.
        Foundation::cancelRelaunch();
    }

    // A database without the search indexes gets them at start, under the notice window.
    void indexNoticeShownWhileIndexesAreBuilt()
    {
        // A new database without the search indexes, used by the settings for this test only.
        TempDatabase fresh;
        fresh.useInSettings();
        bool seen = false;
        // A zero-interval timer polls the top-level windows while the window is being built. It
        // can fire only if construction processes events, and it records whether the notice was up
        // with its title.
        QTimer watch;
        watch.setInterval(0);
        connect(&watch, &QTimer::timeout, this, [&seen] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (widget->objectName() == "frmIndexAlert" && widget->isVisible())
                    seen = widget->windowTitle() == QStringLiteral("ringmate  データベース処理");
            }
        });
        watch.start();
        MsgBox::setNextAnswer(MsgBox::No);
        // A new database gets the same two questions as the first start in `initTestCase`, both
        // declined.
        MsgBox::setNextAnswer(MsgBox::No);
        auto window = createWindow();
        watch.stop();
        QVERIFY(!window->startupAbandoned());
        QVERIFY(seen);
        // The notice window must no longer exist once the start is done.
        for (QWidget* widget : QApplication::topLevelWidgets())
            QVERIFY(widget->objectName() != "frmIndexAlert");
        // The window and the database object go before `fresh` is destroyed at the end of this
        // scope.
        window.reset();
        m_dm.reset();
    }

    void orderlyEndWritesUserValuesAndPurges()
    {
        const QString oldLog = Folders::logFolder() + "/old2.txt";
        QFile old(oldLog);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // A log file 101 days old has to be removed by an ordinary start and end.
        old.setFileTime(QDateTime::currentDateTime().addDays(-101),
                        QFileDevice::FileModificationTime);
        old.close();
        MsgBox::setNextAnswer(MsgBox::No);
        auto window = createWindow();
        // Destroying the window is the orderly end, which writes the per-user values and purges
        // old logs.
        window.reset();
        QVERIFY(QFile::exists(userValuesFile()));
        QVERIFY(!QFile::exists(oldLog));
    }
};

int main(int argc, char** argv)
{
    // The test environment is set up before the application object is built.
    TestEnv::setUp();
    // Exceptions that escape event handlers reach the program's handler because of this
    // `TRingmateApp`; `escapedErrorIsShownAndLogged` depends on it.
    TRingmateApp app(argc, argv);
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_main_window.moc"
