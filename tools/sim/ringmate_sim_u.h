#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// The demo caller's one window: the user types a number and presses "発信"; the running
// ringmate_main, found by its window title, handles the number as an incoming call.
class TForm1 : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kMaxNumberLength = 16;

    explicit TForm1(QWidget* parent = nullptr);

    void Button1Click();
    // Hands `text` to the main program as copy-data message 1; false (after telling the
    // user) when no main program takes it.
    bool SendMsg(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* EdtTel;
    QPushButton* Button1;
    QPushButton* BitBtn1;
};
