/*
 * Runs the support-record search window. The constructor sets up the hit columns and fills the
 * drop-downs from the master cache. Each program-driven show resets the filters. btnOkClick
 * remembers the typed text and hands the hits from AcceptSearch::find to m_hits. The next and
 * previous buttons and a double click then turn a hit row into openRequested. Drop-down positions
 * are matched to m_typeIds, m_resultIds and m_userIds by index, so each id list must stay in the
 * same order as its combo box. The hidden ActNo and CustTelNon columns carry the values that
 * openItem sends out.
 */
#include "act_search_u.h"

#include "ui_act_search_u.h"

#include "accept_search.h"
#include "act_search_history.h"
#include "clock.h"
#include "diag_log.h"
#include "dm_cmn_u.h"
#include "master_cache.h"
#include "msg_box.h"
#include "row_reader.h"
#include "search_u.h"
#include "text_table_model.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QShowEvent>
#include <QTreeView>

namespace {

// The order must match hitCells and the header list in FormCreate; ColCount also sizes the widths
// array.
enum Column
{
    ColDate,
    ColCustName,
    ColTitle,
    ColType,
    ColResult,
    ColUser,
    ColActNo,
    ColCustTelNon,
    ColCount
};

// Cells in Column order; ACT_NO is written as decimal text so that openItem can turn it back into
// a number with toInt.
QStringList hitCells(const TAcceptRow& row)
{
    return QStringList{row.ACT_DT.toString(QStringLiteral("yyyy/MM/dd hh:mm")),
                       row.CUST_NAME,
                       row.TITLE,
                       row.TYPE_NAME,
                       row.RESULT_NAME,
                       row.USERNM,
                       QString::number(row.ACT_NO),
                       row.CUST_TEL_NON};
}

// Index 0 is the entry that btnOkClick treats as "no filter", because its chosen lambda accepts
// only indexes above 0.
void fillChoices(QComboBox* box, const QStringList& names)
{
    box->clear();
    box->addItems(names);
    box->setCurrentIndex(0);
}

} // namespace

// m_hits is parented to this window, so it is freed with it.
TfrmActSearch::TfrmActSearch(TdmCmn& dm, const TMasterCache& cache, QWidget* parent)
    : QDialog(parent, Qt::Tool)
    , ui(std::make_unique<Ui::TfrmActSearch>())
    , m_dm(dm)
    , m_hits(new TTextTableModel(this))
{
    ui->setupUi(this);
    FormCreate(cache);
}

TfrmActSearch::~TfrmActSearch()
{
    LogDetail("TfrmActSearch.FormDestroy");
}

void TfrmActSearch::FormCreate(const TMasterCache& cache)
{
    LogDetail("TfrmActSearch.FormCreate");
    setModal(false);
    setSizeGripEnabled(true);
    // The designed size is the smallest the window may get.
    setMinimumSize(size());
    // The history is read from the settings file once per window; later shows keep the combo box
    // items as they are.
    ui->cbxSearchContent->addItems(ActSearchHistory::load());
    m_hits->setHeaders({QStringLiteral("日時"), QStringLiteral("顧客名"), QStringLiteral("件名"),
                        QStringLiteral("対応区分"), QStringLiteral("対応結果"),
                        QStringLiteral("対応者"), QStringLiteral("対応番号"),
                        QStringLiteral("代表電話番号")});
    ui->lvwHistoryList->setModel(m_hits);
    // The two zero widths belong to the columns hidden below, which exist only to carry values for
    // openItem.
    static const int widths[ColCount] = {130, 100, 120, 100, 100, 80, 0, 0};
    for (int c = 0; c < ColCount; ++c)
        ui->lvwHistoryList->setColumnWidth(c, widths[c]);
    ui->lvwHistoryList->setColumnHidden(ColActNo, true);
    ui->lvwHistoryList->setColumnHidden(ColCustTelNon, true);
    fillChoices(ui->cbxTaiouActType, cache.typeNames);
    fillChoices(ui->cbxTaiouActResult, cache.resultNames);
    fillChoices(ui->cbxTaiouPerson, cache.userNames);
    m_typeIds = cache.typeIds;
    m_resultIds = cache.resultIds;
    m_userIds = cache.userIds;
    // The date pickers follow their check boxes from here on; showEvent checks both boxes.
    ui->dtpFrom->setEnabled(false);
    ui->dtpTo->setEnabled(false);
    connect(ui->chkFrom, &QCheckBox::toggled, ui->dtpFrom, &QWidget::setEnabled);
    connect(ui->chkTo, &QCheckBox::toggled, ui->dtpTo, &QWidget::setEnabled);

    connect(ui->btnOk, &QPushButton::clicked, this, &TfrmActSearch::btnOkClick);
    connect(ui->btnClose, &QPushButton::clicked, this, &TfrmActSearch::close);
    connect(ui->btnSearch, &QPushButton::clicked, this, &TfrmActSearch::btnSearchClick);
    connect(ui->btnNext, &QPushButton::clicked, this, &TfrmActSearch::btnNextClick);
    connect(ui->btnPref, &QPushButton::clicked, this, &TfrmActSearch::btnPrefClick);
    connect(ui->lvwHistoryList, &QTreeView::doubleClicked, this,
            &TfrmActSearch::lvwHistoryListDblClick);

    // Top right corner of the screen.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Right edge of the frame on the right edge of the available area, top edge at its top.
        move(area.left() + area.width() - frameGeometry().width(), area.top());
    }
}

