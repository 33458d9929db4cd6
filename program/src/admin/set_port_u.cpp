#include "set_port_u.h"

#include "diag_log.h"
#include "dm_cmn_u.h"
#include "ini_file.h"
#include "line_set.h"
#include "msg_box.h"
#include "serial_ports.h"
#include "settings.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

constexpr int kMaxPresentPorts = 30;

QListWidgetItem* addPortItem(QListWidget* list, const QString& number, bool checked)
{
    auto* item = new QListWidgetItem("COM" + number, list);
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
    palette.setColor(QPalette::Disabled, QPalette::Base, base);
    palette.setColor(QPalette::Active, QPalette::Base, base);
    palette.setColor(QPalette::Inactive, QPalette::Base, base);
    list->setPalette(palette);
}

QLabel* makeComment(const QString& name, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

} // namespace

TfrmSetPort::TfrmSetPort(TdmCmn& dm, TLineSet& lines, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , m_dm(dm)
    , m_lines(lines)
{
    buildLayout();
    FormCreate();
}

TfrmSetPort::~TfrmSetPort() = default;

void TfrmSetPort::buildLayout()
{
    setObjectName("frmSetPort");
    setWindowTitle(QStringLiteral("ポート設定"));
    setFixedSize(459, 383);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    lblPort = new QLabel(QStringLiteral("通信ポート"), this);
    lblPort->setObjectName("lblPort");
    lbxPortName = new QListWidget(this);
    lbxPortName->setObjectName("lbxPortName");
    lbxPortName->setFixedWidth(110);
    lblComment1 = makeComment(
        "lblComment1", QStringLiteral("アダプタを接続しているポートを選択してください。"), this);
    lblComment2 = makeComment(
        "lblComment2",
        QStringLiteral("どれか分からない場合には、１つづつ順番に設定していって電話着信するか確認"
                       "してみてください。　（デモ版では設定不要です）"),
        this);
    lblComment3 = makeComment(
        "lblComment3",
        QStringLiteral("通常１つですが、回線とアダプタが複数あれば最大３つまで選択できます。"
                       "(プロ版のみ)"),
        this);

    pnlChakuPort = new QGroupBox(QStringLiteral("この端末に着信表示するポート"), this);
    pnlChakuPort->setObjectName("pnlChakuPort");
    rbnPortAll = new QRadioButton(QStringLiteral("全てのポート"), pnlChakuPort);
    rbnPortAll->setObjectName("rbnPortAll");
    rbnPortSelect = new QRadioButton(QStringLiteral("個別指定"), pnlChakuPort);
    rbnPortSelect->setObjectName("rbnPortSelect");
    lbxSelectPortName = new QListWidget(pnlChakuPort);
    lbxSelectPortName->setObjectName("lbxSelectPortName");
    auto* radios = new QVBoxLayout;
    radios->addWidget(rbnPortAll);
    radios->addWidget(rbnPortSelect);
    radios->addStretch(1);
    auto* displayRow = new QHBoxLayout(pnlChakuPort);
    displayRow->addLayout(radios);
    displayRow->addWidget(lbxSelectPortName, 1);

    btnOK = new QPushButton(QStringLiteral("OK(&O)"), this);
    btnOK->setObjectName("btnOK");
    btnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    btnCancel->setObjectName("btnCancel");
    for (QPushButton* button : {btnOK, btnCancel}) {
        button->setAutoDefault(false);
        button->setMinimumWidth(96);
    }

    auto* comments = new QVBoxLayout;
    comments->addWidget(lblComment1);
    comments->addWidget(lblComment2);
    comments->addWidget(lblComment3);
    comments->addStretch(1);
    auto* portRow = new QHBoxLayout;
    portRow->addWidget(lbxPortName);
    portRow->addLayout(comments, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblPort);
    layout->addLayout(portRow, 1);
    layout->addWidget(pnlChakuPort, 1);
    layout->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, &TfrmSetPort::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(lbxPortName, &QListWidget::itemChanged, this, &TfrmSetPort::lbxPortNameClick);
    connect(rbnPortAll, &QRadioButton::toggled, this, &TfrmSetPort::rbnPortAllClick);
}

void TfrmSetPort::FormCreate()
{
    LogDetail("TfrmSetPort.FormCreate");
    const QStringList& configured = m_lines.GstrCommXPortNos();
    const QSignalBlocker blocker(lbxPortName);
    m_present = SerialPorts::presentPorts().mid(0, kMaxPresentPorts);
    for (const SerialPorts::PresentPort& port : m_present) {
        const QString number = QString::number(port.comNo);
        lbxPortNo << number;
        addPortItem(lbxPortName, number, configured.contains(number));
    }

    rbnPortAll->setChecked(gSettings().targetAll);
    rbnPortSelect->setChecked(!gSettings().targetAll);
    rbnPortAllClick();

    for (const QString& number : configured) {
        if (number.isEmpty())
            continue;
        lbxSelectPortNo << number;
        addPortItem(lbxSelectPortName, number, gSettings().targetPorts.contains(number.toInt()));
    }

    const bool client = gSettings().isClient();
    setListEnabled(lbxPortName, !client);
    for (QLabel* label : {lblComment1, lblComment2, lblComment3})
        label->setEnabled(!client);
    pnlChakuPort->setVisible(gSettings().lan);
}

void TfrmSetPort::rbnPortAllClick()
{
    setListEnabled(lbxSelectPortName, !rbnPortAll->isChecked());
}

// In a LAN server the display-port choice follows the listened ports as they are ticked.
void TfrmSetPort::lbxPortNameClick(QListWidgetItem* item)
{
    if (!gSettings().isServer() || !item)
        return;
    const QString number = lbxPortNo.value(lbxPortName->row(item));
    const int shown = lbxSelectPortNo.indexOf(number);
    if (item->checkState() == Qt::Checked && shown < 0) {
        lbxSelectPortNo << number;
        addPortItem(lbxSelectPortName, number, false);
    } else if (item->checkState() != Qt::Checked && shown >= 0) {
        lbxSelectPortNo.removeAt(shown);
        delete lbxSelectPortName->takeItem(shown);
    }
}

QList<int> TfrmSetPort::checkedNumbers(const QListWidget* list, const QStringList& numbers) const
{
    QList<int> checked;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->checkState() == Qt::Checked)
            checked << numbers.value(i).toInt();
    }
    return checked;
}

