// The day lists of the main window, their refresh, and the customer pages.
#include "ringmate_u.h"

#include "act_search_u.h"
#include "call_card_pages.h"
#include "call_lists.h"
#include "clock.h"
#include "cust_card_rules.h"
#include "cust_tab_bar.h"
#include "diag_log.h"
#include "dm_cmn_u.h"
#include "fra_cust_u.h"
#include "lan_notify.h"
#include "msg_box.h"
#include "settings.h"
#include "style_icons.h"
#include "unsaved_edits.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QCursor>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolTip>

namespace {

// Empty unless setRefreshCheckpointForTest has set it; when set, refreshCheckpoint calls it at
// every checkpoint, before events are processed.
std::function<void()> gRefreshCheckpointHook;

// Shown when a selected support record's number or customer number is not a whole number.
const QString kReloadAccept =
    QStringLiteral("対応履歴の読み込みに失敗しました。対応履歴を再読み込みしてください。");
// Shown when edit or delete is pressed while no support record is selected.
const QString kSelectAccept = QStringLiteral("対応履歴を選択してください。");

// Counts a refresh as running for as long as it is in scope, also when it fails.
struct RefreshScope
{
    // Each refreshStarted is matched by one refreshEnded in the destructor, so every early return
    // at a checkpoint in refreshLists still ends the count.
    explicit RefreshScope(TCallHandOver& handOver)
        : handOver(handOver)
    {
        handOver.refreshStarted();
    }
    ~RefreshScope() { handOver.refreshEnded(); }
    // Held by reference, so the hand-over object must outlive the scope; refreshLists passes
    // callHandOver().
    TCallHandOver& handOver;
};

// True only when the whole text parses as an int: "12" gives true, while "12a", an empty text and
// a number beyond the int range give false.
bool isWholeNumber(const QString& text)
{
    bool ok = false;
    text.toInt(&ok);
    return ok;
}

} // namespace

// Each call replaces the hook; an empty function turns the checkpoint call off again.
void TfrmMain::setRefreshCheckpointForTest(std::function<void()> hook)
{
    gRefreshCheckpointHook = std::move(hook);
}

// Meant to run once: every call would add each connection again and double the slots. The event
// filter lets this window's eventFilter see the number box's events.
void TfrmMain::connectLists()
{
    m_callPages = new TCallCardPages(this);
    connect(DateTimePicker1, &QDateEdit::dateChanged, this, &TfrmMain::dayChanged);
    connect(RadioGroup1, &QButtonGroup::idClicked, this, &TfrmMain::directionChanged);
    connect(BtnRefresh, &QPushButton::clicked, this, &TfrmMain::btnRefreshClick);
    connect(&m_blinkTimer, &QTimer::timeout, this, &TfrmMain::blinkTick);
    connect(sgdLog, &QTableWidget::itemSelectionChanged, this, &TfrmMain::sgdLogClick);
    connect(sgdLog, &QTableWidget::cellDoubleClicked, this,
            [this](int, int column) { sgdLogDblClick(column); });
    connect(sgdAccept, &QTableWidget::itemSelectionChanged, this, &TfrmMain::sgdAcceptClick);
    connect(sgdAccept, &QTableWidget::cellDoubleClicked, this, [this] { btnActEditClick(true); });
    connect(btnActEdit, &QPushButton::clicked, this, [this] { btnActEditClick(false); });
    connect(btnActDel, &QPushButton::clicked, this, &TfrmMain::btnActDelClick);
    // Going back to the call list sends its selected row to the number box again.
    // m_supportPageShown is only ever set here, never cleared.
    connect(PageMain, &QTabWidget::currentChanged, this, [this] {
        updateMemoButton();
        if (PageMain->currentWidget() == tabLog)
            sgdLogClick();
        if (PageMain->currentWidget() == tabAccept)
            m_supportPageShown = true;
    });
    connect(m_tabBar, &TCustTabBar::closeRequested, this, &TfrmMain::closeCustPageByIcon);
    connect(edtCall, &QLineEdit::returnPressed, this, &TfrmMain::edtCallLookUp);
    edtCall->installEventFilter(this);
}

// The support list is per day only, so it is rebuilt on a day change but not on a direction
// change. The number box is cleared so that no number from the previous list stays in it.
void TfrmMain::dayChanged()
{
    MakeLogGrid();
    if (gSettings().useAccept)
        MakeAcceptGrid();
    ClearNumberBox();
}

