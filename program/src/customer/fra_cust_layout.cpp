// The controls of the customer card and where they sit.
#include "fra_cust_u.h"

#include "cust_lists.h"
#include "cust_tab_bar.h"
#include "date_edit.h"
#include "kana.h"
#include "settings.h"
#include "style_icons.h"
#include "text_table_model.h"
#include "window_colours.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The selected tab of the card's page controls is light blue; captions stay on one line.
QString tabStyle()
{
    // The colour's name, for example "#rrggbb", is placed into the style sheet.
    return QStringLiteral("QTabBar::tab:selected { background: %1; }")
        .arg(UiColours::selectedTab().name());
}

// The picture label is a fixed square of this size; fittedToFrame and the stretch option both
// scale images to it.
constexpr int kPictureSize = 150;
// Each option grid has ten rows; the first slots 1 and 11 passed in buildLayout are ten apart to
// match this count.
constexpr int kOptionRows = 10;

// Returning the same typed pointer lets a widget be created and named in one expression; these
// object names are what findChild looks up, as with "fraAccept" in the card.
template<typename W>
W* named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

QLineEdit* lineEdit(const char* name, bool direct)
{
    auto* edit = named(new QLineEdit, name);
    // The Latin hint applies only to fields for numbers and addresses; name fields keep the input
    // method.
    if (direct)
        edit->setInputMethodHints(Qt::ImhPreferLatin);
    return edit;
}

QPushButton* pushButton(const QString& caption, const char* name)
{
    auto* button = named(new QPushButton(caption), name);
    // With auto-default off, Enter in the card is left to its event filter instead of pressing a
    // button.
    button->setAutoDefault(false);
    // As high as the text boxes beside it, so that the rows stay compact.
    button->setMaximumHeight(QLineEdit().sizeHint().height() + 2);
    // With tab-only focus, clicking a button does not take the focus away from the field being
    // edited.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// One row of fields; the first one takes the spare width, unless a null entry marks where
// the spare width goes.
QWidget* rowOf(std::initializer_list<QWidget*> widgets)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // For example, {edtZip, btnZipSearch, nullptr, label, cbxTantou} puts the spare width between
    // the button and the label, and every widget gets stretch 0; {edtMapUrl, BtnMapUrl} gives
    // edtMapUrl stretch 1.
    const bool stretchGiven = std::find(widgets.begin(), widgets.end(), nullptr) != widgets.end();
    for (QWidget* w : widgets) {
        if (!w)
            layout->addStretch(1);
        else
            layout->addWidget(w, !stretchGiven && w == *widgets.begin() ? 1 : 0);
    }
    return row;
}

void addField(QGridLayout* grid, const QString& label, QWidget* field)
{
    // Each call adds the label and field in a row after those already placed, so the order of
    // calls is the order on the form.
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(label), row, 0);
    grid->addWidget(field, row, 1);
}

// A list of whole rows, read only, with the card's row height and column widths.
void setUpList(QTableView* table, const QList<int>& widths)
{
    // Columns beyond the given widths keep their default width; for example, sgdAccept has eight
    // columns but only five widths.
    for (int c = 0; c < widths.size(); ++c)
        table->setColumnWidth(c, widths.at(c));
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    // Every row is 22 pixels high.
    table->verticalHeader()->setDefaultSectionSize(22);
    table->horizontalHeader()->setHighlightSections(false);
}

QTableWidget* grid(const char* name, const QStringList& captions, const QList<int>& widths)
{
    // The column count comes from the captions, and the table starts with one row.
    auto* table = named(new QTableWidget(1, int(captions.size())), name);
    table->setHorizontalHeaderLabels(captions);
    setUpList(table, widths);
    return table;
}

// A long list: a view over rows that it gets as it scrolls.
QTableView* longList(const char* name, TTextTableModel* rows, const QStringList& captions,
                     const QList<int>& widths)
{
    // The model belongs to the caller; buildHistory creates it with the card as its parent, and
    // the view only displays it.
    auto* table = named(new QTableView, name);
    rows->setHeaders(captions);
    table->setModel(rows);
    setUpList(table, widths);
    return table;
}