void TfrmSetPort::btnOKClick()
{
    LogDetail("TfrmSetPort.btnOKClick");
    const QList<int> chosen = checkedNumbers(lbxPortName, lbxPortNo);
    if (chosen.size() > kMaxPorts) {
        MsgBox::show(MsgBox::Kind::Warning, QStringLiteral("上限数を超えて選択できません。"));
        return;
    }
    m_lines.closeAll();
    if (gSettings().lan)
        saveDisplayPorts();
    QStringList failed;
    if (!gSettings().isClient())
        failed = reopenLines(chosen);
    Q_EMIT portsChanged();

    if (!failed.isEmpty()) {
        const QString question =
            QStringLiteral("ポートをオープンできませんでした。\r\n通信ポート ") +
            failed.join(", ") + QStringLiteral(" の設定を見直してください。");
        if (MsgBox::show(MsgBox::Kind::Error, question, MsgBox::Yes | MsgBox::No) == MsgBox::Yes)
            return;
    }
    if (closeAfterSave())
        accept();
}

void TfrmSetPort::saveDisplayPorts()
{
    AppSettings& settings = gSettings();
    settings.targetAll = rbnPortAll->isChecked();
    if (settings.targetAll) {
        IniWrite("RS232C", "TARGET_ALL", "1");
        settings.targetPorts.clear();
        IniWrite("RS232C", "TARGET_PORTS", QString());
        return;
    }
    IniWrite("RS232C", "TARGET_ALL", "0");
    settings.targetPorts = checkedNumbers(lbxSelectPortName, lbxSelectPortNo);
    QStringList texts;
    for (int port : settings.targetPorts)
        texts << QString::number(port);
    IniWrite("RS232C", "TARGET_PORTS", texts.join(','));
}

// Rewrites PORT_T and the port list, and opens a line on every chosen port. Returns the
// ports that could not be opened; they stay configured so supervision keeps retrying them.
QStringList TfrmSetPort::reopenLines(const QList<int>& chosen)
{
    m_dm.DeleteTable("PORT_T");
    const QList<int> ports = chosen.mid(0, kMaxPorts);
    for (int number : ports) {
        rememberDevice(number);
        m_dm.InsertPort(number);
    }
    return m_lines.reopen(ports);
}

// A device offered under a free number keeps that number from now on.
void TfrmSetPort::rememberDevice(int comNo) const
{
    if (!IniRead("COM_PORTS", "COM" + QString::number(comNo)).isEmpty())
        return;
    for (const SerialPorts::PresentPort& port : m_present) {
        if (port.comNo == comNo && port.device != SerialPorts::devicePath(comNo))
            SerialPorts::rememberPort(comNo, port.device);
    }
}

bool TfrmSetPort::closeAfterSave()
{
    bool ready = false;
    if (gSettings().isClient()) {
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
