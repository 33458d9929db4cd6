#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

// The customer pages that incoming calls opened and the user has not touched since, oldest
// first, so that a busy morning does not pile up one page per caller: beyond the limit the
// oldest untouched page may go. A key or mouse press, or input-method text, anywhere on a
// page counts as touching it (from then on it stays until the user closes it); a page the
// user opened never counts.
// A call whose page is already open makes it the newest again.
class TCallCardPages : public QObject
{
    Q_OBJECT

public:
    // Each open card page holds about 3 MB of widgets; five keep a morning's growth well
    // within 30 MB while the last few callers stay a click away.
    static constexpr int kUntouchedLimit = 5;

    explicit TCallCardPages(QObject* parent = nullptr);
    ~TCallCardPages() override;

    // A call opened `page` (`opened`) or activated it when it was open already.
    void calledUp(QWidget* page, bool opened);
    // True while `page` was opened by a call and not touched since.
    bool untouched(const QWidget* page) const;
    // The pages to close now: the oldest untouched ones beyond the limit. Pages `keep` says
    // must stay (a page holding edits not saved) are neither closed nor counted.
    QList<QWidget*> surplus(const std::function<bool(QWidget*)>& keep) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void forgetGone();

    QList<QPointer<QWidget>> m_untouched; // oldest first
};
