#pragma once

#include <QDialog>

// Notice shown while the start-up schema upgrade builds the search indexes, which can take
// minutes on a large call history. It has no controls and no behaviour of its own.
class TfrmIndexAlert : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmIndexAlert(QWidget* parent = nullptr);
    ~TfrmIndexAlert() override;

    // Shows the notice without waiting, with the hourglass cursor, painted at once.
    void showNow();
};
