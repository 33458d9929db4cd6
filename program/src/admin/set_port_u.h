#pragma once

#include "serial_ports.h"

#include <QDialog>
#include <QStringList>

class QLabel;
class QGroupBox;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;
class TdmCmn;
class TLineSet;

// The port selection dialog: which serial ports have caller-ID adapters behind them (the
// listened ports, at most five) and, in a LAN installation, which ports' calls this PC
// displays. OK stores the list in PORT_T and the settings file, then closes every line and
// reopens the lines on the new ports.
class TfrmSetPort : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kMaxPorts = 5;

    TfrmSetPort(TdmCmn& dm, TLineSet& lines, QWidget* parent = nullptr);
    ~TfrmSetPort() override;

Q_SIGNALS:
    // The listened ports were rewritten; the call list rebuilds its columns.
    void portsChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildLayout();
    void FormCreate();
    void btnOKClick();
    void lbxPortNameClick(QListWidgetItem* item);
    void rbnPortAllClick();
    QList<int> checkedNumbers(const QListWidget* list, const QStringList& numbers) const;
    void saveDisplayPorts();
    QStringList reopenLines(const QList<int>& chosen);
    void rememberDevice(int comNo) const;
    bool closeAfterSave();

    TdmCmn& m_dm;
    TLineSet& m_lines;

    QLabel* lblPort = nullptr;
    QListWidget* lbxPortName = nullptr;
    QStringList lbxPortNo;
    QList<SerialPorts::PresentPort> m_present;
    QLabel* lblComment1 = nullptr;
    QLabel* lblComment2 = nullptr;
    QLabel* lblComment3 = nullptr;
    QGroupBox* pnlChakuPort = nullptr;
    QRadioButton* rbnPortAll = nullptr;
    QRadioButton* rbnPortSelect = nullptr;
    QListWidget* lbxSelectPortName = nullptr;
    QStringList lbxSelectPortNo;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};
