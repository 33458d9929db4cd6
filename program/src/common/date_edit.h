#pragma once

#include <QDateEdit>

// A date box that also takes a date typed in one go: "19750401", "1975/04/01", "75/04/01"
// (full-width digits too; ParseTypedDate). The first digit typed after the box gets the focus
// replaces the whole text; the date is taken when the box is left or Enter is pressed, and
// shown again in the display format. The arrows, the calendar and editing one part at a
// time work as in any date box, except that Tab leaves the box (taking the date typed)
// instead of stepping to the next part: the arrow keys move between the parts.
class TDateEdit : public QDateEdit
{
    Q_OBJECT

public:
    explicit TDateEdit(QWidget* parent = nullptr);

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    QDateTime dateTimeFromText(const QString& text) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    QDate typedDate(const QString& text) const;

    // Set from the first date character typed until the date is taken.
    bool m_typing = false;
};
