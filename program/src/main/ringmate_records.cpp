// The main window's openers of the phone-book editor, the call memo and the customer lookup.
#include "ringmate_u.h"

#include "cust_lists.h"
#include "diag_log.h"
#include "dm_cmn_u.h"
#include "fra_cust_u.h"
#include "memo_u.h"
#include "search_u.h"
#include "settings.h"
#include "tels_u.h"
#include "text_helpers.h"
#include "typed_number.h"

#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>

void TfrmMain::btnTelBookClick()
{
    OpenTelBook(typedCallNumber());
}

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
    if (PageMain->currentWidget() == tabLog) {
        if (sgdLog->currentRow() >= 0 && !sgdLog->selectedItems().isEmpty())
            OpenMemo(selectedCell(sgdLog, CustLists::LogLogNo),
                     selectedCell(sgdLog, CustLists::LogMemo));
        return;
    }
    if (TfraCust* card = custCard(PageMain->currentIndex()); card && card->CallPageShown())
        card->RequestSelectedCallMemo();
}

void TfrmMain::OpenMemo(const QString& logNo, const QString& memo)
{
    LogDetail("TfrmMain.OpenMemo LogNo=" + logNo);
    bool whole = false;
    const int number = logNo.trimmed().toInt(&whole);
    if (!whole)
        return;
    m_memo->load(number, memo);
    if (m_memo->exec() != QDialog::Accepted)
        return;
    m_dm.UpdateTelMemo(m_memo->logNo(), m_memo->memo());
    TUpTable flags;
    flags.callHistory = true;
    RefreshTables(flags);
}

void TfrmMain::CustSearch()
{
    LogDetail("TfrmMain.CustSearch");
    const TSearchKind kind =
        gSettings().custDbLink ? TSearchKind::ExternalCustomers : TSearchKind::Customers;
    TfrmSearch search(m_dm, kind, this);
    if (search.exec() != QDialog::Accepted)
        return;
    ClearNumberBox();
    const QStringList row = search.chosenRow();
    if (!row.isEmpty() && !row.first().isEmpty())
        OpenCustTab(row.first());
}
