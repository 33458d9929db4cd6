#pragma once

#include <QDialog>

#include <memory>

class TdmCmn;

namespace Ui {
class TfrmDelete;
}

// "発着信履歴データ削除": deletes the call history of a range of whole months after a
// confirmation that names the range and the number of calls it holds. Only calls go; phone-book
// entries, customers and support records stay. The window stays open after a deletion; its owner
// refreshes what shows calls.
class TfrmDelete : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmDelete(TdmCmn& dm, QWidget* parent = nullptr);
    ~TfrmDelete() override;

    // "削除(&D)": checks both bounds, counts the calls of the range, asks with the range and
    // the count, deletes, tells the owner, reports how many went (or that none matched).
    void btnOkClick();

Q_SIGNALS:
    // Calls were deleted. Emitted before the completion message is shown.
    void historyDeleted();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();

    const std::unique_ptr<Ui::TfrmDelete> ui;
    TdmCmn& m_dm;
};
