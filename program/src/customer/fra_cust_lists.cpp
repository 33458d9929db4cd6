// The customer card's lists: related numbers, calls and support records.
#include "fra_cust_u.h"

#include "cust_list_reader.h"
#include "cust_lists.h"
#include "cust_tab_bar.h"
#include "diag_log.h"
#include "dm_cmn_u.h"
#include "loading_note.h"
#include "msg_box.h"
#include "settings.h"
#include "text_table_model.h"

#include <QCursor>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPainter>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QToolTip>

namespace {

// A support record's cell of the call list shows the host's support mark instead of its
// number (when the host has one).
class SupportMarkDelegate : public QStyledItemDelegate
{
public:
    SupportMarkDelegate(QPixmap mark, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_mark(std::move(mark))
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        if (m_mark.isNull() || index.data().toString().isEmpty()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem blank = option;
        blank.text.clear();
        QStyledItemDelegate::paint(painter, blank, QModelIndex());
        painter->drawPixmap(option.rect.left() + 8, option.rect.top() + 2, m_mark);
    }

private:
    QPixmap m_mark;
};

// Empties the grid down to one empty row, then writes `rows`.
void fillGrid(QTableWidget* grid, const QList<QStringList>& rows)
{
    grid->clearContents();
    grid->setRowCount(std::max<int>(1, int(rows.size())));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows.at(r).size() && c < grid->columnCount(); ++c)
            grid->setItem(r, c, new QTableWidgetItem(rows.at(r).at(c)));
}

QString cellText(const QTableWidget* grid, int row, int column)
{
    const QTableWidgetItem* item = grid->item(row, column);
    return item ? item->text() : QString();
}

const QString kReloadAccept =
    QStringLiteral("対応履歴の読み込みに失敗しました。対応履歴を再読み込みしてください。");
const QString kSelectAccept = QStringLiteral("対応履歴を選択してください。");

void showReadingIf(TLoadingNote* note, bool reading)
{
    if (reading)
        note->showReading();
    else
        note->hide();
}

void disableWithReason(QWidget* control, const QString& reason)
{
    control->setEnabled(false);
    control->setToolTip(reason);
}

} // namespace

// Returns true when a receiver is connected to `signal`, so an emit will reach a handler.
// Otherwise it shows `reason` as a tooltip at the mouse pointer over `where` and returns false,
// and the caller then does not emit.
bool TfraCust::handled(const QMetaMethod& signal, QWidget* where, const QString& reason)
{
    if (isSignalConnected(signal))
        return true;
    QToolTip::showText(QCursor::pos(), reason, where);
    return false;
}

// Reads the connections as they stand when it runs, so a signal connected after this call leaves
// its control disabled or its tooltip in place.
void TfraCust::disableUnhandledRequests()
{
    if (!isSignalConnected(QMetaMethod::fromSignal(&TfraCust::searchRequested)))
        disableWithReason(btnSearch, kNoSearchWindow);
    // The support search has a window of its own; without it the button says why it cannot
    // be used.
    if (!isSignalConnected(QMetaMethod::fromSignal(&TfraCust::historySearchRequested)))
        disableWithReason(btnHistorySearch, kNoAcceptSearchWindow);
    // The call list's tooltip gets one line for each missing handler. When both handlers are
    // connected it is set to an empty string, which leaves the list with no tooltip.
    QStringList logHints;
    // The number list is not disabled, only given a tooltip, because its double-click checks again
    // through handled before emitting.
    if (!isSignalConnected(QMetaMethod::fromSignal(&TfraCust::telBookRequested))) {
        sgdTels->setToolTip(kNoTelBookWindow);
        logHints << QStringLiteral("電話番号: ") + kNoTelBookWindow;
    }
    if (!isSignalConnected(QMetaMethod::fromSignal(&TfraCust::memoRequested)))
        logHints << QStringLiteral("メモ: ") + kNoMemoWindow;
    sgdLog->setToolTip(logHints.join(QLatin1Char('\n')));
}

