#pragma once

#include "dm_cmn_totals.h"

#include <QDialog>

#include <memory>
#include <optional>

class QButtonGroup;
class QLineEdit;
class TdmCmn;
class TotalReport;

namespace Ui {
class TfrmTotal;
}

// The totals window "集計印刷": a ranking of the call counts of a period per telephone number
// or per customer (representative number), or the list of the calls of a period, shown in
// the print preview, from which the user prints or saves a PDF. Its choices are kept in the
// TOTAL section of the settings file: read when the window is made, written when it closes.
class TfrmTotal : public QDialog
{
    Q_OBJECT

public:
    TfrmTotal(TdmCmn& dm, QWidget* parent = nullptr);
    ~TfrmTotal() override;

    // Sets both period pickers (the main window passes the day of its call list).
    void setDates(const QDate& day);

    // What OK does: checks the choices (a refusal is shown as a warning and the focus goes
    // to the control concerned), makes the report on a worker thread (progress and "中止"
    // shown meanwhile) and shows its preview. Database errors travel on to the caller.
    void btnPrintClick();

    // The checked choices as the data module takes them, or none after a refusal (already
    // shown). `limit` receives the top count when a ranking is cut.
    std::optional<TTotalCriteria> GetSqlStr(std::optional<int>& limit);

    // The report the last OK made (null before, and after a refusal or an empty result); for
    // tests and for printing without the preview.
    const TotalReport* lastReport() const { return m_report.get(); }

    // Instead of the modal preview (tests, unattended use): the report is only kept.
    void setPreviewEnabled(bool on) { m_previewEnabled = on; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    void FormCreate();
    void FormClose();
    void cbxValueChange();
    void cbxItemChange();
    void cbxTelAllClick();
    void cbxCustAllClick();
    void edtTelTelChange();
    void edtCustTelChange();
    void btnTelSelectClick();
    void btnCustSelectClick();
    void refuse(const QString& message, QWidget* focus);
    // The report of the checked choices, read off the window's thread; null when cancelled.
    std::unique_ptr<TotalReport> makeRanking(const TTotalCriteria& criteria,
                                             std::optional<int> limit);
    std::unique_ptr<TotalReport> makeCallList(const TTotalCriteria& criteria);
    bool countsChosen() const;

    const std::unique_ptr<Ui::TfrmTotal> ui;
    TdmCmn& m_dm;
    QButtonGroup* ragKubun = nullptr;
    std::unique_ptr<TotalReport> m_report;
    bool m_previewEnabled = true;
    bool m_saved = false;
};
