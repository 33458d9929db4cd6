#include "ringmate_u.h"

#include "TelComMain.h"
#include "accept_master_u.h"
#include "act_search_u.h"
#include "app_error.h"
#include "app_icons.h"
#include "authority.h"
#include "clock.h"
#include "cust_lists.h"
#include "cust_opt_u.h"
#include "db_backup.h"
#include "diag_log.h"
#include "dm_cmn_u.h"
#include "ext_link.h"
#include "fb_client.h"
#include "folders.h"
#include "foundation.h"
#include "fra_cust_u.h"
#include "host_facts.h"
#include "index_alert_u.h"
#include "index_statistics.h"
#include "ini_file.h"
#include "line_set.h"
#include "logExport_u.h"
#include "logdel_u.h"
#include "login_throttle.h"
#include "memo_u.h"
#include "msg_box.h"
#include "ringmate_app.h"
#include "screen_place.h"
#include "set_port_u.h"
#include "set_u.h"
#include "settings.h"
#include "single_instance.h"
#include "speech.h"
#include "total_u.h"
#include "user_u.h"
#include "version.h"
#include "web_board.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMetaMethod>
#include <QPixmapCache>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QUrl>

#include <algorithm>

namespace {

constexpr int kPaintCacheKb = 2048;

// Shows TfrmIndexAlert while the start-up upgrade builds the search indexes.
class IndexAlertNotice : public SchemaUpgradeNotice
{
public:
    void showIndexAlert() override
    {
        m_window = std::make_unique<TfrmIndexAlert>();
        m_window->showNow();
    }
    void processEvents() override
    {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    void hideIndexAlert() override { m_window.reset(); }

private:
    std::unique_ptr<TfrmIndexAlert> m_window;
};

QString errorText(const std::exception& error)
{
    if (const auto* appError = dynamic_cast<const AppError*>(&error))
        return appError->message();
    return QString::fromUtf8(error.what());
}

const QString kCaption = QStringLiteral("ringmate３");

TfrmMain::LoginDialog gLoginDialog;

struct GridColumn
{
    const char* header;
    int width;
};

// Sets the columns only: the rows a list already shows stay (the port dialog rebuilds the
// columns of a filled call list).
void setUpGrid(QTableWidget* grid, const GridColumn* columns, int shown, int total)
{
    grid->setColumnCount(total);
    for (int i = 0; i < total; ++i) {
        if (i < shown) {
            grid->setHorizontalHeaderItem(
                i, new QTableWidgetItem(QString::fromUtf8(columns[i].header)));
            grid->setColumnWidth(i, columns[i].width);
        }
        grid->setColumnHidden(i, i >= shown || columns[i].width < 0);
    }
}

} // namespace

TfrmMain::TfrmMain(TdmCmn& dm, const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent)
    , m_dm(dm)
    , m_lines(new TLineSet(this))
    , m_pipeline(new TCallPipeline(this))
    , m_display(new TCallHandOver([this](const TRecordedCall& call) { displayCall(call); }, this))
    , m_memo(std::make_unique<TfrmMemo>(this))
{
    // The style keeps a picture of each painted control size in the pixmap cache; with card
    // pages opened and closed all day, Qt's default of 10 MB fills with sizes long gone.
    QPixmapCache::setCacheLimit(kPaintCacheKb);
    buildLayout();
    FormCreate(arguments);
    updateMemoButton();
    ScreenPlace::setKeptClear([this] { return numberRowArea(); });
}

TfrmMain::~TfrmMain()
{
    ScreenPlace::setKeptClear(nullptr);
    FormDestroy();
    TRingmateApp::setErrorHandler(nullptr);
}

bool TfrmMain::startsHidden() const
{
    return gSettings().jouchu && gSettings().jouchuKidou;
}

void TfrmMain::showAtStart()
{
    if (m_noCleanUp)
        return;
    if (startsHidden()) {
        if (!m_iconPresent)
            showMinimized();
        return;
    }
    if (m_registry.windowState == 2)
        showMaximized();
    else
        show();
}

QString TfrmMain::statusText(int panel) const
{
    return m_panels[panel]->text();
}

void TfrmMain::FormCreate(const QStringList& arguments)
{
    LogDetail("TfrmMain.FormCreate");
    logHostFacts();

    m_noCleanUp = false;
    TRingmateApp::setErrorHandler([this](const std::exception& error) { AppException(error); });
    setMinimumSize(kDesignWidth, kDesignHeight);

    DateTimePicker1->setDate(Clock::now().date());
    ImgTitle2->hide();
    PageMain->setCurrentIndex(0);
    PageMenu->setCurrentIndex(0);
    setWindowTitle(kCaption);
    edtCall->clear();
    pnlCallName->clear();

    m_iconPresent = false;
    if (gSettings().jouchu)
        EnterJouchu();

    if (auto* app = qobject_cast<TRingmateApp*>(QCoreApplication::instance()))
        connect(app, &TRingmateApp::terminationRequested, this, &TfrmMain::endOnSignal);
    if (!InitTables())
        return;
    // The lines answer and record every call from here on, whether or not anybody logs in;
    // the login only gates the window, which shows the calls kept meanwhile afterwards.
    m_display->hold();
    connectCalls();
    connect(m_lines, &TLineSet::warningChanged, this, &TfrmMain::showLineWarning);
    connect(m_lines, &TLineSet::lineError, this, &TfrmMain::showLineError);
    const QString lineProblem = gSettings().isClient() ? QString() : m_lines->openLines();
    m_lines->setSupervision(!gSettings().isClient());
    if (!checkLogin(arguments)) {
        stopCalls();
        closeDatabase();
        return;
    }
    ReadRegistry();

    startIndexStatistics();
    connectLink();
    if (!lineProblem.isEmpty())
        askPortSetting(lineProblem);

    btnCall->setToolTip(QString());
    btnCall->setStatusTip(QString());
    btnPort->setToolTip(QStringLiteral("アダプタと通信するポートの設定を行います。"));
    btnPort->setStatusTip(btnPort->toolTip());
    InitLogGrid();
    m_panels[2]->setText(versionText());
    // The version stays readable whatever the notes beside it say.
    m_panels[2]->setMinimumWidth(m_panels[2]->sizeHint().width());
    m_itemDetailLog->setChecked(DiagLog::detailEnabled());
    m_itemOpenLog->setEnabled(DiagLog::currentLogExists());

    if (!gSettings().useAccept)
        PageMain->removeTab(PageMain->indexOf(tabAccept));
    m_cache.loadAll(m_dm, Clock::now().date());
    InitAcceptGrid();
    loadBanner();
    applyMode();
    connectLists();
    connectPages();
    connect(&m_bringTimer, &QTimer::timeout, this, &TfrmMain::bringTick);
    m_dailyBackupTimer.setSingleShot(true);
    connect(&m_dailyBackupTimer, &QTimer::timeout, this, &TfrmMain::runDailyBackup);
    planDailyBackup();
    MakeLogGrid();
    if (gSettings().useAccept)
        MakeAcceptGrid();
    applyAuthority();

    connect(btnClose, &QPushButton::clicked, this, &TfrmMain::btnCloseClick);
    connect(btnClose2, &QPushButton::clicked, this, &TfrmMain::btnCloseClick);
    connect(btnPort, &QPushButton::clicked, this, &TfrmMain::btnPortClick);
    connect(BtnExport, &QPushButton::clicked, this, &TfrmMain::BtnExportClick);
    connect(BitDelete, &QPushButton::clicked, this, &TfrmMain::BitDeleteClick);
    connect(btnRecorderSet, &QPushButton::clicked, this, &TfrmMain::btnRecorderSetClick);
    connect(btnHistorySearch, &QPushButton::clicked, this, &TfrmMain::btnHistorySearchClick);
    connect(btnPrint, &QPushButton::clicked, this, &TfrmMain::btnPrintClick);
    connect(btnSetup, &QPushButton::clicked, this, &TfrmMain::btnSetupClick);
    connect(btnHelp, &QPushButton::clicked, this, &TfrmMain::btnHelpClick);
    connect(btnMaster, &QPushButton::clicked, this, &TfrmMain::showPopMaster);
    // The support masters: after the editor closes the caches are reloaded and the other PCs
    // told, so the support records everywhere offer the new names.
    for (const TSupportMaster master : {TSupportMaster::Type, TSupportMaster::Result}) {
        const char* item = master == TSupportMaster::Type ? "itemAcceptType" : "itemAcceptResult";
        connect(PopMaster->findChild<QAction*>(QLatin1String(item)), &QAction::triggered, this,
                [this, master] {
                    LogDetail(master == TSupportMaster::Type ? "TfrmMain.itemAcceptTypeClick"
                                                             : "TfrmMain.itemAcceptResultClick");
                    {
                        TfrmAcceptMaster dialog(m_dm, master, this);
                        dialog.exec();
                    }
                    TUpTable flags;
                    flags.supportTypes = master == TSupportMaster::Type;
                    flags.supportResults = master == TSupportMaster::Result;
                    RefreshTables(flags);
                });
    }
    // The supplementary customer fields: the cards opened afterwards take the new definitions
    // and choices, and so do the other PCs.
    connect(PopMaster->findChild<QAction*>(QStringLiteral("itemCustOption")), &QAction::triggered,
            this, [this] {
                LogDetail("TfrmMain.itemCustOptionClick");
                {
                    TfrmCustOption dialog(m_dm, this);
                    dialog.exec();
                }
                TUpTable flags;
                flags.optionDefinitions = true;
                flags.optionChoices = true;
                RefreshTables(flags);
            });
    connect(btnCustInfo, &QPushButton::clicked, this, &TfrmMain::btnCustInfoClick);
    connect(btnTelBook, &QPushButton::clicked, this, &TfrmMain::btnTelBookClick);
    connect(btnMemo, &QPushButton::clicked, this, &TfrmMain::btnMemoClick);
    connect(m_itemDetailLog, &QAction::triggered, this, &TfrmMain::toggleDetailLog);
    connect(m_itemOpenLog, &QAction::triggered, this, &TfrmMain::openLogFile);
    connect(statusBar(), &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        m_itemOpenLog->setEnabled(DiagLog::currentLogExists());
        m_statusMenu->popup(statusBar()->mapToGlobal(at));
    });
    connect(BitBtn1, &QToolButton::clicked, this,
            [this] { DateTimePicker1->setDate(DateTimePicker1->date().addDays(-1)); });
    connect(BtnNextDay, &QToolButton::clicked, this,
            [this] { DateTimePicker1->setDate(DateTimePicker1->date().addDays(1)); });
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::commitDataRequest, this, &TfrmMain::endSession);
    m_startupDone = true;
    m_display->release();
}

