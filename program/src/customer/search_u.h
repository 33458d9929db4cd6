#pragma once

#include "dm_cmn_rows.h"

#include <QDialog>
#include <QStringList>

#include <memory>

class TdmCmn;
class TRowSource;
class TTextTableModel;
template<typename Row>
class TRowReader;

namespace Ui {
class TfrmSearch;
}

// The lookup dialog: one modal window for four kinds of look-up (the phone book, the
// external-program links, the customers, the customers of the external database). The
// caller shows it with exec() and, after OK, reads the cells of the chosen row.
//
// It remembers, in the SEARCH section of the settings file, its position and size (shared by
// the kinds, saved on every close), each kind's column widths (on every close), and each
// kind's search item and match mode (on OK only).
class TfrmSearch : public QDialog
{
    Q_OBJECT

public:
    TfrmSearch(TdmCmn& dm, TSearchKind kind, QWidget* parent = nullptr);
    ~TfrmSearch() override;

    TSearchKind kind() const { return m_kind; }
    // The cells of the grid's current row in column order; empty when no row is current or
    // the row is the blank one of an empty result.
    QStringList chosenRow() const;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void readGeometry();
    void restoreColumnWidths();
    void saveOnClose(bool ok);
    void cbxItemChange();
    void btnSearchClick();
    void runSearch(const QString& value);
    // The rows found: given whole (with their count), or taken from the reader as the grid
    // shows them.
    void fillGrid(QList<QStringList> rows, int found, std::unique_ptr<TRowSource> rest);
    template<typename Row>
    void fillGrid(std::unique_ptr<TRowReader<Row>> reader, QStringList (*cellsOf)(const Row&));

    const std::unique_ptr<Ui::TfrmSearch> ui;
    TdmCmn& m_dm;
    const TSearchKind m_kind;
    TTextTableModel* const m_rows; // the rows found, shown as the grid scrolls
};
