#pragma once

#include "cust_options.h"

#include <QDialog>

#include <array>
#include <memory>

class TdmCmn;
class TfrmAcceptMaster;
namespace Ui {
class TfrmCustOption;
}

// "顧客補足登録": the definitions of the twenty supplementary customer fields. The list shows
// every slot (an undefined one by its placeholder "(予備nn)"); a slot is named and given its
// kind in TfrmCustOptEdt, deleted after asking, and a slot of kind "m" gets its choice list
// edited in the panel below, which follows the design of the support master editors.
class TfrmCustOption : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmCustOption(TdmCmn& dm, QWidget* parent = nullptr);
    ~TfrmCustOption() override;

    void MakeOptionList();
    void lbxOptionNameClick();
    void btnOptEditClick();
    void btnOptDelClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void selectPosition(int position);

    TdmCmn& m_dm;
    const std::unique_ptr<Ui::TfrmCustOption> ui;
    TfrmAcceptMaster* m_choices = nullptr;
    // Slot n at index n - 1; OPTION_ID 0 marks a slot without a definition.
    std::array<TOptionSlot, CustOptions::kSlots> m_slots;
    bool m_shown = false;
};
