/*
 * Runs the port settings dialog. It lists the serial ports present on the machine, ticking those
 * the line set already uses, and a second list of configured ports to which the display may be
 * limited. OK checks the count against kMaxPorts, closes every line, saves the display choice when
 * LAN is on, and outside client mode rewrites the port table through TdmCmn and reopens lines
 * through TLineSet. lbxPortNo and lbxSelectPortNo hold the number behind each item of the two
 * lists, index for index, so they must change together with their lists.
 */
#include "set_port_u.h"
#include "ui_set_port_u.h"

#include "diag_log.h"
#include "dm_cmn_u.h"
#include "ini_file.h"
#include "line_set.h"
#include "msg_box.h"
#include "serial_ports.h"
#include "settings.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QScreen>

namespace {

// Only the first 30 ports present are offered.
constexpr int kMaxPresentPorts = 30;

// An item reads "COM" + number, followed by the device behind it when one is given; its
// name alone is kept as the item's data.
QListWidgetItem* addPortItem(QListWidget* list, const QString& number, bool checked,
                             const QString& device = QString())
{
    // For number "3" with a device given, the item reads "COM3", two spaces, then the device, and
    // its data is "COM3".
    const QString name = "COM" + number;
    auto* item = new QListWidgetItem(device.isEmpty() ? name : name + "  " + device, list);
    item->setData(Qt::UserRole, name);
    item->setToolTip(device);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return item;
}

// Enabled lists are drawn in the window colour, disabled ones in the button face.
void setListEnabled(QListWidget* list, bool enabled)
{
    list->setEnabled(enabled);
    QPalette palette = list->palette();
    const QColor base = enabled ? list->style()->standardPalette().color(QPalette::Base)
                                : list->style()->standardPalette().color(QPalette::Button);
    // The same base colour is set for every colour group, so the list does not change colour with
    // window focus.
    palette.setColor(QPalette::Disabled, QPalette::Base, base);
    palette.setColor(QPalette::Active, QPalette::Base, base);
    palette.setColor(QPalette::Inactive, QPalette::Base, base);
    list->setPalette(palette);
}

} // namespace

TfrmSetPort::TfrmSetPort(TdmCmn& dm, TLineSet& lines, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , ui(std::make_unique<Ui::TfrmSetPort>())
    , m_dm(dm)
    , m_lines(lines)
{
    ui->setupUi(this);
    // The dialog stays at its designed size.
    setFixedSize(size());
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    connect(ui->btnOK, &QPushButton::clicked, this, &TfrmSetPort::btnOKClick);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->lbxPortName, &QListWidget::itemChanged, this, &TfrmSetPort::lbxPortNameClick);
    connect(ui->rbnPortAll, &QRadioButton::toggled, this, &TfrmSetPort::rbnPortAllClick);
    FormCreate();
}

TfrmSetPort::~TfrmSetPort() = default;

void TfrmSetPort::FormCreate()
{
    LogDetail("TfrmSetPort.FormCreate");
    const QStringList& configured = m_lines.GstrCommXPortNos();
    // itemChanged is blocked while the lists are built, so ports ticked from the configuration do
    // not go through lbxPortNameClick and add display entries twice.
    const QSignalBlocker blocker(ui->lbxPortName);
    m_present = SerialPorts::presentPorts().mid(0, kMaxPresentPorts);
    // A long device path keeps its beginning and its end in sight.
    ui->lbxPortName->setTextElideMode(Qt::ElideMiddle);
    for (const SerialPorts::PresentPort& port : m_present) {
        const QString number = QString::number(port.comNo);
        lbxPortNo << number;
        addPortItem(ui->lbxPortName, number, configured.contains(number), port.device);
    }

    ui->rbnPortAll->setChecked(gSettings().targetAll);
    ui->rbnPortSelect->setChecked(!gSettings().targetAll);
    // Called directly because setChecked emits no toggled signal when the state is already the one
    // asked for.
    rbnPortAllClick();

    // Empty entries in the configured list are skipped.
    for (const QString& number : configured) {
        if (number.isEmpty())
            continue;
        lbxSelectPortNo << number;
        addPortItem(ui->lbxSelectPortName, number,
                    gSettings().targetPorts.contains(number.toInt()));
    }

    const bool client = gSettings().isClient();
    // In client mode the list of ports to listen on is locked, together with its notes.
    setListEnabled(ui->lbxPortName, !client);
    for (QLabel* label : {ui->lblComment1, ui->lblComment2, ui->lblComment3})
        label->setEnabled(!client);
    // The display-port panel is shown only with LAN on.
    ui->pnlChakuPort->setVisible(gSettings().lan);
}

void TfrmSetPort::rbnPortAllClick()
{
    setListEnabled(ui->lbxSelectPortName, !ui->rbnPortAll->isChecked());
}

