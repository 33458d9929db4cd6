// The controls of the main window and their places.
#include "ringmate_u.h"

#include "app_icons.h"
#include "cust_tab_bar.h"
#include "date_edit.h"
#include "elided_label.h"
#include "window_colours.h"

#include <QAction>
#include <QButtonGroup>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The title banner's fixed size: the holder, the banner and the translucent layer laid over it all
// use these two values, so they stay the same size.
constexpr int kBannerWidth = 300;
constexpr int kBannerHeight = 56;
// The button pages get a fixed height, so the extra height of the window goes to the main pages
// below.
constexpr int kPageMenuHeight = 84;
constexpr int kMenuButtonWidth = 84;
constexpr int kMenuButtonHeight = 40;

// Sets the same text as tooltip and status tip: Qt shows the status tip in the main window's
// status bar while the pointer rests on the widget.
void setHint(QWidget* widget, const QString& hint)
{
    widget->setToolTip(hint);
    widget->setStatusTip(hint);
}

// Every list of the window is read-only and selects one whole row at a time. It has no row header
// and rows 22 pixels high, and its last column takes the width left over.
QTableWidget* makeGrid(const QString& name, QWidget* parent)
{
    auto* grid = new QTableWidget(parent);
    grid->setObjectName(name);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setAlternatingRowColors(true);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(22);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grid->horizontalHeader()->setHighlightSections(false);
    grid->horizontalHeader()->setStretchLastSection(true);
    return grid;
}

} // namespace

// The caller panel has the info-tip colour, or light green while it flashes.
void TfrmMain::setCallNameBackground(bool flash)
{
    // Called with false when the panel is built, and by the flashing timer with true on every
    // other tick. The selector matches the panel by its object name, so the name must be set
    // before the first call.
    const QColor colour = flash ? UiColours::callFlash() : UiColours::infoTip();
    pnlCallName->setStyleSheet(
        QStringLiteral(
            "QLabel#pnlCallName { background: %1; border: 1px solid #9a9a9a; padding: 0 8px; }")
            .arg(colour.name()));
}

