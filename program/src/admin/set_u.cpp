/*
 * Runs the settings dialog: FormCreate fills the program list and wires each control to its
 * handler, and FormShow loads every control from the in-memory settings, then records a snapshot
 * of the control values. The handlers only enable, disable or uncheck dependent controls and
 * refresh the logo and web-address previews; nothing is stored until OK. btnOKClick first checks
 * the choices and asks about a restart. It then writes the new logo to a temporary file, stores
 * all keys in one write, commits the logo, copies the values into the in-memory settings and emits
 * the signals. reject compares the current values with the snapshot before it lets the dialog
 * close.
 */
#include "set_u.h"

#include "ui_set_u.h"

#include "admin_forms.h"
#include "app_error.h"
#include "authority.h"
#include "diag_log.h"
#include "folders.h"
#include "ini_file.h"
#include "input_check.h"
#include "msg_box.h"
#include "settings.h"
#include "startup_entry.h"
#include "unsaved_edits.h"

#include <QHostAddress>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

namespace {

// The filter for the picture open dialog has two entries separated by ";;", one for .jpg and one
// for .bmp files. LoadPictureFile forces the JPEG reader for the .jpg suffix.
const char kPictureFilter[] = "JPEG イメージファイル (*.jpg);;ビットマップ (*.bmp)";

} // namespace

// The members are initialised in their declared order: m_dm comes before ui.
TfrmSet::TfrmSet(TdmCmn& dm, QWidget* parent)
    : QDialog(parent)
    , m_dm(dm)
    , ui(new Ui::TfrmSet)
{
    // setupUi has to run first, because every ui-> pointer used below is created here.
    ui->setupUi(this);
    // FormCreate must come before FormShow: FormShow looks up the stored program number in
    // m_programs, which FormCreate fills.
    FormCreate();
    FormShow();
}

// The destructor is defined here, where ui_set_u.h is included, so that the unique_ptr can delete
// a complete Ui::TfrmSet.
TfrmSet::~TfrmSet() = default;