// In a LAN server the display-port choice follows the listened ports as they are ticked.
void TfrmSetPort::lbxPortNameClick(QListWidgetItem* item)
{
    if (!gSettings().isServer() || !item)
        return;
    // The port number comes from the parallel list at the item's row.
    const QString number = lbxPortNo.value(ui->lbxPortName->row(item));
    const int shown = lbxSelectPortNo.indexOf(number);
    // Ticking adds an unticked display entry at the end; unticking removes the entry and its
    // number at the same index. A list that already agrees is left alone.
    if (item->checkState() == Qt::Checked && shown < 0) {
        lbxSelectPortNo << number;
        addPortItem(ui->lbxSelectPortName, number, false);
    } else if (item->checkState() != Qt::Checked && shown >= 0) {
        lbxSelectPortNo.removeAt(shown);
        delete ui->lbxSelectPortName->takeItem(shown);
    }
}

QList<int> TfrmSetPort::checkedNumbers(const QListWidget* list, const QStringList& numbers) const
{
    QList<int> checked;
    for (int i = 0; i < list->count(); ++i) {
        // A row with no number in the parallel list reads as an empty string and so as port 0.
        if (list->item(i)->checkState() == Qt::Checked)
            checked << numbers.value(i).toInt();
    }
    return checked;
}

void TfrmSetPort::btnOKClick()
{
    LogDetail("TfrmSetPort.btnOKClick");
    const QList<int> chosen = checkedNumbers(ui->lbxPortName, lbxPortNo);
    // A choice over the limit is refused before any line is closed.
    if (chosen.size() > kMaxPorts) {
        MsgBox::show(MsgBox::Kind::Warning, QStringLiteral("上限数を超えて選択できません。"));
        return;
    }
    // Every line is closed before the settings change, whether or not lines are reopened below.
    m_lines.closeAll();
    if (gSettings().lan)
        saveDisplayPorts();
    QStringList failed;
    // A client opens no lines, so failed stays empty.
    if (!gSettings().isClient())
        failed = reopenLines(chosen);
    // The signal is emitted even when some ports failed to open.
    Q_EMIT portsChanged();

    if (!failed.isEmpty()) {
        const QString question =
            QStringLiteral("ポートをオープンできませんでした。\r\n通信ポート ") +
            failed.join(", ") + QStringLiteral(" の設定を見直してください。");
        // Yes keeps the dialog open to review the settings; No goes on to the close check.
        if (MsgBox::show(MsgBox::Kind::Error, question, MsgBox::Yes | MsgBox::No) == MsgBox::Yes)
            return;
    }
    if (closeAfterSave())
        accept();
}

void TfrmSetPort::saveDisplayPorts()
{
    AppSettings& settings = gSettings();
    settings.targetAll = ui->rbnPortAll->isChecked();
    // Showing all ports clears the stored port list.
    if (settings.targetAll) {
        IniWrite("RS232C", "TARGET_ALL", "1");
        settings.targetPorts.clear();
        IniWrite("RS232C", "TARGET_PORTS", QString());
        return;
    }
    IniWrite("RS232C", "TARGET_ALL", "0");
    settings.targetPorts = checkedNumbers(ui->lbxSelectPortName, lbxSelectPortNo);
    QStringList texts;
    for (int port : settings.targetPorts)
        texts << QString::number(port);
    // Stored comma-separated; for example, ports 1 and 3 become "1,3".
    IniWrite("RS232C", "TARGET_PORTS", texts.join(','));
}

// Rewrites PORT_T and the port list, and opens a line on every chosen port. Returns the
// ports that could not be opened; they stay configured so supervision keeps retrying them.
QStringList TfrmSetPort::reopenLines(const QList<int>& chosen)
{
    // The count was checked in btnOKClick; the cap also bounds what is written to PORT_T.
    const QList<int> ports = chosen.mid(0, kMaxPorts);
    m_dm.ReplacePorts(ports);
    for (int number : ports)
        rememberDevice(number);
    return m_lines.reopen(ports);
}

// A device offered under a free number keeps that number from now on.
void TfrmSetPort::rememberDevice(int comNo) const
{
    // A number already mapped in COM_PORTS is left as it is.
    if (!IniRead("COM_PORTS", "COM" + QString::number(comNo)).isEmpty())
        return;
    for (const SerialPorts::PresentPort& port : m_present) {
        // Only a device that differs from the default path for its number is remembered.
        if (port.comNo == comNo && port.device != SerialPorts::devicePath(comNo))
            SerialPorts::rememberPort(comNo, port.device);
    }
}

bool TfrmSetPort::closeAfterSave()
{
    bool ready = false;
    if (gSettings().isClient()) {
        // A client is ready when it shows all ports or at least one chosen port; otherwise any
        // non-empty configured port is enough.
        ready = gSettings().targetAll || !gSettings().targetPorts.isEmpty();
    } else {
        for (const QString& port : m_lines.GstrCommXPortNos())
            ready = ready || !port.isEmpty();
    }
    if (ready)
        return true;
    const int answer =
        MsgBox::show(MsgBox::Kind::Error,
                     QStringLiteral("ポートを１つ以上選択してください。電話着信できません。"),
                     MsgBox::Yes | MsgBox::No);
    // Yes keeps the dialog open to choose a port; No closes it anyway.
    return answer != MsgBox::Yes;
}

// Enter moves to the next control instead of pressing OK.
void TfrmSetPort::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}