// A menu button is at least 84 by 40. With Qt::TabFocus a click does not take the focus, so the
// number box keeps it when a button is clicked and its focus-out lookup does not run.
QPushButton* TfrmMain::addButton(const QString& name, const QString& caption, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setMinimumSize(kMenuButtonWidth, kMenuButtonHeight);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// Top to bottom: title row, button pages, number row, then the main pages with stretch 1, so only
// the lists grow with the window. The status bar is built here, so the status notes added later
// find the line state and version panels already in place.
void TfrmMain::buildLayout()
{
    setObjectName("frmMain");
    setWindowIcon(AppIcons::normal());
    auto* central = new QWidget(this);
    central->setObjectName("pnlMain");
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(6, 6, 6, 0);
    layout->setSpacing(6);
    layout->addWidget(buildTitleArea());
    layout->addWidget(buildButtonPages());
    layout->addWidget(buildNumberRow());
    layout->addWidget(buildMainPages(), 1);
    setCentralWidget(central);
    buildStatusBar();
    buildMenus();
    // The design size is also what the stored window size falls back to when none was saved.
    resize(kDesignWidth, kDesignHeight);
}

QWidget* TfrmMain::buildTitleArea()
{
    auto* area = new QWidget(this);
    area->setObjectName("pnlTitle");
    auto* row = new QHBoxLayout(area);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    // The holder has no layout: both labels are placed by setGeometry at the same spot. ImgTitle2
    // is created second, so it sits on top and whitens the banner when it is shown.
    auto* bannerHolder = new QWidget(area);
    bannerHolder->setFixedSize(kBannerWidth, kBannerHeight);
    ImgTitle = new QLabel(bannerHolder);
    ImgTitle->setObjectName("ImgTitle");
    ImgTitle->setGeometry(0, 0, kBannerWidth, kBannerHeight);
    ImgTitle->setPixmap(AppIcons::defaultBanner(ImgTitle->size()));
    ImgTitle2 = new QLabel(bannerHolder);
    ImgTitle2->setObjectName("ImgTitle2");
    ImgTitle2->setGeometry(ImgTitle->geometry());
    ImgTitle2->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 110);"));
    ImgTitle2->hide();
    row->addWidget(bannerHolder);
    row->addStretch(1);

    // The previous-day and next-day buttons take Alt+Left and Alt+Right as shortcuts. Their hints
    // show the key to the user.
    BitBtn1 = new QToolButton(area);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setArrowType(Qt::LeftArrow);
    BitBtn1->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
    setHint(BitBtn1, QStringLiteral("前の日の履歴を表示します。(Alt+←)"));
    DateTimePicker1 = new TDateEdit(area);
    DateTimePicker1->setObjectName("DateTimePicker1");
    DateTimePicker1->setCalendarPopup(true);
    DateTimePicker1->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    DateTimePicker1->setMinimumWidth(120);
    BtnNextDay = new QToolButton(area);
    BtnNextDay->setObjectName("BtnNextDay");
    BtnNextDay->setArrowType(Qt::RightArrow);
    BtnNextDay->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Right));
    setHint(BtnNextDay, QStringLiteral("次の日の履歴を表示します。(Alt+→)"));
    row->addWidget(BitBtn1);
    row->addWidget(DateTimePicker1);
    row->addWidget(BtnNextDay);

    auto* direction = new QGroupBox(area);
    direction->setObjectName("RadioGroup1");
    auto* directionRow = new QHBoxLayout(direction);
    directionRow->setContentsMargins(8, 2, 8, 2);
    // Button ids equal the item index: 0 着信, 1 発信, 2 全て. Id 2 starts checked, so the list first
    // shows all calls.
    RadioGroup1 = new QButtonGroup(direction);
    const QStringList items = {QStringLiteral("着信"), QStringLiteral("発信"),
                               QStringLiteral("全て")};
    for (int i = 0; i < items.size(); ++i) {
        auto* radio = new QRadioButton(items[i], direction);
        radio->setObjectName(QStringLiteral("RadioGroup1Item%1").arg(i));
        RadioGroup1->addButton(radio, i);
        directionRow->addWidget(radio);
    }
    RadioGroup1->button(2)->setChecked(true);
    row->addWidget(direction);

    // The & makes Alt+F the mnemonic. The same scheme gives each menu button its Alt key.
    BtnRefresh = new QPushButton(QStringLiteral("再表示(&F)"), area);
    BtnRefresh->setObjectName("BtnRefresh");
    BtnRefresh->setMinimumHeight(32);
    setHint(BtnRefresh, QStringLiteral("履歴を読み直します。"));
    row->addWidget(BtnRefresh);
    return area;
}

QWidget* TfrmMain::buildButtonPages()
{
    PageMenu = new QTabWidget(this);
    PageMenu->setObjectName("PageMenu");
    PageMenu->setFixedHeight(kPageMenuHeight);
    // Page 0 holds the daily work buttons and page 1 the maintenance buttons.
    PageMenu->addTab(buildBasicPage(), QStringLiteral("基本"));
    PageMenu->addTab(buildMaintenancePage(), QStringLiteral("保守"));
    return PageMenu;
}

