#pragma once

#include "dm_cmn_u.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TfrmSearchUser;
}

// Picks a user by name for the login dialog: lists the users valid at this moment whose
// name contains the text typed (all of them at first). OK, or a double click on a name,
// ends with that user chosen. Enter in the name box searches.
class TfrmSearchUser : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmSearchUser(TdmCmn& dm, QWidget* parent = nullptr);
    ~TfrmSearchUser() override;

    void MakeMainList();
    // The ID of the selected name; empty when none is selected.
    QString selectedUserId() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();

    TdmCmn& m_dm;
    const std::unique_ptr<Ui::TfrmSearchUser> ui;
    QList<TUserName> m_users;
    bool m_shown = false;
};