void TfrmMain::directionChanged()
{
    MakeLogGrid();
    ClearNumberBox();
}

// Every table flag is set, so refreshLists rebuilds the call list, every card and every cache. A
// checkpoint may still stop the refresh early, and the title blinks either way.
void TfrmMain::btnRefreshClick()
{
    TUpTable all;
    all.callHistory = all.phoneNumbers = all.supportRecords = all.users = all.supportTypes =
        all.supportResults = all.optionDefinitions = all.optionChoices = all.spare = true;
    refreshLists(all);
    TitleBlink();
}

// The title blinks six times, half a second apart, driven by a timer so the window stays
// responsive.
void TfrmMain::TitleBlink()
{
    m_blinkTicks = 0;
    m_blinkTimer.start(500);
    // The first toggle comes at once: toggles at 0, 500 … 2500 ms (six), then the call at 3000 ms
    // stops the timer.
    blinkTick();
}

void TfrmMain::blinkTick()
{
    // Post-increment: ticks 0 to 5 toggle, and tick 6 stops. The final hide leaves the image
    // hidden whatever six toggles left.
    if (m_blinkTicks++ < 6) {
        ImgTitle2->setVisible(!ImgTitle2->isVisible());
        return;
    }
    m_blinkTimer.stop();
    ImgTitle2->hide();
}

// A list without rows shows one empty row that can be neither selected nor made current, so
// it never appears chosen (not even when the list gets the focus).
void TfrmMain::fillGrid(QTableWidget* grid, const QList<QStringList>& rows)
{
    // setRowCount(0) drops every old item, so no stale cell survives in a column the new rows
    // leave empty. There is always at least one row.
    grid->clearSelection();
    grid->setRowCount(0);
    grid->setRowCount(qMax(1, int(rows.size())));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c)
            grid->setItem(r, c, new QTableWidgetItem(rows[r][c]));
    if (!rows.isEmpty())
        return;
    // Placeholder items with no flags in every column cannot be selected, so selectedCell and
    // holdsCall see empty text there.
    for (int c = 0; c < grid->columnCount(); ++c) {
        auto* blank = new QTableWidgetItem;
        blank->setFlags(Qt::NoItemFlags);
        grid->setItem(0, c, blank);
    }
}

// False for the placeholder row (its items have empty text) and for a row beyond the list (no
// item).
bool TfrmMain::holdsCall(int row) const
{
    const QTableWidgetItem* number = sgdLog->item(row, CustLists::LogLogNo);
    return number && !number->text().isEmpty();
}

void TfrmMain::MakeLogGrid()
{
    LogDetail("TfraCust.MakeLogGrid begin");
    // The blocker keeps itemSelectionChanged (and with it sgdLogClick) from firing while rows are
    // replaced.
    const QSignalBlocker block(sgdLog);
    // checkedId is -1 when no button is checked; qMax turns that into direction 0.
    const auto direction = TCallDirection(qMax(0, RadioGroup1->checkedId()));
    const bool useAccept = gSettings().useAccept;
    const QList<TCallRow> rows = m_dm.DayCalls(DateTimePicker1->date(), direction);
    fillGrid(sgdLog, CustLists::cellsOf(rows, [useAccept](const TCallRow& row) {
                 return CustLists::callCells(row, useAccept);
             }));
    for (int r = 0; r < rows.size(); ++r) {
        // The call's start time goes in the cell's user data, so callRowPosition can compare real
        // times, not displayed text.
        sgdLog->item(r, CustLists::LogDateTime)->setData(Qt::UserRole, rows[r].DT_FROM);
        showSupportMark(r);
    }
    LogDetail("TfraCust.MakeLogGrid end");
}