void TfrmSet::FormCreate()
{
    LogDetail("TfrmSet.FormCreate");
    AdminForms::installInputBehaviour(
        this, {ui->edtRead1, ui->edtRead2, ui->cbxKanaType, ui->editBackup, ui->cbxCustProgName,
               ui->edtCustDbLinkPath, ui->edtCustDbLinkTableName, ui->edtCustDbLinkTelFName,
               ui->edtCustDbLinkCustFName, ui->edtCustDbLinkKanaFName, ui->edtCustDbLinkQuoteStr});
    // The combo items are added in the order of m_programs, so combo index i always stands for
    // m_programs[i]. FormShow and btnOKClick both rely on this.
    m_programs = m_dm.GetInterfaceNames();
    for (const TInterfaceName& program : m_programs)
        ui->cbxCustProgName->addItem(program.IF_NAME);
    // The second reading phrase is part of the form but not offered.
    for (QWidget* second :
         {static_cast<QWidget*>(ui->lblRead2), static_cast<QWidget*>(ui->cbxName2),
          static_cast<QWidget*>(ui->edtRead2)})
        second->hide();
    // cbxName1 stays disabled whatever the speech switch says; chkSoundCallClick disables it again
    // after enabling the speech controls.
    ui->cbxName1->setEnabled(false);
    ui->cbxName1->setToolTip(QStringLiteral("発信者名の読みの後に続けて読み上げる文です。"));
    ui->btnAvaterStrech->setToolTip(QStringLiteral("画像を枠に合わせて伸縮します。"));
    ui->editBackup->setInputMethodHints(Qt::ImhPreferLatin);
    for (QLineEdit* latin :
         {ui->edtCustDbLinkPath, ui->edtCustDbLinkTableName, ui->edtCustDbLinkTelFName,
          ui->edtCustDbLinkCustFName, ui->edtCustDbLinkKanaFName, ui->edtCustDbLinkQuoteStr})
        latin->setInputMethodHints(Qt::ImhPreferLatin);

    // The check boxes are connected on toggled, which fires only when the state actually changes,
    // including when FormShow calls setChecked. FormShow therefore also calls the main handlers
    // directly.
    connect(ui->chkJouchu, &QCheckBox::toggled, this, &TfrmSet::chkJouchuClick);
    connect(ui->chkJouchuOpen, &QCheckBox::toggled, this, &TfrmSet::chkJouchuOpenClick);
    connect(ui->chkSoundCall, &QCheckBox::toggled, this, &TfrmSet::chkSoundCallClick);
    connect(ui->chkCustLink, &QCheckBox::toggled, this, &TfrmSet::chkCustLinkClick);
    connect(ui->cbxCustDbLink, &QCheckBox::toggled, this, &TfrmSet::cbxCustDbLinkClick);
    connect(ui->chkAutoCustInfo, &QCheckBox::toggled, this, &TfrmSet::chkAutoCustInfoClick);
    connect(ui->TrackBarSpeed, &QSlider::valueChanged, this,
            [this](int value) { ui->lblSpeedValue->setNum(value); });
    connect(ui->btnBackup, &QPushButton::clicked, this, &TfrmSet::btnBackupClick);
    connect(ui->btnAvaterEntry, &QPushButton::clicked, this, &TfrmSet::btnAvaterEntryClick);
    connect(ui->btnClear, &QPushButton::clicked, this, &TfrmSet::btnClearClick);
    connect(ui->btnAvaterStrech, &QPushButton::clicked, this, &TfrmSet::btnAvaterStrechClick);
    connect(ui->chkWebEnabled, &QCheckBox::toggled, this, &TfrmSet::chkWebEnabledClick);
    // Each web input refreshes the address preview, so it always shows what OK would store.
    connect(ui->chkWebAllowHttp, &QCheckBox::toggled, this, &TfrmSet::showWebAddress);
    connect(ui->spnWebPort, &QSpinBox::valueChanged, this, &TfrmSet::showWebAddress);
    connect(ui->edtWebBind, &QLineEdit::textChanged, this, &TfrmSet::showWebAddress);
    ui->edtWebBind->setInputMethodHints(Qt::ImhPreferLatin);
    connect(ui->btnOK, &QPushButton::clicked, this, &TfrmSet::btnOKClick);
    // Cancel goes through the reject override, so changed values are confirmed before they are
    // dropped.
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Every control from the in-memory settings (the dialog and the start-up read are the only
// writers of these keys), then the dependent controls as their handlers leave them.
void TfrmSet::FormShow()
{
    LogDetail("TfrmSet.FormShow");
    const AppSettings& s = gSettings();
    ui->PageSet->setCurrentIndex(0);
    ui->btnOK->setEnabled(true);

    // The box is checked only when the setting is on and the autostart entry really exists, so an
    // entry removed outside the program shows as off.
    ui->cbxStartup->setChecked(s.startup && StartupEntry::exists());
    ui->chkAutoCustInfo->setChecked(s.autoCustInfo);
    ui->chkJouchu->setChecked(s.jouchu);
    // Opening the window is shown as on only while resident mode is also on.
    ui->chkJouchuOpen->setChecked(s.jouchu && s.jouchuOpen);
    ui->chkJouchuKidou->setChecked(s.jouchuKidou);
    ui->chkShowBalloon->setChecked(s.showBalloon);
    ui->chkSoundCall->setChecked(s.speakEnabled);
    ui->TrackBarSpeed->setValue(s.speakSpeed);
    ui->lblSpeedValue->setNum(ui->TrackBarSpeed->value());
    ui->edtRead1->setText(s.speakFoot);
    ui->edtRead2->setText(s.speakFoot2);
    ui->cbxLoginAuth->setChecked(s.loginAuth);
    ui->cbxUseAccept->setChecked(s.useAccept);
    // A stored value outside 0 to 2 (for example 5) gives index -1, so no item is selected.
    // btnOKClick then leaves KANA_TYPE out, which keeps the stored value.
    ui->cbxKanaType->setCurrentIndex(s.kanaType >= 0 && s.kanaType <= 2 ? s.kanaType : -1);
    ui->cbxBackup->setChecked(s.autoBackup);
    ui->editBackup->setText(s.autoBackupPath);

    ui->chkCustLink->setChecked(s.linkEnabled);
    // This is a linear search for the stored interface number. If two entries match, the last one
    // wins. With no match the index stays -1: the combo shows nothing, and OK would store IF_NO as
    // -1.
    int program = -1;
    for (int i = 0; i < m_programs.size(); ++i) {
        if (m_programs[i].IF_NO == s.linkIfNo)
            program = i;
    }
    ui->cbxCustProgName->setCurrentIndex(program);
    ui->chkAutoKido->setChecked(s.linkAutoLaunch);
    // The database link is shown as checked only while the external program link is enabled as
    // well.
    ui->cbxCustDbLink->setChecked(s.custDbLink && s.linkEnabled);
    ui->edtCustDbLinkPath->setText(s.custDbPath);
    ui->edtCustDbLinkTableName->setText(s.custTableName);
    ui->edtCustDbLinkTelFName->setText(s.custTelField);
    ui->edtCustDbLinkCustFName->setText(s.custNameField);
    ui->edtCustDbLinkKanaFName->setText(s.custKanaField);
    ui->edtCustDbLinkQuoteStr->setText(s.quoteStr);

    const QString banner = Folders::bannerPicture();
    // When there is no banner file, m_picture is a null image and showPicture clears the label.
    m_picture = QFileInfo::exists(banner) ? QImage(banner) : QImage();
    ui->btnAvaterStrech->setChecked(s.bannerStretch);
    showPicture();
    // Loading the stored logo is not a user change. setChecked on the stretch button does not emit
    // clicked, so btnAvaterStrechClick has not marked a change either.
    m_imageChanged = false;

    // The handlers are called explicitly because a setChecked that leaves the value unchanged
    // emits no toggled. Without these calls the dependent controls would keep their designer
    // state.
    chkJouchuClick();
    chkSoundCallClick();
    chkCustLinkClick();

    showWebSettings();

    // On a LAN client the backup runs on the server, so the backup controls are disabled and given
    // an explanatory tooltip.
    const bool backupHere = !s.isClient();
    for (QWidget* control :
         {static_cast<QWidget*>(ui->cbxBackup), static_cast<QWidget*>(ui->lblBackup),
          static_cast<QWidget*>(ui->editBackup), static_cast<QWidget*>(ui->btnBackup),
          static_cast<QWidget*>(ui->lblBackupExplain)}) {
        control->setEnabled(backupHere);
        control->setToolTip(backupHere ? QString()
                                       : QStringLiteral("バックアップはサーバーのPCで行います。"));
    }
    // The snapshot is taken last, after the handlers may have unchecked a box, so those automatic
    // adjustments count as the starting state and do not trigger the drop question.
    m_shownState = UnsavedEdits::values(this);
}

// The board is served by the PC that records the calls; a LAN client only shows the keys.
void TfrmSet::showWebSettings()
{
    // The web settings are read from their own store rather than from gSettings. A port outside 1
    // to 65535, for example 0, is shown as TWebSettings::kDefaultPort.
    const TWebSettings web = TWebSettings::read();
    ui->chkWebEnabled->setChecked(web.enabled);
    ui->spnWebPort->setValue(web.port > 0 && web.port <= 65535 ? web.port
                                                               : TWebSettings::kDefaultPort);
    ui->edtWebBind->setText(web.bindAddress);
    ui->chkWebAllowHttp->setChecked(web.allowPlainHttp);
    // A client can see the web settings but not edit them. btnOKClick checks the same enabled
    // state before it writes the web entries.
    const bool here = !gSettings().isClient();
    ui->grpWeb->setEnabled(here);
    ui->grpWeb->setToolTip(here ? QString()
                                : QStringLiteral("Web着信ボードは着信を記録するPC（サーバー）で"
                                                 "設定します。"));
    // This brings the enabling and the address preview in line with the values just loaded.
    chkWebEnabledClick();
}

void TfrmSet::chkWebEnabledClick()
{
    const bool on = ui->chkWebEnabled->isChecked();
    for (QWidget* control :
         {static_cast<QWidget*>(ui->lblWebPort), static_cast<QWidget*>(ui->spnWebPort),
          static_cast<QWidget*>(ui->lblWebBind), static_cast<QWidget*>(ui->edtWebBind),
          static_cast<QWidget*>(ui->chkWebAllowHttp)})
        control->setEnabled(on);
    // The preview depends on the enabled flag, so it is refreshed together with the enabling.
    showWebAddress();
}

// Where the office's browsers find the board with the choices made, or why it would not
// start.
void TfrmSet::showWebAddress()
{
    // The preview uses the values in the controls, not the stored ones.
    const TWebSettings web = chosenWebSettings();
    if (!web.enabled) {
        ui->lblWebAddress->clear();
        return;
    }
    // HTTPS is assumed whenever the certificate file exists. Without it, the board runs only if
    // plain HTTP is allowed.
    const bool https = QFile::exists(WebCertificate::certificateFile());
    if (!https && !web.allowPlainHttp) {
        ui->lblWebAddress->setText(QStringLiteral("証明書がなく、HTTPでの公開も許可されていない"
                                                  "ため、Web着信ボードは開始しません。"));
        return;
    }
    const QString host = web.bindAddress.isEmpty() ? Folders::computerName() : web.bindAddress;
    ui->lblWebAddress->setText(QStringLiteral("ブラウザで開くアドレス: %1://%2:%3/")
                                   .arg(https ? "https" : "http", host)
                                   .arg(web.port));
}

TWebSettings TfrmSet::chosenWebSettings() const
{
    TWebSettings web;
    web.enabled = ui->chkWebEnabled->isChecked();
    web.port = ui->spnWebPort->value();
    // The bind address is trimmed here and in webSettingsValid, so spaces typed around it are
    // neither stored nor checked.
    web.bindAddress = ui->edtWebBind->text().trimmed();
    web.allowPlainHttp = ui->chkWebAllowHttp->isChecked();
    return web;
}

bool TfrmSet::webSettingsValid()
{
    const QString address = ui->edtWebBind->text().trimmed();
    // The check passes when the board is off, when the address is blank, or when the address
    // parses as an IP address. A host name such as "server" parses to a null QHostAddress and is
    // refused.
    if (!ui->chkWebEnabled->isChecked() || address.isEmpty() || !QHostAddress(address).isNull())
        return true;
    MsgBox::show(
        MsgBox::Kind::Warning,
        QStringLiteral("Web着信ボードの待ち受けアドレスが正しくありません。"
                       "IPアドレス（例: 192.168.1.10）で入力するか、空欄にしてください。"));
    // Switching to the web tab makes sure the refused field is visible while it takes focus.
    ui->PageSet->setCurrentWidget(ui->tabWeb);
    ui->edtWebBind->setFocus();
    ui->edtWebBind->selectAll();
    return false;
}

void TfrmSet::reject()
{
    // The logo is not among the control values in the snapshot, so a picture loaded, cleared or
    // restretched is tracked through m_imageChanged instead.
    const bool changed = m_imageChanged || UnsavedEdits::values(this) != m_shownState;
    if (changed && !UnsavedEdits::confirmDrop())
        return;
    QDialog::reject();
}

void TfrmSet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centring runs after the base showEvent, when the dialog's final size is known.
    AdminForms::centreOnScreen(this);
}

void TfrmSet::chkJouchuClick()
{
    ui->chkJouchuOpen->setEnabled(ui->chkJouchu->isChecked());
    ui->chkJouchuKidou->setEnabled(ui->chkJouchu->isChecked());
    // The balloon option depends on both resident boxes, so its enabling is refreshed whenever
    // either box changes.
    chkJouchuOpenClick();
}

void TfrmSet::chkJouchuOpenClick()
{
    // The balloon option is enabled only while resident mode is on and opening the window is off.
    ui->chkShowBalloon->setEnabled(ui->chkJouchu->isChecked() && !ui->chkJouchuOpen->isChecked());
}

void TfrmSet::chkSoundCallClick()
{
    const bool on = ui->chkSoundCall->isChecked();
    for (QWidget* control :
         {static_cast<QWidget*>(ui->lblSpeed), static_cast<QWidget*>(ui->TrackBarSpeed),
          static_cast<QWidget*>(ui->lblSpeedValue), static_cast<QWidget*>(ui->lblRead1),
          static_cast<QWidget*>(ui->edtRead1), static_cast<QWidget*>(ui->lblSpeakNote),
          static_cast<QWidget*>(ui->lblRead2), static_cast<QWidget*>(ui->cbxName2),
          static_cast<QWidget*>(ui->edtRead2)})
        control->setEnabled(on);
    ui->cbxName1->setEnabled(false);
}

void TfrmSet::chkCustLinkClick()
{
    const bool on = ui->chkCustLink->isChecked();
    for (QWidget* control :
         {static_cast<QWidget*>(ui->cbxCustProgName), static_cast<QWidget*>(ui->lblCustProgName),
          static_cast<QWidget*>(ui->lblCustProgNote), static_cast<QWidget*>(ui->chkAutoKido),
          static_cast<QWidget*>(ui->cbxCustDbLink)})
        control->setEnabled(on);
    // The database fields depend on both the link box and the database box, so they are refreshed
    // after the link box changes.
    cbxCustDbLinkClick();
}

void TfrmSet::cbxCustDbLinkClick()
{
    // Both boxes must be checked; a checked database box under a disabled link leaves the fields
    // disabled.
    const bool on = ui->cbxCustDbLink->isChecked() && ui->chkCustLink->isChecked();
    for (QWidget* control : {static_cast<QWidget*>(ui->edtCustDbLinkPath),
                             static_cast<QWidget*>(ui->lblCustDbLinkPath),
                             static_cast<QWidget*>(ui->lblCustDbLinkPathExample),
                             static_cast<QWidget*>(ui->edtCustDbLinkTableName),
                             static_cast<QWidget*>(ui->lblCustDbLinkTableName),
                             static_cast<QWidget*>(ui->edtCustDbLinkTelFName),
                             static_cast<QWidget*>(ui->lblCustDbLinkTelFName),
                             static_cast<QWidget*>(ui->edtCustDbLinkCustFName),
                             static_cast<QWidget*>(ui->lblCustDbLinkCustFName),
                             static_cast<QWidget*>(ui->edtCustDbLinkKanaFName),
                             static_cast<QWidget*>(ui->lblCustDbLinkKanaFName),
                             static_cast<QWidget*>(ui->edtCustDbLinkQuoteStr),
                             static_cast<QWidget*>(ui->lblCustDbLinkQuoteStr)})
        control->setEnabled(on);
    // Opening the own customer card and naming callers from the external database exclude
    // each other.
    if (ui->cbxCustDbLink->isChecked() && ui->chkAutoCustInfo->isChecked())
        ui->chkAutoCustInfo->setChecked(false);
}

void TfrmSet::chkAutoCustInfoClick()
{
    // This acts only when both options end up checked. Unchecking the database box emits toggled,
    // which disables its fields through cbxCustDbLinkClick, and the user is told.
    if (!ui->chkAutoCustInfo->isChecked() || !ui->cbxCustDbLink->isChecked())
        return;
    ui->cbxCustDbLink->setChecked(false);
    MsgBox::show(MsgBox::Kind::Warning,
                 QStringLiteral("外部顧客データベースの参照は無効にしました。"));
}

void TfrmSet::btnBackupClick()
{
    const QString current = ui->editBackup->text();
    // The folder dialog starts in the current folder only when that folder exists; otherwise it
    // gets an empty start.
    const QString start = !current.isEmpty() && QDir(current).exists() ? current : QString();
    const QString folder = QFileDialog::getExistingDirectory(
        this, QStringLiteral("バックアップ先"), start,
        QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    // Cancelling the dialog returns an empty string, which leaves the field as it was.
    if (!folder.isEmpty())
        ui->editBackup->setText(QDir::toNativeSeparators(folder));
}

void TfrmSet::btnAvaterEntryClick()
{
    // The open dialog gets an empty caption and start folder; only the picture filter is set.
    const QString file =
        QFileDialog::getOpenFileName(this, QString(), QString(), QString::fromUtf8(kPictureFilter));
    if (!file.isEmpty())
        LoadPictureFile(file);
}

bool TfrmSet::LoadPictureFile(const QString& file)
{
    LogDetail("TfrmSet.LoadPictureFile " + file);
    QImageReader reader(file);
    // A file named ".jpg" is read as JPEG whatever its content claims.
    if (QFileInfo(file).suffix() == QLatin1String("jpg"))
        reader.setFormat("jpeg");
    const QImage image = reader.read();
    // When the file cannot be read, the error is logged and shown, false is returned, and the
    // current picture and change flag stay as they were.
    if (image.isNull()) {
        LogError("TfrmSet.LoadPictureFile " + file + " " + reader.errorString());
        MsgBox::show(MsgBox::Kind::Error,
                     QStringLiteral("画像を読み込めませんでした。JPEG または ビットマップ "
                                    "のファイルを選んでください。"));
        return false;
    }
    m_picture = image;
    m_imageChanged = true;
    showPicture();
    return true;
}

void TfrmSet::btnClearClick()
{
    // Clearing counts as a change: OK then removes the banner file and asks for a restart.
    m_picture = QImage();
    m_imageChanged = true;
    showPicture();
}

void TfrmSet::btnAvaterStrechClick()
{
    // Toggling stretch also counts as an image change, so it triggers the restart question as
    // well.
    m_imageChanged = true;
    showPicture();
}

void TfrmSet::showPicture()
{
    // The scaling mode is set before the pixmap so that the label shows the picture with the
    // current mode.
    ui->imgCustAvater->setScaledContents(ui->btnAvaterStrech->isChecked());
    if (m_picture.isNull())
        ui->imgCustAvater->clear();
    else
        ui->imgCustAvater->setPixmap(QPixmap::fromImage(m_picture));
}

void TfrmSet::stopSaving()
{
    // btnOKClick disables OK at its start. Each refusal returns through this helper so the user
    // can correct the input and press OK again.
    ui->btnOK->setEnabled(true);
}

void TfrmSet::applyStartup(bool on)
{
    // Switching on does nothing when the entry already exists. A failed create is only logged;
    // btnOKClick then reads the result back with StartupEntry::exists.
    const QString path = StartupEntry::path();
    if (on) {
        if (StartupEntry::exists()) {
            LogDetail("ショートカットは作成済み ShortCutFileName=" + path);
            return;
        }
        try {
            StartupEntry::create();
            LogDetail("ショートカットを作成しました ShortCutFileName=" + path);
        } catch (const AppError&) {
            LogError("ショートカットの作成に失敗しました=" + path);
        }
        return;
    }
    if (!StartupEntry::exists()) {
        LogDetail("ショートカットはなし");
        return;
    }
    StartupEntry::remove();
    // Removal is checked by testing for the entry again, because the result of remove is not used.
    if (StartupEntry::exists())
        LogError("ショートカットの削除に失敗しました");
    else
        LogDetail("ショートカットを削除しました");
}

// The texts go to the settings file in Shift-JIS: a character it cannot hold is refused.
bool TfrmSet::textsStorable()
{
    // Each field is paired with its label, whose text is passed to the check. The hidden second
    // reading field is not among them.
    const std::pair<QLineEdit*, QLabel*> texts[] = {
        {ui->edtRead1, ui->lblRead1},
        {ui->editBackup, ui->lblBackup},
        {ui->edtCustDbLinkPath, ui->lblCustDbLinkPath},
        {ui->edtCustDbLinkTableName, ui->lblCustDbLinkTableName},
        {ui->edtCustDbLinkTelFName, ui->lblCustDbLinkTelFName},
        {ui->edtCustDbLinkCustFName, ui->lblCustDbLinkCustFName},
        {ui->edtCustDbLinkKanaFName, ui->lblCustDbLinkKanaFName},
        {ui->edtCustDbLinkQuoteStr, ui->lblCustDbLinkQuoteStr}};
    for (const auto& [field, label] : texts) {
        // The check stops at the first refused field, so only one problem is reported per OK.
        if (!InputCheck::acceptsText(field, label->text(), field->text(), -1))
            return false;
    }
    return true;
}

// The login is switched on only when an administrator can then log in, each with a
// password of his own: otherwise the office would lock itself out of the settings, or a
// blank password would open them to anyone.
bool TfrmSet::loginCanBeTurnedOn()
{
    // With no valid administrator, nobody could log in to change this setting back, so login is
    // refused.
    if (m_dm.ValidAdministrators() == 0) {
        MsgBox::show(MsgBox::Kind::Warning,
                     QStringLiteral("有効な管理者が登録されていないため、ログイン画面を表示する"
                                    "設定にできません。\n先に担当者登録で権限「管理者」のユーザを"
                                    "登録してください。"));
        return false;
    }
    // The names are joined with 」「 inside the 「%1」 of the message. For administrators A and B this
    // gives 「A」「B」.
    const QStringList withoutPassword = m_dm.AdministratorsWithoutPassword();
    if (withoutPassword.isEmpty())
        return true;
    MsgBox::show(MsgBox::Kind::Warning,
                 QStringLiteral("管理者「%1」にパスワードが設定されていません。\n担当者登録で"
                                "パスワードを設定してから、ログイン画面を表示する設定にして"
                                "ください。")
                     .arg(withoutPassword.join(QStringLiteral("」「"))));
    return false;
}

void TfrmSet::btnOKClick()
{
    LogDetail("TfrmSet.btnOKClick");
    // OK stays disabled for the whole save, so a second click cannot start a second save.
    ui->btnOK->setEnabled(false);

    // The permission check comes before any other check, so a user without rights sees only the
    // refusal.
    if (!Authority::allows(Authority::Operation::Settings)) {
        MsgBox::show(MsgBox::Kind::Warning, Authority::refusal(Authority::Operation::Settings));
        return stopSaving();
    }
    // The administrator check runs only when login is being switched on now. Keeping login on, or
    // switching it off, is not checked again.
    if (ui->cbxLoginAuth->isChecked() && !gSettings().loginAuth && !loginCanBeTurnedOn())
        return stopSaving();

    if (ui->chkAutoCustInfo->isChecked() && ui->cbxCustDbLink->isChecked()) {
        MsgBox::show(MsgBox::Kind::Warning,
                     QStringLiteral("「着信時に当ソフトの顧客情報を開く」と「外部連携」の両方を"
                                    "選択できません。"));
        return stopSaving();
    }
    // On a LAN client the backup controls are disabled and their values only written back:
    // the folder is the server's, so it is not checked here.
    if (ui->cbxBackup->isEnabled() && ui->cbxBackup->isChecked() &&
        (ui->editBackup->text().isEmpty() || !QDir(ui->editBackup->text()).exists())) {
        MsgBox::show(
            MsgBox::Kind::Warning,
            QStringLiteral("バックアップ先が無効です。バックアップ先を指定してください。"));
        return stopSaving();
    }
    // The text check runs first; the web address is checked only when all texts can be stored.
    if (!textsStorable() || !webSettingsValid())
        return stopSaving();
    AppSettings& s = gSettings();
    bool restart = false;
    // A change to the database link, to the support records or to the logo needs a restart.
    // Cancelling here leaves the dialog open and nothing written.
    if (ui->cbxCustDbLink->isChecked() != s.custDbLink ||
        ui->cbxUseAccept->isChecked() != s.useAccept || m_imageChanged) {
        if (MsgBox::show(MsgBox::Kind::Warning,
                         QStringLiteral("この変更には再起動が必要です。当ソフトを再起動してよろしい"
                                        "ですか？"),
                         MsgBox::Ok | MsgBox::Cancel) != MsgBox::Ok)
            return stopSaving();
        restart = true;
    }

    const bool linkEnabled = ui->chkCustLink->isChecked();
    const bool useAccept = ui->cbxUseAccept->isChecked();
    // Automatic launch and the database link are stored as off whenever the external program link
    // is off, whatever their boxes show.
    const bool autoLaunch = ui->chkAutoKido->isChecked() && linkEnabled;
    // The combo index maps directly to m_programs. With nothing selected, IF_NO is stored as -1.
    const int ifNo = ui->cbxCustProgName->currentIndex() >= 0
                         ? m_programs[ui->cbxCustProgName->currentIndex()].IF_NO
                         : -1;
    const bool custDbLink = ui->cbxCustDbLink->isChecked() && linkEnabled;
    const bool speak = ui->chkSoundCall->isChecked();
    const bool startup = ui->cbxStartup->isChecked();

    QList<IniEntry> entries{
        {"LINK", "ENABLED", FlagToText(linkEnabled)},
        {"BASIC", "USE_ACCEPT", FlagToText(useAccept)},
        {"LINK", "AUTO_LAUNCH", FlagToText(autoLaunch)},
        {"LINK", "IF_NO", QString::number(ifNo)},
        {"LINK", "CUST_DB_LINK", FlagToText(custDbLink)},
    };
    // The database details are written only while the link is on, so switching it off keeps the
    // stored path and field names for later.
    if (custDbLink) {
        entries << IniEntry{"LINK", "DB_PATH", ui->edtCustDbLinkPath->text()}
                << IniEntry{"LINK", "TABLE_NAME", ui->edtCustDbLinkTableName->text()}
                << IniEntry{"LINK", "CUST_TEL_FNAME", ui->edtCustDbLinkTelFName->text()}
                << IniEntry{"LINK", "CUST_NAME_FNAME", ui->edtCustDbLinkCustFName->text()}
                << IniEntry{"LINK", "CUST_KANA_FNAME", ui->edtCustDbLinkKanaFName->text()}
                << IniEntry{"LINK", "QUOTE_STR", ui->edtCustDbLinkQuoteStr->text()};
    }
    entries << IniEntry{"BASIC", "LOGIN_AUTH", FlagToText(ui->cbxLoginAuth->isChecked())}
            << IniEntry{"BASIC", "STARTUP", FlagToText(startup)}
            << IniEntry{"SPEAK", "ENABLED", FlagToText(speak)};
    // With speech off, SPEED and FOOT are not written, so their stored values stay for when speech
    // is switched on again.
    if (speak) {
        entries << IniEntry{"SPEAK", "SPEED", QString::number(ui->TrackBarSpeed->value())}
                << IniEntry{"SPEAK", "FOOT", ui->edtRead1->text()};
    }
    entries << IniEntry{"BASIC", "AUTO_CUST_INFO", FlagToText(ui->chkAutoCustInfo->isChecked())}
            << IniEntry{"BASIC", "JOUCHU", FlagToText(ui->chkJouchu->isChecked())}
            << IniEntry{"BASIC", "JOUCHU_OPEN", FlagToText(ui->chkJouchuOpen->isChecked())}
            << IniEntry{"BASIC", "JOUCHU_KIDOU", FlagToText(ui->chkJouchuKidou->isChecked())}
            << IniEntry{"BASIC", "SHOW_BALLOON", FlagToText(ui->chkShowBalloon->isChecked())}
            << IniEntry{"BASIC", "AUTO_BACKUP", FlagToText(ui->cbxBackup->isChecked())}
            << IniEntry{"BASIC", "AUTO_BACKUP_PATH", ui->editBackup->text()};
    // An index of -1 (from an unknown stored kana type) writes nothing, so the stored value is
    // kept.
    if (ui->cbxKanaType->currentIndex() >= 0)
        entries << IniEntry{"COMMON", "KANA_TYPE",
                            QString::number(ui->cbxKanaType->currentIndex())};
    entries << IniEntry{"BANNER", "STRETCH", FlagToText(ui->btnAvaterStrech->isChecked())};
    const TWebSettings web = chosenWebSettings();
    // The change test compares with the stored values before they are rewritten; it decides
    // webBoardChanged below.
    const bool webChanged = web != TWebSettings::read();
    // On a client the group is disabled and no web keys are written.
    if (ui->grpWeb->isEnabled())
        entries << web.entries();

    // The new logo is written beside the old one and takes its place only once the settings
    // are stored; a picture left unchanged is not touched.
    const QString bannerPath = Folders::bannerPicture();
    // QSaveFile writes to a temporary file and replaces the banner only on commit. An uncommitted
    // QSaveFile is discarded when it is destroyed, so every early return leaves the old logo in
    // place.
    QSaveFile banner(bannerPath);
    if (m_imageChanged && !m_picture.isNull()) {
        // The logo is always stored as BMP, whatever format the source file had.
        QImageWriter writer(&banner, "bmp");
        if (!banner.open(QIODevice::WriteOnly) || !Folders::makePrivateFile(banner) ||
            !writer.write(m_picture)) {
            LogError("TfrmSet.btnOKClick logo not saved: " + bannerPath);
            MsgBox::show(MsgBox::Kind::Error,
                         QStringLiteral("ロゴ画像を保存できません。\n%1").arg(bannerPath));
            return stopSaving();
        }
    }
    // A failed write leaves nothing stored: the banner is not committed, the in-memory settings
    // are untouched, and the dialog stays open with the choices made.
    try {
        IniWriteAll(entries);
    } catch (const AppError& e) {
        LogError("TfrmSet.btnOKClick " + e.message());
        MsgBox::show(MsgBox::Kind::Error, e.message());
        return stopSaving();
    }
    // These steps run only after the settings are stored. A cleared picture deletes the file. A
    // failed commit is reported, but the save goes on, because the keys are already written.
    if (m_imageChanged) {
        if (m_picture.isNull()) {
            QFile::remove(bannerPath);
        } else if (!banner.commit()) {
            LogError("TfrmSet.btnOKClick logo not saved: " + bannerPath);
            MsgBox::show(MsgBox::Kind::Error,
                         QStringLiteral("ロゴ画像を保存できません。\n%1").arg(bannerPath));
        }
    }

    // The settings are stored: now the in-memory values, and what acts at once.
    s.linkEnabled = linkEnabled;
    s.useAccept = useAccept;
    // useAcceptChanged is emitted on every OK, whether or not the value changed.
    Q_EMIT useAcceptChanged(useAccept);
    s.linkAutoLaunch = autoLaunch;
    s.linkIfNo = ifNo;
    s.custDbLink = custDbLink;
    if (custDbLink) {
        s.custDbPath = ui->edtCustDbLinkPath->text();
        s.custTableName = ui->edtCustDbLinkTableName->text();
        s.custTelField = ui->edtCustDbLinkTelFName->text();
        s.custNameField = ui->edtCustDbLinkCustFName->text();
        s.custKanaField = ui->edtCustDbLinkKanaFName->text();
        s.quoteStr = ui->edtCustDbLinkQuoteStr->text();
        // The database link is set up when it is chosen and closed otherwise, after the in-memory
        // path and field names are updated.
        m_dm.InitCustDbLink();
    } else {
        m_dm.CloseCustDbLink();
    }
    s.loginAuth = ui->cbxLoginAuth->isChecked();
    applyStartup(startup);
    // The in-memory flag follows the real entry. If creating the entry failed, the flag is false
    // even though STARTUP was just written as on.
    s.startup = startup && StartupEntry::exists();
    s.speakEnabled = speak;
    if (speak) {
        s.speakSpeed = ui->TrackBarSpeed->value();
        s.speakFoot = ui->edtRead1->text();
    }
    s.autoCustInfo = ui->chkAutoCustInfo->isChecked();
    s.jouchu = ui->chkJouchu->isChecked();
    // jouchuChanged is also emitted on every successful OK.
    Q_EMIT jouchuChanged(s.jouchu);
    s.jouchuOpen = ui->chkJouchuOpen->isChecked();
    s.jouchuKidou = ui->chkJouchuKidou->isChecked();
    s.showBalloon = ui->chkShowBalloon->isChecked();
    s.autoBackup = ui->cbxBackup->isChecked();
    s.autoBackupPath = ui->editBackup->text();
    if (ui->cbxKanaType->currentIndex() >= 0)
        s.kanaType = ui->cbxKanaType->currentIndex();
    s.bannerStretch = ui->btnAvaterStrech->isChecked();

    // The board is restarted only when its stored settings differ and this PC is the one allowed
    // to set them.
    if (webChanged && ui->grpWeb->isEnabled())
        Q_EMIT webBoardChanged();

    // restartRequested reports this flag after the dialog closes. OK is re-enabled before accept
    // so the button works if the dialog is shown again.
    m_restart = restart;
    ui->btnOK->setEnabled(true);
    accept();
}
