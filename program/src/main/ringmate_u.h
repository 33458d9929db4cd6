#pragma once

#include "main_registry.h"

#include <QMainWindow>
#include <QStringList>

#include <exception>
#include <functional>

class QButtonGroup;
class QDateEdit;
class QLabel;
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
class TdmCmn;
class TLineSet;

// The main window of ringmate_main: title area, button pages, number row, call and support
// lists, status bar; the operating modes, resident mode with its notification-area icon,
// the line start-up and supervision, and the orderly shutdown.
//
// Creation runs the start-up steps in order. When the database cannot be used the window
// shows why and marks the start-up as abandoned; the program then ends without running any
// clean-up (no per-user values written, no log purge).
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
    void Open1Click();
    // "終了(&C)": ends the program through the orderly shutdown.
    void endProgram();
    // Ends the program and starts it again (a settings change that needs a restart).
    void restartProgram();
    // The application-wide error handler: logs and shows the error, then reconnects the
    // database when the error says the connection is lost.
    void AppException(const std::exception& error);
    void ReDBConnect(const std::exception& error);
    // Notification-area balloon (resident mode with the icon present).
    void ShowHelpBalloon(const QString& text);
    // True while the notification-area icon is shown.
    bool trayIconPresent() const;
    // Resident mode on (icon, close buttons that hide) and off again; the settings dialog
    // applies a change of BASIC/JOUCHU at once.
    void EnterJouchu();
    void EndJouchu();
    // Runs the end-of-session clean-up now; later destruction does nothing more.
    void endSession();

    // The login dialog run at start when LOGIN_AUTH is on and no credentials were given:
    // true when the user logged in (it fills gLoginUser()).
    using LoginDialog = std::function<bool(TdmCmn& dm, QWidget* parent)>;
    static void setLoginDialog(LoginDialog dialog);

    // Test seam: the desktop's notification area is present (true), absent (false) or asked
    // of Qt (default).
    static void setTrayAvailabilityForTest(int available);

Q_SIGNALS:
    // The window has closed for good; the program's event loop should end.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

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
    void InitAryCommX();
    void showLineWarning(const QString& text);
    void showLineError(const QString& text);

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

    bool m_noCleanUp = false;
    bool m_cleanedUp = false;
    bool m_ending = false;
    MainRegistry m_registry;
    QSystemTrayIcon* m_trayIcon = nullptr;
    bool m_iconPresent = false;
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
    QLineEdit* edtCall = nullptr;
    QLabel* pnlCallName = nullptr;

    // Main pages.
    QTabWidget* PageMain = nullptr;
    QWidget* tabLog = nullptr;
    QWidget* tabAccept = nullptr;
    QTableWidget* sgdLog = nullptr;
    QTableWidget* sgdAccept = nullptr;
    QTextEdit* richContent = nullptr;
    QSplitter* splAccept = nullptr;

    // Status bar panels and its menu.
    QLabel* m_panels[3] = {nullptr, nullptr, nullptr};
    QMenu* m_statusMenu = nullptr;
    QAction* m_itemDetailLog = nullptr;
    QAction* m_itemOpenLog = nullptr;

    // Menus.
    QMenu* TaskMenu = nullptr;
    QMenu* PopClose = nullptr;
    QMenu* PopMaster = nullptr;
};