void TfrmMain::addCallRow(int logNo)
{
    // A number of 0 or less, or one the database does not return, falls back to rebuilding the
    // whole list.
    const std::optional<TCallRow> row = logNo > 0 ? m_dm.CallRow(logNo) : std::nullopt;
    if (!row) {
        MakeLogGrid();
        return;
    }
    const auto direction = TCallDirection(qMax(0, RadioGroup1->checkedId()));
    const bool incoming = row->TEL_TYPE == QStringLiteral("着信");
    // A call outside the shown day or the chosen direction is not added. With Incoming chosen,
    // only TEL_TYPE "着信" rows pass; All takes both kinds.
    if (row->DT_FROM.date() != DateTimePicker1->date() ||
        (direction != TCallDirection::All && incoming != (direction == TCallDirection::Incoming)))
        return;
    const QSignalBlocker block(sgdLog);
    if (!holdsCall(0))
        sgdLog->setRowCount(0); // the empty row of a day without calls
    // callRowPosition passes over a row with the same time and the same LOG_NO. So a call already
    // listed sits just above the insertion point, and only that row needs checking. Example: row 0
    // is time T, number 5; a new T/5 gives at = 1, and row 0 matches.
    const int at = callRowPosition(row->DT_FROM, row->LOG_NO);
    // A call kept while the list was read (during the login) is in it already.
    if (const QTableWidgetItem* above =
            at > 0 ? sgdLog->item(at - 1, CustLists::LogLogNo) : nullptr;
        above && above->text().toInt() == row->LOG_NO)
        return;
    sgdLog->insertRow(at);
    const QStringList cells = CustLists::callCells(*row, gSettings().useAccept);
    for (int c = 0; c < cells.size(); ++c)
        sgdLog->setItem(at, c, new QTableWidgetItem(cells[c]));
    sgdLog->item(at, CustLists::LogDateTime)->setData(Qt::UserRole, row->DT_FROM);
    showSupportMark(at);
}

// The list runs newest first, calls of the same moment by LOG_NO; a new call usually goes on
// top, so the search starts there.
int TfrmMain::callRowPosition(const QDateTime& at, int logNo) const
{
    // Stops at the first row that is older, or equally old with a smaller LOG_NO, or that holds no
    // call. Example: rows T3/8, T2/7, T2/5 with a new T2/6: row 0 is newer, row 1 has 7 (not below
    // 6), row 2 has 5 < 6, so the result is 2. The result equals rowCount() when the new call is
    // the oldest.
    int row = 0;
    for (; row < sgdLog->rowCount(); ++row) {
        const QTableWidgetItem* time = sgdLog->item(row, CustLists::LogDateTime);
        const QTableWidgetItem* number = sgdLog->item(row, CustLists::LogLogNo);
        if (!time || !holdsCall(row))
            break;
        const QDateTime rowAt = time->data(Qt::UserRole).toDateTime();
        if (rowAt < at || (rowAt == at && number->text().toInt() < logNo))
            break;
    }
    return row;
}

// Only the cards whose key equals the number get their call history and phone numbers rebuilt; the
// day's call list is left as it is.
void TfrmMain::refreshCustomerCalls(const QString& custTelNon)
{
    if (custTelNon.isEmpty())
        return;
    TUpTable flags;
    flags.callHistory = true;
    flags.phoneNumbers = true;
    flags.custTelNon = custTelNon;
    refreshCards(flags);
}

void TfrmMain::MakeAcceptGrid()
{
    // Locals are destroyed in reverse order, so the QSignalBlocker goes first. sgdAcceptClick then
    // runs with signals restored and updates the content box to the new list's selection.
    struct SelectAtEnd
    {
        TfrmMain* self;
        ~SelectAtEnd() { self->sgdAcceptClick(); }
    } select{this};
    const QSignalBlocker block(sgdAccept);
    sgdAccept->setRowCount(0);
    const QList<QStringList> rows =
        CustLists::cellsOf(m_dm.DayAccepts(DateTimePicker1->date()), CallLists::acceptCells);
    fillGrid(sgdAccept, rows);
    // With no support record listed, edit and delete are disabled.
    btnActEdit->setEnabled(!rows.isEmpty());
    btnActDel->setEnabled(!rows.isEmpty());
}

// A call with a support record shows the support mark instead of the record's number, which
// the cell keeps for the double-click.
void TfrmMain::showSupportMark(int row)
{
    QTableWidgetItem* item = sgdLog->item(row, CustLists::LogActNo);
    if (!item || item->text().isEmpty())
        return;
    // The number moves to the user data and the text is emptied. sgdLogDblClick reads the user
    // data, and a second call on the same row returns early because the text is now empty.
    item->setData(Qt::UserRole, item->text());
    item->setText(QString());
    item->setIcon(QIcon(ListImage(1)));
}

