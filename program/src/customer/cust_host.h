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
};