QWidget* TfrmMain::buildBasicPage()
{
    auto* page = new QWidget(this);
    page->setObjectName("tabBasic");
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(6, 4, 6, 4);
    btnCustInfo = addButton("btnCustInfo", QStringLiteral("顧客情報(&I)"), page);
    btnCall = addButton("btnCall", QStringLiteral("発信(&C)"), page);
    btnTelBook = addButton("btnTelBook", QStringLiteral("電話帳(&T)"), page);
    btnMemo = addButton("btnMemo", QStringLiteral("メモ(&M)"), page);
    btnHangUp = addButton("btnHangUp", QStringLiteral("切断(&D)"), page);
    btnPrint = addButton("btnPrint", QStringLiteral("集計(&P)"), page);
    btnHelp = addButton("btnHelp", QStringLiteral("ヘルプ(&H)"), page);
    btnClose = addButton("btnClose", QStringLiteral("閉じる(&X)"), page);
    // Right-clicking either close button opens the close popup at the click position. Its only
    // item ends the program.
    btnClose->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(btnClose, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { showClosePopup(btnClose, at); });
    setHint(btnCustInfo, QStringLiteral("電話番号の顧客情報を表示します。"));
    setHint(btnTelBook, QStringLiteral("電話帳を表示します。"));
    setHint(btnMemo, QStringLiteral("選択した着信のメモを編集します。"));
    setHint(btnPrint, QStringLiteral("着信件数を集計して印刷します。"));
    setHint(btnHelp, QStringLiteral("ヘルプを表示します。"));
    // Outgoing calls and hang-up belong to adapters this system does not drive: the phone
    // book, memo and totals buttons take their places.
    btnCall->hide();
    btnHangUp->hide();
    // The order of this list is the order on screen. The stretch then pushes help and close to the
    // right edge.
    for (QPushButton* button : {btnCustInfo, btnTelBook, btnMemo, btnPrint})
        row->addWidget(button);
    row->addStretch(1);
    row->addWidget(btnHelp);
    row->addWidget(btnClose);
    return page;
}

QWidget* TfrmMain::buildMaintenancePage()
{
    auto* page = new QWidget(this);
    page->setObjectName("tabMaintenance");
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(6, 4, 6, 4);
    // Every button here gets a hint except btnPort.
    btnSetup = addButton("btnSetup", QStringLiteral("環境設定(&K)"), page);
    btnInterFace = addButton("btnInterFace", QStringLiteral("外部接続(&U)"), page);
    BtnExport = addButton("BtnExport", QStringLiteral("データ出力(&O)"), page);
    BitDelete = addButton("BitDelete", QStringLiteral("履歴削除(&R)"), page);
    btnMaster = addButton("btnMaster", QStringLiteral("マスタ登録(&N)"), page);
    btnPort = addButton("btnPort", QStringLiteral("通信設定(&Q)"), page);
    btnRecorderSet = addButton("btnRecorderSet", QStringLiteral("バックアップ(&B)"), page);
    btnClose2 = addButton("btnClose2", QStringLiteral("閉じる(&X)"), page);
    btnClose2->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(btnClose2, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { showClosePopup(btnClose2, at); });
    setHint(btnSetup, QStringLiteral("動作環境の設定を行います。"));
    setHint(btnInterFace, QStringLiteral("外部プログラムとの連携を設定します。"));
    setHint(BtnExport, QStringLiteral("履歴や顧客データをファイルに出力します。"));
    setHint(BitDelete, QStringLiteral("古い履歴を削除します。"));
    setHint(btnMaster, QStringLiteral("担当者や対応区分などのマスタを登録します。"));
    setHint(btnRecorderSet, QStringLiteral("データベースのバックアップを作成します。"));
    for (QPushButton* button :
         {btnSetup, btnInterFace, BtnExport, BitDelete, btnMaster, btnPort, btnRecorderSet})
        row->addWidget(button);
    row->addStretch(1);
    row->addWidget(btnClose2);
    return page;
}

