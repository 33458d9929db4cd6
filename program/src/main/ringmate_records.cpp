// The main window's openers of the phone-book editor, the call memo and the customer lookup.
#include "ringmate_u.h"

#include "cust_lists.h"
#include "diag_log.h"
#include "dm_cmn_u.h"
#include "fra_cust_u.h"
#include "memo_u.h"
#include "msg_box.h"
#include "search_u.h"
#include "settings.h"
#include "tels_u.h"
#include "text_helpers.h"
#include "typed_number.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>

namespace {

// This warning is shown when Memo finds no chosen call, either in the call log or on a customer
// card.
const QString kChooseCallForMemo =
    QStringLiteral("メモを付ける着信を電話履歴の一覧で選択してください。");

} // namespace

void TfrmMain::btnTelBookClick()
{
    OpenTelBook(typedCallNumber());
}

// The typed text is normalised, and the box is rewritten only when the stored form differs from
// it.
QString TfrmMain::typedCallNumber()
{
    const QString number = TypedNumber::storedPhone(edtCall->text());
    if (edtCall->text() != number)
        edtCall->setText(number);
    return number;
}

void TfrmMain::OpenTelBook(const QString& number)
{
    LogDetail("TfrmMain.OpenTelBook TelNo=" + number);
    TfrmTels tels(m_dm, this);
    connect(&tels, &TfrmTels::readTestRequested, this, &TfrmMain::SpeechTest);
    tels.disableUnhandledRequests();
    TTels shown;
    // `shown` is filled by the modal dialog, and its number and caller are written back to the
    // number row even when they are empty.
    tels.SearchShowModal(number, shown);
    if (tels.Changed()) {
        TUpTable flags;
        flags.phoneNumbers = true;
        RefreshTables(flags);
    }
    edtCall->setText(shown.TEL_NO);
    pnlCallName->setText(shown.CALLER);
    edtCall->setFocus();
}

void TfrmMain::btnMemoClick()
{
    bool asked = false;
    // On the call-log tab the selected row's log number is used. On a customer page, that page's
    // card asks for its own selected call.
    if (PageMain->currentWidget() == tabLog) {
        const QString logNo = sgdLog->selectedItems().isEmpty()
                                  ? QString()
                                  : selectedCell(sgdLog, CustLists::LogLogNo);
        asked = !logNo.isEmpty();
        if (asked)
            OpenMemo(logNo, selectedCell(sgdLog, CustLists::LogMemo));
    } else if (TfraCust* card = custCard(PageMain->currentIndex())) {
        asked = card->RequestSelectedCallMemo();
    }
    // The warning appears whenever neither branch opened a memo.
    if (!asked)
        MsgBox::show(MsgBox::Kind::Warning, kChooseCallForMemo);
}

void TfrmMain::OpenMemo(const QString& logNo, const QString& memo)
{
    LogDetail("TfrmMain.OpenMemo LogNo=" + logNo);
    bool whole = false;
    // The log number must be a whole number after trimming. For example, " 42 " becomes 42, while
    // "" or "4a" returns without opening the dialog.
    const int number = logNo.trimmed().toInt(&whole);
    if (!whole)
        return;
    m_memo->load(number, memo);
    // The dialog names its call and leaves that call's row and the number row in sight.
    m_memo->placeFor(memoCallText(number), numberRowArea().united(currentCallArea()));
    // The memo is saved, and the call history refreshed, only when the dialog is accepted.
    if (m_memo->exec() != QDialog::Accepted)
        return;
    m_dm.UpdateTelMemo(m_memo->logNo(), m_memo->memo());
    TUpTable flags;
    flags.callHistory = true;
    RefreshTables(flags);
}

QString TfrmMain::memoCallText(int logNo)
{
    // An unknown log number gives empty text. Otherwise the date, time and number, plus the caller
    // when not empty, are joined by a full-width space.
    const std::optional<TCallRow> call = m_dm.CallRow(logNo);
    if (!call)
        return QString();
    QStringList parts{call->DT_FROM.toString(QStringLiteral("yyyy/MM/dd H:mm:ss")), call->TEL_NO};
    if (!call->CALLER.isEmpty())
        parts << call->CALLER;
    return parts.join(QStringLiteral("　"));
}

QRect TfrmMain::numberRowArea() const
{
    // An empty rect means nothing is to be kept clear, for example when the number row is hidden.
    if (!pnlCall || !pnlCall->isVisible())
        return QRect();
    return QRect(pnlCall->mapToGlobal(QPoint(0, 0)), pnlCall->size());
}

QRect TfrmMain::currentCallArea() const
{
    // The list is the log grid on the log tab, or on a customer page the card's child table named
    // sgdLog.
    QAbstractItemView* list = nullptr;
    if (PageMain->currentWidget() == tabLog)
        list = sgdLog;
    else if (const TfraCust* card = custCard(PageMain->currentIndex()))
        list = card->findChild<QTableView*>(QStringLiteral("sgdLog"));
    if (!list || !list->isVisible() || !list->currentIndex().isValid())
        return QRect();
    const QRect cell = list->visualRect(list->currentIndex());
    // A current row scrolled out of view gives an empty cell and so an empty area.
    if (cell.isEmpty())
        return QRect();
    QWidget* viewport = list->viewport();
    // The area spans the viewport's full width at the current row's height, in global coordinates.
    return QRect(viewport->mapToGlobal(QPoint(0, cell.top())),
                 QSize(viewport->width(), cell.height()));
}

void TfrmMain::CustSearch()
{
    LogDetail("TfrmMain.CustSearch");
    // The external customer search is used when custDbLink is set.
    const TSearchKind kind =
        gSettings().custDbLink ? TSearchKind::ExternalCustomers : TSearchKind::Customers;
    TfrmSearch search(m_dm, kind, this);
    if (search.exec() != QDialog::Accepted)
        return;
    // The number box is cleared after any accepted search, even when no row was chosen.
    ClearNumberBox();
    const QStringList row = search.chosenRow();
    // The first column of the chosen row is the key that opens the customer tab.
    if (!row.isEmpty() && !row.first().isEmpty())
        OpenCustTab(row.first());
}