void TfrmMain::logHostFacts()
{
    LogDetail("gComputerName=" + Folders::computerName());
    LogDetail("gIpAddress=" + HostFacts::hostAddress());
    LogDetail("gWindowsUserName=" + HostFacts::userName());
    LogDetail("gExeDir=" + QCoreApplication::applicationDirPath());
    LogDetail("OS=" + HostFacts::osText());
    LogDetail("TelCom Version=" + QString::fromLatin1(TTelCom::kVersion));
}

// The first statement of the upgrade opens the connection, so an unreachable database or a
// wrong path surfaces here. Start-up is then abandoned without any clean-up.
bool TfrmMain::InitTables()
{
    try {
        IndexAlertNotice notice;
        m_dm.EnsureDatabaseFile(&notice);
        TDbBackup::endAbandonedBackupState(m_dm.IBDatabase1(), m_dm.databasePath());
        if (!gSettings().isClient())
            TDbBackup::removeLeftoverCopy(gSettings().autoBackupPath, m_dm.databasePath());
        m_lines->setPortNos(m_dm.InitTables(&notice));
        return true;
    } catch (const std::exception& e) {
        MsgBox::show(MsgBox::Kind::Error,
                     QStringLiteral("データベースへの接続に失敗しました。\r\n"
                                    "ringmate3.iniファイルの設定を確認してください。\r\n") +
                         errorText(e));
        closeDatabase();
        m_noCleanUp = true;
        return false;
    }
}