// The note is placed over the number grid. A double-click on any column goes by its row only.
void TfraCust::InitTelsGrid()
{
    m_telsNote = new TLoadingNote(sgdTels);
    connect(sgdTels, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { sgdTelsDblClick(row); });
}

// Port follows the setup, caller is always hidden, and the record number column shows only while
// support records are used. Every column from LogCustTelNon to the end is hidden but still read by
// sgdLogDblClick.
void TfraCust::InitLogGrid()
{
    m_logNote = new TLoadingNote(sgdLog);
    sgdLog->setColumnHidden(CustLists::LogPort, !m_setup.showPortColumn);
    sgdLog->setColumnHidden(CustLists::LogCaller, true);
    sgdLog->setColumnHidden(CustLists::LogActNo, !gSettings().useAccept);
    for (int c = CustLists::LogCustTelNon; c < CustLists::LogColumnCount; ++c)
        sgdLog->setColumnHidden(c, true);
    // The delegate is parented to sgdLog, so the view owns it.
    sgdLog->setItemDelegateForColumn(CustLists::LogActNo,
                                     new SupportMarkDelegate(m_setup.supportMark, sgdLog));
    connect(sgdLog, &QTableView::clicked, this,
            [this](const QModelIndex& index) { sgdLogClick(index.row()); });
    connect(sgdLog, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { sgdLogDblClick(index.row(), index.column()); });
    // Any change of history page is passed on through historyPageChanged as callPageShownChanged.
    connect(PageHistory, &QTabWidget::currentChanged, this, &TfraCust::historyPageChanged);
}

// Every column from AcceptActNo to the end is hidden. They still hold the record number and
// content that cellText reads.
void TfraCust::InitAcceptGrid()
{
    m_acceptNote = new TLoadingNote(sgdAccept);
    for (int c = CustLists::AcceptActNo; c < CustLists::AcceptColumnCount; ++c)
        sgdAccept->setColumnHidden(c, true);
    connect(sgdAccept, &QTableWidget::itemSelectionChanged, this, &TfraCust::sgdAcceptClick);
    // A double-click opens the record read-only, while the edit button opens it for editing.
    connect(sgdAccept, &QTableWidget::cellDoubleClicked, this, [this] { btnActEditClick(true); });
    connect(btnActAdd, &QToolButton::clicked, this, &TfraCust::btnActAddClick);
    connect(btnActEdit, &QToolButton::clicked, this, [this] { btnActEditClick(false); });
    connect(btnActDel, &QToolButton::clicked, this, &TfraCust::btnActDelClick);
    // Closing a record's tab in the history tab bar frees it through FreeActTab.
    connect(m_historyTabs, &TCustTabBar::closeRequested, this, &TfraCust::FreeActTab);
    // Sends the customer number and the name as it is currently typed, not as it was stored.
    connect(btnHistorySearch, &QToolButton::clicked, this,
            [this] { Q_EMIT historySearchRequested(m_custNo, edtCustName->text()); });
    // Edit and delete stay off until a support read brings at least one row (see MakeAcceptGrid).
    btnActEdit->setEnabled(false);
    btnActDel->setEnabled(false);
}

// Clears the grid to one blank row before reading, so the previous key's numbers are not shown
// meanwhile. On failure the note shows the error over that blank row.
void TfraCust::MakeTelsGrid()
{
    LogDetail("TfraCust.MakeTelsGrid Key=" + m_key);
    fillGrid(sgdTels, {});
    // Without a key nothing is read, but the answer of an earlier key must not come in.
    showReadingIf(m_telsNote, !m_key.isEmpty());
    // The reader answers for m_listOwner. The callback either shows the failure or hides the note
    // and writes the rows.
    TCustListReader::shared().readTels(m_listOwner, m_key, [this](const TListRead<TTelsRow>& read) {
        if (!read.error.isEmpty()) {
            m_telsNote->showFailure(read.error);
            return;
        }
        m_telsNote->hide();
        fillGrid(sgdTels, CustLists::cellsOf(read.rows, CustLists::telsCells));
    });
}