QString TfrmMain::selectedCell(QTableWidget* grid, int column) const
{
    // Returns an empty text when there is no current row, nothing is selected, or the cell has no
    // item.
    const int row = grid->currentRow();
    if (row < 0 || grid->selectedItems().isEmpty())
        return QString();
    const QTableWidgetItem* item = grid->item(row, column);
    return item ? item->text() : QString();
}

// A refresh processes events after each part and gives up when an incoming call asks it to.
bool TfrmMain::refreshCheckpoint()
{
    if (gRefreshCheckpointHook)
        gRefreshCheckpointHook();
    // Lets queued events, an incoming call among them, run in the middle of a refresh. The refresh
    // goes on only if the hand-over has not asked it to stop.
    QCoreApplication::processEvents();
    return !callHandOver().stopRequested();
}

// Order: call list, then cards; caches; support list and its cards; option definitions; option
// choices. Each stage is followed by a checkpoint, and a stop leaves the later stages unrefreshed.
// Caches load even when useAccept is off.
void TfrmMain::refreshLists(const TUpTable& flags)
{
    RefreshScope running(callHandOver());
    LogDetail("TfrmMain.RefreshTables begin");
    if (flags.callHistory || flags.phoneNumbers) {
        MakeLogGrid();
        if (!refreshCheckpoint())
            return;
        refreshCards(flags);
        if (!refreshCheckpoint())
            return;
    }
    if (flags.supportRecords || flags.users || flags.supportTypes || flags.supportResults) {
        // Users are loaded against today's date taken from Clock.
        const QDate today = Clock::now().date();
        if (flags.users)
            m_cache.loadUsers(m_dm, today);
        if (flags.supportTypes)
            m_cache.loadSupportTypes(m_dm);
        if (flags.supportResults)
            m_cache.loadSupportResults(m_dm);
        if (!refreshCheckpoint())
            return;
        if (gSettings().useAccept) {
            MakeAcceptGrid();
            // A fresh set of flags with only supportRecords (plus custNo and actNo), so
            // refreshCards does not rebuild the cards' call grids a second time in this pass.
            TUpTable accept;
            accept.supportRecords = true;
            accept.custNo = flags.custNo;
            accept.actNo = flags.actNo;
            refreshCards(accept);
            if (!refreshCheckpoint())
                return;
        }
    }
    if (flags.optionDefinitions) {
        m_cache.loadOptionDefinitions(m_dm);
        if (!refreshCheckpoint())
            return;
    }
    if (flags.optionChoices) {
        m_cache.loadOptionChoices(m_dm);
        if (!refreshCheckpoint())
            return;
    }
    LogDetail("TfrmMain.RefreshTables end");
}

// The grids of the open cards: call history (and phone numbers) of the cards of one
// customer number or of all; support records of one customer record or of all.
void TfrmMain::refreshCards(const TUpTable& flags)
{
    // Pages without a card, such as the call list, are skipped.
    for (int i = 0; i < PageMain->count(); ++i) {
        TfraCust* card = custCard(i);
        if (!card)
            continue;
        if (flags.callHistory || flags.phoneNumbers) {
            // With a customer number given, a card with another key is skipped for the rest of the
            // loop body.
            if (!flags.custTelNon.isEmpty() && card->CustKey() != flags.custTelNon)
                continue;
            card->MakeMainGrid();
            if (flags.phoneNumbers)
                card->MakeTelsGrid();
        }
        // custNo -1 means every card; actNo -1 closes no record page.
        if (flags.supportRecords && (flags.custNo == -1 || card->CustNo() == flags.custNo)) {
            card->MakeAcceptGrid();
            // A record deleted elsewhere loses its open page.
            if (flags.actNo != -1)
                card->CloseActTab(flags.actNo);
        }
    }
}

// Connected to each card's dataChanged. The change is announced even when a checkpoint stopped the
// local refresh.
void TfrmMain::RefreshTables(const TUpTable& flags)
{
    refreshLists(flags);
    announceChange(flags);
}

void TfrmMain::announceChange(const TUpTable& flags)
{
    // The announcement text is built from the same flags that drove the local refresh.
    UpdateTelIvent(TLanNotify::changeText(flags));
}

