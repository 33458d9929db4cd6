#pragma once

#include "support_masters.h"

#include <QDialog>

#include <memory>

class TdmCmn;
namespace Ui {
class TfrmAcceptMaster;
}

// The editor of a support master (types or results): lists its rows in display order
// (soft-deleted ones, greyed, on request), registers or renames a row, revives a deleted ID
// after asking, and soft-deletes a row. The masters share this design; TfrmAcceptType and
// TfrmAcceptResult only choose the table and the texts. The choices of a supplementary field
// use it as a panel inside the field editor: without a close button, for the slot given by
// setSlot.
class TfrmAcceptMaster : public QDialog
{
    Q_OBJECT

public:
    TfrmAcceptMaster(TdmCmn& dm, TSupportMaster master, QWidget* parent = nullptr);
    ~TfrmAcceptMaster() override;

    void MakeMainGrid();
    void sgdMainClick();
    void btnInsertClick();
    void btnDeleteClick();
    // Closing (閉じる, Esc, the close box) with an entry typed and not registered asks first.
    void done(int result) override;
    // The field slot whose choices are edited (OptionChoice only); 0 for none: the grid is
    // empty and registering or deleting does nothing.
    void setSlot(int slot);
    int slot() const { return m_slot; }

Q_SIGNALS:
    // A row was stored, revived or deleted.
    void masterChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormCreate();
    void clearInputs();
    QList<QWidget*> inputs() const;

    TdmCmn& m_dm;
    const TSupportMaster m_master;
    const std::unique_ptr<Ui::TfrmAcceptMaster> ui;
    QList<TSupportMasterRow> m_rows;
    QString m_idMessage;
    QString m_nameMessage;
    bool m_shown = false;
    QStringList m_shownInputs; // the entry boxes as the list or a row last filled them
    int m_slot = 0;
};

// "対応区分登録": the support types.
class TfrmAcceptType : public TfrmAcceptMaster
{
    Q_OBJECT

public:
    explicit TfrmAcceptType(TdmCmn& dm, QWidget* parent = nullptr)
        : TfrmAcceptMaster(dm, TSupportMaster::Type, parent)
    {
    }
};

// "対応結果登録": the support results.
class TfrmAcceptResult : public TfrmAcceptMaster
{
    Q_OBJECT

public:
    explicit TfrmAcceptResult(TdmCmn& dm, QWidget* parent = nullptr)
        : TfrmAcceptMaster(dm, TSupportMaster::Result, parent)
    {
    }
};
