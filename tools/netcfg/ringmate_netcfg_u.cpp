/*
 * Implements the LAN setup window. FormCreate fixes the size and colours, connects the buttons and
 * calls FormShow, which reads DB_PATH, LAN and CLIENT of RINGMATE_DB and sets the radio buttons
 * and fields. rbnStandClick and rbnClientClick then enable or show the controls that fit the
 * chosen mode. btnOkClick trims and checks the fields, closes and reopens the data module's
 * connection at the new location, and writes the settings only after that connection opens.
 */
#include "ringmate_netcfg_u.h"
#include "ui_ringmate_netcfg_u.h"

#include "app_error.h"
#include "db_location.h"
#include "db_login.h"
#include "default_database.h"
#include "diag_log.h"
#include "dm_cmn_u.h"
#include "fb_client.h"
#include "folders.h"
#include "ini_file.h"
#include "msg_box.h"
#include "settings.h"
#include "window_colours.h"

#include <QHostInfo>
#include <QKeyEvent>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QSysInfo>

namespace {

bool usableIpv4(const QHostAddress& a)
{
    return a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback() && !a.isLinkLocal() &&
           !a.isNull();
}

} // namespace

TfrmLan::TfrmLan(TdmCmn& dm, QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TfrmLan>())
    , m_dm(dm)
{
    // setupUi must come first, because FormCreate reaches every widget.
    ui->setupUi(this);
    FormCreate();
}

TfrmLan::~TfrmLan() = default;