void TfrmMain::sgdLogClick()
{
    const int row = sgdLog->currentRow();
    // Nothing happens without a selection; the placeholder row of an empty day cannot be selected.
    if (row < 0 || sgdLog->selectedItems().isEmpty())
        return;
    const QTableWidgetItem* number = sgdLog->item(row, CustLists::LogTelNo);
    if (!number)
        return;
    edtCall->setText(number->text());
    const QTableWidgetItem* caller = sgdLog->item(row, CustLists::LogCaller);
    pnlCallName->setText(caller ? caller->text() : QString());
}

// By the column under the mouse: the memo, the phone book, the customer information or the
// support record of the call.
void TfrmMain::sgdLogDblClick(int column)
{
    // An empty number means no selection or the placeholder row, and then nothing opens.
    const QString logNo = selectedCell(sgdLog, CustLists::LogLogNo);
    if (logNo.isEmpty())
        return;
    if (column == CustLists::LogMemo) {
        OpenMemo(logNo, selectedCell(sgdLog, CustLists::LogMemo));
    } else if (column == CustLists::LogTelNo) {
        OpenTelBook(selectedCell(sgdLog, CustLists::LogTelNo));
    } else if (column == CustLists::LogCaller) {
        btnCustInfoClick();
    } else if (column == CustLists::LogActNo && gSettings().useAccept) {
        const QTableWidgetItem* cell = sgdLog->item(sgdLog->currentRow(), CustLists::LogActNo);
        // The record number comes from the user data that showSupportMark filled. Without one, a
        // new record tied to this call opens for editing; with one, the stored record opens
        // read-only.
        const QString actNo = cell ? cell->data(Qt::UserRole).toString() : QString();
        OpenCustForAccept(selectedCell(sgdLog, CustLists::LogCustTelNon), actNo, logNo,
                          !actNo.isEmpty());
    }
}

void TfrmMain::btnCustInfoClick()
{
    const QString number = typedCallNumber();
    LogDetail("TfrmMain.btnCustInfoClick TelNo=" + number);
    // With the link on, the linked program looks the number up; otherwise the own card.
    if (gSettings().linkEnabled)
        ExecCustProg(gSettings().linkIfNo, number, 0);
    else
        OpenCustTab(number);
    // The status panel always shows the search message, whichever path was taken.
    m_panels[0]->setText(QStringLiteral("顧客情報検索します"));
    LogDetail(QStringLiteral("アプレットへの送信無効 Param=SearchCustomer?TelNo=") + number +
              QStringLiteral("&Msg=顧客情報検索します"));
}

void TfrmMain::sgdAcceptClick()
{
    // The placeholder row has no record number, so choosing it clears the content box like having
    // no selection.
    if (sgdAccept->currentRow() < 0 || sgdAccept->selectedItems().isEmpty() ||
        selectedCell(sgdAccept, CallLists::AcceptActNo).isEmpty()) {
        richContent->clear();
        return;
    }
    richContent->setPlainText(selectedCell(sgdAccept, CallLists::AcceptContent));
    edtCall->setText(selectedCell(sgdAccept, CallLists::AcceptCustTelNon));
    pnlCallName->setText(selectedCell(sgdAccept, CallLists::AcceptCustName));
}

void TfrmMain::btnActEditClick(bool readOnly)
{
    // readOnly is true from a double-click and false from the edit button. No call number is
    // passed, so a record is never newly tied to a call here.
    const QString actNo = selectedCell(sgdAccept, CallLists::AcceptActNo);
    if (actNo.isEmpty()) {
        MsgBox::show(MsgBox::Kind::Warning, kSelectAccept);
        return;
    }
    OpenCustForAccept(selectedCell(sgdAccept, CallLists::AcceptCustTelNon), actNo, QString(),
                      readOnly);
}

