#pragma once

#include <QDialog>
#include <QStringList>

#include <memory>

class TdmCmn;
class TTextTableModel;
struct TMasterCache;

namespace Ui {
class TfrmActSearch;
}

// "対応履歴検索": a window beside the others that searches the support records by period,
// customer, text in title or content, support type, result and the user who handled them,
// lists the hits newest first and asks its owner to open a hit. It remembers its last 20
// search texts. Closing it frees it.
class TfrmActSearch : public QDialog
{
    Q_OBJECT

public:
    // The drop-down lists are filled from `cache` (the main window's master lists).
    TfrmActSearch(TdmCmn& dm, const TMasterCache& cache, QWidget* parent = nullptr);
    ~TfrmActSearch() override;

    // Narrows the search to one customer (-1: none), naming it in the customer panel.
    void setCustomer(int custNo, const QString& custName);
    int customer() const { return m_custNo; }
    QStringList searchHistory() const;

    // "検索(&S)".
    void btnOkClick();
    // "...": the customer lookup; a chosen customer becomes the filter.
    void btnSearchClick();
    // ">" and "<": the next or previous hit, opened; with none selected the first (">") or
    // the last ("<") is only selected.
    void btnNextClick();
    void btnPrefClick();
    // Opens the selected hit.
    void lvwHistoryListDblClick();

Q_SIGNALS:
    // Open the card of the customer `custTelNon` at its support record `actNo`.
    void openRequested(const QString& custTelNon, int actNo);
    // A customer was chosen with the lookup: the main window empties its number box.
    void customerChosen();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void FormCreate(const TMasterCache& cache);
    void openItem(int row);
    // The selected hit's row (-1: none selected); selecting makes it the current hit.
    int selectedRow() const;
    void selectRow(int row);

    const std::unique_ptr<Ui::TfrmActSearch> ui;
    TdmCmn& m_dm;
    TTextTableModel* const m_hits; // the hits, handed to the list as it scrolls
    int m_custNo = -1;
    QStringList m_typeIds;
    QStringList m_resultIds;
    QStringList m_userIds;
};
