#pragma once

#include <QLabel>

// A one-line label that shows as much of its text as fits and ends a text that does not fit
// with "…", cut between whole characters. text() stays the whole text, the tooltip shows it
// when it is cut, and a long text never makes the window wider.
class TElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit TElidedLabel(QWidget* parent = nullptr);

    // The text as it is drawn at the label's present width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