void TfrmMain::btnActDelClick()
{
    const QString actNo = selectedCell(sgdAccept, CallLists::AcceptActNo);
    const QString custNo = selectedCell(sgdAccept, CallLists::AcceptCustNo);
    // Order: selection check; a missing customer number returns silently; confirmation; number
    // check; delete; then the refreshes.
    if (actNo.isEmpty()) {
        MsgBox::show(MsgBox::Kind::Warning, kSelectAccept);
        return;
    }
    if (custNo.isEmpty())
        return;
    if (MsgBox::show(MsgBox::Kind::Confirmation,
                     QStringLiteral("選択されている対応履歴を削除してよろしいですか？"),
                     MsgBox::Ok | MsgBox::Cancel) != MsgBox::Ok)
        return;
    if (!isWholeNumber(actNo) || !isWholeNumber(custNo)) {
        MsgBox::show(MsgBox::Kind::Error, kReloadAccept);
        return;
    }
    m_dm.DeleteAccept(actNo.toInt());
    TUpTable flags;
    flags.supportRecords = true;
    flags.custNo = custNo.toInt();
    // actNo makes refreshCards close the deleted record's open page on the customer's cards.
    flags.actNo = actNo.toInt();
    refreshCards(flags);
    // refreshCards left the main grids alone because callHistory was not set, so the cards of this
    // customer number rebuild them here.
    for (int i = 0; i < PageMain->count(); ++i)
        if (TfraCust* card = custCard(i); card && card->CustNo() == flags.custNo)
            card->MakeMainGrid();
    // The call list is rebuilt so the deleted record's mark goes, and the support list so its row
    // goes.
    MakeLogGrid();
    MakeAcceptGrid();
}

// The card of the customer is opened (or activated), then the support record on a page of
// the card: a new one tied to the call `logNo`, or the stored record `actNo`.
void TfrmMain::OpenCustForAccept(const QString& custTelNon, const QString& actNo,
                                 const QString& logNo, bool readOnly)
{
    LogDetail("ActNo=" + actNo + " CustTelNon=" + custTelNon);
    // A key that is no customer key opens nothing, and neither does a read-only request with no
    // record to view.
    if (!CustCard::isCustomerKey(custTelNon) || (actNo.isEmpty() && readOnly))
        return;
    const int index = OpenCustTab(custTelNon);
    TfraCust* card = custCard(index);
    // Without useAccept only the card opens. A record number that is not a whole number is
    // reported after the card is already open.
    if (!gSettings().useAccept || !card)
        return;
    if (actNo.isEmpty()) {
        card->OpenAcceptTab(-1, logNo, false);
    } else if (isWholeNumber(actNo)) {
        card->OpenAcceptTab(actNo.toInt(), QString(), readOnly);
    } else {
        MsgBox::show(MsgBox::Kind::Error, kReloadAccept);
    }
}

void TfrmMain::OpenCustForCall(const QString& custTelNon, int logNo)
{
    // Painted now: the card, which takes a moment to build, must not hold them back.
    edtCall->repaint();
    pnlCallName->repaint();
    // The counter is raised before the queued build and lowered when it starts, so it counts calls
    // whose card has not begun building.
    ++m_callCardsPending;
    // A zero timer runs after control returns to the event loop, once the repaints above are on
    // screen.
    QTimer::singleShot(0, this, [this, custTelNon, logNo] {
        --m_callCardsPending;
        openCallCard(custTelNon, logNo);
    });
}

// The card comes to the front only when the user is not at work elsewhere; otherwise its
// tab is marked and the page waits for a click or F9.
void TfrmMain::openCallCard(const QString& custTelNon, int logNo)
{
    if (!CustCard::isCustomerKey(custTelNon))
        return;
    const bool bringUp = !userAtWork();
    // Comparing page counts tells calledUp whether a new page was made or an existing one was
    // reused.
    const int pagesBefore = PageMain->count();
    const int index = OpenCustTab(custTelNon, bringUp);
    TfraCust* card = custCard(index);
    if (!card)
        return;
    if (gSettings().useAccept)
        card->OpenAcceptTab(-1, QString::number(logNo), false);
    QWidget* page = PageMain->widget(index);
    m_callPages->calledUp(page, PageMain->count() > pagesBefore);
    // The mark is set only when the card was not brought up and its page is not already the shown
    // one.
    if (!bringUp && index != PageMain->currentIndex())
        m_tabBar->setCallMark(index, true);
    closeSurplusCallPages();
}

void TfrmMain::closeSurplusCallPages()
{
    // The test passed in reports the pages whose card has unsaved edits.
    const QList<QWidget*> going = m_callPages->surplus([this](QWidget* page) {
        const TfraCust* card = custCard(PageMain->indexOf(page));
        return card && card->HasUnsavedEdits();
    });
    for (QWidget* page : going) {
        // The shown page is never closed here, even when listed.
        if (page == PageMain->currentWidget())
            continue;
        LogDetail("TfrmMain.closeSurplusCallPages " + PageMain->tabText(PageMain->indexOf(page)));
        PageMain->removeTab(PageMain->indexOf(page));
        // deleteLater frees the page after the current event, outside any slot that may still use
        // it.
        page->deleteLater();
    }
    if (!going.isEmpty())
        m_tabBar->update();
}