void TfrmLan::FormCreate()
{
    LogDetail("TfrmLan.FormCreate");
    setWindowTitle(QStringLiteral("LAN設定"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(738, 335);

    // The two example paths read like labels but can be selected and copied.
    for (QLineEdit* example : {ui->lblExplainDbPath3, ui->lblExplainDbPath5}) {
        QPalette p = example->palette();
        // The Base colour is set to the Window colour, so the editable box looks like a label.
        p.setColor(QPalette::Base, p.color(QPalette::Window));
        example->setPalette(p);
        example->setCursorPosition(0);
    }
    ui->lblExplainDbPath3->setText(Folders::defaultDatabaseFile());
    // setText moves the cursor to the end, so it is reset to show the start of a long path.
    ui->lblExplainDbPath3->setCursorPosition(0);
    ui->lblExplainCompName->setStyleSheet("QLabel { color: palette(dark); }");
    ui->Label4->setStyleSheet("QLabel { color: #800000; }");

    // The filter lets eventFilter colour these three fields on focus.
    for (QLineEdit* edit : {ui->edtServerName, ui->edtDbPath, ui->edtDbPassword})
        edit->installEventFilter(this);
    // The fields keep their width when the mode hides the fill-in buttons.
    for (QWidget* button : {ui->btnServerName, ui->btnServerIP, ui->btnDbPath}) {
        QSizePolicy policy = button->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        button->setSizePolicy(policy);
    }

    connect(ui->rbnStand, &QRadioButton::clicked, this, [this] { rbnStandClick(true); });
    // Both mode buttons share one handler, which reads the checked state itself. true means that
    // switching to standalone clears the server and path fields.
    connect(ui->rbnLan, &QRadioButton::clicked, this, [this] { rbnStandClick(true); });
    connect(ui->rbnClient, &QRadioButton::clicked, this, &TfrmLan::rbnClientClick);
    connect(ui->rbnServer, &QRadioButton::clicked, this, &TfrmLan::rbnClientClick);
    connect(ui->btnServerName, &QPushButton::clicked, this, &TfrmLan::btnServerNameClick);
    connect(ui->btnServerIP, &QPushButton::clicked, this, &TfrmLan::btnServerIPClick);
    connect(ui->btnDbPath, &QPushButton::clicked, this, &TfrmLan::btnDbPathClick);
    connect(ui->btnOk, &QPushButton::clicked, this, &TfrmLan::btnOkClick);
    connect(ui->btnClose, &QPushButton::clicked, this, &QWidget::close);
    // Runs from the constructor, so the settings are in place before the window is first shown.
    FormShow();
}

void TfrmLan::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Initial focus is set only on the first show, on whichever mode button is checked.
    if (!m_shown) {
        m_shown = true;
        ui->rbnStand->isChecked() ? ui->rbnStand->setFocus() : ui->rbnLan->setFocus();
    }
}

// The window opens on what the settings file says; nothing is emptied here.
void TfrmLan::FormShow()
{
    LogDetail("TfrmLan.FormShow");
    const QString stored = IniRead("RINGMATE_DB", "DB_PATH");
    const QString lanText = IniRead("RINGMATE_DB", "LAN");
    // Without a LAN key, the mode follows DB_PATH: a stored path with no LAN key means LAN. An
    // explicit LAN key always wins.
    const bool lan = lanText.isEmpty() ? !stored.isEmpty() : TextToFlag(lanText);
    // CLIENT counts only in LAN mode; standalone always checks rbnServer.
    const bool client = lan && TextToFlag(IniRead("RINGMATE_DB", "CLIENT"));
    ui->rbnLan->setChecked(lan);
    ui->rbnStand->setChecked(!lan);
    ui->rbnClient->setChecked(client);
    ui->rbnServer->setChecked(!client);
    // false, because opening the window must not clear fields; they are filled just below.
    rbnStandClick(false);

    const DbLocation location = DbLocation::parse(stored);
    ui->edtServerName->setText(location.server());
    ui->edtDbPath->setText(location.path);
    showPasswordState();
}

// The stored password is never shown: the box stays empty and says whether one is stored; a
// password of the environment wins over the file, so the box is then of no use.
void TfrmLan::showPasswordState()
{
    ui->edtDbPassword->clear();
    // A variable that is set but empty counts as unset here, so the box stays usable.
    const bool fromEnvironment = !qEnvironmentVariableIsEmpty("RINGMATE_DB_PASSWORD");
    ui->edtDbPassword->setEnabled(!fromEnvironment);
    if (fromEnvironment) {
        ui->edtDbPassword->setPlaceholderText(
            QStringLiteral("環境変数 RINGMATE_DB_PASSWORD のパスワードを使います"));
        ui->edtDbPassword->setToolTip(
            QStringLiteral("環境変数 RINGMATE_DB_PASSWORD が設定されているため、"
                           "ここでは変更できません。"));
        return;
    }
    // Only whether a value exists is read; the stored text never reaches the box.
    const bool stored = !IniRead("RINGMATE_DB", "DB_PASSWORD").isEmpty();
    ui->edtDbPassword->setPlaceholderText(stored
                                              ? QStringLiteral("（設定済み：変更するときだけ入力）")
                                              : QStringLiteral("（未設定：標準のパスワード）"));
    ui->edtDbPassword->setToolTip(
        QStringLiteral("データベース(Firebird)のパスワードです。入力したときだけ、"
                       "接続を確かめてから設定ファイルに保存します。"));
}

void TfrmLan::rbnStandClick(bool userClicked)
{
    const bool lan = ui->rbnLan->isChecked();
    // Disabled controls keep their text, so switching back to LAN shows the values again.
    for (QWidget* w :
         std::initializer_list<QWidget*>{ui->rbnClient, ui->rbnServer, ui->edtServerName,
                                         ui->lblServerName, ui->lblExplainCompName, ui->grpRole})
        w->setEnabled(lan);
    if (lan) {
        ui->lblExplainDbPath->setText(
            QStringLiteral("接続先サーバ上にあるデータベースファイルの場所"));
        ui->lblExplainDbPath->setStyleSheet("QLabel { color: #800000; }");
    } else {
        ui->lblExplainDbPath->setText(
            QStringLiteral("注：スタンドアロンの場合は通常はここに何も設定しないでください。"));
        ui->lblExplainDbPath->setStyleSheet("QLabel { color: #ff0000; }");
        // Only a real click clears the fields. Changing LAN to standalone drops the server and
        // path, so the empty path then means the default database.
        if (userClicked) {
            ui->edtServerName->clear();
            ui->edtDbPath->clear();
        }
    }
    for (QWidget* w : std::initializer_list<QWidget*>{ui->lblExplainDbPath2, ui->lblExplainDbPath3,
                                                      ui->lblExplainDbPath4, ui->lblExplainDbPath5})
        w->setVisible(lan);
    rbnClientClick();
}

void TfrmLan::rbnClientClick()
{
    const bool lan = ui->rbnLan->isChecked();
    const bool client = ui->rbnClient->isChecked();
    // For standalone, only the path button shows. For a LAN server, all three show, since this
    // computer is the server. For a LAN client, none show.
    ui->btnServerName->setVisible(lan && !client);
    ui->btnServerIP->setVisible(lan && !client);
    ui->btnDbPath->setVisible(!lan || !client);
}

void TfrmLan::btnServerNameClick()
{
    ui->edtServerName->setText(QSysInfo::machineHostName());
}

QString TfrmLan::localIpAddress()
{
    // The lookup by this computer's own name blocks until it finishes. Only when no usable address
    // comes back are the interfaces scanned.
    const QHostInfo info = QHostInfo::fromName(QSysInfo::machineHostName());
    for (const QHostAddress& a : info.addresses())
        if (usableIpv4(a))
            return a.toString();
    for (const QNetworkInterface& itf : QNetworkInterface::allInterfaces()) {
        // Interfaces that are down or loopback are skipped; usableIpv4 still filters each of their
        // addresses.
        if (!itf.flags().testFlag(QNetworkInterface::IsUp) ||
            itf.flags().testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : itf.addressEntries())
            if (usableIpv4(entry.ip()))
                return entry.ip().toString();
    }
    return QString();
}

void TfrmLan::btnServerIPClick()
{
    const QString address = localIpAddress();
    // A failed lookup empties the field before the error is shown.
    ui->edtServerName->setText(address);
    if (address.isEmpty())
        MsgBox::show(MsgBox::Kind::Error, QStringLiteral("IPアドレスの取得に失敗しました。"));
}

void TfrmLan::btnDbPathClick()
{
    ui->edtDbPath->setText(Folders::defaultDatabaseFile());
}

// A server is a host name, an IPv4 address or an IPv6 address, optionally followed by "/" and
// a port number or service name; a path is a full path on the database's computer (a "/"
// path, or a drive path of a Windows server). A colon or blank in the server name would make
// the location mean something else.
QString TfrmLan::checkFields() const
{
    const bool lan = ui->rbnLan->isChecked();
    const QString server = ui->edtServerName->text();
    const QString path = ui->edtDbPath->text();
    // Server and path are required only for LAN; in standalone an empty path is allowed.
    if (lan) {
        if (server.isEmpty())
            return QStringLiteral("接続先サーバ名を入力してください。");
        if (path.isEmpty())
            return QStringLiteral("接続先データベースを入力してください。");
        if (!DbLocation::validServer(server))
            return QStringLiteral(
                "接続先サーバ名には、コンピュータ名かIPアドレスを入力してください。"
                "（英数字・ハイフン・ピリオドのみ使えます）");
    }
    const QString password = ui->edtDbPassword->text();
    // The password rules apply in both modes, and an empty box passes. " abc" fails on the blank,
    // and a tab fails as a control character.
    if (password != password.trimmed() ||
        password.contains(QRegularExpression(QStringLiteral("[\\x00-\\x1f]"))))
        return QStringLiteral("パスワードの前後の空白や制御文字は使えません。");
    // An empty path reaches here only in standalone, where it stands for the default database.
    if (path.isEmpty())
        return QString();
    static const QRegularExpression drivePath(QStringLiteral("^[A-Za-z]:[\\\\/]"));
    // "/srv/db.fdb", "C:\data\x.fdb" and "c:/x.fdb" pass; "data/x.fdb" fails.
    if (!path.startsWith(QLatin1Char('/')) && !drivePath.match(path).hasMatch())
        return QStringLiteral("接続先データベースはファイルの場所を / から始まるフルパスで"
                              "入力してください。");
    if (path.contains(QRegularExpression(QStringLiteral("[\\x00-\\x1f]"))))
        return QStringLiteral("接続先データベースに使えない文字があります。");
    return QString();
}

bool TfrmLan::btnOkClick()
{
    LogDetail("TfrmLan.btnOkClick");
    // Blanks typed around a value are never part of a name or a path.
    ui->edtServerName->setText(ui->edtServerName->text().trimmed());
    // The trimmed text is written back, so the checks and the saved setting see the same value.
    ui->edtDbPath->setText(ui->edtDbPath->text().trimmed());
    const QString problem = checkFields();
    if (!problem.isEmpty()) {
        MsgBox::show(MsgBox::Kind::Warning, problem);
        (ui->edtServerName->isEnabled() && ui->edtServerName->text().isEmpty() ? ui->edtServerName
                                                                               : ui->edtDbPath)
            ->setFocus();
        return false;
    }
    const bool lan = ui->rbnLan->isChecked();
    const bool client = lan && ui->rbnClient->isChecked();
    // Standalone passes an empty server, so the location is made from the path alone.
    const QString name =
        DbLocation::fromParts(lan ? ui->edtServerName->text() : QString(), ui->edtDbPath->text())
            .text();
    const QString typedPassword = ui->edtDbPassword->text();
    // An empty box keeps DbLogin's current password for the test connection.
    const QString password = typedPassword.isEmpty() ? DbLogin::password() : typedPassword;

    FbConnection& db = m_dm.IBDatabase1();
    try {
        // A failed close is only logged, so the new location is still tried.
        if (db.connected())
            db.close();
    } catch (const std::exception& e) {
        LogDetail("TfrmLan: close E.Message=" + QString::fromUtf8(e.what()));
    }
    try {
        // A standalone PC works on the default database, which the main program makes when it
        // is missing; so does this test.
        if (!lan && (name.isEmpty() || name == Folders::defaultDatabaseFile()) &&
            DefaultDatabase::createIfMissing())
            LogError("TfrmLan: created the default database " + Folders::defaultDatabaseFile());
        // An empty name connects to the default file, but the saved DB_PATH stays empty.
        db.setDatabaseName(name.isEmpty() ? Folders::defaultDatabaseFile() : name);
        // The login as the settings and the environment give it now, or the password typed.
        db.setLogin(DbLogin::user(), password);
        LogDetail("TfrmLan: DatabaseName=" + db.databaseName());
        // Any failure from here on returns false before anything is written, so the settings file
        // keeps its old values.
        db.open();
    } catch (const std::exception& e) {
        const QString message = QString::fromUtf8(e.what());
        LogError("E.Message=" + message);
        MsgBox::show(MsgBox::Kind::Error,
                     QStringLiteral("データベース接続に失敗しました。") +
                         (lan ? QStringLiteral("データベース(Firebird)を起動してください。"
                                               "また設定を見直してください。")
                              : QStringLiteral("設定を見直してください。")) +
                         "\r\n" + message);
        return false;
    }

    // All the keys go to the file in one call. DB_PASSWORD is included only when a password was
    // typed, so an empty box leaves the stored password untouched.
    QList<IniEntry> keys = {{"RINGMATE_DB", "DB_PATH", name},
                            {"RINGMATE_DB", "LAN", FlagToText(lan)},
                            {"RINGMATE_DB", "CLIENT", FlagToText(client)}};
    if (!typedPassword.isEmpty())
        keys.append({"RINGMATE_DB", "DB_PASSWORD", typedPassword});
    try {
        IniWriteAll(keys);
    } catch (const AppError& e) {
        // A settings file the user may not write (read-only, another owner): the setting
        // stays as it was and the user is told which file.
        LogError("TfrmLan: " + e.message());
        MsgBox::show(MsgBox::Kind::Error, e.message());
        return false;
    }
    // Empties the typed password and switches the placeholder to show that one is stored.
    showPasswordState();
    LogDetail("TfrmLan: DB_PATH=" + name + " LAN=" + FlagToText(lan) +
              " CLIENT=" + FlagToText(client));
    MsgBox::show(MsgBox::Kind::Information, QStringLiteral("設定が完了しました。"));
    return true;
}

// Enter moves to the next control, as in every editing window; on a button it presses it.
void TfrmLan::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter clicks a focused button; in a field it only moves focus, so it never triggers 設定
        // from there.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
            button->click();
            return;
        }
        focusNextChild();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The field being typed in is painted light red.
bool TfrmLan::eventFilter(QObject* watched, QEvent* event)
{
    auto* edit = qobject_cast<QLineEdit*>(watched);
    // Only focus changes of line edits are acted on. The event then goes on to the base class
    // unchanged, so the field still gets its focus.
    if (edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        UiColours::setFieldBackground(edit, event->type() == QEvent::FocusIn ? UiColours::focus()
                                                                             : UiColours::window());
    return QWidget::eventFilter(watched, event);
}
