#include "act_search_u.h"

#include "ui_act_search_u.h"

#include "accept_search.h"
#include "act_search_history.h"
#include "clock.h"
#include "diag_log.h"
#include "dm_cmn_u.h"
#include "master_cache.h"
#include "msg_box.h"
#include "search_u.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QShowEvent>
#include <QTreeWidgetItem>

namespace {

enum Column
{
    ColDate,
    ColCustName,
    ColTitle,
    ColType,
    ColResult,
    ColUser,
    ColActNo,
    ColCustTelNon,
    ColCount
};

void fillChoices(QComboBox* box, const QStringList& names)
{
    box->clear();
    box->addItems(names);
    box->setCurrentIndex(0);
}

} // namespace

TfrmActSearch::TfrmActSearch(TdmCmn& dm, const TMasterCache& cache, QWidget* parent)
    : QDialog(parent, Qt::Tool)
    , ui(std::make_unique<Ui::TfrmActSearch>())
    , m_dm(dm)
{
    ui->setupUi(this);
    FormCreate(cache);
}

TfrmActSearch::~TfrmActSearch()
{
    LogDetail("TfrmActSearch.FormDestroy");
}

void TfrmActSearch::FormCreate(const TMasterCache& cache)
{
    LogDetail("TfrmActSearch.FormCreate");
    setModal(false);
    setSizeGripEnabled(true);
    // The designed size is the smallest the window may get.
    setMinimumSize(size());
    ui->cbxSearchContent->addItems(ActSearchHistory::load());
    static const int widths[ColCount] = {130, 100, 120, 100, 100, 80, 0, 0};
    for (int c = 0; c < ColCount; ++c)
        ui->lvwHistoryList->setColumnWidth(c, widths[c]);
    ui->lvwHistoryList->setColumnHidden(ColActNo, true);
    ui->lvwHistoryList->setColumnHidden(ColCustTelNon, true);
    fillChoices(ui->cbxTaiouActType, cache.typeNames);
    fillChoices(ui->cbxTaiouActResult, cache.resultNames);
    fillChoices(ui->cbxTaiouPerson, cache.userNames);
    m_typeIds = cache.typeIds;
    m_resultIds = cache.resultIds;
    m_userIds = cache.userIds;
    ui->dtpFrom->setEnabled(false);
    ui->dtpTo->setEnabled(false);
    connect(ui->chkFrom, &QCheckBox::toggled, ui->dtpFrom, &QWidget::setEnabled);
    connect(ui->chkTo, &QCheckBox::toggled, ui->dtpTo, &QWidget::setEnabled);

    connect(ui->btnOk, &QPushButton::clicked, this, &TfrmActSearch::btnOkClick);
    connect(ui->btnClose, &QPushButton::clicked, this, &TfrmActSearch::close);
    connect(ui->btnSearch, &QPushButton::clicked, this, &TfrmActSearch::btnSearchClick);
    connect(ui->btnNext, &QPushButton::clicked, this, &TfrmActSearch::btnNextClick);
    connect(ui->btnPref, &QPushButton::clicked, this, &TfrmActSearch::btnPrefClick);
    connect(ui->lvwHistoryList, &QTreeWidget::itemDoubleClicked, this,
            &TfrmActSearch::lvwHistoryListDblClick);

    // Top right corner of the screen.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.left() + area.width() - frameGeometry().width(), area.top());
    }
}

void TfrmActSearch::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    LogDetail("TfrmActSearch.FormShow");
    const QDate today = Clock::now().date();
    ui->chkFrom->setChecked(true);
    ui->chkTo->setChecked(true);
    ui->dtpFrom->setDate(today);
    ui->dtpTo->setDate(today);
    setCustomer(-1, QString());
    ui->cbxSearchContent->setCurrentIndex(-1);
    ui->cbxSearchContent->clearEditText();
    ui->cbxTitle->setChecked(true);
    ui->cbxMemo->setChecked(true);
    ui->cbxTaiouActType->setCurrentIndex(-1);
    ui->cbxTaiouActResult->setCurrentIndex(-1);
    ui->cbxTaiouPerson->setCurrentIndex(-1);
    ui->lvwHistoryList->clear();
}

// Every way of closing (the close box, Esc, "閉じる(&X)") ends here: the window is freed.
void TfrmActSearch::reject()
{
    QDialog::reject();
    deleteLater();
}

void TfrmActSearch::setCustomer(int custNo, const QString& custName)
{
    m_custNo = custNo;
    ui->pnlCustName->setText(custName);
}

QStringList TfrmActSearch::searchHistory() const
{
    QStringList texts;
    for (int i = 0; i < ui->cbxSearchContent->count(); ++i)
        texts << ui->cbxSearchContent->itemText(i);
    return texts;
}

