#pragma once

#include "authority.h"
#include "dm_cmn_u.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QDateEdit;
namespace Ui {
class TfrmUser;
}

// The user master editor: lists the users in display order (soft-deleted ones, greyed, on
// request), registers and updates a user, soft-deletes one. Passwords are write-only here:
// the list never holds them, the password box starts empty, and an empty box keeps the
// stored password of an existing user.
class TfrmUser : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kAuthGeneral = Authority::kGeneral;
    static constexpr int kAuthAdministrator = Authority::kAdministrator;

    explicit TfrmUser(TdmCmn& dm, QWidget* parent = nullptr);
    ~TfrmUser() override;

    void MakeMainGrid();
    void sgdMainClick();
    void btnInsertClick();
    void btnDeleteClick();
    // Closing (閉じる, Esc, the close box) with an entry typed and not registered asks first.
    void done(int result) override;

    // The authority name shown for a code ("一般", "管理者", else empty).
    static QString authorityName(int code);

Q_SIGNALS:
    // A user was stored or deleted.
    void usersChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void clearInputs();
    QList<QWidget*> inputs() const;
    bool textsFit(const QString& id);
    void setPicker(const QDateTime& value, QCheckBox* use, QDateEdit* picker);
    QDateTime pickerValue(const QCheckBox* use, const QDateEdit* picker) const;

    TdmCmn& m_dm;
    const std::unique_ptr<Ui::TfrmUser> ui;
    QList<TUserRow> m_rows;
    bool m_shown = false;
    QStringList m_shownInputs; // the entry boxes as the list or a row last filled them
};
