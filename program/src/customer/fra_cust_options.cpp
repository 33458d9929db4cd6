// The supplementary fields of the customer card: the pages "補足１" (slots 1-10) and "補足２"
// (slots 11-20), their labels and kinds as defined when the card opened, and the editors
// placed over a value cell while it is edited.
#include "fra_cust_u.h"

#include "clock.h"
#include "date_edit.h"
#include "dm_cmn_u.h"
#include "input_check.h"
#include "input_mode.h"
#include "msg_box.h"
#include "window_colours.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeEdit>

#include <functional>

namespace {

// Pixel widths of the time picker: 81 when it stands alone, 65 when it sits beside the date
// picker. kTimeGap pixels separate the two parts.
constexpr int kTimeWidthAlone = 81;
constexpr int kTimeWidthBesideDate = 65;
constexpr int kTimeGap = 7;

// The formats written back to the cells, which readDateTime also reads.
const QString kDateFormat = QStringLiteral("yyyy/MM/dd");
const QString kTimeFormat = QStringLiteral("HH:mm");

// Calls `onEnter` for Enter (without Ctrl or Alt) pressed in any watched control.
class EnterWatch : public QObject
{
public:
    // Owned by `parent`. `onEnter` receives the control the key was pressed in.
    EnterWatch(QObject* parent, std::function<void(QObject*)> onEnter)
        : QObject(parent)
        , m_onEnter(std::move(onEnter))
    {
    }

protected:
    // Enter or Return without Ctrl or Alt is consumed (true), so the control does not also act on
    // it. With Shift it still counts. Every other event passes through.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
                !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
                m_onEnter(watched);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(QObject*)> m_onEnter;
};

// A stored date, time or date and time: "yyyy/mm/dd hh:nn", "yyyy/mm/dd" or "hh:nn" (a time
// alone falls on today).
QDateTime readDateTime(const QString& text)
{
    // Tries date and time first, then date only, then time only, and the first valid parse wins.
    // For example, " 9:05 " is trimmed, fails "HH:mm", matches "H:mm" and gives today at 09:05.
    const QString t = text.trimmed();
    for (const char* format : {"yyyy/MM/dd HH:mm", "yyyy/M/d H:mm", "yyyy/MM/dd HH:mm:ss"}) {
        const QDateTime at = QDateTime::fromString(t, QLatin1String(format));
        if (at.isValid())
            return at;
    }
    for (const char* format : {"yyyy/MM/dd", "yyyy/M/d"}) {
        const QDate date = QDate::fromString(t, QLatin1String(format));
        // A date alone falls at midnight.
        if (date.isValid())
            return QDateTime(date, QTime(0, 0));
    }
    for (const char* format : {"HH:mm", "H:mm"}) {
        const QTime time = QTime::fromString(t, QLatin1String(format));
        if (time.isValid())
            return QDateTime(Clock::now().date(), time);
    }
    // Returns an invalid QDateTime when nothing matches, including empty text.
    return {};
}

// A cell without an item reads as an empty string.
QString cellText(const QTableWidget* grid, int row, int column)
{
    const QTableWidgetItem* item = grid->item(row, column);
    return item ? item->text() : QString();
}

// Keeps an existing item, with its flags, and only changes its text. Otherwise it creates the
// item.
void setCell(QTableWidget* grid, int row, int column, const QString& text)
{
    if (QTableWidgetItem* item = grid->item(row, column))
        item->setText(text);
    else
        grid->setItem(row, column, new QTableWidgetItem(text));
}

} // namespace