// The label, the number box and the caller panel share one bold font, 1.3 times the label's size.
// The caller panel has stretch 1 and takes the rest of the row.
QWidget* TfrmMain::buildNumberRow()
{
    auto* area = new QWidget(this);
    area->setObjectName("pnlCall");
    pnlCall = area;
    auto* row = new QHBoxLayout(area);
    row->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(QStringLiteral("TEL"), area);
    label->setObjectName("lblTel");
    QFont bold = label->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    label->setFont(bold);
    edtCall = new QLineEdit(area);
    edtCall->setObjectName("edtCall");
    edtCall->setFont(bold);
    edtCall->setMinimumHeight(32);
    edtCall->setFixedWidth(220);
    // Asks the input method for Latin input first, since the box holds phone numbers.
    edtCall->setInputMethodHints(Qt::ImhPreferLatin);
    setHint(edtCall, QStringLiteral("顧客情報表示または発信の電話番号を指定します。"));
    // A long name ends in "…" rather than being cut off mid-character at the window's edge.
    pnlCallName = new TElidedLabel(area);
    pnlCallName->setObjectName("pnlCallName");
    pnlCallName->setFont(bold);
    pnlCallName->setMinimumHeight(32);
    // Sets the caller panel's resting colour. It must come after the object name is set on the
    // line above it.
    setCallNameBackground(false);
    row->addWidget(label);
    row->addWidget(edtCall);
    row->addWidget(pnlCallName, 1);
    return area;
}

QWidget* TfrmMain::buildMainPages()
{
    // The main pages are a TPageControl: m_tabBar is taken from it.
    auto* pages = new TPageControl(this);
    PageMain = pages;
    PageMain->setObjectName("PageMain");
    m_tabBar = pages->custTabBar();

    tabLog = new QWidget(PageMain);
    tabLog->setObjectName("tabLog");
    auto* logLayout = new QVBoxLayout(tabLog);
    logLayout->setContentsMargins(2, 2, 2, 2);
    sgdLog = makeGrid("sgdLog", tabLog);
    logLayout->addWidget(sgdLog);
    PageMain->addTab(tabLog, QStringLiteral("電話履歴"));

    tabAccept = new QWidget(PageMain);
    tabAccept->setObjectName("tabAccept");
    auto* acceptLayout = new QVBoxLayout(tabAccept);
    acceptLayout->setContentsMargins(2, 2, 2, 2);
    // The splitter starts the answer list and the content view at a 3 to 1 width ratio. The user
    // can drag the divider.
    splAccept = new QSplitter(Qt::Horizontal, tabAccept);
    splAccept->setObjectName("splAccept");
    sgdAccept = makeGrid("sgdAccept", splAccept);
    richContent = new QTextEdit(splAccept);
    richContent->setObjectName("richContent");
    richContent->setReadOnly(true);
    splAccept->addWidget(sgdAccept);
    splAccept->addWidget(richContent);
    splAccept->setStretchFactor(0, 3);
    splAccept->setStretchFactor(1, 1);
    acceptLayout->addWidget(splAccept);
    auto* acceptButtons = new QHBoxLayout;
    // These three buttons have mnemonic-only captions: Alt+E, Alt+D, Alt+S. They are laid out
    // search, edit, delete, which is not the order they are created in.
    btnActEdit = new QPushButton(QStringLiteral("&E"), tabAccept);
    btnActEdit->setObjectName("btnActEdit");
    setHint(btnActEdit, QStringLiteral("選択した対応履歴を編集します。"));
    btnActDel = new QPushButton(QStringLiteral("&D"), tabAccept);
    btnActDel->setObjectName("btnActDel");
    setHint(btnActDel, QStringLiteral("選択した対応履歴を削除します。"));
    btnHistorySearch = new QPushButton(QStringLiteral("&S"), tabAccept);
    btnHistorySearch->setObjectName("btnHistorySearch");
    setHint(btnHistorySearch, QStringLiteral("対応履歴を検索します。"));
    acceptButtons->addWidget(btnHistorySearch);
    acceptButtons->addWidget(btnActEdit);
    acceptButtons->addWidget(btnActDel);
    acceptButtons->addStretch(1);
    acceptLayout->addLayout(acceptButtons);
    PageMain->addTab(tabAccept, QStringLiteral("対応履歴"));
    return PageMain;
}

