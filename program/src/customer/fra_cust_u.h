#pragma once

#include "cust_host.h"

#include <QWidget>

class TdmCmn;

// The customer card: everything inside one customer page of the main window.
class TfraCust : public QWidget // objectName "fraCust"
{
    Q_OBJECT
public:
    enum class TCustMode
    {
        Browse,
        Edit
    };
    // Fills `sheet` (a page of PageMain) and loads `number` (empty: a new blank card).
    TfraCust(QWidget* sheet, TCustHost* host, TdmCmn* dm, const QString& number);
    int CustNo() const;      // -1 while not stored
    QString CustKey() const; // CUST_TEL_NON of the shown customer (the "key")
    QString OpeningNumber() const;
    TCustMode Mode() const;
    QString Caption() const; // the tab caption: 15 chars + "B"/"E"
    void LoadCust(const QString& number);
    void SetMode(TCustMode mode, const QString& number);
    // Refreshes of the card's own lists (related numbers, calls, support records).
    void MakeTelsGrid();
    void MakeMainGrid();
    void MakeAcceptGrid();
Q_SIGNALS:
    void captionChanged(const QString& caption); // the window updates its tab text

private:
    TCustHost* m_host;
    TdmCmn* m_dm;
    QString m_openingNumber;
    int m_custNo = -1;
    QString m_key;
    TCustMode m_mode = TCustMode::Edit;
    QString m_caption;
};