void TfrmMain::closeDatabase()
{
    if (!m_dm.IBDatabase1().connected())
        return;
    try {
        m_dm.IBDatabase1().close();
    } catch (const std::exception& e) {
        LogError("dmCmn.IBDatabase1.Close error " + errorText(e));
    }
}

namespace {

// The end after a termination signal is over within the four seconds the signal watcher
// allows (a session's end waits five): the automatic backup may take the first part of it,
// the engine's detach gets what is left, at least half a second and at most two and a half.
constexpr int kSignalEndMs = 3600;
constexpr int kSignalBackupBudgetMs = 2500;
constexpr int kDetachWaitMs = 2500;
constexpr int kLeastDetachWaitMs = 500;

// The login handed to a copy started again: user ID and password, a zero byte between.
QByteArray loginHandOver(const TUser& user)
{
    return user.USERID.isEmpty() ? QByteArray()
                                 : user.USERID.toUtf8() + '\0' + user.PASSWD.toUtf8();
}

} // namespace

// With LOGIN_AUTH on, a user ID and password given as the two program arguments log in
// without the dialog; a wrong pair ends the program. A copy started again by the program
// itself is handed the user's login by the copy before it (never on its command line or in
// its environment) and logs in with it; when it no longer holds, the login dialog decides,
// as it does without credentials. Refused: the program ends.
bool TfrmMain::checkLogin(const QStringList& arguments)
{
    // Taken at once, so no program started later inherits the pipe.
    const QByteArray handOver = Foundation::takeHandOver();
    const qsizetype split = handOver.indexOf('\0');
    const QString relaunchUser = split > 0 ? QString::fromUtf8(handOver.left(split)) : QString();
    const QString relaunchPassword = QString::fromUtf8(handOver.mid(split + 1));
    if (!gSettings().loginAuth)
        return true;
    if (arguments.size() == 2 && arguments[0].toLower() != QLatin1String("/s")) {
        if (credentialLogin(arguments[0], argumentPassword(arguments[1]), true))
            return true;
        LogDetail("reboot Halt");
    } else if ((!relaunchUser.isEmpty() &&
                credentialLogin(relaunchUser, relaunchPassword, false)) ||
               LoginCheck()) {
        return true;
    }
    m_noCleanUp = true;
    return false;
}

