#pragma once

#include "dm_cmn_u.h"
#include "web_settings.h"

#include <QDialog>
#include <QImage>

#include <memory>

namespace Ui {
class TfrmSet;
}

// The settings dialog: behaviour on incoming calls, resident mode, speech, start with the
// desktop, login, support records, kana style, automatic backup, the logo picture and the
// links to an external program and an external customer database, and the web call board.
//
// OK checks the choices, asks before a change that needs a restart, then writes every key in
// one replacement of the settings file: when the file cannot be written the user is told,
// nothing is written or applied and the dialog stays open with the choices made. Only then
// are the in-memory settings updated and the changes that act at once applied (resident
// mode and the support-history page through the signals, the customer-database link, the
// desktop autostart entry, the logo file, the web call board). Cancel or the frame's close box
// change nothing.
class TfrmSet : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmSet(TdmCmn& dm, QWidget* parent = nullptr);
    ~TfrmSet() override;

    // True after OK when a change needs the program to start again (the user agreed).
    bool restartRequested() const { return m_restart; }

    void btnOKClick();
    bool loginCanBeTurnedOn();
    // Loads a picture file into the logo box (what "読込..." does once a file is chosen);
    // false, after telling the user, when it is no picture.
    bool LoadPictureFile(const QString& file);
    void btnClearClick();
    // Closing without OK (取消, Esc, the close box) asks first when something was changed.
    void reject() override;

Q_SIGNALS:
    // Resident mode was switched on or off.
    void jouchuChanged(bool on);
    // The support-history page is to be shown or hidden.
    void useAcceptChanged(bool on);
    // The web call board's settings changed (the board starts again with them).
    void webBoardChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void chkJouchuClick();
    void chkJouchuOpenClick();
    void chkSoundCallClick();
    void chkCustLinkClick();
    void cbxCustDbLinkClick();
    void chkAutoCustInfoClick();
    void chkWebEnabledClick();
    void showWebSettings();
    void showWebAddress();
    TWebSettings chosenWebSettings() const;
    bool webSettingsValid();
    void btnBackupClick();
    void btnAvaterEntryClick();
    void btnAvaterStrechClick();
    void showPicture();
    void stopSaving();
    bool textsStorable();
    void applyStartup(bool on);

    TdmCmn& m_dm;
    const std::unique_ptr<Ui::TfrmSet> ui;
    QList<TInterfaceName> m_programs;
    QImage m_picture;
    bool m_imageChanged = false;
    bool m_restart = false;
    QStringList m_shownState; // the controls' values as the dialog opened
};