TfraCust* TfrmMain::custCard(int pageIndex) const
{
    QWidget* page = PageMain->widget(pageIndex);
    // Null for an index outside the tabs and for pages with no child named "fraCust", such as the
    // call list.
    return page ? page->findChild<TfraCust*>("fraCust") : nullptr;
}

int TfrmMain::FindCustPageIndex(const QString& custTelNon) const
{
    // The first page whose card key equals the text, or -1.
    int found = -1;
    for (int i = 0; i < PageMain->count() && found < 0; ++i) {
        const TfraCust* card = custCard(i);
        if (card && card->CustKey() == custTelNon)
            found = i;
    }
    LogDetail("TfrmMain.FindCustPageIndex=" + QString::number(found));
    return found;
}

int TfrmMain::OpenCustTab(const QString& number, bool show)
{
    LogDetail("frmMain.OpenCustTab begin");
    if (CustCard::isCustomerKey(number)) {
        QString custTelNon;
        int index = -1;
        // A number the database maps to a customer's key finds that customer's page; otherwise the
        // page open under the number itself is used.
        if (m_dm.GetCustTelNon(number, custTelNon))
            index = FindCustPageIndex(custTelNon);
        // Else the card open under the number itself: a customer's representative number, or
        // a number that is no customer's yet (its new card).
        if (index < 0)
            index = FindCustPageIndex(number);
        if (index >= 0) {
            LogDetail("index=" + QString::number(index));
            if (show)
                PageMain->setCurrentIndex(index);
            return index;
        }
    }
    // A number that is no customer key, or one with no open page, always gets a new page and card.
    auto* sheet = new QWidget(PageMain);
    sheet->setObjectName("tabCust");
    const int index = PageMain->addTab(sheet, QString());
    m_tabBar->setCustTab(index, true);
    if (show)
        PageMain->setCurrentIndex(index);
    auto* card = new TfraCust(sheet, cardSetup(), &m_dm, number);
    // The tab is looked up again by its page, not by index.
    PageMain->setTabText(PageMain->indexOf(sheet), card->Caption());
    connectCard(card, sheet);
    updateMemoButton();
    return PageMain->indexOf(sheet);
}

TCustCardSetup TfrmMain::cardSetup() const
{
    TCustCardSetup setup;
    setup.userNames = m_cache.userNames;
    setup.userIds = m_cache.userIds;
    setup.loggedInUserId = gLoginUser().USERID;
    setup.placeholder = PlaceholderPicture();
    setup.supportMark = ListImage(1);
    setup.showPortColumn = ShowsPortColumn();
    setup.optionLabels = m_cache.optionLabels;
    setup.optionKinds = m_cache.optionKinds;
    setup.choiceIds = m_cache.choiceIds;
    setup.choiceNames = m_cache.choiceNames;
    // masters gives the card the cache itself, so m_cache must outlive every card.
    setup.masters = &m_cache;
    return setup;
}

// What a card asks for. Requests still unconnected leave the card's control disabled with
// the reason.
void TfrmMain::connectCard(TfraCust* card, QWidget* sheet)
{
    // The page is captured rather than its index, because indexes shift when other tabs close.
    connect(card, &TfraCust::captionChanged, this, [this, sheet](const QString& caption) {
        PageMain->setTabText(PageMain->indexOf(sheet), caption);
    });
    connect(card, &TfraCust::openCustomerRequested, this,
            [this](const QString& number) { OpenCustTab(number); });
    // Queued, so the card's page is removed only after the card's own signal emission has
    // returned.
    connect(card, &TfraCust::closeRequested, this, &TfrmMain::closeActiveCustTab,
            Qt::QueuedConnection);
    connect(card, &TfraCust::dataChanged, this, &TfrmMain::RefreshTables);
    connect(card, &TfraCust::callPageShownChanged, this, &TfrmMain::updateMemoButton);
    connect(card, &TfraCust::searchRequested, this, &TfrmMain::CustSearch);
    connect(card, &TfraCust::historySearchRequested, this,
            [this](int custNo, const QString& custName) {
                btnHistorySearchClick();
                if (TfrmActSearch* search = actSearchWindow())
                    search->setCustomer(custNo, custName);
            });
    connect(card, &TfraCust::telBookRequested, this, &TfrmMain::OpenTelBook);
    connect(card, &TfraCust::memoRequested, this,
            [this](int logNo, const QString& memo) { OpenMemo(QString::number(logNo), memo); });
    // Must come after all the connects, since it acts on the requests left unconnected.
    card->disableUnhandledRequests();
}