QToolButton* imageButton(QStyle::StandardPixmap icon, const QString& caption, const char* name,
                         const QString& hint)
{
    auto* button = named(new QToolButton, name);
    button->setIcon(sharedStandardIcon(icon));
    button->setText(caption);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setToolTip(hint);
    return button;
}

// Page controls whose preferred height is that of their first page: the card's other pages
// (lists, remarks) scroll within it instead of taking room from the call history below.
class FirstPageTabs : public QTabWidget
{
public:
    QSize sizeHint() const override
    {
        QSize hint = QTabWidget::sizeHint();
        // Without pages, widget(0) would be null, so the base hint is used unchanged.
        if (count() == 0)
            return hint;
        int tallest = 0;
        for (int i = 0; i < count(); ++i)
            tallest = std::max(tallest, widget(i)->sizeHint().height());
        // For example, pages of heights 200 and 400 with a base hint of 430 give 430 − 400 + 200 =
        // 230.
        hint.setHeight(hint.height() - tallest + widget(0)->sizeHint().height());
        return hint;
    }
};

} // namespace

void TfraCust::buildLayout()
{
    // The basic page is added first, because FirstPageTabs takes its height from page 0.
    PageCust = named(new FirstPageTabs, "PageCust");
    PageCust->setStyleSheet(tabStyle());
    PageCust->addTab(buildBasicPage(), QStringLiteral("基　本"));
    PageCust->addTab(buildRemarksPage(), QStringLiteral("備　考 "));
    PageCust->addTab(buildTelsPage(), QStringLiteral("関連TEL"));
    // Each option page gets its grid member and first slot: 1 for the first page and 11 for the
    // second.
    PageCust->addTab(buildOptionPage(sgdOption10, "sgdOption10", 1), QStringLiteral("補足１"));
    PageCust->addTab(buildOptionPage(sgdOption20, "sgdOption20", 11), QStringLiteral("補足２"));

    // The card's data above keeps its natural height; the history below takes the rest.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(3);
    // With a fixed vertical policy the pages stay at FirstPageTabs' size hint, so taller pages
    // scroll inside.
    PageCust->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(PageCust, 0);
    layout->addWidget(buildButtonBar(), 0);
    layout->addWidget(buildHistory(), 1);
    // An ignored size policy stops the history's own hint from pushing the card's size; it takes
    // what stretch 1 leaves, but never less than 120 pixels.
    PageHistory->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    PageHistory->setMinimumHeight(120);
    // This runs last because watchFields lists fields from every page, and all of them must exist
    // first.
    watchFields();
}

QWidget* TfraCust::buildBasicPage()
{
    auto* page = named(new QWidget, "tabBasic");
    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(6, 4, 6, 4);
    // The left panel and the right panel share the width 3 : 1.
    layout->addWidget(buildLeftPanel(), 3);
    layout->addWidget(buildRightPanel(), 1);
    return page;
}