void TfrmActSearch::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Shows coming from the window system, such as restoring a minimized window, keep the user's
    // filters; only shows made by the program reset them.
    if (event->spontaneous())
        return;
    LogDetail("TfrmActSearch.FormShow");
    const QDate today = Clock::now().date();
    ui->chkFrom->setChecked(true);
    ui->chkTo->setChecked(true);
    ui->dtpFrom->setDate(today);
    ui->dtpTo->setDate(today);
    // -1 removes the customer filter and empties the customer panel.
    setCustomer(-1, QString());
    ui->cbxSearchContent->setCurrentIndex(-1);
    ui->cbxSearchContent->clearEditText();
    ui->cbxTitle->setChecked(true);
    ui->cbxMemo->setChecked(true);
    ui->cbxTaiouActType->setCurrentIndex(-1);
    ui->cbxTaiouActResult->setCurrentIndex(-1);
    ui->cbxTaiouPerson->setCurrentIndex(-1);
    // An empty row set clears the hits of the previous search.
    m_hits->setRows({});
}

// Every way of closing (the close box, Esc, "閉じる(&X)") ends here: the window is freed.
void TfrmActSearch::reject()
{
    QDialog::reject();
    deleteLater();
}

void TfrmActSearch::setCustomer(int custNo, const QString& custName)
{
    m_custNo = custNo;
    ui->pnlCustName->setText(custName);
}

QStringList TfrmActSearch::searchHistory() const
{
    // The combo box items in order, oldest first, matching the order ActSearchHistory::add keeps.
    QStringList texts;
    for (int i = 0; i < ui->cbxSearchContent->count(); ++i)
        texts << ui->cbxSearchContent->itemText(i);
    return texts;
}

void TfrmActSearch::btnOkClick()
{
    LogDetail("TfrmActSearch.btnOkClick");
    const bool fromOn = ui->chkFrom->isChecked();
    const bool toOn = ui->chkTo->isChecked();
    // The order of the dates is checked only when both limits are switched on; a single limit is
    // never rejected.
    if (fromOn && toOn && ui->dtpTo->date() < ui->dtpFrom->date()) {
        MsgBox::show(MsgBox::Kind::Warning,
                     QStringLiteral("終了期間より開始期間の方が大きい日付になっています。"));
        ui->dtpFrom->setFocus(Qt::OtherFocusReason);
        return;
    }
    const QString text = ui->cbxSearchContent->currentText();
    if (!text.isEmpty()) {
        QStringList texts = searchHistory();
        ActSearchHistory::add(texts, text);
        // When the text was already remembered, the list is equal and neither the combo box nor
        // the settings file is touched.
        if (texts != searchHistory()) {
            ui->cbxSearchContent->clear();
            ui->cbxSearchContent->addItems(texts);
            // The search goes on with the text typed even when it cannot be remembered.
            try {
                ActSearchHistory::save(texts);
            } catch (const std::exception& e) {
                LogError("TfrmActSearch.btnOkClick history not stored: " +
                         QString::fromUtf8(e.what()));
            }
        }
        // Rebuilding the items with clear() also empties the edit text, so the typed text is put
        // back before it is used below.
        ui->cbxSearchContent->setCurrentText(text);
    }

    m_hits->setRows({});
    TAcceptSearch search;
    if (fromOn)
        search.from = ui->dtpFrom->date();
    if (toOn)
        search.to = ui->dtpTo->date();
    search.custNo = m_custNo;
    search.text = text;
    search.inTitle = ui->cbxTitle->isChecked();
    search.inContent = ui->cbxMemo->isChecked();
    // Index -1 (nothing chosen) and index 0 both give an empty id, which means no filter. So does
    // an index beyond the id list. Index 3 gives ids[3].
    const auto chosen = [](QComboBox* box, const QStringList& ids) {
        const int index = box->currentIndex();
        return index > 0 && index < ids.size() ? ids.at(index) : QString();
    };
    search.typeId = chosen(ui->cbxTaiouActType, m_typeIds);
    search.resultId = chosen(ui->cbxTaiouActResult, m_resultIds);
    search.userId = chosen(ui->cbxTaiouPerson, m_userIds);

    // The hits come from the database as the list shows them.
    m_hits->setRows(
        {}, std::make_unique<TRowCells<TAcceptRow>>(AcceptSearch::find(m_dm, search), hitCells));
}

