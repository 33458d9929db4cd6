#pragma once

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class TfrmMemo;
}

// The memo editor of one call. One window serves the whole run of the program: the owner
// loads a call's LOG_NO and memo, shows it modally and, after OK, stores memo().
class TfrmMemo : public QDialog
{
    Q_OBJECT

public:
    // The longest memo the database holds, in Shift-JIS bytes with CR LF line ends.
    static constexpr int kMaxBytes = 4000;
    static const QString kTooLong;

    explicit TfrmMemo(QWidget* parent = nullptr);
    ~TfrmMemo() override;

    void load(int logNo, const QString& memo);
    // Names the call the memo belongs to (hidden when empty) and places the window over the
    // middle of its owner, moved off `keepClear` (the call's row and the number box).
    void placeFor(const QString& call, const QRect& keepClear);
    int logNo() const { return m_logNo; }
    // The text as it is stored: every line ended by CR LF (empty for an empty memo).
    QString memo() const;

    // OK with a memo longer than kMaxBytes warns and keeps the window open; closing without
    // OK asks first when the memo was changed.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showLength();
    int lengthWith(const QString& text) const;
    bool refusesTyped(const QString& text);
    void pasteChecked();
    void showContextMenu(const QPoint& globalPos);

    const std::unique_ptr<Ui::TfrmMemo> ui;
    int m_logNo = 0;
    QString m_loaded; // the memo as loaded, to tell whether it was changed
};