QWidget* TfraCust::buildLeftPanel()
{
    pnlCustBasicLeft = named(new QWidget, "pnlCustBasicLeft");
    auto* form = new QGridLayout(pnlCustBasicLeft);
    form->setContentsMargins(0, 0, 0, 0);
    form->setVerticalSpacing(2);
    edtTel = lineEdit("edtTel", true);
    edtFax = lineEdit("edtFax", true);
    addField(form, QStringLiteral("代表電話番号"),
             rowOf({edtTel, new QLabel(QStringLiteral("FAX番号")), edtFax}));
    edtCustName = lineEdit("edtCustName", false);
    addField(form, QStringLiteral("顧客名"), edtCustName);
    edtCustKana = lineEdit("edtCustKana", false);
    lblCustKana = named(new QLabel(Kana::readingCaption(gSettings().kanaType)), "lblCustKana");
    form->addWidget(lblCustKana, form->rowCount(), 0);
    // The label opens a new row, so rowCount() − 1 puts the edit on the label's row rather than
    // below it.
    form->addWidget(edtCustKana, form->rowCount() - 1, 1);
    edtZip = lineEdit("edtZip", true);
    edtZip->setMaximumWidth(110);
    btnZipSearch = pushButton(QStringLiteral("検索"), "btnZipSearch");
    btnZipSearch->setEnabled(false); // until a postal code is typed
    cbxTantou = named(new QComboBox, "cbxTantou");
    cbxTantou->setMinimumWidth(140);
    addField(
        form, QStringLiteral("郵便番号"),
        rowOf({edtZip, btnZipSearch, nullptr, new QLabel(QStringLiteral("社内担当")), cbxTantou}));
    edtAddress = lineEdit("edtAddress", false);
    addField(form, QStringLiteral("住所"), edtAddress);
    edtMapUrl = lineEdit("edtMapUrl", true);
    BtnMapUrl = pushButton(QStringLiteral("起動..."), "BtnMapUrl");
    addField(form, QStringLiteral("地図URL"), rowOf({edtMapUrl, BtnMapUrl}));
    edtEmail = lineEdit("edtEmail", true);
    BtnEmail = pushButton(QStringLiteral("起動..."), "BtnEmail");
    addField(form, QStringLiteral("電子メール"), rowOf({edtEmail, BtnEmail}));
    edtHpUrl = lineEdit("edtHpUrl", true);
    BtnHpUrl = pushButton(QStringLiteral("起動..."), "BtnHpUrl");
    addField(form, QStringLiteral("ホームページ"), rowOf({edtHpUrl, BtnHpUrl}));
    // A stretch row below the last field keeps the fields at the top of the panel.
    form->setRowStretch(form->rowCount(), 1);
    return pnlCustBasicLeft;
}

QWidget* TfraCust::buildRightPanel()
{
    pnlCustBasicRight = named(new QWidget, "pnlCustBasicRight");
    auto* form = new QGridLayout(pnlCustBasicRight);
    form->setContentsMargins(0, 0, 0, 0);
    form->setVerticalSpacing(2);
    dtpCustBirth = named(new TDateEdit, "dtpCustBirth");
    dtpCustBirth->setCalendarPopup(true);
    dtpCustBirth->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    // 1900/01/01 is the picker's minimum date, which the special text shows as a blank;
    // setBirthDate uses this minimum date to mean no birth date.
    dtpCustBirth->setMinimumDate(QDate(1900, 1, 1));
    dtpCustBirth->setSpecialValueText(QStringLiteral(" "));
    dtpCustBirth->setInputMethodHints(Qt::ImhPreferLatin);
    addField(form, QStringLiteral("生年月日"), dtpCustBirth);
    pnlAge = named(new QLabel, "pnlAge");
    pnlAge->setFrameShape(QFrame::StyledPanel);
    pnlAge->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    pnlAge->setMinimumWidth(40);
    cbxSex = named(new QComboBox, "cbxSex");
    cbxSex->addItems({QStringLiteral("不明"), QStringLiteral("男"), QStringLiteral("女")});
    addField(form, QStringLiteral("年齢"),
             rowOf({pnlAge, new QLabel(QStringLiteral("歳")), new QLabel(QStringLiteral("  性別")),
                    cbxSex}));
    imgCustAvater = named(new QLabel, "imgCustAvater");
    // A fixed size keeps the frame at 150 × 150 whatever picture is loaded.
    imgCustAvater->setFixedSize(kPictureSize, kPictureSize);
    imgCustAvater->setAlignment(Qt::AlignCenter);
    imgCustAvater->setFrameShape(QFrame::StyledPanel);
    btnAvater = pushButton(QStringLiteral("読込..."), "btnAvater");
    btnAvaterStrech = named(new QToolButton, "btnAvaterStrech");
    btnAvaterStrech->setText(QStringLiteral("調整"));
    // Whether this button is checked decides in showPicture whether the picture is scaled to the
    // frame.
    btnAvaterStrech->setCheckable(true);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(btnAvater);
    buttons->addWidget(btnAvaterStrech);
    buttons->addStretch(1);
    auto* picture = new QHBoxLayout;
    picture->addWidget(imgCustAvater);
    picture->addLayout(buttons);
    const int row = form->rowCount();
    // The label is aligned to the top because the picture row is much taller than one line.
    form->addWidget(new QLabel(QStringLiteral("画像")), row, 0, Qt::AlignTop);
    form->addLayout(picture, row, 1);
    // The stretch row below the picture keeps the rows above packed at the top.
    form->setRowStretch(row + 1, 1);
    return pnlCustBasicRight;
}