// Each grid's "firstSlot" property is the slot of its row 0, so a row's label is
// optionLabels[first - 1 + row]. For example, firstSlot 11 and row 3 give slot 14, index 13.
void TfraCust::InitOptions()
{
    lbxCustOptType = m_setup.optionKinds;
    for (QTableWidget* grid : {sgdOption10, sgdOption20}) {
        const int first = grid->property("firstSlot").toInt();
        for (int r = 0; r < grid->rowCount(); ++r) {
            auto* label = new QTableWidgetItem(m_setup.optionLabels.at(size_t(first - 1 + r)));
            // The label column is fixed: shown like a heading, never selected.
            label->setFlags(Qt::ItemIsEnabled);
            // Painted in the palette's button colour so the label column reads as a heading.
            label->setBackground(palette().color(QPalette::Button));
            grid->setItem(r, 0, label);
        }
    }

    // The editors are created once under sgdOption10's viewport. placeOptEditor reparents them to
    // whichever grid is being edited.
    edtOptValue = new QLineEdit(sgdOption10->viewport());
    edtOptValue->setObjectName(QStringLiteral("edtOptValue"));
    cbxOptNames = new QComboBox(sgdOption10->viewport());
    cbxOptNames->setObjectName(QStringLiteral("cbxOptNames"));
    pnlOptDt = new QWidget(sgdOption10->viewport());
    pnlOptDt->setObjectName(QStringLiteral("pnlOptDt"));
    // Fills its background so the cell text beneath does not show through the panel.
    pnlOptDt->setAutoFillBackground(true);
    chkOptDate = new QCheckBox(pnlOptDt);
    chkOptDate->setObjectName(QStringLiteral("chkOptDate"));
    dtpOptDate = new TDateEdit(pnlOptDt);
    dtpOptDate->setObjectName(QStringLiteral("dtpOptDate"));
    dtpOptDate->setDisplayFormat(kDateFormat);
    dtpOptDate->setCalendarPopup(true);
    chkOptTime = new QCheckBox(pnlOptDt);
    chkOptTime->setObjectName(QStringLiteral("chkOptTime"));
    dtpOptTime = new QTimeEdit(pnlOptDt);
    dtpOptTime->setObjectName(QStringLiteral("dtpOptTime"));
    dtpOptTime->setDisplayFormat(kTimeFormat);
    auto* row = new QHBoxLayout(pnlOptDt);
    row->setContentsMargins(2, 0, 2, 0);
    row->setSpacing(2);
    row->addWidget(chkOptDate);
    row->addWidget(dtpOptDate);
    row->addSpacing(kTimeGap);
    row->addWidget(chkOptTime);
    row->addWidget(dtpOptTime);
    row->addStretch(1);
    // All editors stay hidden until a labelled row is clicked.
    for (QWidget* editor :
         {static_cast<QWidget*>(edtOptValue), static_cast<QWidget*>(cbxOptNames), pnlOptDt})
        editor->hide();

    // Each editor writes into its cell on every change, so the cells always hold the edited value.
    // The writers do nothing while m_loadingOptEditor is set.
    connect(edtOptValue, &QLineEdit::textChanged, this, &TfraCust::writeOptText);
    connect(cbxOptNames, &QComboBox::currentIndexChanged, this, &TfraCust::writeOptChoice);
    connect(chkOptDate, &QCheckBox::toggled, this, &TfraCust::writeOptPickers);
    connect(chkOptTime, &QCheckBox::toggled, this, &TfraCust::writeOptPickers);
    connect(dtpOptDate, &QDateEdit::dateChanged, this, [this] {
        // Choosing a date means the field has one.
        if (!m_loadingOptEditor && !chkOptDate->isChecked())
            chkOptDate->setChecked(true);
        writeOptPickers();
    });
    // The time check is visible only for kind "t". For date-and-time fields a picked time ticks
    // nothing, because the time follows the date check.
    connect(dtpOptTime, &QTimeEdit::timeChanged, this, [this] {
        if (!m_loadingOptEditor && chkOptTime->isVisible() && !chkOptTime->isChecked())
            chkOptTime->setChecked(true);
        writeOptPickers();
    });

    // Enter in a grid passes that grid. Enter in an editor passes m_optGrid, the grid being
    // edited, which is null when no editor is placed.
    auto* enter = new EnterWatch(this, [this](QObject* watched) {
        auto* grid = qobject_cast<QTableWidget*>(watched);
        optionEnter(grid ? grid : m_optGrid);
    });
    for (QObject* control :
         std::initializer_list<QObject*>{sgdOption10, sgdOption20, edtOptValue, cbxOptNames,
                                         chkOptDate, dtpOptDate, chkOptTime, dtpOptTime})
        control->installEventFilter(enter);

    for (QTableWidget* grid : {sgdOption10, sgdOption20}) {
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->setSelectionMode(QAbstractItemView::SingleSelection);
        grid->setTabKeyNavigation(false); // Enter moves between the fields
        // A press re-places the editor even on the row that is already current, where
        // currentCellChanged would not fire.
        connect(grid, &QTableWidget::cellPressed, this,
                [this, grid](int, int) { sgdOptionClick(grid); });
        // Only for a visible grid, so a current-cell change on a hidden page opens no editor.
        connect(grid, &QTableWidget::currentCellChanged, this, [this, grid](int row) {
            if (row >= 0 && grid->isVisible())
                sgdOptionClick(grid);
        });
        // Scrolling moves the rows, so the editor is placed again over the current row's new
        // position. It reloads from the cell, which already holds the edited value.
        connect(grid->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, grid] {
            if (m_optGrid == grid)
                sgdOptionClick(grid);
        });
    }
    // Any customer page change hides the editors and ends editing.
    connect(PageCust, &QTabWidget::currentChanged, this, &TfraCust::hideOptEditors);
}

