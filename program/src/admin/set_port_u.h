#pragma once

#include "serial_ports.h"

#include <QDialog>
#include <QStringList>

#include <memory>

class QListWidget;
class QListWidgetItem;
class TdmCmn;
class TLineSet;

namespace Ui {
class TfrmSetPort;
}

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
    void FormCreate();
    void btnOKClick();
    void lbxPortNameClick(QListWidgetItem* item);
    void rbnPortAllClick();
    QList<int> checkedNumbers(const QListWidget* list, const QStringList& numbers) const;
    void saveDisplayPorts();
    QStringList reopenLines(const QList<int>& chosen);
    void rememberDevice(int comNo) const;
    bool closeAfterSave();

    const std::unique_ptr<Ui::TfrmSetPort> ui;
    TdmCmn& m_dm;
    TLineSet& m_lines;
    // Numbers of the items of the two check lists, in the same order.
    QStringList lbxPortNo;
    QStringList lbxSelectPortNo;
    QList<SerialPorts::PresentPort> m_present;
};
