#pragma once

#include "up_table.h"

#include <QPixmap>
#include <QStringList>

// What a customer card needs from the window that holds its page (the main window).
class TCustHost
{
public:
    virtual ~TCustHost() = default;
    virtual int OpenCustTab(const QString& number) = 0; // open or activate; returns page index
    virtual void PostCloseCustTab() = 0;                // queued: close the active customer page
    virtual QStringList UserNames() const = 0;          // active-user cache, entry 0 empty
    virtual QStringList UserIds() const = 0;            // parallel to UserNames
    virtual QString LoggedInUserId() const = 0;         // empty when nobody logged in
    virtual QPixmap PlaceholderPicture() const = 0;     // shown when a customer has no picture
    virtual void ClearNumberBox() = 0;                  // edtCall and pnlCallName
    virtual void
    RefreshTables(const TUpTable& flags) = 0; // refresh own lists (and announce to LAN)

    // The windows a card opens from its buttons and lists. They belong to the main window;
    // until it offers one, the default does nothing.

    // The customer lookup dialog: true after OK, with the chosen representative number
    // (empty when no row was chosen).
    virtual bool SearchCustomer(QString& number)
    {
        number.clear();
        return false;
    }
    virtual void OpenTelBook(const QString& /*telNo*/) {}
    virtual void OpenMemo(int /*logNo*/, const QString& /*memo*/, const QString& /*custTelNon*/) {}
    // The memo button "メモ(M)" follows the card's call page being shown.
    virtual void SetMemoButtonEnabled(bool /*enabled*/) {}
    // Whether the call lists show the "ポート" column (two or more listened ports).
    virtual bool ShowsPortColumn() const { return true; }
    // An image of the window's image list (1: support mark); null when there is none.
    virtual QPixmap ListImage(int /*index*/) const { return QPixmap(); }
};
