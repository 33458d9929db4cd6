// The customer pages as a whole: a page a call opens never takes the screen from the user's
// work, its tab is marked instead; the tabs' menu closes pages in numbers, and the list beside
// the tabs reaches any page at once however many are open.
#include "ringmate_u.h"

#include "call_card_pages.h"
#include "cust_tab_bar.h"
#include "diag_log.h"
#include "fra_cust_u.h"
#include "unsaved_edits.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>

namespace {

// A field that takes typed text.
bool takesText(const QWidget* widget)
{
    // Read-only fields, non-editable combo boxes and every other kind of widget count as not
    // taking text.
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget))
        return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->isEditable();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget))
        return !spin->isReadOnly();
    return false;
}

// The caption of a page without the card's browse/edit letter.
QString pageCaption(const QString& tabText)
{
    QString caption = tabText;
    // Drops one trailing B or E and then trims, so "ABC E" becomes "ABC".
    if (caption.endsWith(u'B') || caption.endsWith(u'E'))
        caption.chop(1);
    return caption.trimmed();
}

} // namespace

void TfrmMain::connectPages()
{
    // Showing a page clears its call mark.
    connect(PageMain, &QTabWidget::currentChanged, this,
            [this](int index) { m_tabBar->setCallMark(index, false); });
    auto* showCallPage = new QShortcut(QKeySequence(Qt::Key_F9), this);
    showCallPage->setContext(Qt::WindowShortcut);
    connect(showCallPage, &QShortcut::activated, this, &TfrmMain::showMarkedCallPage);

    m_tabBar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tabBar, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        showTabMenu(m_tabBar->tabAt(at), m_tabBar->mapToGlobal(at));
    });

    auto* listButton = new QToolButton(PageMain);
    listButton->setObjectName("btnPageList");
    listButton->setText(QStringLiteral("ページ一覧"));
    listButton->setToolTip(
        QStringLiteral("開いているページの一覧です。選んだページを表示します。(Ctrl+L)"));
    listButton->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    listButton->setPopupMode(QToolButton::InstantPopup);
    listButton->setFocusPolicy(Qt::NoFocus);
    m_pageList = new QMenu(listButton);
    m_pageList->setObjectName("PopPageList");
    listButton->setMenu(m_pageList);
    // The list is rebuilt from the current tabs each time it opens. Each item keeps its page, not
    // an index, so it still finds the page after other tabs have closed.
    connect(m_pageList, &QMenu::aboutToShow, this, [this] {
        m_pageList->clear();
        for (int i = 0; i < PageMain->count(); ++i) {
            QString caption = pageCaption(PageMain->tabText(i));
            if (m_tabBar->callMarked(i))
                caption += QStringLiteral("（着信）");
            QAction* item = m_pageList->addAction(caption);
            item->setCheckable(true);
            item->setChecked(i == PageMain->currentIndex());
            QWidget* page = PageMain->widget(i);
            connect(item, &QAction::triggered, this,
                    [this, page] { PageMain->setCurrentWidget(page); });
        }
    });
    PageMain->setCornerWidget(listButton, Qt::TopRightCorner);
}

bool TfrmMain::userAtWork() const
{
    // A modal dialog or unsaved edits on the shown card count as work.
    if (QApplication::activeModalWidget())
        return true;
    const TfraCust* shown = custCard(PageMain->currentIndex());
    if (shown && shown->HasUnsavedEdits())
        return true;
    // The number box is no work to protect: every shown call writes its number there.
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus == edtCall || !takesText(focus))
        return false;
    // The field a call's own page put the cursor in is no work of the user's yet.
    for (QWidget* up = focus; up; up = up->parentWidget())
        if (PageMain->indexOf(up) >= 0)
            return !m_callPages->untouched(up);
    return true;
}

void TfrmMain::showMarkedCallPage()
{
    // Searches from the right, so F9 shows the rightmost marked page; it does nothing when no page
    // is marked.
    for (int i = PageMain->count() - 1; i >= 0; --i) {
        if (m_tabBar->callMarked(i)) {
            PageMain->setCurrentIndex(i);
            return;
        }
    }
}

QList<int> TfrmMain::untouchedCallPages() const
{
    QList<int> indexes;
    for (int i = 0; i < PageMain->count(); ++i)
        if (custCard(i) && m_callPages->untouched(PageMain->widget(i)))
            indexes << i;
    return indexes;
}

void TfrmMain::showTabMenu(int index, const QPoint& globalPos)
{
    // index is -1 when the click misses every tab. "Close this page" is then disabled, and
    // "others" covers every card page.
    QMenu menu(this);
    menu.setObjectName("PopTabMenu");
    QAction* closeThis = menu.addAction(QStringLiteral("このページを閉じる(&C)"));
    closeThis->setEnabled(custCard(index) != nullptr);
    QList<int> others;
    for (int i = 0; i < PageMain->count(); ++i)
        if (i != index && custCard(i))
            others << i;
    QAction* closeOthers = menu.addAction(QStringLiteral("ほかの顧客ページをすべて閉じる(&O)"));
    closeOthers->setEnabled(!others.isEmpty());
    const QList<int> untouched = untouchedCallPages();
    QAction* closeUntouched = menu.addAction(
        QStringLiteral("着信で開いて未操作のページをすべて閉じる(&U) (%1)").arg(untouched.size()));
    closeUntouched->setEnabled(!untouched.isEmpty());
    menu.addSeparator();
    // The shared page list is added as a submenu, so its aboutToShow rebuild applies here too.
    menu.addMenu(m_pageList)->setText(QStringLiteral("ページ一覧(&L)"));
    connect(closeThis, &QAction::triggered, this, [this, index] { closeCustPages({index}); });
    connect(closeOthers, &QAction::triggered, this, [this, others] { closeCustPages(others); });
    connect(closeUntouched, &QAction::triggered, this,
            [this, untouched] { closeCustPages(untouched); });
    menu.exec(globalPos);
}

void TfrmMain::closeCustPages(QList<int> indexes)
{
    // Indexes become pages first, because each close shifts the indexes of the tabs after it.
    QList<QWidget*> pages;
    for (int index : indexes)
        if (custCard(index))
            pages << PageMain->widget(index);
    LogDetail("TfrmMain.closeCustPages count=" + QString::number(pages.size()));
    for (QWidget* page : pages) {
        const int index = PageMain->indexOf(page);
        const TfraCust* card = custCard(index);
        if (!card)
            continue;
        if (card->HasUnsavedEdits()) {
            // The user sees what would be lost while deciding.
            PageMain->setCurrentIndex(index);
            // Refusing to drop edits keeps that page and goes on with the rest.
            if (!UnsavedEdits::confirmDrop())
                continue;
        }
        closeCustPage(index);
    }
}
