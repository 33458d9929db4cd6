/*
 * Lists users through TdmCmn::SearchUsers and keeps the returned rows in m_users in the same order
 * as the list items, so a row of lboxMain indexes m_users directly. The search button is disabled
 * after each search and re-enabled by any edit of the name, so it shows whether the list still
 * matches the text.
 */
#include "search_user_u.h"

#include "ui_search_user_u.h"

#include "admin_forms.h"
#include "diag_log.h"
#include "style_icons.h"

#include <QStyle>

TfrmSearchUser::TfrmSearchUser(TdmCmn& dm, QWidget* parent)
    : QDialog(parent)
    , m_dm(dm)
    , ui(new Ui::TfrmSearchUser)
{
    ui->setupUi(this);
    FormCreate();
}

TfrmSearchUser::~TfrmSearchUser() = default;

void TfrmSearchUser::FormCreate()
{
    LogDetail("TfrmSearchUser.FormCreate begin");
    AdminForms::installInputBehaviour(this, {ui->edtName});
    ui->edtName->clear();
    ui->btnSearch->setIcon(sharedStandardIcon(QStyle::SP_FileDialogContentsView));
    connect(ui->btnSearch, &QPushButton::clicked, this, &TfrmSearchUser::MakeMainList);
    connect(ui->edtName, &QLineEdit::textChanged, this,
            [this] { ui->btnSearch->setEnabled(true); });
    connect(ui->lboxMain, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(ui->btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmSearchUser::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    // The size floor and the first search happen only on the first show; later shows keep the list
    // as it was left.
    m_shown = true;
    // Never smaller than the size it opens with.
    setMinimumSize(size());
    AdminForms::centreOnScreen(this);
    MakeMainList();
}

void TfrmSearchUser::MakeMainList()
{
    ui->lboxMain->clear();
    m_users = m_dm.SearchUsers(ui->edtName->text());
    for (const TUserName& user : m_users)
        ui->lboxMain->addItem(user.USERNM);
    ui->btnSearch->setEnabled(false);
    // No row is current after a search, so selectedUserId stays empty until the user picks a name.
    ui->lboxMain->setCurrentRow(-1);
    ui->lboxMain->setFocus();
}

QString TfrmSearchUser::selectedUserId() const
{
    const int row = ui->lboxMain->currentRow();
    // The current row must also be selected; a current but unselected row counts as no choice.
    if (row < 0 || row >= m_users.size() || !ui->lboxMain->item(row)->isSelected())
        return QString();
    return m_users[row].USERID;
}
