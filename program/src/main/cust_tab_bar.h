#pragma once

#include <QTabBar>
#include <QTabWidget>

// The tabs of the main window's page control, drawn by the window itself: the active tab is
// light blue, every tab shows the first 15 characters of its caption, and the active
// customer tab carries an icon at its right end: a close icon while the card is browsed
// (caption ending "B"), which closes the page when clicked, and an edit mark while it is
// edited ("E"), which closes nothing.
class TCustTabBar : public QTabBar
{
    Q_OBJECT

public:
    static constexpr int kCaptionChars = 15;
    // The close icon's hot zone: the rightmost pixels of the tab.
    static constexpr int kCloseZone = 20;
    static constexpr int kIconOffset = 22;

    explicit TCustTabBar(QWidget* parent = nullptr);

    // Marks the tab of a customer page (set by the window when it opens one).
    void setCustTab(int index, bool customer);
    bool isCustTab(int index) const;
    // The tab shows the close icon now (active, customer, browsed).
    bool closable(int index) const;
    bool hoveringClose() const { return m_hoverClose; }
    QRect closeZone(int index) const;

Q_SIGNALS:
    void closeRequested(int index);

protected:
    QSize tabSizeHint(int index) const override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHover(bool hover);

    bool m_hoverClose = false;
};

// The page control PageMain with the owner-drawn tabs.
class TPageControl : public QTabWidget
{
    Q_OBJECT

public:
    explicit TPageControl(QWidget* parent = nullptr);
    TCustTabBar* custTabBar() const { return m_bar; }

private:
    TCustTabBar* m_bar;
};