bool TfrmMain::memoPageShown() const
{
    // True on the call list, or on a card that is showing its call page.
    if (PageMain->currentWidget() == tabLog)
        return true;
    const TfraCust* card = custCard(PageMain->currentIndex());
    return card && card->CallPageShown();
}

// On a card the button brings the card's call page forward, so it acts on every card page.
void TfrmMain::updateMemoButton()
{
    // Enabled on the call list and on every card page, whether or not the card's call page is
    // shown; disabled on other pages such as the support list.
    btnMemo->setEnabled(PageMain->currentWidget() == tabLog || custCard(PageMain->currentIndex()));
}

// A shown page hands over to its left neighbour (the call list when it was the only
// customer page); a page behind goes without changing the shown one.
void TfrmMain::closeCustPage(int index)
{
    if (!custCard(index))
        return;
    // firstCust walks left to the start of the run of card pages. Example: tabs [calls, support,
    // A, B]: closing a shown A goes to 1 (support), since B follows; with tabs [calls, support,
    // A], A is the only card and the call list (0) is shown.
    int firstCust = index;
    while (firstCust > 0 && custCard(firstCust - 1))
        --firstCust;
    const bool onlyCustPage = firstCust == index && !custCard(index + 1);
    if (index == PageMain->currentIndex())
        PageMain->setCurrentIndex(onlyCustPage ? 0 : qMax(0, index - 1));
    QWidget* page = PageMain->widget(index);
    PageMain->removeTab(index);
    page->deleteLater();
    m_tabBar->update();
}

// Edits on the card (a support record being edited) would go with it: the user decides.
void TfrmMain::closeCustPageByIcon(int index)
{
    const TfraCust* card = custCard(index);
    // Closing by the tab icon asks only when the card has unsaved edits.
    if (card && card->HasUnsavedEdits() && !UnsavedEdits::confirmDrop())
        return;
    closeCustPage(index);
}

bool TfrmMain::confirmDropEdits()
{
    // Only the first card with unsaved edits is shown and asked about; the answer stands for all.
    // Returns true when no card has edits.
    for (int i = 0; i < PageMain->count(); ++i) {
        const TfraCust* card = custCard(i);
        if (card && card->HasUnsavedEdits()) {
            // The user sees what would be lost while deciding.
            PageMain->setCurrentIndex(i);
            return UnsavedEdits::confirmDrop(true);
        }
    }
    return true;
}

void TfrmMain::PostCloseCustTab()
{
    // Queued, so the page closes after the caller has returned.
    QMetaObject::invokeMethod(this, &TfrmMain::closeActiveCustTab, Qt::QueuedConnection);
}

void TfrmMain::closeActiveCustTab()
{
    LogDetail("TfrmMain.OnUserInfoUpdated begin");
    const int index = PageMain->currentIndex();
    // Index 0 is never closed. Other pages go without any unsaved-edit question, and closeCustPage
    // ignores pages without a card.
    if (index > 0)
        closeCustPage(index);
}

QPixmap TfrmMain::PlaceholderPicture() const
{
    QPixmap picture(120, 150);
    picture.fill(QColor(230, 230, 230));
    QPainter painter(&picture);
    painter.setPen(QColor(150, 150, 150));
    // The frame is drawn one pixel inside, so its right and bottom edges stay within the 120×150
    // picture.
    painter.drawRect(picture.rect().adjusted(0, 0, -1, -1));
    painter.drawText(picture.rect(), Qt::AlignCenter, QStringLiteral("画像なし"));
    return picture;
}

QPixmap TfrmMain::ListImage(int index) const
{
    // Only index 1 has an image; any other gives a null pixmap.
    if (index != 1)
        return QPixmap();
    return sharedStandardIcon(QStyle::SP_FileDialogDetailedView).pixmap(16, 16);
}

void TfrmMain::ClearNumberBox()
{
    edtCall->clear();
    pnlCallName->clear();
}
