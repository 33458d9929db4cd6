/*
 * Collects the conditions of a totals report, builds the report on a background task and opens its
 * preview. The constructor wires the controls and calls FormCreate, which restores the last
 * choices from the settings and runs the change handlers so the enabled, shown and checked states
 * agree. cbxValueChange chooses between a ranking of call counts and a call list, and
 * cbxItemChange between grouping per number and per customer. btnPrintClick validates through
 * GetSqlStr, then makeRanking or makeCallList fills a TfrmPrint1 or TfrmPrint2, kept in m_report
 * while it is previewed. FormClose writes the choices back once, whichever close path comes first.
 */
#include "total_u.h"
#include "ui_total_u.h"

#include "background_task.h"
#include "clock.h"
#include "db_login.h"
#include "diag_log.h"
#include "dm_cmn_u.h"
#include "fb_client.h"
#include "ini_file.h"
#include "msg_box.h"
#include "print_u.h"
#include "search_u.h"
#include "settings.h"
#include "typed_number.h"
#include "window_colours.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

namespace {

// Every setting this dialog reads or writes is under this section.
const QString kSection = QStringLiteral("TOTAL");
const QString kTopCountText = QStringLiteral("上位表示件数を１以上で設定してください。");
constexpr int kDefaultTopCount = 10;

// Entries of cbxValue: index 0 is the call list, index 1 the ranking of call counts.
enum ValueIndex
{
    kList = 0,
    kCounts = 1
};

// Typing fields are drawn in the window colour while they take part, in the button face
// while their group does not.
void setFieldActive(QWidget* field, bool active)
{
    UiColours::setFieldBackground(field, active ? UiColours::window()
                                                : QApplication::palette().color(QPalette::Button));
}

// A radio button of a pair is cleared without selecting the other one.
void clearRadio(QAbstractButton* button)
{
    // While a button is auto-exclusive, Qt ignores unchecking the checked button of its group, so
    // exclusivity is switched off for this one call.
    button->setAutoExclusive(false);
    button->setChecked(false);
    button->setAutoExclusive(true);
}

// An index read from the settings, kept to the entries there are.
int indexWithin(int value, int count, int fallback)
{
    // A KUBUN stored as 5 with 3 buttons gives the fallback 0; a stored 2 stays 2.
    return value >= 0 && value < count ? value : fallback;
}

} // namespace

