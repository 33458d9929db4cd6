// The customer card's lists: related numbers, calls and support records.
#include "fra_cust_u.h"

#include "cust_lists.h"
#include "diag_log.h"
#include "settings.h"

#include <QPainter>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>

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

} // namespace

void TfraCust::InitTelsGrid()
{
    connect(sgdTels, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int) { sgdTelsDblClick(row); });
}

void TfraCust::InitLogGrid()
{
    sgdLog->setColumnHidden(CustLists::LogPort, !m_host->ShowsPortColumn());
    sgdLog->setColumnHidden(CustLists::LogCaller, true);
    sgdLog->setColumnHidden(CustLists::LogActNo, !gSettings().useAccept);
    for (int c = CustLists::LogCustTelNon; c < CustLists::LogColumnCount; ++c)
        sgdLog->setColumnHidden(c, true);
    sgdLog->setItemDelegateForColumn(CustLists::LogActNo,
                                     new SupportMarkDelegate(m_host->ListImage(1), sgdLog));
    connect(sgdLog, &QTableWidget::cellClicked, this, [this](int row, int) { sgdLogClick(row); });
    connect(sgdLog, &QTableWidget::cellDoubleClicked, this, &TfraCust::sgdLogDblClick);
    connect(PageHistory, &QTabWidget::currentChanged, this, &TfraCust::historyPageChanged);
}

void TfraCust::InitAcceptGrid()
{
    for (int c = CustLists::AcceptActNo; c < CustLists::AcceptColumnCount; ++c)
        sgdAccept->setColumnHidden(c, true);
    connect(sgdAccept, &QTableWidget::itemSelectionChanged, this, &TfraCust::sgdAcceptClick);
}

void TfraCust::MakeTelsGrid()
{
    LogDetail("TfraCust.MakeTelsGrid Key=" + m_key);
    fillGrid(sgdTels, CustLists::telsRows(*m_dm, m_key));
}

void TfraCust::MakeMainGrid()
{
    LogDetail("TfraCust.MakeMainGrid Key=" + m_key);
    fillGrid(sgdLog, CustLists::logRows(*m_dm, m_key, gSettings().useAccept));
}

void TfraCust::MakeAcceptGrid()
{
    LogDetail("TfraCust.MakeAcceptGrid CustNo=" + QString::number(m_custNo));
    const QList<QStringList> rows = CustLists::acceptRows(*m_dm, m_custNo);
    fillGrid(sgdAccept, rows);
    if (!rows.isEmpty())
        sgdAccept->selectRow(0);
    sgdAcceptClick();
}

void TfraCust::sgdTelsDblClick(int row)
{
    const QString telNo = cellText(sgdTels, row, CustLists::TelsTelNo);
    if (!telNo.isEmpty())
        m_host->OpenTelBook(telNo);
}

void TfraCust::sgdLogClick(int row)
{
    richContent->setPlainText(cellText(sgdLog, row, CustLists::LogMemo));
}

void TfraCust::sgdLogDblClick(int row, int column)
{
    const QString logNo = cellText(sgdLog, row, CustLists::LogLogNo);
    if (logNo.isEmpty())
        return;
    if (column == CustLists::LogMemo)
        m_host->OpenMemo(logNo.toInt(), cellText(sgdLog, row, CustLists::LogMemo),
                         cellText(sgdLog, row, CustLists::LogCustTelNon));
    else if (column == CustLists::LogTelNo)
        m_host->OpenTelBook(cellText(sgdLog, row, CustLists::LogTelNo));
}

void TfraCust::sgdAcceptClick()
{
    const int row = sgdAccept->currentRow();
    richContent->setPlainText(row < 0 ? QString()
                                      : cellText(sgdAccept, row, CustLists::AcceptContent));
}

void TfraCust::historyPageChanged()
{
    m_host->SetMemoButtonEnabled(PageHistory->currentWidget() == sgdLog);
}