// The values of the customer under the card's definitions: a row without a label shows
// nothing; a choice shows its name (and keeps its code in the hidden column) only while the
// code is among the slot's choices.
void TfraCust::showOptions()
{
    // Editors are hidden first, so none of them writes into the cells being refilled.
    hideOptEditors();
    for (QTableWidget* grid : {sgdOption10, sgdOption20}) {
        const int first = grid->property("firstSlot").toInt();
        for (int r = 0; r < grid->rowCount(); ++r) {
            const size_t slot = size_t(first - 1 + r);
            const QString value = m_options.at(slot);
            QString shown, code;
            if (!optionLabelled(grid, r)) {
                // Nothing shown; the stored value stays with the customer.
            } else if (lbxCustOptType.at(slot) == QLatin1String("m")) {
                // The code is looked up among the slot's choice ids. If found at index 2, for
                // example, the cell shows choiceNames[2] and the hidden column keeps the code.
                // Found at index 0 or not found, both cells are left empty.
                const int at =
                    value.isEmpty() ? -1 : int(m_setup.choiceIds.at(slot).indexOf(value));
                if (at > 0) {
                    shown = m_setup.choiceNames.at(slot).value(at);
                    code = value;
                }
            } else {
                shown = value;
            }
            // Column 1 holds what is shown, column 2 the hidden choice code.
            setCell(grid, r, 1, shown);
            setCell(grid, r, 2, code);
        }
    }
}

// Rows out of range, such as currentRow -1, count as unlabelled, as does a label of only spaces.
bool TfraCust::optionLabelled(QTableWidget* grid, int row) const
{
    return row >= 0 && row < grid->rowCount() && !cellText(grid, row, 0).trimmed().isEmpty();
}

// Slots 1 to 10 are on sgdOption10, all others on sgdOption20. Within its grid a slot's row is
// (slot - 1) % 10.
QTableWidget* TfraCust::optionGridOf(int slot) const
{
    return slot <= 10 ? sgdOption10 : sgdOption20;
}

void TfraCust::hideOptEditors()
{
    // The focus returns to the grid first: an editor hidden with the focus would hand it on
    // as if Tab had been pressed, and the grid would move its current cell.
    if (m_optGrid && m_optGrid->isAncestorOf(QApplication::focusWidget()))
        m_optGrid->setFocus();
    // Each editor is null-checked before hiding.
    for (QWidget* editor :
         {static_cast<QWidget*>(edtOptValue), static_cast<QWidget*>(cbxOptNames), pnlOptDt}) {
        if (editor)
            editor->hide();
    }
    // With m_optGrid null the write slots do nothing until sgdOptionClick places an editor again.
    m_optGrid = nullptr;
    m_optRow = -1;
}

