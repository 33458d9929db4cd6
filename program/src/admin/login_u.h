#pragma once

#include <QDialog>
#include <QTimer>

#include <memory>

namespace Ui {
class TfrmLogin;
}
class TdmCmn;

// The login dialog: user ID and password, checked against the user master. Nobody is logged
// in yet, so it offers no list of the users. Its result is
// Accepted only after a successful check, which also fills the logged-in user (gLoginUser()).
// Wrong tries in a row make the next one wait (LoginThrottle); the wait is shown and counts
// down in the dialog.
class TfrmLogin : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmLogin(TdmCmn& dm, QWidget* parent = nullptr);
    ~TfrmLogin() override;

    void btnOkClick();
    void edtUserIdExit();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    // Enables the login button when no wait is due; otherwise shows the seconds left.
    void updateWait();
    static QString waitText(int seconds);

    TdmCmn& m_dm;
    const std::unique_ptr<Ui::TfrmLogin> ui;
    QTimer m_waitTimer;
};