void TfraCust::MakeMainGrid()
{
    LogDetail("TfraCust.MakeMainGrid Key=" + m_key);
    // A refresh of the same customer's calls (a new call, a memo) keeps the rows shown until
    // the new ones come; another customer's list starts empty, one empty row.
    if (m_key != m_logKey || m_key.isEmpty()) {
        // For example, with m_logKey "A" and m_key "A" the old rows stay and no note appears. With
        // m_key "B" the list drops to one empty row under the reading note.
        m_logRows->setRows({QStringList()});
        showReadingIf(m_logNote, !m_key.isEmpty());
    }
    // Recorded before reading, so the next call compares against this key.
    m_logKey = m_key;
    // Asks only for the first kBatch rows. The rest come through readMoreCalls as the model asks.
    TCustListReader::shared().readCalls(m_listOwner, m_key, TTextTableModel::kBatch,
                                        [this](const TCallsRead& read) { showCalls(read); });
}

// The first rows of the call list; the rest are read as the list scrolls.
void TfraCust::showCalls(const TCallsRead& read)
{
    // On failure the rows kept for a same-customer refresh stay under the failure note.
    if (!read.error.isEmpty()) {
        m_logNote->showFailure(read.error);
        return;
    }
    m_logNote->hide();
    // A count of zero replaces any kept rows with the single empty row.
    if (read.count == 0) {
        m_logRows->setRows({QStringList()});
        return;
    }
    // The setting is read once and captured, so every row of the batch is built with the same
    // value.
    const bool useAccept = gSettings().useAccept;
    // Hands the model read.more and readMoreCalls as the callback it uses to fetch the next batch.
    m_logRows->setRowsLater(CustLists::cellsOf(read.rows,
                                               [useAccept](const TCallRow& row) {
                                                   return CustLists::callCells(row, useAccept);
                                               }),
                            read.more, [this] { readMoreCalls(); });
}

// An error is only logged. The batch's rows are still appended, and more is passed as false, so
// the model stops asking.
void TfraCust::readMoreCalls()
{
    TCustListReader::shared().readMoreCalls(
        m_listOwner, TTextTableModel::kBatch, [this](const TCallsRead& read) {
            if (!read.error.isEmpty())
                LogError("TfraCust.readMoreCalls " + read.error);
            const bool useAccept = gSettings().useAccept;
            m_logRows->appendRows(CustLists::cellsOf(read.rows,
                                                     [useAccept](const TCallRow& row) {
                                                         return CustLists::callCells(row,
                                                                                     useAccept);
                                                     }),
                                  read.more && read.error.isEmpty());
        });
}

// Resets the grid, the buttons and the content box before the read. With m_custNo -1 no reading
// note is shown.
void TfraCust::MakeAcceptGrid()
{
    LogDetail("TfraCust.MakeAcceptGrid CustNo=" + QString::number(m_custNo));
    fillGrid(sgdAccept, {});
    btnActEdit->setEnabled(false);
    btnActDel->setEnabled(false);
    showReadingIf(m_acceptNote, m_custNo != -1);
    // Empties the content box, because the single row left by fillGrid has no content item.
    sgdAcceptClick();
    // While this is set, ShowAcceptRecord leaves the selection to the read's callback.
    m_readingAccepts = true;
    TCustListReader::shared().readAccepts(
        m_listOwner, m_custNo, [this](const TListRead<TAcceptRow>& read) {
            // Cleared before the error check. On failure selectShownAccept is not called, so a
            // pending record number waits for the next successful read.
            m_readingAccepts = false;
            if (!read.error.isEmpty()) {
                m_acceptNote->showFailure(read.error);
                return;
            }
            m_acceptNote->hide();
            const QList<QStringList> rows = CustLists::cellsOf(read.rows, CustLists::acceptCells);
            fillGrid(sgdAccept, rows);
            // The buttons follow whether rows came. The first row is selected and its content
            // shown, then a record asked for by ShowAcceptRecord takes over the selection.
            btnActEdit->setEnabled(!rows.isEmpty());
            btnActDel->setEnabled(!rows.isEmpty());
            if (!rows.isEmpty())
                sgdAccept->selectRow(0);
            sgdAcceptClick();
            selectShownAccept();
        });
}

