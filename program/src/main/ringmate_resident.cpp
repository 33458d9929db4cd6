// Resident mode: the notification-area icon, its menu and balloon, and hiding instead of
// closing.
#include "ringmate_u.h"

#include "app_icons.h"
#include "diag_log.h"
#include "settings.h"

#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>

namespace {

int gTrayAvailabilityOverride = -1;

} // namespace

void TfrmMain::setTrayAvailabilityForTest(int available)
{
    gTrayAvailabilityOverride = available;
}

bool TfrmMain::trayAvailable() const
{
    if (gTrayAvailabilityOverride >= 0)
        return gTrayAvailabilityOverride > 0;
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool TfrmMain::trayIconPresent() const
{
    return m_iconPresent;
}

void TfrmMain::EnterJouchu()
{
    if (!m_iconPresent) {
        if (trayAvailable()) {
            m_trayIcon = new QSystemTrayIcon(AppIcons::normal(), this);
            m_trayIcon->setObjectName("TrayIcon");
            m_trayIcon->setToolTip(QStringLiteral("ringmate３"));
            m_trayIcon->setContextMenu(TaskMenu);
            connect(m_trayIcon, &QSystemTrayIcon::activated, this,
                    [this](QSystemTrayIcon::ActivationReason reason) {
                        if (reason == QSystemTrayIcon::DoubleClick ||
                            reason == QSystemTrayIcon::Trigger)
                            Open1Click();
                    });
            m_trayIcon->show();
            m_iconPresent = true;
        } else {
            LogError("Resident mode: the desktop has no notification area, so the icon "
                     "could not be shown; closing the window minimises it instead of hiding it.");
        }
    }
    setCloseButtons(QStringLiteral("閉じる"), QStringLiteral("画面を閉じて待機します。"), true);
}

void TfrmMain::EndJouchu()
{
    // The close buttons end the program again even where no icon could be shown, under the
    // caption they had before resident mode, so that switching it off in the settings gives
    // the window it had at start.
    setCloseButtons(QStringLiteral("閉じる(&X)"), QStringLiteral("画面を閉じて終了します。"),
                    false);
    if (!m_iconPresent)
        return;
    m_trayIcon->hide();
    delete m_trayIcon;
    m_trayIcon = nullptr;
    m_iconPresent = false;
}

void TfrmMain::setCloseButtons(const QString& caption, const QString& hint, bool withPopup)
{
    m_closePopup = withPopup;
    for (QPushButton* button : {btnClose, btnClose2}) {
        button->setText(caption);
        button->setToolTip(hint);
        button->setStatusTip(hint);
    }
}

void TfrmMain::showClosePopup(QPushButton* button, const QPoint& at)
{
    if (m_closePopup)
        PopClose->popup(button->mapToGlobal(at));
}

// Without a notification area a hidden window could never be found again: it is
// minimised instead.
void TfrmMain::hideToTray()
{
    if (m_iconPresent)
        hide();
    else
        showMinimized();
}

void TfrmMain::Open1Click()
{
    showNormal();
    raise();
    activateWindow();
    LogDetail("TfrmMain.Open1Click end");
}

void TfrmMain::ShowHelpBalloon(const QString& text)
{
    if (!m_iconPresent)
        return;
    m_balloonText = text.left(255);
    m_trayIcon->showMessage(QStringLiteral("着信"), m_balloonText, QSystemTrayIcon::Information,
                            10000);
}