void TfrmMain::buildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName("StatusBar1");
    bar->setSizeGripEnabled(true);
    // Panel 0 holds the messages. Its Ignored horizontal policy keeps a long message from widening
    // the window, and stretch 1 gives it the spare width. Panels 1 and 2 are permanent: the line
    // state in bold red, then the version. addStatusNote inserts its notes at position 1, left of
    // the line state.
    const int widths[3] = {400, 150, 50};
    for (int i = 0; i < 3; ++i) {
        m_panels[i] = new QLabel(bar);
        m_panels[i]->setObjectName(QStringLiteral("StatusBar1Panel%1").arg(i));
        m_panels[i]->setMinimumWidth(widths[i]);
        m_panels[i]->setContentsMargins(4, 0, 4, 0);
    }
    m_panels[0]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_panels[1]->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold;"));
    bar->addWidget(m_panels[0], 1);
    bar->addPermanentWidget(m_panels[1]);
    bar->addPermanentWidget(m_panels[2]);

    m_statusMenu = new QMenu(this);
    m_statusMenu->setObjectName("PopStatus");
    // A checkable item: its checked state shows whether the detailed log is on.
    m_itemDetailLog = m_statusMenu->addAction(QStringLiteral("詳細ログ出力(&D)"));
    m_itemDetailLog->setObjectName("itemDetailLog");
    m_itemDetailLog->setCheckable(true);
    m_itemOpenLog = m_statusMenu->addAction(QStringLiteral("ログファイルを開く(&L)"));
    m_itemOpenLog->setObjectName("itemOpenLog");
    // With a custom policy the bar emits customContextMenuRequested instead of showing Qt's own
    // menu.
    bar->setContextMenuPolicy(Qt::CustomContextMenu);
}

void TfrmMain::buildMenus()
{
    // The task menu opens the window or ends the program. PopClose's single item ends it too, so
    // both paths go through endProgram.
    TaskMenu = new QMenu(this);
    TaskMenu->setObjectName("TaskMenu");
    QAction* open = TaskMenu->addAction(QStringLiteral("開く(&O)"));
    open->setObjectName("Open1");
    TaskMenu->addSeparator();
    QAction* end = TaskMenu->addAction(QStringLiteral("終了(&C)"));
    end->setObjectName("itemTaskEnd");
    connect(open, &QAction::triggered, this, &TfrmMain::Open1Click);
    connect(end, &QAction::triggered, this, &TfrmMain::endProgram);

    PopClose = new QMenu(this);
    PopClose->setObjectName("PopClose");
    QAction* closeEnd = PopClose->addAction(QStringLiteral("終了(&C)"));
    closeEnd->setObjectName("itemCloseEnd");
    connect(closeEnd, &QAction::triggered, this, &TfrmMain::endProgram);

    PopMaster = new QMenu(this);
    PopMaster->setObjectName("PopMaster");
    // Needed for the postal import item's tooltip to show. Menus hide action tooltips by default.
    PopMaster->setToolTipsVisible(true);
    // Each master item is named here and found again by that object name, since addAction makes
    // the action a child of the menu. Only the user and postal import items are connected here.
    const struct
    {
        const char* name;
        const char* caption;
    } masters[] = {{"itemUser", "担当者登録(&U)"},
                   {"itemAcceptType", "対応区分登録(&T)"},
                   {"itemAcceptResult", "対応結果登録(&R)"},
                   {"itemCustOption", "顧客補足登録(&O)"},
                   {"itemPostalImport", "郵便番号データ取込(&Z)"}};
    // Captions are UTF-8 literals, so they need fromUtf8. The names are plain ASCII.
    for (const auto& master : masters)
        PopMaster->addAction(QString::fromUtf8(master.caption))
            ->setObjectName(QLatin1String(master.name));
    connect(PopMaster->findChild<QAction*>("itemUser"), &QAction::triggered, this,
            &TfrmMain::itemUserClick);
    QAction* postal = PopMaster->findChild<QAction*>("itemPostalImport");
    postal->setToolTip(QStringLiteral("日本郵便の郵便番号データ（KEN_ALL.CSV）を取り込みます。"));
    connect(postal, &QAction::triggered, this, &TfrmMain::itemPostalImportClick);
}