// Switches PageHistory to its second page and stores the number. If the support list is being
// read, the selection waits for that read; otherwise it happens now.
void TfraCust::ShowAcceptRecord(int actNo)
{
    PageHistory->setCurrentIndex(1);
    m_acceptToShow = actNo;
    if (!m_readingAccepts)
        selectShownAccept();
}

// Consumes the request: m_acceptToShow goes back to -1 before the search, so a number not in the
// list is dropped silently. The number is compared as decimal text, for example 42 against "42".
void TfraCust::selectShownAccept()
{
    if (m_acceptToShow == -1)
        return;
    const QString wanted = QString::number(m_acceptToShow);
    m_acceptToShow = -1;
    for (int row = 0; row < sgdAccept->rowCount(); ++row) {
        if (cellText(sgdAccept, row, CustLists::AcceptActNo) == wanted) {
            sgdAccept->setCurrentCell(row, 0);
            sgdAccept->selectRow(row);
            sgdAccept->scrollToItem(sgdAccept->item(row, 0));
            return;
        }
    }
}

// True while the shared reader has a read outstanding for this card's owner.
bool TfraCust::ListsLoading() const
{
    return TCustListReader::shared().busy(m_listOwner);
}

// An empty number cell, such as the blank row, does nothing. Otherwise telBookRequested is emitted
// only when a handler is connected.
void TfraCust::sgdTelsDblClick(int row)
{
    const QString telNo = cellText(sgdTels, row, CustLists::TelsTelNo);
    if (!telNo.isEmpty() &&
        handled(QMetaMethod::fromSignal(&TfraCust::telBookRequested), sgdTels, kNoTelBookWindow))
        Q_EMIT telBookRequested(telNo);
}

// Shows the memo column of the clicked call in the content box.
void TfraCust::sgdLogClick(int row)
{
    richContent->setPlainText(m_logRows->rowAt(row).at(CustLists::LogMemo));
}

// Rows without a log number, such as the empty row, are ignored. The column decides the action.
// The memo column sends the log number, the memo and the hidden LogCustTelNon cell. The number
// column opens the number book. The record column acts only while support records are used.
void TfraCust::sgdLogDblClick(int row, int column)
{
    const QStringList cells = m_logRows->rowAt(row);
    const QString logNo = cells.at(CustLists::LogLogNo);
    if (logNo.isEmpty())
        return;
    if (column == CustLists::LogMemo) {
        if (handled(QMetaMethod::fromSignal(&TfraCust::memoRequested), sgdLog, kNoMemoWindow))
            Q_EMIT memoRequested(logNo.toInt(), cells.at(CustLists::LogMemo),
                                 cells.at(CustLists::LogCustTelNon));
    } else if (column == CustLists::LogTelNo) {
        if (handled(QMetaMethod::fromSignal(&TfraCust::telBookRequested), sgdLog, kNoTelBookWindow))
            Q_EMIT telBookRequested(cells.at(CustLists::LogTelNo));
    } else if (column == CustLists::LogActNo && gSettings().useAccept) {
        // An empty cell starts a record tied to the call; a record number opens it to read.
        const QString actNo = cells.at(CustLists::LogActNo);
        // -1 with the log number starts a new record tied to the call. A filled cell is parsed by
        // openAcceptText.
        if (actNo.isEmpty())
            OpenAcceptTab(-1, logNo, false);
        else
            openAcceptText(actNo, true);
    }
}