TfrmTotal::TfrmTotal(TdmCmn& dm, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , ui(std::make_unique<Ui::TfrmTotal>())
    , m_dm(dm)
{
    ui->setupUi(this);
    // Index 0 groups by the calling or called number and index 1 by customer; GetSqlStr and
    // cbxItemChange both read the index with this meaning.
    ui->cbxItem->addItems(
        {QStringLiteral("発着信電話番号別"), QStringLiteral("顧客別（代表電話番号別）")});
    ragKubun = new QButtonGroup(this);
    ragKubun->setObjectName(QStringLiteral("ragKubunGroup"));
    // Button ids are the direction values. FormCreate selects a button by a stored id from 0 to 2,
    // and GetSqlStr reads id 0 as incoming and 1 as outgoing; KUBUN stores these ids.
    ragKubun->addButton(ui->rbKubunIn, static_cast<int>(TTotalDirection::Incoming));
    ragKubun->addButton(ui->rbKubunOut, static_cast<int>(TTotalDirection::Outgoing));
    ragKubun->addButton(ui->rbKubunAll, static_cast<int>(TTotalDirection::All));
    // Keeps each name panel as tall as a typing field, whether or not a name is shown in it.
    for (QWidget* panel : std::initializer_list<QWidget*>{ui->pnlTelName, ui->pnlCustName})
        panel->setMinimumHeight(ui->edtTelTel->sizeHint().height());

    // Connected before FormCreate, so the states it restores through setChecked and setText also
    // run the matching handlers.
    connect(ui->btnPrint, &QPushButton::clicked, this, &TfrmTotal::btnPrintClick);
    connect(ui->BtnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->cbxValue, &QComboBox::currentIndexChanged, this, &TfrmTotal::cbxValueChange);
    connect(ui->cbxItem, &QComboBox::currentIndexChanged, this, &TfrmTotal::cbxItemChange);
    connect(ui->cbxTelAll, &QCheckBox::toggled, this, &TfrmTotal::cbxTelAllClick);
    connect(ui->cbxCustAll, &QCheckBox::toggled, this, &TfrmTotal::cbxCustAllClick);
    connect(ui->edtTelTel, &QLineEdit::textChanged, this, &TfrmTotal::edtTelTelChange);
    connect(ui->edtCustTel, &QLineEdit::textChanged, this, &TfrmTotal::edtCustTelChange);
    connect(ui->btnTelSelect, &QPushButton::clicked, this, &TfrmTotal::btnTelSelectClick);
    connect(ui->btnCustSelect, &QPushButton::clicked, this, &TfrmTotal::btnCustSelectClick);
    // Runs before the size is fixed, so the dialog is measured with the group that the restored
    // grouping shows.
    FormCreate();

    adjustSize();
    // The dialog cannot be resized: it keeps the larger of its size hint and the size adjustSize
    // gave it.
    setFixedSize(sizeHint().expandedTo(size()));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TfrmTotal::~TfrmTotal() = default;

void TfrmTotal::FormCreate()
{
    LogDetail("TfrmTotal.FormCreate");
    // Both dates start at today; dates are not stored in the settings.
    setDates(Clock::now().date());
    const auto flag = [](const QString& key) { return TextToFlag(IniRead(kSection, key)); };
    // When the flag is off, the all radio is cleared without checking its partner, so the pair may
    // start with neither checked.
    if (flag("CUST_ALL"))
        ui->rabCustAll->setChecked(true);
    else
        clearRadio(ui->rabCustAll);
    if (flag("TEL_ALL"))
        ui->rabTelAll->setChecked(true);
    else
        clearRadio(ui->rabTelAll);
    // A stored top count below 1 means no limit: the box comes unticked, the count at its
    // default, so that nothing refuses it later.
    const int custNum = IniReadIntLenient(kSection, "CUST_NUM", kDefaultTopCount);
    const int telNum = IniReadIntLenient(kSection, "TEL_NUM", kDefaultTopCount);
    ui->cbxCustAll->setChecked(flag("CUST_TOP") && custNum >= 1);
    // Called directly because setChecked emits toggled only on a change; a box that stays unticked
    // would otherwise leave its count field as the form file set it.
    cbxCustAllClick();
    ui->cbxTelAll->setChecked(flag("TEL_TOP") && telNum >= 1);
    cbxTelAllClick();
    ui->edtCustNum->setValue(custNum >= 1 ? custNum : kDefaultTopCount);
    ui->edtTelNum->setValue(telNum >= 1 ? telNum : kDefaultTopCount);
    // A stored direction outside 0 to 2 selects the first button.
    const int kubun = indexWithin(IniReadIntLenient(kSection, "KUBUN", 0), 3, 0);
    ragKubun->button(kubun)->setChecked(true);

    {
        // Blocked while the items are rebuilt, so clear and addItems do not run cbxValueChange on
        // passing indexes; it runs once below. A stored VALUE outside 0 to 1 becomes the ranking.
        const QSignalBlocker quiet(ui->cbxValue);
        ui->cbxValue->clear();
        ui->cbxValue->addItems({QStringLiteral("なし"), QStringLiteral("通話回数")});
        ui->cbxValue->setCurrentIndex(
            indexWithin(IniReadIntLenient(kSection, "VALUE", 1), 2, kCounts));
    }
    cbxValueChange();
    // A list is always per number; the stored grouping counts for rankings only.
    if (ui->cbxValue->currentIndex() == kCounts) {
        const QSignalBlocker quiet(ui->cbxItem);
        // A stored grouping outside 0 to 1 becomes per number.
        ui->cbxItem->setCurrentIndex(indexWithin(IniReadIntLenient(kSection, "ITEM", 0), 2, 0));
    }
    // Run by hand because the index change above was silent; it shows the group that matches the
    // grouping.
    cbxItemChange();
    cbxTelAllClick();
    cbxCustAllClick();
}

void TfrmTotal::setDates(const QDate& day)
{
    ui->dtpFrom->setDate(day);
    ui->dtpTo->setDate(day);
}

bool TfrmTotal::countsChosen() const
{
    return ui->cbxValue->currentIndex() == kCounts;
}

// For a ranking, the top-count controls are enabled and the single-number controls disabled, with
// both all radios forced on, since a ranking spans every number. For a list, the grouping is
// forced back to per number and locked, and the top counts are cleared and locked.
void TfrmTotal::cbxValueChange()
{
    const bool counts = countsChosen();
    if (counts) {
        ui->lblItem->setEnabled(true);
        ui->cbxItem->setEnabled(true);
        for (QWidget* w : std::initializer_list<QWidget*>{ui->cbxTelAll, ui->cbxCustAll,
                                                          ui->edtTelNum, ui->edtCustNum})
            w->setEnabled(true);
        for (QWidget* w :
             std::initializer_list<QWidget*>{ui->rabCustOne, ui->edtCustTel, ui->btnCustSelect,
                                             ui->rabTelOne, ui->edtTelTel, ui->btnTelSelect})
            w->setEnabled(false);
        ui->rabTelAll->setChecked(true);
        ui->rabCustAll->setChecked(true);
        cbxTelAllClick();
        cbxCustAllClick();
        return;
    }
    {
        // Silent, so that cbxItemChange runs once, below, after the grouping has been set.
        const QSignalBlocker quiet(ui->cbxItem);
        ui->cbxItem->setCurrentIndex(0);
    }
    ui->cbxItem->setEnabled(false);
    ui->lblItem->setEnabled(false);
    cbxItemChange();
    // The boxes are unticked silently, so cbxTelAllClick and cbxCustAllClick do not run; that is
    // why the count fields are disabled by hand just below.
    for (QCheckBox* box : {ui->cbxTelAll, ui->cbxCustAll}) {
        const QSignalBlocker quiet(box);
        box->setChecked(false);
        box->setEnabled(false);
    }
    ui->edtTelNum->setEnabled(false);
    ui->edtCustNum->setEnabled(false);
    // Inside a hidden group these controls stay unusable, because the group box itself is
    // disabled.
    for (QWidget* w :
         std::initializer_list<QWidget*>{ui->rabCustOne, ui->edtCustTel, ui->btnCustSelect,
                                         ui->rabTelOne, ui->edtTelTel, ui->btnTelSelect})
        w->setEnabled(true);
}

// Per number shows the phone group and hides the customer group, and per customer does the
// reverse. The hidden group is also disabled, which is how GetSqlStr knows to skip it.
void TfrmTotal::cbxItemChange()
{
    const bool perNumber = ui->cbxItem->currentIndex() == 0;
    const struct
    {
        QGroupBox* group;
        QRadioButton* all;
        QRadioButton* one;
        QPushButton* select;
        QSpinBox* num;
        QLineEdit* tel;
        bool shown;
    } groups[] = {
        {ui->gbxTel, ui->rabTelAll, ui->rabTelOne, ui->btnTelSelect, ui->edtTelNum, ui->edtTelTel,
         perNumber},
        {ui->gbxCust, ui->rabCustAll, ui->rabCustOne, ui->btnCustSelect, ui->edtCustNum,
         ui->edtCustTel, !perNumber},
    };
    for (const auto& g : groups) {
        g.group->setVisible(g.shown);
        g.group->setEnabled(g.shown);
        g.all->setEnabled(g.shown);
        g.one->setEnabled(g.shown);
        g.select->setEnabled(g.shown);
        setFieldActive(g.num, g.shown);
        setFieldActive(g.tel, g.shown);
    }
    // The top count stays usable exactly while its box is ticked.
    cbxTelAllClick();
    cbxCustAllClick();
}

void TfrmTotal::cbxTelAllClick()
{
    ui->edtTelNum->setEnabled(ui->cbxTelAll->isChecked());
}

void TfrmTotal::cbxCustAllClick()
{
    ui->edtCustNum->setEnabled(ui->cbxCustAll->isChecked());
}

void TfrmTotal::edtTelTelChange()
{
    // The text is turned into its stored form first; when nothing usable remains, the radio and
    // the name panel are left as they were.
    const QString number = TypedNumber::storedPhone(ui->edtTelTel->text());
    if (number.isEmpty())
        return;
    // Typing a number selects the single-number radio. The name comes from the phone entry and is
    // blank when the number is not registered.
    ui->rabTelOne->setChecked(true);
    TTels tels;
    ui->pnlTelName->setText(m_dm.GetTels(number, tels) ? tels.CALLER : QString());
}

void TfrmTotal::edtCustTelChange()
{
    // Unlike the phone field, the customer number is used as typed.
    const QString number = ui->edtCustTel->text();
    if (number.isEmpty())
        return;
    ui->rabCustOne->setChecked(true);
    QString name;
    QString kana;
    TTels tels;
    // The customer's name is preferred, with the phone entry's caller name as the second choice.
    // GetSqlStr still refuses a number that GetCustInfo does not find, even when a caller name is
    // shown here.
    if (m_dm.GetCustInfo(number, name, kana))
        ui->pnlCustName->setText(name);
    else if (m_dm.GetTels(number, tels))
        ui->pnlCustName->setText(tels.CALLER);
    else
        ui->pnlCustName->clear();
}

void TfrmTotal::btnTelSelectClick()
{
    LogDetail("TfrmTotal.btnTelSelectClick");
    TfrmSearch search(m_dm, TSearchKind::Tels, this);
    if (search.exec() != QDialog::Accepted)
        return;
    // The first cell of the chosen row is the number. Setting it fires edtTelTelChange, which
    // checks the radio and fills the name; an empty row or first cell changes nothing.
    const QStringList row = search.chosenRow();
    if (!row.isEmpty() && !row.constFirst().isEmpty())
        ui->edtTelTel->setText(row.constFirst());
}

void TfrmTotal::btnCustSelectClick()
{
    LogDetail("TfrmTotal.btnCustSelectClick");
    // Customers come from the linked external database while the custDbLink setting is on.
    const TSearchKind kind =
        gSettings().custDbLink ? TSearchKind::ExternalCustomers : TSearchKind::Customers;
    TfrmSearch search(m_dm, kind, this);
    if (search.exec() != QDialog::Accepted)
        return;
    const QStringList row = search.chosenRow();
    if (!row.isEmpty() && !row.constFirst().isEmpty())
        ui->edtCustTel->setText(row.constFirst());
}

void TfrmTotal::refuse(const QString& message, QWidget* focus)
{
    MsgBox::show(MsgBox::Kind::Warning, message);
    focus->setFocus();
}

std::optional<TTotalCriteria> TfrmTotal::GetSqlStr(std::optional<int>& limit)
{
    // Cleared first, so a refusal never leaves a limit from an earlier call.
    limit.reset();
    TTotalCriteria criteria;
    criteria.from = ui->dtpFrom->date();
    criteria.to = ui->dtpTo->date();
    criteria.grouping =
        ui->cbxItem->currentIndex() == 1 ? TTotalGrouping::PerCustomer : TTotalGrouping::PerNumber;

    // Only the enabled group is checked; cbxItemChange disables the hidden one.
    if (ui->gbxTel->isEnabled()) {
        if (ui->rabTelOne->isChecked()) {
            // The number is refused when it is empty after conversion or has no phone entry; the
            // stored form goes into the criteria.
            const QString number = TypedNumber::storedPhone(ui->edtTelTel->text());
            TTels tels;
            if (number.isEmpty()) {
                refuse(QStringLiteral("発着信電話番号を指定してください。"), ui->edtTelTel);
                return std::nullopt;
            }
            if (!m_dm.GetTels(number, tels)) {
                refuse(QStringLiteral("登録されている電話番号を指定してください。"), ui->edtTelTel);
                return std::nullopt;
            }
            criteria.telNo = number;
        } else if (ui->rabTelAll->isChecked() && ui->cbxTelAll->isChecked() &&
                   ui->edtTelNum->value() == 0) {
            // A ticked top count of 0 is refused; while the box is unticked, the count is ignored.
            refuse(kTopCountText, ui->edtTelNum);
            return std::nullopt;
        }
    }
    if (ui->gbxCust->isEnabled()) {
        if (ui->rabCustOne->isChecked()) {
            const QString number = ui->edtCustTel->text();
            QString name;
            QString kana;
            if (number.isEmpty()) {
                refuse(QStringLiteral("顧客を指定してください。"), ui->edtCustTel);
                return std::nullopt;
            }
            if (!m_dm.GetCustInfo(number, name, kana)) {
                refuse(QStringLiteral("登録されている顧客を指定してください。"), ui->edtCustTel);
                return std::nullopt;
            }
            criteria.custTelNon = number;
        } else if (ui->rabCustAll->isChecked() && ui->cbxCustAll->isChecked() &&
                   ui->edtCustNum->value() == 0) {
            refuse(kTopCountText, ui->edtCustNum);
            return std::nullopt;
        }
    }
    const int kubun = ragKubun->checkedId();
    // Id 0 is incoming and 1 outgoing; any other id, the all button's included, counts as all.
    criteria.direction = kubun == 0   ? TTotalDirection::Incoming
                         : kubun == 1 ? TTotalDirection::Outgoing
                                      : TTotalDirection::All;
    // Only a ranking gets a limit, from the box of its own grouping. For example, per customer
    // with the customer box ticked at 5 gives limit 5, and the phone box is not looked at.
    if (countsChosen()) {
        const bool perNumber = criteria.grouping == TTotalGrouping::PerNumber;
        if (perNumber && ui->cbxTelAll->isChecked())
            limit = ui->edtTelNum->value();
        else if (!perNumber && ui->cbxCustAll->isChecked())
            limit = ui->edtCustNum->value();
    }
    return criteria;
}

void TfrmTotal::btnPrintClick()
{
    LogDetail("TfrmTotal.btnPrintClick");
    // The previous report is released first, so a refused or cancelled run leaves none behind.
    m_report.reset();
    std::optional<int> limit;
    const std::optional<TTotalCriteria> criteria = GetSqlStr(limit);
    if (!criteria)
        return;
    const bool perNumber = criteria->grouping == TTotalGrouping::PerNumber;
    std::unique_ptr<TotalReport> report =
        countsChosen() ? makeRanking(*criteria, limit) : makeCallList(*criteria);
    if (!report)
        return;
    m_report = std::move(report);
    // A call list is always grouped per number, so it always gets the per-number title.
    m_report->lblTitle = perNumber ? QStringLiteral("発着信電話番号別") : QStringLiteral("顧客別");
    // Stamped after the reading, so the header shows when the report was made.
    m_report->printedAt = Clock::now();
    // An empty result is reported in a box and gets no preview; the report itself stays in
    // m_report until the next print.
    if (m_report->isEmpty()) {
        MsgBox::show(MsgBox::Kind::Information, QStringLiteral("該当するデータがありません。"));
        return;
    }
    if (m_previewEnabled)
        m_report->preview(this);
}

// The ranking is made on a connection of the worker's own; the window keeps painting and
// "中止" drops the result.
std::unique_ptr<TotalReport> TfrmTotal::makeRanking(const TTotalCriteria& criteria,
                                                    std::optional<int> limit)
{
    auto report = std::make_unique<TfrmPrint1>();
    // The number of the last run goes into TotalTops, which returns the number of this run.
    const int previousRun = m_dm.LastPrintRun();
    int runNo = 0;
    const BackgroundTask::Outcome outcome = BackgroundTask::run(
        this, windowTitle(), QStringLiteral("通話回数を集計しています..."), [&](TaskProgress&) {
            FbConnection db;
            db.setDatabaseName(m_dm.databasePath());
            db.setLogin(DbLogin::user(), DbLogin::password());
            TTotalsReader reader(db);
            // Runs on the worker; report, runNo, limit and criteria are reached by reference, so
            // this relies on run returning only after the task has ended.
            runNo = reader.TotalTops(criteria, limit, previousRun);
            report->rows = reader.PrintRows(runNo);
        });
    // Stored whenever TotalTops returned a number, even if the run was then cancelled, so the next
    // run passes it as the previous one.
    if (runNo != 0)
        m_dm.SetLastPrintRun(runNo);
    if (outcome == BackgroundTask::Outcome::Cancelled)
        return nullptr;
    const bool perNumber = criteria.grouping == TTotalGrouping::PerNumber;
    // Column headings follow the grouping: phone number and name per number, representative number
    // and customer name per customer.
    report->lblCount = QStringLiteral("NO");
    report->lblNo = perNumber ? QStringLiteral("電話番号") : QStringLiteral("代表電話番号");
    report->lblName = perNumber ? QStringLiteral("名前") : QStringLiteral("顧客名");
    report->lblValue = QStringLiteral("通話回数[回]");
    return report;
}

// Only the keys of the calls are read here, on the list's own connection; the preview then
// reads the calls of the pages it shows.
std::unique_ptr<TotalReport> TfrmTotal::makeCallList(const TTotalCriteria& criteria)
{
    // The list opens its own connection with the current login.
    auto calls =
        std::make_unique<TTotalCallList>(m_dm.databasePath(), DbLogin::user(), DbLogin::password());
    const BackgroundTask::Outcome outcome =
        BackgroundTask::run(this, windowTitle(), QStringLiteral("発着信履歴を読み込んでいます..."),
                            [&](TaskProgress& progress) {
                                // readKeys passes the count read so far, stored as progress, and
                                // stops reading as soon as the callback returns false because
                                // cancel was set.
                                calls->readKeys(criteria, [&progress](int read) {
                                    progress.value.store(read);
                                    return !progress.cancel.load();
                                });
                            });
    // On cancel, the list and its connection are destroyed along with calls.
    if (outcome == BackgroundTask::Outcome::Cancelled)
        return nullptr;
    auto report = std::make_unique<TfrmPrint2>();
    report->calls = std::move(calls);
    return report;
}

void TfrmTotal::keyPressEvent(QKeyEvent* event)
{
    // Enter moves to the next field instead of pressing the default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmTotal::closeEvent(QCloseEvent* event)
{
    // QDialog::closeEvent rejects the dialog, which reaches done as well; m_saved turns that
    // second FormClose into a no-op.
    FormClose();
    QDialog::closeEvent(event);
}

void TfrmTotal::done(int result)
{
    // Accept and reject (BtnClose, Escape) both end here, so the choices are saved on every close.
    FormClose();
    QDialog::done(result);
}

void TfrmTotal::FormClose()
{
    if (m_saved)
        return;
    m_saved = true;
    LogDetail("TfrmTotal.FormClose");
    // The controls are written as they stand; a count below 1 comes back unticked at the default,
    // as FormCreate describes.
    const QList<IniEntry> entries{
        {kSection, "VALUE", QString::number(ui->cbxValue->currentIndex())},
        {kSection, "ITEM", QString::number(ui->cbxItem->currentIndex())},
        {kSection, "KUBUN", QString::number(ragKubun->checkedId())},
        {kSection, "CUST_ALL", FlagToText(ui->rabCustAll->isChecked())},
        {kSection, "TEL_ALL", FlagToText(ui->rabTelAll->isChecked())},
        {kSection, "CUST_TOP", FlagToText(ui->cbxCustAll->isChecked())},
        {kSection, "TEL_TOP", FlagToText(ui->cbxTelAll->isChecked())},
        {kSection, "CUST_NUM", QString::number(ui->edtCustNum->value())},
        {kSection, "TEL_NUM", QString::number(ui->edtTelNum->value())},
    };
    try {
        // All keys go in one write; a failure is only logged, and the dialog closes anyway.
        IniWriteAll(entries);
    } catch (const std::exception& e) {
        LogError("TfrmTotal.FormClose " + QString::fromUtf8(e.what()));
    }
}
