#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class QComboBox;
class TdmCmn;
class TfraCust;
struct TAccept;
struct TCustCardSetup;

namespace Ui {
class TfraAccept;
}

// One support record on its own page of a customer card's history: date and time, type,
// result, the user who handled it, a subject and a text, and optionally the call it belongs
// to. It is created only by the card (TfraCust::OpenAcceptTab) and tells the card by signals
// what happened; the card refreshes its lists, tells the main window and closes the page.
class TfraAccept : public QWidget // objectName "fraAccept"
{
    Q_OBJECT

public:
    // Fills `sheet` and loads record `actNo` (-1: a new record). `logNo` is the call the
    // record belongs to (empty: none); it is stored only when a new record is saved.
    TfraAccept(QWidget* sheet, TfraCust* card, const TCustCardSetup& setup, TdmCmn* dm,
               bool readOnly, const QString& logNo, int actNo);
    ~TfraAccept() override;

    int ActNo() const { return m_actNo; } // -1 while not stored
    QString LogNo() const { return m_logNo; }
    bool ReadOnly() const { return m_readOnly; }
    // True while the record is edited and differs from what was loaded or saved.
    bool Edited() const;
    QString Caption() const; // the tab caption: "No." + ACT_NO (or " 新 規"), "B"/"E"

    // The buttons' actions.
    void btnActEditClick();
    void btnSaveClick();
    void btnCancelClick();
    void btnActDelClick();

Q_SIGNALS:
    void captionChanged(const QString& caption);
    // "&A": the card opens a page with a new blank record.
    void addRequested();
    // The record was stored; `inserted` for a new one (the call lists show the new link).
    void saved(bool inserted);
    // The record was deleted from the database.
    void deleted(int actNo);
    // The page asks to be closed: the record's ACT_NO, 0 for a new record never stored.
    // The card must close it later (queued), never inside the click that asked.
    void closeRequested(int actNo);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LoadData(int actNo);
    void SetMode(bool readOnly);
    void fillChoices(QComboBox* box, const QStringList& names, const QStringList& ids,
                     const QString& id);
    bool checkLengths();
    QColor fieldColour() const;
    bool isWritable(QWidget* field) const;

    const std::unique_ptr<Ui::TfraAccept> ui;
    TfraCust* m_card;
    const TCustCardSetup& m_setup;
    TdmCmn* m_dm;
    int m_actNo;
    QString m_logNo;
    bool m_readOnly = true;
    QStringList m_typeIds;
    QStringList m_resultIds;
    QStringList m_userIds;
    QList<QWidget*> m_fields;
    QStringList m_savedState; // the fields' values when the record last matched the stored one
};
