#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class TfrmLan;
}
class TdmCmn;

// The network setup tool's window: standalone or LAN (as server or client) and where the
// database lives. "設定" tests the location by opening a connection to it and, only when that
// works, writes RINGMATE_DB/DB_PATH, LAN and CLIENT (and DB_PASSWORD when one was typed) to
// the settings file; the main program reads them at its next start.
class TfrmLan : public QWidget
{
    Q_OBJECT

public:
    explicit TfrmLan(TdmCmn& dm, QWidget* parent = nullptr);
    ~TfrmLan() override;

    // Actions of the buttons and radio buttons, for the window and for tests.
    void rbnStandClick(bool userClicked);
    void rbnClientClick();
    void btnServerNameClick();
    void btnServerIPClick();
    void btnDbPathClick();
    // True when the settings were written.
    bool btnOkClick();

    // This computer's address as "IP取得" finds it: the first IPv4 address its own name
    // resolves to that is not a loopback address, else the first such address of a network
    // interface that is up; empty when there is none.
    static QString localIpAddress();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void showPasswordState();
    // The field rules; the warning to show, or empty when the fields can be used.
    QString checkFields() const;

    const std::unique_ptr<Ui::TfrmLan> ui;
    TdmCmn& m_dm;
    bool m_shown = false;
};