// Switches to the call page and uses its current index. Returns false with no current or selected
// row, or a row without a log number. Otherwise it acts as a double-click on the memo cell and
// returns true, even if no handler is connected.
bool TfraCust::RequestSelectedCallMemo()
{
    PageHistory->setCurrentWidget(sgdLog);
    const QModelIndex current = sgdLog->currentIndex();
    if (!current.isValid() || !sgdLog->selectionModel()->hasSelection() ||
        m_logRows->rowAt(current.row()).at(CustLists::LogLogNo).isEmpty())
        return false;
    sgdLogDblClick(current.row(), CustLists::LogMemo);
    return true;
}

// currentRow is -1 when no row is current, and the content box is then emptied.
void TfraCust::sgdAcceptClick()
{
    const int row = sgdAccept->currentRow();
    richContent->setPlainText(row < 0 ? QString()
                                      : cellText(sgdAccept, row, CustLists::AcceptContent));
}

// "&E" (to edit) and a double-click (to read) open the selected support record.
void TfraCust::btnActEditClick(bool readOnly)
{
    // Warns when no row is current. An empty number cell is ignored without a message.
    const int row = sgdAccept->currentRow();
    if (row < 0) {
        MsgBox::show(MsgBox::Kind::Warning, kSelectAccept);
        return;
    }
    const QString actNo = cellText(sgdAccept, row, CustLists::AcceptActNo);
    if (!actNo.isEmpty())
        openAcceptText(actNo, readOnly);
}

// toInt reports through `whole` whether the whole text is a number. Any other text shows the
// reload message and opens nothing.
void TfraCust::openAcceptText(const QString& actNo, bool readOnly)
{
    bool whole = false;
    const int number = actNo.toInt(&whole);
    if (!whole) {
        MsgBox::show(MsgBox::Kind::Error, kReloadAccept);
        return;
    }
    OpenAcceptTab(number, QString(), readOnly);
}

// Deletes the selected support record; the card's lists and the owner's lists follow.
void TfraCust::btnActDelClick()
{
    // Asks for confirmation before parsing the number. After deleting, it rereads the call list,
    // whose record column changes. It then reports both lists to the owner, rereads the support
    // list and closes any tab open on that record.
    const int row = sgdAccept->currentRow();
    if (row < 0) {
        MsgBox::show(MsgBox::Kind::Warning, kSelectAccept);
        return;
    }
    const QString actNo = cellText(sgdAccept, row, CustLists::AcceptActNo);
    if (actNo.isEmpty())
        return;
    if (MsgBox::show(MsgBox::Kind::Confirmation,
                     QStringLiteral("選択されている対応履歴を削除してよろしいですか？"),
                     MsgBox::Ok | MsgBox::Cancel) != MsgBox::Ok)
        return;
    bool whole = false;
    const int number = actNo.toInt(&whole);
    if (!whole) {
        MsgBox::show(MsgBox::Kind::Error, kReloadAccept);
        return;
    }
    LogDetail("TfraCust.btnActDelClick ActNo=" + actNo);
    m_dm->DeleteAccept(number);
    MakeMainGrid();
    // The flags name this key's call history and this customer's support records as changed.
    TUpTable flags;
    flags.callHistory = true;
    flags.custTelNon = m_key;
    flags.supportRecords = true;
    flags.custNo = m_custNo;
    Q_EMIT dataChanged(flags);
    MakeAcceptGrid();
    CloseActTab(number);
}

// True only while the call list is PageHistory's current page.
bool TfraCust::CallPageShown() const
{
    return PageHistory->currentWidget() == sgdLog;
}

// Emits the current state on every page change, including changes that do not involve the call
// page.
void TfraCust::historyPageChanged()
{
    Q_EMIT callPageShownChanged(CallPageShown());
}