void TfrmActSearch::btnOkClick()
{
    LogDetail("TfrmActSearch.btnOkClick");
    const bool fromOn = ui->chkFrom->isChecked();
    const bool toOn = ui->chkTo->isChecked();
    if (fromOn && toOn && ui->dtpTo->date() < ui->dtpFrom->date()) {
        MsgBox::show(MsgBox::Kind::Warning,
                     QStringLiteral("終了期間より開始期間の方が大きい日付になっています。"));
        ui->dtpFrom->setFocus(Qt::OtherFocusReason);
        return;
    }
    const QString text = ui->cbxSearchContent->currentText();
    if (!text.isEmpty()) {
        QStringList texts = searchHistory();
        ActSearchHistory::add(texts, text);
        if (texts != searchHistory()) {
            ui->cbxSearchContent->clear();
            ui->cbxSearchContent->addItems(texts);
            // The search goes on with the text typed even when it cannot be remembered.
            try {
                ActSearchHistory::save(texts);
            } catch (const std::exception& e) {
                LogError("TfrmActSearch.btnOkClick history not stored: " +
                         QString::fromUtf8(e.what()));
            }
        }
        ui->cbxSearchContent->setCurrentText(text);
    }

    ui->lvwHistoryList->clear();
    TAcceptSearch search;
    if (fromOn)
        search.from = ui->dtpFrom->date();
    if (toOn)
        search.to = ui->dtpTo->date();
    search.custNo = m_custNo;
    search.text = text;
    search.inTitle = ui->cbxTitle->isChecked();
    search.inContent = ui->cbxMemo->isChecked();
    const auto chosen = [](QComboBox* box, const QStringList& ids) {
        const int index = box->currentIndex();
        return index > 0 && index < ids.size() ? ids.at(index) : QString();
    };
    search.typeId = chosen(ui->cbxTaiouActType, m_typeIds);
    search.resultId = chosen(ui->cbxTaiouActResult, m_resultIds);
    search.userId = chosen(ui->cbxTaiouPerson, m_userIds);

    const QList<TAcceptRow> rows = AcceptSearch::run(m_dm, search);
    QList<QTreeWidgetItem*> items;
    items.reserve(rows.size());
    for (const TAcceptRow& row : rows) {
        items << new QTreeWidgetItem(
            QStringList{row.ACT_DT.toString(QStringLiteral("yyyy/MM/dd hh:mm")), row.CUST_NAME,
                        row.TITLE, row.TYPE_NAME, row.RESULT_NAME, row.USERNM,
                        QString::number(row.ACT_NO), row.CUST_TEL_NON});
    }
    ui->lvwHistoryList->addTopLevelItems(items);
}

void TfrmActSearch::btnSearchClick()
{
    LogDetail("TfrmActSearch.btnSearchClick");
    TfrmSearch search(m_dm, TSearchKind::Customers, this);
    if (search.exec() != QDialog::Accepted)
        return;
    Q_EMIT customerChosen();
    const QStringList row = search.chosenRow();
    bool isNumber = false;
    const int custNo = row.size() > 8 ? row.at(8).toInt(&isNumber) : 0;
    if (isNumber)
        setCustomer(custNo, row.at(1));
}

void TfrmActSearch::btnNextClick()
{
    QTreeWidget* list = ui->lvwHistoryList;
    const int count = list->topLevelItemCount();
    QTreeWidgetItem* current = list->selectedItems().isEmpty() ? nullptr : list->currentItem();
    if (!current) {
        if (count > 0)
            list->setCurrentItem(list->topLevelItem(0));
        return;
    }
    const int row = list->indexOfTopLevelItem(current);
    if (row + 1 < count) {
        list->setCurrentItem(list->topLevelItem(row + 1));
        openItem(row + 1);
    }
}

void TfrmActSearch::btnPrefClick()
{
    QTreeWidget* list = ui->lvwHistoryList;
    const int count = list->topLevelItemCount();
    QTreeWidgetItem* current = list->selectedItems().isEmpty() ? nullptr : list->currentItem();
    if (!current) {
        if (count > 0)
            list->setCurrentItem(list->topLevelItem(count - 1));
        return;
    }
    const int row = list->indexOfTopLevelItem(current);
    if (row > 0) {
        list->setCurrentItem(list->topLevelItem(row - 1));
        openItem(row - 1);
    }
}

void TfrmActSearch::lvwHistoryListDblClick()
{
    QTreeWidget* list = ui->lvwHistoryList;
    if (list->selectedItems().isEmpty())
        return;
    openItem(list->indexOfTopLevelItem(list->currentItem()));
}

void TfrmActSearch::openItem(int row)
{
    const QTreeWidgetItem* item = ui->lvwHistoryList->topLevelItem(row);
    if (!item)
        return;
    LogDetail("TfrmActSearch.OpenLogTab ACT_NO=" + item->text(ColActNo));
    Q_EMIT openRequested(item->text(ColCustTelNon), item->text(ColActNo).toInt());
}
