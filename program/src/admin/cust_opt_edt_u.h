#pragma once

#include <QDialog>
#include <QStringList>

#include <memory>

class TdmCmn;
namespace Ui {
class TfrmCustOptEdt;
}

// The dialog that names a supplementary field slot and chooses its kind. OK stores the
// definition (a new slot row, or the existing one renamed and revived) and closes the dialog.
class TfrmCustOptEdt : public QDialog
{
    Q_OBJECT

public:
    // `position` is the slot's place in the list (0 for slot 1); `optionId` the slot's stored
    // ID, 0 for a slot without a definition. `name` and `kind` pre-fill the boxes.
    TfrmCustOptEdt(TdmCmn& dm, int position, int optionId, const QString& name, const QString& kind,
                   QWidget* parent = nullptr);
    ~TfrmCustOptEdt() override;

    // The ID stored by OK.
    int savedId() const { return m_savedId; }

    void BtnOkClick();
    // 取消 and Escape ask first when the name or the kind was changed.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TdmCmn& m_dm;
    const int m_position;
    const int m_optionId;
    int m_savedId = 0;
    const std::unique_ptr<Ui::TfrmCustOptEdt> ui;
    QStringList m_shownInputs; // the name and kind as the dialog opened
};