QWidget* TfraCust::buildRemarksPage()
{
    memOthers = named(new QPlainTextEdit, "memOthers");
    // The remarks page is the memo itself; the card's event filter leaves Enter in it alone, so it
    // can take new lines.
    return memOthers;
}

QWidget* TfraCust::buildTelsPage()
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    pnlTel = named(new QLabel, "pnlTel");
    pnlTel->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(pnlTel);
    sgdTels =
        grid("sgdTels",
             {QStringLiteral("電話番号"), QStringLiteral("名前"), QStringLiteral("音声読上名")},
             {90, 236, 309});
    layout->addWidget(sgdTels, 1);
    return page;
}

// The grid pointer is taken by reference so that the caller's member points to the new grid.
QWidget* TfraCust::buildOptionPage(QTableWidget*& optionGrid, const QString& name, int firstSlot)
{
    auto* page = new QWidget;
    page->setToolTip(
        QStringLiteral("保守タブ→マスタ登録ボタン→顧客補足登録 で項目を追加できます。"));
    auto* layout = new QVBoxLayout(page);
    optionGrid = new QTableWidget(kOptionRows, 3);
    optionGrid->setObjectName(name);
    optionGrid->horizontalHeader()->hide();
    optionGrid->verticalHeader()->hide();
    optionGrid->verticalHeader()->setDefaultSectionSize(22);
    optionGrid->setColumnWidth(0, 160);
    optionGrid->setColumnWidth(1, 579);
    // Only columns 0 and 1 are visible; column 2 is hidden.
    optionGrid->setColumnHidden(2, true);
    optionGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The first slot is stored as a dynamic property, so it can be read back from the grid itself.
    optionGrid->setProperty("firstSlot", firstSlot);
    layout->addWidget(optionGrid);
    return page;
}

QWidget* TfraCust::buildButtonBar()
{
    btnSearch = imageButton(QStyle::SP_FileDialogContentsView, QStringLiteral("(&S)"), "btnSearch",
                            QStringLiteral("検索(Alt+S)"));
    btnAdd = imageButton(QStyle::SP_FileIcon, QStringLiteral("&A"), "btnAdd",
                         QStringLiteral("新規(Alt+A)"));
    btnEdit = imageButton(QStyle::SP_FileDialogDetailedView, QStringLiteral("&E"), "btnEdit",
                          QStringLiteral("編集(Alt+E)"));
    btnDelete = imageButton(QStyle::SP_TrashIcon, QStringLiteral("&D"), "btnDelete",
                            QStringLiteral("削除(Alt+D)"));
    btnOk = pushButton(QStringLiteral("保存(&V)"), "btnOk");
    btnCancel = pushButton(QStringLiteral("取消(&C)"), "btnCancel");
    // Filling their background lets a button colour set in their palette actually show.
    for (QPushButton* b : {btnOk, btnCancel}) {
        b->setAutoFillBackground(true);
        b->setMinimumWidth(90);
    }
    auto* bar = new QWidget;
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : std::initializer_list<QWidget*>{btnSearch, btnAdd, btnEdit, btnDelete})
        layout->addWidget(w);
    layout->addStretch(1);
    layout->addWidget(btnOk);
    layout->addWidget(btnCancel);
    return bar;
}