// Reparenting to the grid's viewport makes the editor scroll and clip with that grid. It covers
// column 1 of the row, with its width replaced by `width` when that is positive.
void TfraCust::placeOptEditor(QWidget* editor, QTableWidget* grid, int row, int width)
{
    editor->setParent(grid->viewport());
    QRect cell = grid->visualRect(grid->model()->index(row, 1));
    if (width > 0)
        cell.setWidth(width);
    editor->setGeometry(cell);
    editor->show();
    editor->raise();
}

// Puts the editor of the current row's kind over its value cell and fills it from the cell.
void TfraCust::sgdOptionClick(QTableWidget* grid)
{
    hideOptEditors();
    const int row = grid->currentRow();
    if (!grid->isEnabled() || !optionLabelled(grid, row))
        return;
    // Slot index is firstSlot - 1 + row, counted from zero.
    const size_t slot = size_t(grid->property("firstSlot").toInt() - 1 + row);
    const QString kind = lbxCustOptType.at(slot);
    const QString value = cellText(grid, row, 1);
    // Set while the editors are filled, so their change signals neither write back nor tick the
    // date and time checks.
    m_loadingOptEditor = true;
    QWidget* focus = nullptr;
    if (kind == QLatin1String("m")) {
        cbxOptIds = m_setup.choiceIds.at(slot);
        cbxOptNames->clear();
        cbxOptNames->addItems(m_setup.choiceNames.at(slot));
        const QString code = cellText(grid, row, 2);
        // An empty code or one not among the ids selects index 0.
        const int at = code.isEmpty() ? 0 : int(cbxOptIds.indexOf(code));
        cbxOptNames->setCurrentIndex(std::max(0, at));
        placeOptEditor(cbxOptNames, grid, row);
        focus = cbxOptNames;
    } else if (kind == QLatin1String("d") || kind == QLatin1String("t") ||
               kind == QLatin1String("e")) {
        // Kind "d" is date only, "t" time only and "e" both. For "e" the time picker is enabled by
        // the date check instead of its own.
        const bool date = kind != QLatin1String("t");
        const bool time = kind != QLatin1String("d");
        chkOptDate->setVisible(date);
        dtpOptDate->setVisible(date);
        chkOptTime->setVisible(kind == QLatin1String("t"));
        dtpOptTime->setVisible(time);
        dtpOptTime->setFixedWidth(date ? kTimeWidthBesideDate : kTimeWidthAlone);
        // An empty or unreadable value shows the current clock with both checks unticked, so the
        // cell stays empty until the user picks.
        const QDateTime stored = readDateTime(value);
        const QDateTime shown = stored.isValid() ? stored : Clock::now();
        chkOptDate->setChecked(stored.isValid());
        chkOptTime->setChecked(stored.isValid());
        dtpOptDate->setDate(shown.date());
        // Seconds are dropped.
        dtpOptTime->setTime(QTime(shown.time().hour(), shown.time().minute()));
        pnlOptDt->adjustSize();
        // The panel's width comes from its size hint, not from the cell.
        placeOptEditor(pnlOptDt, grid, row, pnlOptDt->sizeHint().width());
        focus = date ? static_cast<QWidget*>(dtpOptDate) : dtpOptTime;
    } else {
        edtOptValue->setText(value);
        placeOptEditor(edtOptValue, grid, row);
        focus = edtOptValue;
        // Kind "n" gets direct input; every other text kind gets hiragana.
        ImeMode::apply(edtOptValue, kind == QLatin1String("n") ? Kana::InputMode::Direct
                                                               : Kana::InputMode::Hiragana);
    }
    m_loadingOptEditor = false;
    // Set only after loading, so from now on the writers target this row.
    m_optGrid = grid;
    m_optRow = row;
    // Writes the picker state once. This rewrites a value read in a looser form, for example
    // "9:05" as "09:05", and enables or disables the time picker for kind "e".
    if (pnlOptDt->isVisible())
        writeOptPickers();
    focus->setFocus();
}

void TfraCust::writeOptText()
{
    if (m_loadingOptEditor || !m_optGrid || !edtOptValue->isVisible())
        return;
    setCell(m_optGrid, m_optRow, 1, edtOptValue->text());
}