void TfrmActSearch::btnSearchClick()
{
    LogDetail("TfrmActSearch.btnSearchClick");
    // A modal lookup that lives on the stack only for this call.
    TfrmSearch search(m_dm, TSearchKind::Customers, this);
    if (search.exec() != QDialog::Accepted)
        return;
    // Emitted as soon as the lookup is accepted, even if the row below turns out to hold no
    // customer number.
    Q_EMIT customerChosen();
    const QStringList row = search.chosenRow();
    bool isNumber = false;
    // Cell 8 of the chosen row must parse as an integer and cell 1 gives the name shown. A shorter
    // row or a non-number leaves the current filter unchanged.
    const int custNo = row.size() > 8 ? row.at(8).toInt(&isNumber) : 0;
    if (isNumber)
        setCustomer(custNo, row.at(1));
}

int TfrmActSearch::selectedRow() const
{
    const QTreeView* list = ui->lvwHistoryList;
    // A current index can remain after the selection is cleared, so the selection itself decides
    // whether a row counts.
    return list->selectionModel()->hasSelection() ? list->currentIndex().row() : -1;
}

void TfrmActSearch::selectRow(int row)
{
    ui->lvwHistoryList->setCurrentIndex(m_hits->index(row, 0));
}

void TfrmActSearch::btnNextClick()
{
    const int current = selectedRow();
    // With nothing selected, the first hit is only selected and not opened.
    if (current < 0) {
        if (m_hits->rowCount() > 0)
            selectRow(0);
        return;
    }
    // The next hit may not be handed to the list yet.
    if (current + 1 >= m_hits->rowCount() && m_hits->canFetchMore({}))
        m_hits->fetchMore({});
    if (current + 1 < m_hits->rowCount()) {
        selectRow(current + 1);
        openItem(current + 1);
    }
}

void TfrmActSearch::btnPrefClick()
{
    const int current = selectedRow();
    if (current < 0) {
        // The last hit: every hit is handed to the list first.
        while (m_hits->canFetchMore({}))
            m_hits->fetchMore({});
        if (m_hits->rowCount() > 0)
            selectRow(m_hits->rowCount() - 1);
        return;
    }
    // At the first row nothing happens; there is no wrap to the end.
    if (current > 0) {
        selectRow(current - 1);
        openItem(current - 1);
    }
}

void TfrmActSearch::lvwHistoryListDblClick()
{
    const int current = selectedRow();
    if (current >= 0)
        openItem(current);
}

void TfrmActSearch::openItem(int row)
{
    // Protects against a row that lies outside the rows loaded so far.
    if (row < 0 || row >= m_hits->rowCount())
        return;
    const QStringList cells = m_hits->rowAt(row);
    LogDetail("TfrmActSearch.OpenLogTab ACT_NO=" + cells.at(ColActNo));
    // The customer and record values come from the hidden columns; a non-numeric ACT_NO cell would
    // give 0.
    Q_EMIT openRequested(cells.at(ColCustTelNon), cells.at(ColActNo).toInt());
}