QWidget* TfraCust::buildHistory()
{
    // TPageControl supplies the card's tab bar; OpenAcceptTab marks record tabs on it and
    // FreeActTab repaints it.
    auto* history = named(new TPageControl, "PageHistory");
    m_historyTabs = history->custTabBar();
    m_historyTabs->setObjectName(QStringLiteral("PageHistoryTabs"));
    PageHistory = history;
    m_logRows = new TTextTableModel(this);
    // The ten captions match LogColumnCount, and the last three are blank; widths are given only
    // for the first seven columns.
    sgdLog =
        longList("sgdLog", m_logRows,
                 {QStringLiteral("発着信日時"), QStringLiteral("電話番号"), QStringLiteral("区分"),
                  QStringLiteral("ポート"), QStringLiteral("顧客名"), QStringLiteral("メモ"),
                  QStringLiteral("対応"), QString(), QString(), QString()},
                 {149, 118, 50, 50, 159, 193, 35});
    // The memo column takes the room the card's width leaves, so the list has no blank margin.
    sgdLog->horizontalHeader()->setSectionResizeMode(CustLists::LogMemo, QHeaderView::Stretch);
    // The call list is page 0 and the support list is page 1; record pages follow from
    // kFirstActPage, which is 2.
    PageHistory->addTab(sgdLog, QStringLiteral("電話履歴"));

    // The eight captions match AcceptColumnCount; only the first five columns get widths.
    sgdAccept =
        grid("sgdAccept",
             {QStringLiteral("日時"), QStringLiteral("件名"), QStringLiteral("区分"),
              QStringLiteral("結果"), QStringLiteral("対応者"), QString(), QString(), QString()},
             {124, 150, 80, 80, 80});
    richContent = named(new QTextEdit, "richContent");
    // This content view only shows text; records are edited on their own pages.
    richContent->setReadOnly(true);
    btnHistorySearch = imageButton(QStyle::SP_FileDialogContentsView, QStringLiteral("&S"),
                                   "btnHistorySearch", QStringLiteral("検索(Alt+S)"));
    btnActAdd = imageButton(QStyle::SP_FileIcon, QStringLiteral("&A"), "btnActAdd",
                            QStringLiteral("新規(Alt+A)"));
    btnActEdit = imageButton(QStyle::SP_FileDialogDetailedView, QStringLiteral("&E"), "btnActEdit",
                             QStringLiteral("編集(Alt+E)"));
    btnActDel = imageButton(QStyle::SP_TrashIcon, QStringLiteral("&D"), "btnActDel",
                            QStringLiteral("削除(Alt+D)"));
    auto* contentBar = new QHBoxLayout;
    contentBar->addWidget(new QLabel(QStringLiteral("内容")));
    contentBar->addStretch(1);
    for (QToolButton* b : {btnHistorySearch, btnActAdd, btnActEdit, btnActDel})
        contentBar->addWidget(b);
    auto* contentBox = new QWidget;
    auto* contentLayout = new QVBoxLayout(contentBox);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->addLayout(contentBar);
    contentLayout->addWidget(richContent, 1);
    splAccept = named(new QSplitter(Qt::Horizontal), "splAccept");
    splAccept->setHandleWidth(4);
    splAccept->addWidget(sgdAccept);
    splAccept->addWidget(contentBox);
    PageHistory->addTab(splAccept, QStringLiteral("対応履歴"));
    // When support records are off, page 1 is hidden; FreeActTab steps over hidden pages, down to
    // page 0, when choosing the page to show.
    PageHistory->setTabVisible(1, gSettings().useAccept);
    return PageHistory;
}

void TfraCust::watchFields()
{
    // These thirteen fields get focus colouring and the Enter handling in the card's event filter.
    m_fields = {edtTel,   edtFax,   edtCustName, edtCustKana,  edtZip, edtAddress, edtMapUrl,
                edtEmail, edtHpUrl, cbxTantou,   dtpCustBirth, cbxSex, memOthers};
    for (QWidget* field : m_fields)
        field->installEventFilter(this);
}

// The picker makes its calendar when first asked for it; asked only when the user is about to
// open it, a card that never shows it does not carry one.
void TfraCust::watchBirthCalendar()
{
    calBirth = dtpCustBirth->calendarWidget();
    // Watching the calendar lets its Show event turn it to the current month while no birth date
    // is set.
    calBirth->installEventFilter(this);
}
