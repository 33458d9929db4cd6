#pragma once

#include <QTabBar>
#include <QTabWidget>

// Owner-drawn tabs of a page control whose later pages can be closed: the main window's pages
// (one per customer card) and a card's history pages (one per open support record). The
// active tab is light blue, every tab shows the first 15 characters of its caption, and an
// active closable tab carries an icon at its right end: a close icon while its page is
// browsed (caption ending "B"), which closes the page when clicked, and an edit mark while it
// is edited ("E"), which closes nothing.
class TCustTabBar : public QTabBar
{
    Q_OBJECT

public:
    static constexpr int kCaptionChars = 15;
    // The close icon's hot zone: the rightmost pixels of the tab.
    static constexpr int kCloseZone = 20;
    static constexpr int kIconOffset = 22;

    explicit TCustTabBar(QWidget* parent = nullptr);

    // Marks the tab of a closable page (set by the window when it opens one).
    void setCustTab(int index, bool customer);
    bool isCustTab(int index) const;
    // A page an incoming call opened behind the user's work: its tab stands out (bold on the
    // call colour) until the page is shown.
    void setCallMark(int index, bool marked);
    bool callMarked(int index) const;
    static inline const QString kCallMarkHint =
        QStringLiteral("着信で開いた顧客情報です。クリックするか F9 キーで表示します。");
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

// A page control with the owner-drawn tabs.
class TPageControl : public QTabWidget
{
    Q_OBJECT

public:
    explicit TPageControl(QWidget* parent = nullptr);
    TCustTabBar* custTabBar() const { return m_bar; }

private:
    TCustTabBar* m_bar;
};
