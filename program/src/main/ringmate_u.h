#pragma once

#include "call_pipeline.h"
#include "incoming_call.h"
#include "main_registry.h"
#include "master_cache.h"
#include "up_table.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QTimer>

#include <exception>
#include <functional>
#include <memory>

class QButtonGroup;
class QDateEdit;
class QLabel;
class QMetaMethod;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSplitter;
class QSystemTrayIcon;
class QTabWidget;
class QTableWidget;
class QTextEdit;
class QToolButton;
class TCustTabBar;
class TDbBackup;
class TdmCmn;
class TExtLink;
class TfraCust;
class TCallCardPages;
class TSpeech;
class TLanNotify;
class TWebBoard;
class TfrmMemo;
class TfrmActSearch;
class TLineSet;
struct TCustCardSetup;

// The main window of ringmate_main: title area, button pages, number row, call and support
// lists, status bar; the operating modes, resident mode with its notification-area icon,
// the line start-up and supervision, and the orderly shutdown.
//
// Creation runs the start-up steps in order. When the database cannot be used the window
// shows why and marks the start-up as abandoned; the program then ends without running any
// clean-up (no per-user values written, no log purge).
class TIndexStatsKeeper;
class TfrmMain : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr int kDesignWidth = 770;
    static constexpr int kDesignHeight = 688;

    TfrmMain(TdmCmn& dm, const QStringList& arguments, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Start-up was given up; nothing of the window may run any more.
    bool startupAbandoned() const { return m_noCleanUp; }
    // Resident mode with JOUCHU_KIDOU: the window is not shown at start.
    bool startsHidden() const;

    // Shows the window as the program entry does after creation (nothing in hidden start).
    void showAtStart();

    // The status-bar texts: the current hint or last line error, the line warning, the
    // version with the mode mark.
    QString statusText(int panel) const;

    TLineSet& lines() { return *m_lines; }

    // Button and menu actions that tests and other windows call.
    void btnCloseClick();
    void btnPortClick();
    // "データ出力": the export window, its periods on the day of the call list.
    void BtnExportClick();
    // "履歴削除": the deletion window; a deletion refreshes the call lists here and on the
    // clients and empties the number box.
    void BitDeleteClick();
    // Copies the database into the backup folder of the settings (a consistent copy, taken
    // while calls go on being recorded; a progress window blocks the other windows). Shows
    // why when it fails; true when the copy is in place.
    bool AutoBackup();
    // The daily automatic backup of a station that records calls, with AUTO_BACKUP on: at
    // [BASIC] AUTO_BACKUP_TIME ("HH:mm", 12:00 when not set) every day while the program
    // runs, so a copy never depends on how the program ends. It runs quietly (no progress
    // window, nothing takes the keyboard); a failure is told in a notice. Invalid when none
    // is planned.
    QDateTime nextDailyBackup() const { return m_nextDailyBackup; }
    void planDailyBackup();
    void runDailyBackup();
    // "バックアップ": the backup now, confirmed by a message.
    void btnRecorderSetClick();
    bool backupRunning() const { return m_runningBackup != nullptr; }
    // "&S" of the support page: the support-record search, one window at most, shown beside
    // the others.
    void btnHistorySearchClick();
    TfrmActSearch* actSearchWindow() const;
    // Opens the card of `custTelNon` (or activates its page) at its support record `actNo`:
    // the support page of its history shown and the record selected.
    void OpenLogTab(const QString& custTelNon, int actNo);
    // The totals window on the day of the call list.
    void btnPrintClick();
    // "環境設定": the settings dialog; a change that needs it starts the program again.
    void btnSetupClick();
    // The "対応履歴" page shown or hidden (the support-records switch).
    void setAcceptPageShown(bool shown);
    void Open1Click();
    // "終了(&C)": ends the program through the orderly shutdown.
    void endProgram();
    // Ends the program and starts it again (a settings change that needs a restart).
    void restartProgram();
    // "担当者登録": the user master, then the user lists refreshed here and on the clients.
    void itemUserClick();
    // "郵便番号データ取込": asks for a postal-code list file and imports it.
    void itemPostalImportClick();
    // Replaces the postal-code tables with the list in `path` (Japan Post's format) after the
    // user agreed, with a progress window that can cancel; tells the user how it ended.
    // True when the codes were replaced.
    bool ImportPostalFile(const QString& path);
    // The application-wide error handler: logs and shows the error, then reconnects the
    // database when the error says the connection is lost.
    void AppException(const std::exception& error);
    void ReDBConnect(const std::exception& error);
    // Notification-area balloon (resident mode with the icon present).
    void ShowHelpBalloon(const QString& text);
    // The text of the last balloon shown.
    QString balloonText() const { return m_balloonText; }
    // True while the notification-area icon is shown.
    bool trayIconPresent() const;
    // Resident mode on (icon, close buttons that hide) and off again; the settings dialog
    // applies a change of BASIC/JOUCHU at once.
    void EnterJouchu();
    void EndJouchu();
    // Runs the end-of-session clean-up now; later destruction does nothing more.
    void endSession();
    // A termination signal: ends the program at once, asking and saving nothing typed, with
    // the lines closed, the journal flushed and the database detached. A running backup is
    // stopped first (its database state ended).
    void endOnSignal();

    // The login dialog run at start when LOGIN_AUTH is on and no credentials were given:
    // true when the user logged in (it fills gLoginUser()).
    using LoginDialog = std::function<bool(TdmCmn& dm, QWidget* parent)>;
    static void setLoginDialog(LoginDialog dialog);

    // Test seam: the desktop's notification area is present (true), absent (false) or asked
    // of Qt (default).
    static void setTrayAvailabilityForTest(int available);

    // --- Incoming calls ---------------------------------------------------------------------
    // Handler of every line's received number: hands the call with the line's port to the
    // pipeline, which has it on the disk when this returns.
    void TelComReceivedTelNo(int portNo, const QString& telNo);
    // Queues an incoming call; the same entry serves lines, LAN notifications and demo calls.
    // A call without LOG_NO is journaled first.
    void queueIncomingCall(const TCallRequest& call);
    // The pipeline step itself (normally run by the hand-over).
    void TelReceiveProc(const TCallRequest& call);
    TCallPipeline& callPipeline() { return *m_pipeline; }
    // The hand-over of recorded calls to the window's display.
    TCallHandOver& callHandOver() { return *m_display; }
    // Every call taken so far is recorded and shown.
    bool callsSettled() const
    {
        return m_pipeline->idle() && m_display->pending() == 0 && !m_display->stepRunning() &&
               m_callCardsPending == 0;
    }
    // The copy-data message of another program: identifier 1 carries a demo call.
    void OnDemoActivate(int identifier, const QByteArray& data);
    // Announces a call or a change to the LAN clients (sent only by a LAN server).
    void UpdateTelIvent(const QString& message);
    QString lastAnnouncement() const { return m_lastAnnouncement; }
    TLanNotify& lanNotify() { return *m_lanNotify; }
    // The web call board of the station that records the calls (null on a LAN client).
    TWebBoard* webBoard() const { return m_webBoard; }
    QDateTime lastCallTime() const { return m_pipeline->lastCallTime(); }
    // The worker that keeps the index statistics true (null before the start-up is complete).
    TIndexStatsKeeper* indexStatistics() const { return m_indexStats.get(); }
    // True while the caller-name panel flashes after a shown call.
    bool bringRunning() const { return m_bringTimer.isActive(); }
    // True while the title blinks after "再表示".
    bool titleBlinking() const { return m_blinkTimer.isActive(); }

    // --- Speech and linked programs ----------------------------------------------------------
    // Creates the speech engine unless it exists (the settings dialog calls it when speech is
    // switched on); false when there is none.
    bool CreateSpeechEngine();
    TSpeech& speech() { return *m_speech; }
    // Speaks `text` without its blanks; returns at once.
    void Speech(const QString& text);
    // Speaks a reading as an incoming call would announce it.
    void SpeechTest(const QString& reading);
    TExtLink& extLink() { return *m_link; }
    void ExecCustProg(int ifNo, const QString& telNo, int portNo);
    void btnInterFaceClick();
    // The link menu of the customer-information button, rebuilt from the registered programs;
    // SetLinkMenuDefault marks the default program again after a settings change.
    void SetLinkMenu();
    void SetLinkMenuDefault();
    QMenu* linkMenu() const { return PopLinkMenu; }

    // --- Lists -----------------------------------------------------------------------------
    // Refreshes the lists the flags name; abandoned at its next checkpoint when a call comes
    // in. The customer card's entry, RefreshTables, also announces the change to LAN clients.
    void refreshLists(const TUpTable& flags);
    void MakeLogGrid();
    void MakeAcceptGrid();
    void sgdLogClick();
    void sgdLogDblClick(int column);
    void sgdAcceptClick();
    void btnRefreshClick();
    // Opens the card for a customer from a list or an incoming call, and on it the support
    // record `actNo`, or a new one tied to the call `logNo` when `actNo` is empty: nothing for
    // an empty customer number, nor for a read-only look at no particular support record.
    void OpenCustForAccept(const QString& custTelNon, const QString& actNo, const QString& logNo,
                           bool readOnly);
    // The card of an incoming call (the call's customer number and LOG_NO), as
    // OpenCustForAccept opens it, but later: the number box and the caller panel are on the
    // screen first. A page the call finds open is reused; of the pages calls opened and
    // nobody touched, only the newest TCallCardPages::kUntouchedLimit stay (one holding edits
    // not saved always stays).
    void OpenCustForCall(const QString& custTelNon, int logNo);
    int FindCustPageIndex(const QString& custTelNon) const;
    TfraCust* custCard(int pageIndex) const;
    // Closes the customer page at `index` as its close icon does.
    void closeCustPage(int index);
    // The close icon of a customer page: asks first when the card holds edits not saved.
    void closeCustPageByIcon(int index);
    // Before the program ends: when a card holds edits not saved, shows it and asks whether
    // they may be dropped. True when nothing is lost or the user agreed.
    bool confirmDropEdits();
    const TMasterCache& masterCache() const { return m_cache; }

    // Test seam: runs at every checkpoint of a list refresh, before its events are processed.
    static void setRefreshCheckpointForTest(std::function<void()> hook);

    // --- Customer pages ---------------------------------------------------------------------
    // Opens or activates the card for a number (empty: a new blank card); returns its page.
    // With `show` false the page is opened or found but the shown page stays.
    int OpenCustTab(const QString& number, bool show = true);
    // The user is at work on the shown page: typing in a field (not one of a page a call
    // opened and nobody touched yet), holding edits not saved, or in a dialog.
    bool userAtWork() const;
    // F9: the newest page a call opened behind the user's work comes to the front.
    void showMarkedCallPage();
    // The menu of a page's tab (close this, the others, the untouched ones) and the list of
    // all pages beside the tabs.
    void showTabMenu(int index, const QPoint& globalPos);
    QMenu* pageListMenu() const { return m_pageList; }
    // Closes the customer pages `indexes` names; a page holding edits not saved is shown and
    // the user asked first.
    void closeCustPages(QList<int> indexes);
    QList<int> untouchedCallPages() const;
    // Closes the active customer page later (queued), as a card's close request does.
    void PostCloseCustTab();
    // Refreshes the lists the flags name and tells the other stations (a card's change).
    void RefreshTables(const TUpTable& flags);
    void ClearNumberBox();
    // "顧客情報(&I)": the customer card for the number in the number box.
    void btnCustInfoClick();
    // True while the shown page lets the memo button act: the call list, or a customer page
    // whose call history is shown.
    bool memoPageShown() const;
    // Whether the call lists show the "ポート" column (two or more listened ports).
    bool ShowsPortColumn() const;
    // An image of the window's image list (1: support mark); null when there is none.
    QPixmap ListImage(int index) const;
    QPixmap PlaceholderPicture() const;

    // --- Phone book, call memo, customer lookup (ringmate_records.cpp) ----------------------
    // The phone-book editor for a number: refreshes and announces a change, then shows the
    // number and name the editor ended on in the number box and focuses it.
    void OpenTelBook(const QString& number);
    // The memo editor for a call: nothing unless `logNo` is a whole number; after OK the memo
    // is stored, the lists refreshed and the change announced.
    void OpenMemo(const QString& logNo, const QString& memo);
    // "電話帳(&T)": the phone book for the number in the number box.
    void btnTelBookClick();
    // "メモ(&M)": the memo of the selected call of the call list in front (a card's call page
    // is brought forward); says so when no call is selected.
    void btnMemoClick();
    // The customer lookup of a card's "(S)": opens the chosen customer's card.
    void CustSearch();
    // The one memo window of the run.
    TfrmMemo* memoWindow() const { return m_memo.get(); }

Q_SIGNALS:
    // The window has closed for good; the program's event loop should end.
    void closed();
    // A recorded call has been shown (or, for a port this PC does not display, listed).
    void callDisplayed(const TRecordedCall& call);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Creation steps.
    void FormCreate(const QStringList& arguments);
    void logHostFacts();
    void buildLayout();
    QWidget* buildTitleArea();
    QWidget* buildButtonPages();
    QWidget* buildBasicPage();
    QWidget* buildMaintenancePage();
    QWidget* buildNumberRow();
    QWidget* buildMainPages();
    void buildStatusBar();
    void buildMenus();
    QPushButton* addButton(const QString& name, const QString& caption, QWidget* parent);
    bool InitTables();
    void closeDatabase();
    bool checkLogin(const QStringList& arguments);
    static QString argumentPassword(const QString& argument);
    bool credentialLogin(const QString& userId, const QString& password, bool warn);
    bool LoginCheck();
    void ReadRegistry();
    void applyMode();
    void InitLogGrid();
    void InitAcceptGrid();
    void loadBanner();
    QString versionText() const;

    // Resident mode.
    bool trayAvailable() const;
    void hideToTray();
    void setCloseButtons(const QString& caption, const QString& hint, bool withPopup);
    void showClosePopup(QPushButton* button, const QPoint& at);

    // Lines.
    void askPortSetting(const QString& problem);
    void applyAuthority();
    void stopCalls();
    bool backUp(bool quietly);
    void showLineWarning(const QString& text);
    void showLineError(const QString& text);

    // Incoming calls and the number box.
    void connectCalls();
    void TelBringProc();
    void bringTick();
    void setCallNameBackground(bool flash);
    void showCallerWindow(const QString& telNo, const QString& caller);
    // What the pipeline tells: a recorded call, a call that waits for the database, and how
    // many wait.
    void connectLan();
    void startWebBoard(bool tellWhenItFails);
    QLabel* addStatusNote(const char* name, const QString& hint);
    void showLanPortProblem(int port);
    void showSpeechMissing();
    bool isWaitingCallOnShow(const TRecordedCall& call) const;
    void displayCall(const TRecordedCall& call);
    void showRecordedCall(const TRecordedCall& call);
    void showWaitingCall(const TRecordedCall& call);
    // A button of a call-path notice and what it opens.
    struct CallNoticeAction
    {
        QString caption;
        std::function<void()> run;
    };
    void showCallNotice(const QString& cause, const CallNoticeAction& action);
    CallNoticeAction linkSettingsAction();
    void showWaitingCount(int count);
    // Speech and the automatic link of a shown call.
    void announceCall(const TRecordedCall& call);
    void announceWaitingCall(const TRecordedCall& call);
    void speakCaller(const QString& reading);
    void connectLink();
    void LinkProg(int ifNo);
    void edtCallLookUp();
    // The number in the number box as the phone book stores it (full-width digits, dashes and
    // blanks as typed become digits, and the box shows them); a text that is no phone number
    // (a call's "非通知") is taken as it stands.
    QString typedCallNumber();
    void edtCallExit();
    void setPickedDate(const QDate& date);

    // Lists and customer pages.
    void connectLists();
    void connectPages();
    bool refreshCheckpoint();
    void refreshCards(const TUpTable& flags);
    void dayChanged();
    void TitleBlink();
    void blinkTick();
    void directionChanged();
    void fillGrid(QTableWidget* grid, const QList<QStringList>& rows);
    // Whether a row of the call list holds a call (not the empty row of a day without calls).
    bool holdsCall(int row) const;
    void showSupportMark(int row);
    // A recorded call joins the day list at its place when the list shows its day and
    // direction; the open card of its customer reads its calls again.
    void addCallRow(int logNo);
    int callRowPosition(const QDateTime& at, int logNo) const;
    void refreshCustomerCalls(const QString& custTelNon);
    QString selectedCell(QTableWidget* grid, int column) const;
    void btnActEditClick(bool readOnly);
    void btnActDelClick();
    void closeActiveCustTab();
    void announceChange(const TUpTable& flags);
    TCustCardSetup cardSetup() const;
    void connectCard(TfraCust* card, QWidget* sheet);
    void openCallCard(const QString& custTelNon, int logNo);
    // Closes the pages calls opened beyond the limit of untouched ones; the shown page stays.
    void closeSurplusCallPages();
    void updateMemoButton();
    bool m_supportPageShown = false;
    // Where the number box and caller panel are on the screen; empty while not shown.
    QRect numberRowArea() const;
    // The current row of the call list in front (a card's too), across the list, on the
    // screen; empty when there is none.
    QRect currentCallArea() const;
    // The call a memo belongs to, as its dialog names it: time, number and caller.
    QString memoCallText(int logNo);

    // Index statistics: checked at start, recomputed after work that changes many rows and
    // once a day in a quiet moment, on a worker thread.
    void startIndexStatistics();
    void recomputeIndexStatistics(const QString& why);
    void dailyIndexStatistics();
    std::unique_ptr<TIndexStatsKeeper> m_indexStats;
    QTimer m_indexStatsTimer;

    // Shutdown.
    void FormDestroy();
    void WriteRegistry();
    void DisconnectLine();
    void toggleDetailLog();
    void openLogFile();
    void btnHelpClick();
    void showPopMaster();

    TdmCmn& m_dm;
    TLineSet* m_lines = nullptr;
    TCallPipeline* m_pipeline = nullptr;
    TCallHandOver* m_display = nullptr;
    TSpeech* m_speech = nullptr;
    TExtLink* m_link = nullptr;
    TLanNotify* m_lanNotify = nullptr;
    TWebBoard* m_webBoard = nullptr;
    TMasterCache m_cache;
    QString m_lastAnnouncement;
    QString m_noticeCause;
    std::unique_ptr<TfrmMemo> m_memo;
    QPointer<TfrmActSearch> m_actSearch;
    QTimer m_bringTimer;
    int m_bringTicks = 0;
    QTimer m_blinkTimer;
    int m_blinkTicks = 0;

    bool m_noCleanUp = false;
    TDbBackup* m_runningBackup = nullptr;
    QTimer m_dailyBackupTimer;
    QDateTime m_nextDailyBackup;
    bool m_cleanedUp = false;
    bool m_ending = false;
    bool m_startupDone = false;
    bool m_endingOnSignal = false;
    bool m_signalBackupTried = false;
    QElapsedTimer m_signalClock;    // since the first termination signal
    bool m_editsDropAgreed = false; // the user already agreed to end without saving
    MainRegistry m_registry;
    QSystemTrayIcon* m_trayIcon = nullptr;
    bool m_iconPresent = false;
    QString m_balloonText;
    bool m_closePopup = false;

    // Title area.
    QLabel* ImgTitle = nullptr;
    QLabel* ImgTitle2 = nullptr;
    QToolButton* BitBtn1 = nullptr;
    QDateEdit* DateTimePicker1 = nullptr;
    QToolButton* BtnNextDay = nullptr;
    QButtonGroup* RadioGroup1 = nullptr;
    QPushButton* BtnRefresh = nullptr;

    // Button pages.
    QTabWidget* PageMenu = nullptr;
    QPushButton* btnCustInfo = nullptr;
    QPushButton* btnCall = nullptr;
    QPushButton* btnTelBook = nullptr;
    QPushButton* btnPrint = nullptr;
    QPushButton* btnHelp = nullptr;
    QPushButton* btnClose = nullptr;
    QPushButton* btnMemo = nullptr;
    QPushButton* btnHangUp = nullptr;
    QPushButton* btnSetup = nullptr;
    QPushButton* btnInterFace = nullptr;
    QPushButton* BtnExport = nullptr;
    QPushButton* BitDelete = nullptr;
    QPushButton* btnMaster = nullptr;
    QPushButton* btnClose2 = nullptr;
    QPushButton* btnPort = nullptr;
    QPushButton* btnRecorderSet = nullptr;

    // Number row.
    QWidget* pnlCall = nullptr;
    QLineEdit* edtCall = nullptr;
    QLabel* pnlCallName = nullptr;

    // Main pages.
    QTabWidget* PageMain = nullptr;
    QWidget* tabLog = nullptr;
    QWidget* tabAccept = nullptr;
    QTableWidget* sgdLog = nullptr;
    QTableWidget* sgdAccept = nullptr;
    QPushButton* btnActEdit = nullptr;
    QPushButton* btnActDel = nullptr;
    QPushButton* btnHistorySearch = nullptr;
    TCustTabBar* m_tabBar = nullptr;
    TCallCardPages* m_callPages = nullptr;
    QMenu* m_pageList = nullptr;
    int m_callCardsPending = 0; // cards of shown calls still to open
    QTextEdit* richContent = nullptr;
    QSplitter* splAccept = nullptr;

    // Status bar panels and its menu.
    QLabel* m_panels[3] = {nullptr, nullptr, nullptr};
    QLabel* pnlWaitingCalls = nullptr;
    QLabel* pnlLanPort = nullptr;
    bool m_speechMissingShown = false;
    // The waiting call the number box and the caller panel show, until another call is shown.
    struct WaitingOnShow
    {
        QString telNo;
        QDateTime at;
    } m_waitingOnShow;
    QMenu* m_statusMenu = nullptr;
    QAction* m_itemDetailLog = nullptr;
    QAction* m_itemOpenLog = nullptr;

    // Menus.
    QMenu* TaskMenu = nullptr;
    QMenu* PopClose = nullptr;
    QMenu* PopMaster = nullptr;
    QMenu* PopLinkMenu = nullptr;
};
