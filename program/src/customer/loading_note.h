#pragma once

#include <QLabel>

class QAbstractItemView;

// A note over the rows of a list while they are being read ("読み込み中…"), or saying why
// they could not be read. It covers the list's rows (not its header) and follows its size.
class TLoadingNote : public QLabel
{
    Q_OBJECT

public:
    static const QString kReading;

    explicit TLoadingNote(QAbstractItemView* list);

    void showReading();
    // The list could not be read: the note stays with the reason.
    void showFailure(const QString& reason);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void cover();
};
