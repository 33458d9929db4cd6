#pragma once

#include "dm_cmn_u.h"

#include <QDialog>
#include <QList>

#include <memory>

class QLineEdit;
class TdmCmn;

namespace Ui {
class TfrmInterface;
}

// The registration of external programs ("外部接続登録"): one INTERFACE row at a time,
// browsed with the navigator, added, edited and deleted. While browsing the fields are
// locked; while a row is added or edited only OK and cancel leave the edit. The fields a
// link type does not use are locked too.
class TfrmInterface : public QDialog
{
    Q_OBJECT

public:
    enum class State
    {
        Browse,
        Insert,
        Edit
    };

    explicit TfrmInterface(TdmCmn& dm, QWidget* parent = nullptr);
    ~TfrmInterface() override;

    State state() const { return m_state; }
    // IF_NO of the row shown; 0 when the table is empty.
    int currentIfNo() const;

    void btnAddClick();
    void btnEditClick();
    // Saves the row being edited; false (after telling the user why) when a field is wrong.
    bool btnOKClick();
    void btnCancelClick();
    void btnDeleteClick();
    void btnSearchClick();
    void btnExecPathClick();
    void moveTo(int index);

Q_SIGNALS:
    // The table was changed; the link menu is rebuilt.
    void interfacesChanged();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void reload(int ifNo);
    void setState(State state);
    void showRow();
    void applyTypeRules();
    bool readFields(TInterfaceInfo& info);
    bool confirmProgram(const TInterfaceInfo& info);
    bool checkLength(QLineEdit* field, const QString& caption, int bytes);

    const std::unique_ptr<Ui::TfrmInterface> ui;
    TdmCmn& m_dm;
    QList<TInterfaceInfo> m_rows;
    int m_index = -1;
    State m_state = State::Browse;
};
