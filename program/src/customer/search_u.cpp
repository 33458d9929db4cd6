/*
 * A search dialog for one of four kinds of records, set up from the caption, columns, search
 * items, input modes and settings keys that layoutOf gives for the kind. The constructor builds
 * the grid and restores geometry, column widths, the search item and left or partial match from
 * the SEARCH section, then runs a first search with an empty value. Searches go through the data
 * module into the text table model, either as a full list of cells or as a row reader that
 * supplies cells itself. The event filter maps Enter to search, choose or next control, and done
 * saves geometry and widths on each close, but the item and match mode only on OK.
 */
#include "search_u.h"
#include "ui_search_u.h"

#include "diag_log.h"
#include "dm_cmn_u.h"
#include "ini_file.h"
#include "input_mode.h"
#include "kana.h"
#include "row_reader.h"
#include "screen_place.h"
#include "settings.h"
#include "text_table_model.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableView>

#include <algorithm>

namespace {

// The settings section shared by all kinds; the per-kind keys come from KindLayout.
constexpr char kSection[] = "SEARCH";

// A grid column's header and default width in pixels; a width of 0 goes with the Customers column
// that is never shown.
struct Column
{
    QString header;
    int width;
};

// What a kind shows and remembers.
struct KindLayout
{
    QString caption;
    QList<Column> columns;
    QStringList items;
    QList<Kana::InputMode> itemModes; // input mode of the value box per item
    const char* widthKey;
    const char* itemKey;
    const char* itemDefault;
    const char* partKey;
};

// Rebuilt on every call, so the reading caption and its input mode follow the current kanaType
// setting. Customers has nine columns but eight items, because the ninth column only carries the
// record number.
KindLayout layoutOf(TSearchKind kind)
{
    const int kanaType = gSettings().kanaType;
    const QString kanaCaption = Kana::readingCaption(kanaType);
    const Kana::InputMode kanaMode = Kana::readingInputMode(kanaType);
    using M = Kana::InputMode;
    switch (kind) {
    case TSearchKind::Tels:
        return {QStringLiteral("電話帳検索"),
                {{QStringLiteral("電話番号"), 111},
                 {QStringLiteral("代表電話番号"), 116},
                 {QStringLiteral("名前"), 161},
                 {QStringLiteral("読み上げ名"), 161}},
                {QStringLiteral("電話番号"), QStringLiteral("代表電話番号"), QStringLiteral("名前"),
                 QStringLiteral("読み上げ名")},
                {M::Direct, M::Direct, M::Hiragana, M::Direct},
                "COL_WIDTH_TEL",
                "TEL_INDEX",
                "0",
                "TEL_PART_INDEX"};
    case TSearchKind::Interfaces:
        return {QStringLiteral("外部接続検索"),
                {{QStringLiteral("番号"), 40},
                 {QStringLiteral("外部接続名"), 210},
                 {QStringLiteral("タイプ"), 50},
                 {QStringLiteral("起動プログラム"), 250}},
                {QStringLiteral("外部接続番号"), QStringLiteral("外部接続名"),
                 QStringLiteral("タイプ"), QStringLiteral("起動プログラム")},
                {M::Direct, M::Hiragana, M::Direct, M::Direct},
                "COL_WIDTH_IF",
                "IF_INDEX",
                "0",
                "IF_PART_INDEX"};
    case TSearchKind::Customers:
        return {QStringLiteral("顧客情報検索"),
                {{QStringLiteral("代表電話番号"), 111},
                 {QStringLiteral("顧客名"), 161},
                 {kanaCaption, 161},
                 {QStringLiteral("FAX番号"), 111},
                 {QStringLiteral("郵便番号"), 70},
                 {QStringLiteral("住所"), 180},
                 {QStringLiteral("メール"), 100},
                 {QStringLiteral("備考"), 200},
                 {QString(), 0}},
                {QStringLiteral("代表電話番号"), QStringLiteral("顧客名"), kanaCaption,
                 QStringLiteral("FAX番号"), QStringLiteral("郵便番号"), QStringLiteral("住所"),
                 QStringLiteral("メール"), QStringLiteral("備考")},
                {M::Direct, M::Hiragana, kanaMode, M::Direct, M::Direct, M::Hiragana, M::Direct,
                 M::Hiragana},
                "COL_WIDTH_INCUST",
                "IN_CUST_INDEX",
                "2",
                "IN_PART_INDEX"};
    case TSearchKind::ExternalCustomers:
        // ExternalCustomers, like any value outside the switch, gets the layout after it.
        break;
    }
    return {
        QStringLiteral("顧客情報検索"),
        {{QStringLiteral("電話番号"), 100}, {QStringLiteral("顧客名"), 220}, {kanaCaption, 230}},
        {QStringLiteral("電話番号"), QStringLiteral("顧客名"), kanaCaption},
        {M::Direct, M::Hiragana, kanaMode},
        "COL_WIDTH_OUTCUST",
        "OUT_CUST_INDEX",
        "2",
        "OUT_PART_INDEX"};
}

// value is left as it was when the key is missing or not a number; "  120 " reads as 120.
bool readInt(const QString& key, int& value)
{
    bool ok = false;
    const int read = IniRead(kSection, key).trimmed().toInt(&ok);
    if (ok)
        value = read;
    return ok;
}

// Counts the keypad's Enter as well as Return.
bool isEnterKey(const QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// The column that holds a customer's record number, never shown.
constexpr int kCustNoColumn = 8;

// Cells in the order of the Tels columns.
QStringList telsCells(const TTels& t)
{
    return {t.TEL_NO, t.CUST_TEL_NON, t.CALLER, t.READ_NAME};
}

// The ninth cell is CUST_NO at kCustNoColumn: hidden in the grid, yet part of what chosenRow
// returns.
QStringList customerCells(const TCustFoundRow& r)
{
    return {r.CUST_TEL_NON, r.CUST_NAME, r.CUST_KANA,
            r.FAX_NO_NON,   r.ZIP_CD,    r.ADDRESS,
            r.EMAIL,        r.OTHERS,    QString::number(r.CUST_NO)};
}

} // namespace

// All five controls are filtered so that Enter can be handled in each of them. FormCreate runs
// last, after the connections are made.
TfrmSearch::TfrmSearch(TdmCmn& dm, TSearchKind kind, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TfrmSearch>())
    , m_dm(dm)
    , m_kind(kind)
    , m_rows(new TTextTableModel(this))
{
    ui->setupUi(this);
    ui->sgdMain->setModel(m_rows);
    connect(ui->btnSearch, &QPushButton::clicked, this, &TfrmSearch::btnSearchClick);
    connect(ui->btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // A double click does the same as pressing OK.
    connect(ui->sgdMain, &QTableView::doubleClicked, ui->btnOk, &QPushButton::click);
    connect(ui->cbxItem, &QComboBox::currentIndexChanged, this, &TfrmSearch::cbxItemChange);
    for (QWidget* control :
         {static_cast<QWidget*>(ui->cbxItem), static_cast<QWidget*>(ui->edtVal),
          static_cast<QWidget*>(ui->rbtnLeft), static_cast<QWidget*>(ui->rbtnPart),
          static_cast<QWidget*>(ui->sgdMain)})
        control->installEventFilter(this);
    FormCreate();
}

TfrmSearch::~TfrmSearch() = default;

void TfrmSearch::FormCreate()
{
    LogDetail("TfrmSearch.FormCreate");
    const KindLayout kind = layoutOf(m_kind);
    setWindowTitle(kind.caption);
    readGeometry();

    QTableView* grid = ui->sgdMain;
    QStringList headers;
    for (const Column& column : kind.columns)
        headers << column.header;
    m_rows->setHeaders(headers);
    if (m_kind == TSearchKind::Interfaces)
        m_rows->setNumericColumn(0);
    // Row height is the font's line height plus 6 pixels.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setSectionsClickable(true);
    grid->horizontalHeader()->setSortIndicatorShown(true);
    // Widths are applied in this order: the kind's defaults, then the hidden column, then
    // remembered widths, which override the defaults.
    for (int c = 0; c < kind.columns.size(); ++c)
        grid->setColumnWidth(c, kind.columns[c].width);
    if (m_kind == TSearchKind::Customers)
        grid->setColumnHidden(kCustNoColumn, true);
    restoreColumnWidths();

    {
        // Blocks currentIndexChanged while filling and selecting, so the input mode is set once,
        // at cbxItemChange below.
        const QSignalBlocker blocker(ui->cbxItem);
        ui->cbxItem->addItems(kind.items);
        bool ok = false;
        // Example: a remembered "7" with four Tels items is out of range, so item "0" is chosen;
        // Customers falls back to item 2.
        const int index = IniRead(kSection, kind.itemKey, kind.itemDefault).trimmed().toInt(&ok);
        // A remembered item that is not in the list falls back to the kind's default.
        ui->cbxItem->setCurrentIndex(ok && index >= 0 && index < kind.items.size()
                                         ? index
                                         : QString::fromLatin1(kind.itemDefault).toInt());
    }
    // Only "1" selects partial match; a missing or any other value means left match.
    const bool partial = IniRead(kSection, kind.partKey, "0").trimmed() == QLatin1String("1");
    ui->rbtnPart->setChecked(partial);
    ui->rbtnLeft->setChecked(!partial);
    cbxItemChange();
    // Fills the grid at once, as a search with a blank value box would.
    runSearch(QString());
}

void TfrmSearch::readGeometry()
{
    // Width and height are raised to the minimum size, and zero or non-numeric values are ignored.
    QRect geometry = this->geometry();
    int value = 0;
    if (readInt("WIDTH", value) && value > 0)
        geometry.setWidth(qMax(value, minimumWidth()));
    if (readInt("HEIGHT", value) && value > 0)
        geometry.setHeight(qMax(value, minimumHeight()));
    // Without a remembered place the dialog opens over the middle of the window it serves.
    if (const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr)
        geometry.moveCenter(owner->geometry().center());
    // Applied after centring, so a remembered LEFT alone moves only that edge and the height stays
    // centred.
    if (readInt("LEFT", value))
        geometry.moveLeft(value);
    if (readInt("TOP", value))
        geometry.moveTop(value);
    // The number box and caller panel stay in sight, so a call that rings meanwhile is seen.
    geometry = ScreenPlace::clearOf(geometry, ScreenPlace::keptClear());
    // A place remembered on a screen that is gone would hide the dialog, and with it the
    // window behind that waits for it.
    setGeometry(ScreenPlace::ontoScreen(geometry));
}

void TfrmSearch::restoreColumnWidths()
{
    const QStringList widths =
        IniRead(kSection, layoutOf(m_kind).widthKey).split(QLatin1Char(','), Qt::KeepEmptyParts);
    for (int c = 0; c < widths.size() && c < m_rows->columnCount(); ++c) {
        bool ok = false;
        const int width = widths[c].trimmed().toInt(&ok);
        // The 0 saved for a hidden column is skipped here, and a hidden column is never widened.
        if (ok && width > 0 && !ui->sgdMain->isColumnHidden(c))
            ui->sgdMain->setColumnWidth(c, width);
    }
}

void TfrmSearch::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A show sent by the window system keeps the box as it is; an explicit show clears it and
    // reapplies the item's input mode, but the grid keeps the last results.
    if (event->spontaneous())
        return;
    ui->edtVal->clear();
    cbxItemChange();
}

// Enter in the value box searches and hands the keyboard to the rows found; Enter on a row
// chooses it; elsewhere Enter moves on to the next control.
bool TfrmSearch::eventFilter(QObject* watched, QEvent* event)
{
    // Everything but Enter goes through unchanged.
    if (!isEnterKey(event))
        return QDialog::eventFilter(watched, event);
    if (watched == ui->edtVal) {
        btnSearchClick();
        // The grid takes focus only when the search left a real row current, not the blank row.
        if (!chosenRow().isEmpty())
            ui->sgdMain->setFocus();
    } else if (watched == ui->sgdMain) {
        if (!chosenRow().isEmpty())
            ui->btnOk->click();
    } else {
        // Enter is consumed in each case, so it never triggers the dialog's default button.
        focusNextChild();
    }
    return true;
}

void TfrmSearch::cbxItemChange()
{
    const KindLayout kind = layoutOf(m_kind);
    const int item = ui->cbxItem->currentIndex();
    const Kana::InputMode mode =
        item >= 0 && item < kind.itemModes.size() ? kind.itemModes[item] : Kana::InputMode::Direct;
    ImeMode::apply(ui->edtVal, mode);
}

void TfrmSearch::btnSearchClick()
{
    const QString value = ui->edtVal->text();
    // A blank or whitespace-only value, or no item, searches with an empty value; otherwise the
    // value is passed untrimmed.
    if (value.trimmed().isEmpty() || ui->cbxItem->currentIndex() < 0)
        runSearch(QString());
    else
        runSearch(value);
}

void TfrmSearch::runSearch(const QString& value)
{
    const int item = ui->cbxItem->currentIndex();
    const bool partial = ui->rbtnPart->isChecked();
    // Filled only for the two kinds that return lists; the reader kinds return from within the
    // switch.
    QList<QStringList> rows;
    switch (m_kind) {
    case TSearchKind::Tels:
        fillGrid(m_dm.FindTels(item, value, partial), telsCells);
        return;
    case TSearchKind::Interfaces:
        for (const TInterfaceRow& r : m_dm.SearchInterfaces(item, value, partial))
            rows << QStringList{QString::number(r.IF_NO), r.IF_NAME, r.IF_TYPE, r.EXEC_PATH};
        break;
    case TSearchKind::Customers:
        fillGrid(m_dm.FindCustomers(item, value, partial), customerCells);
        return;
    case TSearchKind::ExternalCustomers:
        for (const TExtCustRow& r : m_dm.SearchExternalCustomers(item, value, partial))
            rows << QStringList{r.TEL, r.NAME, r.KANA};
        break;
    }
    const int found = int(rows.size());
    fillGrid(std::move(rows), found, nullptr);
}

// The count is taken before the reader moves into TRowCells; no rows are passed in, because the
// source supplies them.
template<typename Row>
void TfrmSearch::fillGrid(std::unique_ptr<TRowReader<Row>> reader,
                          QStringList (*cellsOf)(const Row&))
{
    const int found = reader->count();
    fillGrid({}, found, std::make_unique<TRowCells<Row>>(std::move(reader), cellsOf));
}

void TfrmSearch::fillGrid(QList<QStringList> rows, int found, std::unique_ptr<TRowSource> rest)
{
    QTableView* grid = ui->sgdMain;
    // A search without result shows one blank row, which OK hands over as empty cells.
    if (found == 0) {
        // The blank row replaces any source, so a count of 0 always shows exactly one row.
        rows = {QStringList()};
        rest.reset();
    }
    // Sorting is off while rows are replaced; clearing the indicator before turning it back on
    // keeps the rows in the order they came.
    grid->setSortingEnabled(false);
    m_rows->setRows(std::move(rows), std::move(rest));
    // Sorting follows a click on a header; the rows first come in the statement's order.
    grid->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    grid->setSortingEnabled(true);
    // The first cell becomes current, so Enter on the grid or OK takes the first row.
    grid->setCurrentIndex(m_rows->index(0, 0));
    ui->lblCount->setText(QString::number(found) + QStringLiteral(" 件"));
}

QStringList TfrmSearch::chosenRow() const
{
    const QModelIndex current = ui->sgdMain->currentIndex();
    if (!current.isValid())
        return QStringList();
    const QStringList cells = m_rows->rowAt(current.row());
    // The blank row of an empty result chooses nothing.
    const bool blank = std::all_of(cells.cbegin(), cells.cend(),
                                   [](const QString& cell) { return cell.isEmpty(); });
    return blank ? QStringList() : cells;
}

// What the dialog remembers never keeps it open: a settings file that cannot be written is
// logged, and the dialog closes.
void TfrmSearch::done(int result)
{
    // Only std::exception is caught; the dialog closes after logging.
    try {
        saveOnClose(result == QDialog::Accepted);
    } catch (const std::exception& e) {
        LogError("TfrmSearch.FormClose " + QString::fromUtf8(e.what()));
    }
    QDialog::done(result);
}

void TfrmSearch::saveOnClose(bool ok)
{
    LogDetail("TfrmSearch.FormClose");
    const KindLayout kind = layoutOf(m_kind);
    const QRect g = geometry();
    // Zero or negative values are written as empty, which readGeometry then ignores: a window
    // closed at left 0 next opens centred horizontally.
    auto positive = [](int value) { return value > 0 ? QString::number(value) : QString(); };
    IniWrite(kSection, "LEFT", positive(g.left()));
    IniWrite(kSection, "TOP", positive(g.top()));
    IniWrite(kSection, "WIDTH", positive(g.width()));
    IniWrite(kSection, "HEIGHT", positive(g.height()));
    QStringList widths;
    for (int c = 0; c < m_rows->columnCount(); ++c)
        widths << QString::number(ui->sgdMain->isColumnHidden(c) ? 0 : ui->sgdMain->columnWidth(c));
    IniWrite(kSection, kind.widthKey, widths.join(QLatin1Char(',')));
    // On cancel, the previously remembered item and match mode stay.
    if (!ok)
        return;
    IniWrite(kSection, kind.itemKey, QString::number(ui->cbxItem->currentIndex()));
    IniWrite(kSection, kind.partKey, ui->rbtnPart->isChecked() ? "1" : "0");
}