void TfraCust::writeOptChoice()
{
    if (m_loadingOptEditor || !m_optGrid || !cbxOptNames->isVisible())
        return;
    const int at = cbxOptNames->currentIndex();
    // Index 0 or one beyond the ids clears both the shown name and the code.
    const bool chosen = at > 0 && at < cbxOptIds.size();
    setCell(m_optGrid, m_optRow, 1, chosen ? cbxOptNames->itemText(at) : QString());
    setCell(m_optGrid, m_optRow, 2, chosen ? cbxOptIds.at(at) : QString());
}

void TfraCust::writeOptPickers()
{
    if (m_loadingOptEditor || !m_optGrid || !pnlOptDt->isVisible())
        return;
    // The pickers' visibility within the panel, set by sgdOptionClick, tells which kind is being
    // edited.
    const bool date = dtpOptDate->isVisibleTo(pnlOptDt);
    const bool time = dtpOptTime->isVisibleTo(pnlOptDt);
    QString text;
    // Date and time: the text is written only while the date is ticked, and the time check is not
    // consulted.
    if (date && time) {
        dtpOptTime->setEnabled(chkOptDate->isChecked());
        if (chkOptDate->isChecked())
            text = dtpOptDate->date().toString(kDateFormat) + u' ' +
                   dtpOptTime->time().toString(kTimeFormat);
    } else if (date) {
        if (chkOptDate->isChecked())
            text = dtpOptDate->date().toString(kDateFormat);
    } else if (chkOptTime->isChecked()) {
        text = dtpOptTime->time().toString(kTimeFormat);
    }
    setCell(m_optGrid, m_optRow, 1, text);
}

// Enter moves to the next labelled row below, else to the first labelled row from the top.
void TfraCust::optionEnter(QTableWidget* grid)
{
    // Does nothing when there is no grid, that is, Enter in an editor while nothing is being
    // edited.
    if (!grid)
        return;
    const int from = grid->currentRow();
    int to = -1;
    // Searches downward first, then from the top up to the current row. For example, with rows 0,
    // 2 and 5 labelled and row 5 current, the search wraps to row 0.
    for (int r = from + 1; r < grid->rowCount() && to < 0; ++r) {
        if (optionLabelled(grid, r))
            to = r;
    }
    for (int r = 0; r < from && to < 0; ++r) {
        if (optionLabelled(grid, r))
            to = r;
    }
    if (to < 0)
        to = from;
    // If no other row is labelled, the editor is placed again, because setCurrentCell to the same
    // cell would fire no currentCellChanged.
    if (to == from)
        sgdOptionClick(grid);
    else
        grid->setCurrentCell(to, 1);
}

// The values to store: a labelled row gives what it shows (a choice its code), a row without
// a label keeps the customer's stored value. False (after telling the user) when a text does
// not fit its column.
bool TfraCust::collectOptions(std::array<QString, 20>& values)
{
    // Every slot from 1 to 20 is checked in order, and the first failure stops the loop.
    for (int slot = 1; slot <= 20; ++slot) {
        QTableWidget* grid = optionGridOf(slot);
        const int row = (slot - 1) % 10;
        const size_t i = size_t(slot - 1);
        if (!optionLabelled(grid, row)) {
            values[i] = m_options.at(i);
            continue;
        }
        // Choice slots store the hidden code in column 2; the others store the shown text.
        values[i] = cellText(grid, row, lbxCustOptType.at(i) == QLatin1String("m") ? 2 : 1);
        // The database column is "OPTION_" plus the slot padded to two digits, for example
        // OPTION_07. Its width comes from the CUSTOMER table.
        const QString column = QStringLiteral("OPTION_%1").arg(slot, 2, 10, QLatin1Char('0'));
        const int width = m_dm->GetFieldLength(QStringLiteral("CUSTOMER"), column);
        // On failure the grid's parent widget is made the current customer page, the row is made
        // current and its editor opened, and false is returned.
        if (InputCheck::acceptsText(nullptr, cellText(grid, row, 0).trimmed(), values[i], width))
            continue;
        PageCust->setCurrentWidget(grid->parentWidget());
        grid->setCurrentCell(row, 1);
        sgdOptionClick(grid);
        return false;
    }
    return true;
}
