// The customer card's support-record pages: opening, finding and closing them, and what the
// card does when a record on one of them is saved or deleted.
#include "fra_cust_u.h"

#include "cust_card_rules.h"
#include "cust_tab_bar.h"
#include "diag_log.h"
#include "fra_accept_u.h"

#include <QTabWidget>

namespace {

// The history's first two pages are the call list and the support list; support records
// follow from the third page on.
constexpr int kFirstActPage = 2;

} // namespace

TfraAccept* TfraCust::OpenAcceptTab(int actNo, const QString& logNo, bool readOnly)
{
    const QString browsed = CustCard::acceptCaption(actNo, true);
    const QString edited = CustCard::acceptCaption(actNo, false);
    for (int i = kFirstActPage; i < PageHistory->count(); ++i) {
        const QString caption = PageHistory->tabText(i);
        if (caption == browsed || caption == edited) {
            PageHistory->setCurrentIndex(i);
            return PageHistory->widget(i)->findChild<TfraAccept*>(QStringLiteral("fraAccept"));
        }
    }
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("tabAccept"));
    const int index = PageHistory->addTab(sheet, edited);
    m_historyTabs->setCustTab(index, true);
    PageHistory->setCurrentIndex(index);
    LogDetail("TfraCust.OpenAcceptTab LogNo=" + logNo);
    auto* frame = new TfraAccept(sheet, this, m_setup, m_dm, readOnly, logNo, actNo);
    PageHistory->setTabText(index, frame->Caption());
    connect(frame, &TfraAccept::captionChanged, this, [this, sheet](const QString& caption) {
        PageHistory->setTabText(PageHistory->indexOf(sheet), caption);
    });
    connect(frame, &TfraAccept::addRequested, this, &TfraCust::btnActAddClick);
    connect(frame, &TfraAccept::saved, this, &TfraCust::acceptSaved);
    connect(frame, &TfraAccept::deleted, this, &TfraCust::acceptDeleted);
    // The page goes only after the click that asked for it has returned.
    connect(frame, &TfraAccept::closeRequested, this, &TfraCust::OnFindCloseActTab,
            Qt::QueuedConnection);
    return frame;
}

void TfraCust::btnActAddClick()
{
    OpenAcceptTab(-1, QString(), false);
}

void TfraCust::OnFindCloseActTab(int actNo)
{
    CloseActTab(actNo == 0 ? -1 : actNo);
}

void TfraCust::CloseActTab(int actNo)
{
    LogDetail("ActNo=" + QString::number(actNo));
    const int index = FindActPageIndex(actNo);
    if (index >= 0)
        FreeActTab(index);
}

int TfraCust::FindActPageIndex(int actNo) const
{
    int found = -1;
    for (int i = kFirstActPage; i < PageHistory->count() && found < 0; ++i) {
        const auto* frame =
            PageHistory->widget(i)->findChild<const TfraAccept*>(QStringLiteral("fraAccept"));
        if (frame && frame->ActNo() == actNo)
            found = i;
    }
    LogDetail("TfraCust.FindActPageIndex=" + QString::number(found));
    return found;
}

bool TfraCust::EditingAccept() const
{
    for (int i = kFirstActPage; i < PageHistory->count(); ++i) {
        const auto* frame =
            PageHistory->widget(i)->findChild<const TfraAccept*>(QStringLiteral("fraAccept"));
        if (frame && frame->Edited())
            return true;
    }
    return false;
}

// The left neighbour becomes active, then the page goes.
void TfraCust::FreeActTab(int index)
{
    LogDetail("TfraCust.FreeActTab PageIndex=" + QString::number(index));
    if (index < kFirstActPage || index >= PageHistory->count())
        return;
    QWidget* sheet = PageHistory->widget(index);
    if (PageHistory->currentIndex() == index) {
        // The support list stands left of the first record page; it is hidden when support
        // records are off, and then the call list takes its place.
        int left = index - 1;
        while (left > 0 && !PageHistory->isTabVisible(left))
            --left;
        PageHistory->setCurrentIndex(left);
    }
    PageHistory->removeTab(index);
    // Out of the card at once (no search of its controls finds it any more), freed once the
    // event that closed it is over.
    sheet->hide();
    sheet->setParent(nullptr);
    sheet->deleteLater();
    m_historyTabs->update();
}

// A stored record shows in the support lists (and a new one in the call lists, which show
// the call's link to it), here and in the main window.
void TfraCust::acceptSaved(bool inserted)
{
    TUpTable flags;
    if (inserted) {
        MakeMainGrid();
        flags.callHistory = true;
        flags.custTelNon = m_key;
    }
    MakeAcceptGrid();
    flags.supportRecords = true;
    flags.custNo = m_custNo;
    Q_EMIT dataChanged(flags);
}

void TfraCust::acceptDeleted(int actNo)
{
    LogDetail("TfraCust.acceptDeleted ActNo=" + QString::number(actNo));
    MakeMainGrid();
    MakeAcceptGrid();
    TUpTable flags;
    flags.callHistory = true;
    flags.custTelNon = m_key;
    flags.supportRecords = true;
    flags.custNo = m_custNo;
    Q_EMIT dataChanged(flags);
}