// "-" in place of the password reads it from the first line of standard input (a pipe or a
// file readable by its owner only), so that it appears in no process list.
QString TfrmMain::argumentPassword(const QString& argument)
{
    if (argument != QLatin1String("-"))
        return argument;
    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return QString();
    QByteArray line = input.readLine(4096);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

// Wrong tries in a row make the next one wait; a try during the wait is refused unchecked.
bool TfrmMain::credentialLogin(const QString& userId, const QString& password, bool warn)
{
    const int wait = LoginThrottle::secondsToWait();
    if (wait > 0) {
        LogDetail("TfrmMain.credentialLogin refused during the wait after failed logins");
        if (warn)
            MsgBox::show(MsgBox::Kind::Warning,
                         QStringLiteral("ログインの失敗が続いたため、%1 秒待ってからもう一度"
                                        "起動してください。")
                             .arg(wait));
        return false;
    }
    if (m_dm.CheckUserLogin(userId, password, gLoginUser())) {
        LoginThrottle::recordSuccess();
        return true;
    }
    LoginThrottle::recordFailure();
    if (warn)
        MsgBox::show(MsgBox::Kind::Warning, LoginThrottle::refusedMessage());
    return false;
}

bool TfrmMain::LoginCheck()
{
    if (!gLoginDialog) {
        LogError("TfrmMain.LoginCheck: no login dialog is available, the start is refused");
        MsgBox::show(MsgBox::Kind::Error,
                     QStringLiteral("ログイン画面を表示できないため起動できません。"));
        return false;
    }
    return gLoginDialog(m_dm, this);
}

void TfrmMain::setLoginDialog(LoginDialog dialog)
{
    gLoginDialog = std::move(dialog);
}

void TfrmMain::ReadRegistry()
{
    m_registry = MainRegistry::read(kDesignWidth, kDesignHeight);
    const QRect normal(m_registry.left, m_registry.top, qMax(m_registry.width, kDesignWidth),
                       qMax(m_registry.height, kDesignHeight));
    // The stored position is the inner one (what WriteRegistry takes), so it is restored as
    // the inner one: the window opens where it was, not lower by its title bar.
    if (m_registry.windowState == 1 && ScreenPlace::reachable(normal)) {
        setGeometry(normal);
    } else {
        const QScreen* screen = QGuiApplication::primaryScreen();
        resize(normal.size());
        move(screen ? screen->availableGeometry().topLeft() : QPoint(0, 0));
    }
    if (m_registry.actWidth > 0 && m_registry.actWidth < width())
        splAccept->setSizes({m_registry.actWidth, width() - m_registry.actWidth});
}

void TfrmMain::WriteRegistry()
{
    if (isMaximized())
        m_registry.windowState = 2;
    else if (isMinimized())
        m_registry.windowState = 3;
    else
        m_registry.windowState = 1;
    const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
    m_registry.left = normal.left();
    m_registry.top = normal.top();
    m_registry.width = normal.width();
    m_registry.height = normal.height();
    // A list that was never shown has no width of its own yet: the stored one stays.
    if (m_supportPageShown)
        m_registry.actWidth = sgdAccept->width();
    m_registry.write();
}

QString TfrmMain::versionText() const
{
    QString mark = QStringLiteral(" (スタンドアロン)");
    if (gSettings().isClient())
        mark = QStringLiteral(" (クライアント)");
    else if (gSettings().isServer())
        mark = QStringLiteral(" (サーバー)");
    return programVersionCaption() + mark;
}

void TfrmMain::applyMode()
{
    btnRecorderSet->setVisible(!gSettings().isClient());
}

void TfrmMain::InitLogGrid()
{
    static const GridColumn columns[] = {
        {"発着信日時", 149}, {"電話番号", 118}, {"区分", 50}, {"ポート", 50},
        {"顧客名", 159},     {"メモ", 193},     {"対応", 35},
    };
    setUpGrid(sgdLog, columns, 7, 10);
    sgdLog->setColumnHidden(3, !ShowsPortColumn());
    sgdLog->setColumnHidden(6, !gSettings().useAccept);
    // The memo column takes the width the others leave, so the list needs no sideways
    // scrolling at the window's design size.
    sgdLog->horizontalHeader()->setStretchLastSection(false);
    sgdLog->horizontalHeader()->setSectionResizeMode(CustLists::LogMemo, QHeaderView::Stretch);
}

bool TfrmMain::ShowsPortColumn() const
{
    int configuredPorts = 0;
    for (const QString& port : m_lines->GstrCommXPortNos())
        configuredPorts += port.isEmpty() ? 0 : 1;
    return configuredPorts >= 2;
}

void TfrmMain::InitAcceptGrid()
{
    static const GridColumn columns[] = {
        {"日時", 124}, {"顧客名", 100}, {"件名", 100}, {"区分", 80}, {"結果", 80}, {"対応者", 80},
    };
    setUpGrid(sgdAccept, columns, 6, 10);
}

void TfrmMain::loadBanner()
{
    const QString path = Folders::bannerPicture();
    if (!QFileInfo::exists(path))
        return;
    QPixmap banner(path);
    if (banner.isNull())
        return;
    ImgTitle->setScaledContents(gSettings().bannerStretch);
    ImgTitle->setPixmap(banner);
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    LogDetail("TfrmMain.FormShow");
    // The newest call is selected; the empty row of a day without calls is not.
    if (sgdLog->currentRow() < 0 && holdsCall(0))
        sgdLog->selectRow(0);
    sgdLogClick();
    if (PageMain->currentWidget() == tabLog)
        sgdLog->setFocus();
}

// Hints of the control under the mouse go to the first status-bar panel.
bool TfrmMain::event(QEvent* event)
{
    if (event->type() == QEvent::StatusTip) {
        m_panels[0]->setText(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

void TfrmMain::AppException(const std::exception& error)
{
    const QString message = errorText(error);
    LogError("This is on AppException Proc., E.Message=" + message);
    MsgBox::show(MsgBox::Kind::Error, message);
    ReDBConnect(error);
}

void TfrmMain::ReDBConnect(const std::exception& error)
{
    m_dm.ReDBConnect(error);
    // Calls waiting for the database get their chance as soon as it is back.
    if (m_pipeline->waitingCount() > 0 && m_dm.IBDatabase1().connected())
        m_pipeline->retryNow();
}

void TfrmMain::BtnExportClick()
{
    LogDetail("TfrmMain.BtnExportClick");
    TfrmExport::Memory memory{m_registry.expPath,          m_registry.expTaiPath,
                              m_registry.expCustPath,      m_registry.exportDelCrlfTel,
                              m_registry.exportDelCrlfTai, m_registry.exportDelCrlfCust};
    {
        TfrmExport dialog(m_dm.databasePath(), memory, this);
        dialog.setDates(DateTimePicker1->date());
        dialog.exec();
    }
    m_registry.expPath = memory.expPath;
    m_registry.expTaiPath = memory.expTaiPath;
    m_registry.expCustPath = memory.expCustPath;
    m_registry.exportDelCrlfTel = memory.exportDelCrlfTel;
    m_registry.exportDelCrlfTai = memory.exportDelCrlfTai;
    m_registry.exportDelCrlfCust = memory.exportDelCrlfCust;
}

void TfrmMain::BitDeleteClick()
{
    LogDetail("TfrmMain.BitDeleteClick");
    TfrmDelete dialog(m_dm, this);
    connect(&dialog, &TfrmDelete::historyDeleted, this, [this] {
        TUpTable flags;
        flags.callHistory = true;
        RefreshTables(flags);
        ClearNumberBox();
        recomputeIndexStatistics(QStringLiteral("着信履歴の削除"));
    });
    dialog.exec();
}

bool TfrmMain::AutoBackup()
{
    return backUp(false);
}

bool TfrmMain::backUp(bool quietly)
{
    LogDetail(quietly ? "TfrmMain.AutoBackup begin, without a window"
                      : "TfrmMain.AutoBackup begin");
    if (m_runningBackup)
        return false;
    std::unique_ptr<QProgressDialog> progress;
    TDbBackup backup(m_dm.IBDatabase1());
    if (!quietly) {
        progress = std::make_unique<QProgressDialog>(
            QStringLiteral("データベースをバックアップしています..."), QString(), 0, 100, this);
        progress->setWindowTitle(QStringLiteral("バックアップ"));
        progress->setWindowModality(Qt::WindowModal);
        progress->setMinimumDuration(300);
        progress->setAutoClose(false);
        progress->setAutoReset(false);
        connect(&backup, &TDbBackup::progress, progress.get(),
                [bar = progress.get()](qint64 copied, qint64 total) {
                    bar->setValue(total > 0 ? int(copied * 100 / total) : 0);
                });
    }
    const int keptCopies =
        IniReadInt("BASIC", "AUTO_BACKUP_GENERATIONS", TDbBackup::kDefaultKeptCopies);
    m_runningBackup = &backup;
    const TDbBackup::Result result =
        backup.run(gSettings().autoBackupPath, m_dm.databasePath(), keptCopies);
    m_runningBackup = nullptr;
    progress.reset();
    if (m_endingOnSignal)
        endOnSignal();
    const auto tell = [quietly](MsgBox::Kind kind, const QString& text) {
        if (quietly)
            MsgBox::notify(kind, QStringLiteral("毎日の自動バックアップ: ") + text);
        else
            MsgBox::show(kind, text);
    };
    switch (result.outcome) {
    case TDbBackup::Outcome::InvalidFolder:
        tell(MsgBox::Kind::Warning,
             QStringLiteral("バックアップ先が無効です。環境設定画面で有効なバックアップ先を"
                            "確認設定してください。"));
        return false;
    case TDbBackup::Outcome::CopyFailed:
        tell(MsgBox::Kind::Error,
             QStringLiteral(
                 "データファイル 「RINGMATEDB.FDB」 を指定された場所にコピーできませんでした。\n") +
                 result.error);
        return false;
    case TDbBackup::Outcome::Done:
        break;
    }
    LogDetail("TfrmMain.AutoBackup end");
    return true;
}

void TfrmMain::planDailyBackup()
{
    m_dailyBackupTimer.stop();
    m_nextDailyBackup = QDateTime();
    if (gSettings().isClient() || !gSettings().autoBackup)
        return;
    const QString text = IniRead("BASIC", "AUTO_BACKUP_TIME", QStringLiteral("12:00")).trimmed();
    const QTime at = QTime::fromString(text, QStringLiteral("H:mm"));
    if (!at.isValid()) {
        LogError("TfrmMain.planDailyBackup: [BASIC] AUTO_BACKUP_TIME=" + text +
                 " is no time of day (H:mm); no daily backup");
        return;
    }
    const QDateTime now = Clock::now();
    QDateTime next(now.date(), at);
    if (next <= now)
        next = next.addDays(1);
    m_nextDailyBackup = next;
    LogDetail("TfrmMain.planDailyBackup next=" + next.toString(QStringLiteral("yyyy/MM/dd HH:mm")));
    // A timer of at most an hour that looks again, so a clock set forward or back, or a
    // suspended PC, still finds the moment.
    m_dailyBackupTimer.start(int(std::clamp<qint64>(now.msecsTo(next), 1000, 3600 * 1000)));
}

void TfrmMain::runDailyBackup()
{
    if (!m_nextDailyBackup.isValid() || Clock::now() < m_nextDailyBackup) {
        planDailyBackup();
        return;
    }
    // A backup already running (the button's) counts for today.
    if (!m_runningBackup)
        backUp(true);
    planDailyBackup();
}

void TfrmMain::btnRecorderSetClick()
{
    LogDetail("TfrmMain.btnRecorderSetClick");
    if (AutoBackup())
        MsgBox::show(MsgBox::Kind::Information, QStringLiteral("バックアップ完了しました。"));
}

void TfrmMain::btnPrintClick()
{
    LogDetail("TfrmMain.btnPrintClick");
    TfrmTotal dialog(m_dm, this);
    dialog.setDates(DateTimePicker1->date());
    dialog.exec();
}

void TfrmMain::btnHistorySearchClick()
{
    LogDetail("TfrmMain.btnHistorySearchClick");
    if (!m_actSearch) {
        m_actSearch = new TfrmActSearch(m_dm, m_cache, this);
        connect(m_actSearch, &TfrmActSearch::openRequested, this, &TfrmMain::OpenLogTab);
        connect(m_actSearch, &TfrmActSearch::customerChosen, this, &TfrmMain::ClearNumberBox);
    }
    m_actSearch->show();
    m_actSearch->raise();
    m_actSearch->activateWindow();
}

TfrmActSearch* TfrmMain::actSearchWindow() const
{
    return m_actSearch.data();
}

void TfrmMain::OpenLogTab(const QString& custTelNon, int actNo)
{
    LogDetail("TfrmMain.OpenLogTab CUST_TEL_NON=" + custTelNon +
              " ACT_NO=" + QString::number(actNo));
    TfraCust* card = custCard(OpenCustTab(custTelNon));
    if (!card)
        return;
    card->ShowAcceptRecord(actNo);
}

void TfrmMain::btnPortClick()
{
    LogDetail("TfrmMain.btnPortClick");
    m_lines->pauseSupervision();
    struct ResumeSupervision
    {
        TLineSet* lines;
        ~ResumeSupervision()
        {
            if (!gSettings().isClient())
                lines->setSupervision(true);
        }
    } resume{m_lines};
    TfrmSetPort dialog(m_dm, *m_lines, this);
    connect(&dialog, &TfrmSetPort::portsChanged, this, &TfrmMain::InitLogGrid);
    dialog.exec();
}

void TfrmMain::btnSetupClick()
{
    LogDetail("TfrmMain.btnSetupClick");
    bool restart = false;
    {
        TfrmSet dialog(m_dm, this);
        connect(&dialog, &TfrmSet::jouchuChanged, this, [this](bool on) {
            if (on)
                EnterJouchu();
            else
                EndJouchu();
        });
        connect(&dialog, &TfrmSet::useAcceptChanged, this, &TfrmMain::setAcceptPageShown);
        connect(&dialog, &TfrmSet::webBoardChanged, this, [this] { startWebBoard(true); });
        const bool accepted = dialog.exec() == QDialog::Accepted;
        restart = accepted && dialog.restartRequested();
        if (accepted) {
            // Speech switched on: the engine is created now unless it exists.
            if (gSettings().speakEnabled)
                CreateSpeechEngine();
            SetLinkMenuDefault();
            planDailyBackup();
        }
    }
    if (restart)
        restartProgram();
}

void TfrmMain::setAcceptPageShown(bool shown)
{
    const int at = PageMain->indexOf(tabAccept);
    if (shown && at < 0) {
        PageMain->insertTab(1, tabAccept, QStringLiteral("対応履歴"));
        MakeAcceptGrid();
    } else if (!shown && at >= 0) {
        PageMain->removeTab(at);
    }
}

// A user who may set the ports is asked whether to do so now; anybody else is told whom to
// ask.
void TfrmMain::askPortSetting(const QString& problem)
{
    if (!Authority::allows(Authority::Operation::PortSettings)) {
        MsgBox::show(MsgBox::Kind::Error, TLineSet::portProblemForUser(problem));
        return;
    }
    if (TLineSet::askPortSetting(problem))
        btnPortClick();
}

// What a 一般 user may not do is disabled, its hint saying why; the operations refuse by
// themselves as well.
void TfrmMain::applyAuthority()
{
    using Authority::Operation;
    const std::pair<QWidget*, Operation> controls[] = {
        {btnSetup, Operation::Settings},         {btnInterFace, Operation::ExternalLinks},
        {BitDelete, Operation::HistoryDeletion}, {btnMaster, Operation::Masters},
        {btnPort, Operation::PortSettings},
    };
    for (const auto& [control, operation] : controls) {
        const bool allowed = Authority::allows(operation);
        control->setEnabled(allowed);
        if (!allowed) {
            control->setToolTip(Authority::refusal(operation));
            control->setStatusTip(control->toolTip());
        }
    }
}

void TfrmMain::showLineWarning(const QString& text)
{
    const QIcon icon = text.isEmpty() ? AppIcons::normal() : AppIcons::warning();
    QGuiApplication::setWindowIcon(icon);
    setWindowIcon(icon);
    if (m_iconPresent) {
        m_trayIcon->setIcon(icon);
        m_trayIcon->setToolTip(text.isEmpty() ? kCaption : kCaption + " " + text);
    }
    m_panels[1]->setText(text);
}

void TfrmMain::showLineError(const QString& text)
{
    m_panels[0]->setText(text);
}

void TfrmMain::btnHelpClick()
{
    const QString path = QCoreApplication::applicationDirPath() + "/help/index.html";
    if (!QFileInfo::exists(path)) {
        MsgBox::show(MsgBox::Kind::Warning, QStringLiteral("ヘルプファイルが見つかりません。"));
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        MsgBox::show(MsgBox::Kind::Warning, QStringLiteral("プログラムの起動に失敗しました。"));
}

void TfrmMain::showPopMaster()
{
    const QPoint offset(btnCall->width() / 2, btnCall->height() / 2);
    PopMaster->popup(btnMaster->mapToGlobal(QPoint(0, 0)) + offset);
}

void TfrmMain::toggleDetailLog()
{
    m_itemDetailLog->setChecked(DiagLog::toggleDetail());
    m_itemOpenLog->setEnabled(DiagLog::currentLogExists());
}

void TfrmMain::openLogFile()
{
    const QString path = Folders::currentLogFile();
    if (!QFileInfo::exists(path)) {
        MsgBox::show(MsgBox::Kind::Information, QStringLiteral("ログファイルはありません。"));
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    LogDetail("TfrmMain.FormClose");
    // In resident mode a close the program did not ask for itself (the close box, the
    // window manager) only hides the window.
    if (gSettings().jouchu && !m_ending) {
        event->ignore();
        hideToTray();
        return;
    }
    // A close asked for while a backup runs (its progress window blocks the user, not the
    // session's end) waits until the backup has ended.
    if (m_runningBackup) {
        event->ignore();
        return;
    }
    // Nothing typed goes without a question: Cancel keeps the program and every edit.
    if (!m_editsDropAgreed && !confirmDropEdits()) {
        LogDetail("TfrmMain.FormClose cancelled: unsaved edits kept");
        m_ending = false;
        event->ignore();
        return;
    }
    if (gSettings().autoBackup)
        AutoBackup();
    event->accept();
    Q_EMIT closed();
}

void TfrmMain::btnCloseClick()
{
    if (gSettings().jouchu) {
        hideToTray();
        return;
    }
    close();
}

void TfrmMain::endProgram()
{
    m_ending = true;
    close();
}

// The new copy logs the same user in again.
void TfrmMain::restartProgram()
{
    LogDetail("TfrmMain.restartProgram");
    // Unsaved edits kept: the program goes on, and the new settings apply at its next start.
    if (!confirmDropEdits()) {
        LogDetail("TfrmMain.restartProgram cancelled: unsaved edits kept");
        return;
    }
    m_editsDropAgreed = true;
    Foundation::requestRelaunch({}, loginHandOver(gLoginUser()));
    endProgram();
}

void TfrmMain::itemUserClick()
{
    LogDetail("TfrmMain.itemUserClick");
    {
        TfrmUser dialog(m_dm, this);
        dialog.exec();
    }
    TUpTable flags;
    flags.users = true;
    RefreshTables(flags);
}

void TfrmMain::endSession()
{
    FormDestroy();
    Q_EMIT closed();
}

void TfrmMain::endOnSignal()
{
    LogDetail("TfrmMain.endOnSignal");
    if (!m_signalClock.isValid())
        m_signalClock.start();
    m_ending = true;
    m_endingOnSignal = true;
    if (m_runningBackup) {
        // The copy stops at its next block; the backup then ends the database's backup state
        // and comes back here.
        m_signalBackupTried = true;
        m_runningBackup->cancel();
        return;
    }
    if (m_startupDone && gSettings().autoBackup && !m_signalBackupTried) {
        // The automatic backup of an orderly end, as far as the end's deadline allows: a copy
        // that does not fit is stopped, and the previous backup stays as it was. The backup
        // comes back here when it has ended.
        m_signalBackupTried = true;
        QTimer::singleShot(kSignalBackupBudgetMs, this, [this] {
            if (!m_runningBackup)
                return;
            LogError("TfrmMain.endOnSignal: the backup did not fit the end's deadline");
            m_runningBackup->cancel();
        });
        backUp(true);
        return;
    }
    // Before the start-up is complete there is nothing of the session to put away (the window
    // values were not read yet, so writing them would lose the stored ones).
    if (!m_startupDone) {
        m_noCleanUp = true;
        stopCalls();
    }
    FormDestroy();
    // Every connection of the process (the window's, the recorder's, a report's) at once, in a
    // bounded time.
    const int detachWait = int(std::clamp<qint64>(kSignalEndMs - m_signalClock.elapsed(),
                                                  kLeastDetachWaitMs, kDetachWaitMs));
    if (!FbConnection::detachAllForExit(detachWait))
        LogError("TfrmMain.endOnSignal: the database was not detached in time");
    SingleInstance::release();
    TRingmateApp::endProcess();
}

void TfrmMain::FormDestroy()
{
    if (m_cleanedUp)
        return;
    m_cleanedUp = true;
    LogDetail("TfrmMain.FormDestroy");
    if (m_noCleanUp)
        return;
    WriteRegistry();
    m_dailyBackupTimer.stop();
    m_indexStatsTimer.stop();
    m_indexStats.reset();
    stopCalls();
    DisconnectLine();
    m_link->SendEndReq();
    m_speech->Release();
    if (gSettings().jouchu)
        EndJouchu();
    DiagLog::purge(Folders::logFolder(), Clock::now().addDays(-100));
}

void TfrmMain::stopCalls()
{
    m_lines->pauseSupervision();
    m_lines->closeAll();
    if (m_webBoard)
        m_webBoard->stop();
    m_pipeline->shutDown();
}

void TfrmMain::DisconnectLine()
{
    LogDetail("TfrmMain.DisconnectLine");
    edtCall->clear();
    pnlCallName->clear();
}
