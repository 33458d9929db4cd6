#pragma once

#include "dm_cmn_u.h"

#include <QDialog>

#include <memory>

class QLineEdit;

namespace Ui {
class TfrmTels;
}

// The phone-book editor: looks one number up and adds, changes or deletes its row, or ties
// it to a customer. The owner shows it with SearchShowModal and, when Changed() says a row
// was written or deleted, refreshes its lists and tells the other stations.
class TfrmTels : public QDialog
{
    Q_OBJECT

public:
    enum class TMode
    {
        Browse,
        Edit,
        Add
    };

    static const QString kNoSpeech; // why the reading test cannot speak in this host

    explicit TfrmTels(TdmCmn& dm, QWidget* parent = nullptr);
    ~TfrmTels() override;

    // Shows the window for `number` (its row, or empty boxes when it has none) and returns
    // the dialog's result and the four values in the boxes when it closed.
    int SearchShowModal(const QString& number, TTels& tels);
    // Loads `number` the way SearchShowModal does, without showing the window.
    void Load(const QString& number);
    bool Changed() const { return m_changed; }
    TMode Mode() const { return m_mode; }
    TTels Values() const;

    // Call once the owner has connected what it handles: without a speech engine the reading
    // test is disabled and says why.
    void disableUnhandledRequests();

Q_SIGNALS:
    // The reading test: speak `reading` (only sent while speech is switched on).
    void readTestRequested(const QString& reading);

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetButton(TMode mode);
    void btnAddClick();
    void btnEditClick();
    void btnCancelClick();
    void btnSearchClick();
    void btnCustTelClick();
    void btnReadTestClick();
    void btnDeleteClick();
    void btnOkClick();
    bool readInput(TTels& tels);
    void widenReading();
    bool confirmReplace(const TTels& tels);
    bool offerCustomer(const TTels& tels);
    void showValues(const TTels& tels);
    bool confirmLeaveEditing();

    const std::unique_ptr<Ui::TfrmTels> ui;
    TdmCmn& m_dm;
    TMode m_mode = TMode::Browse;
    TTels m_saved; // the values when adding or editing began (restored by Cancel)
    bool m_changed = false;
    QList<QLineEdit*> m_boxes;
};
