#pragma once

#include <QString>

// The per-user values of the main window (organisation "zemvo", application "ringmate3",
// group "Initialize"), all stored as text. A value that is missing or not a whole number
// reads as its default. Read while the main window is created, written when it is destroyed.
struct MainRegistry
{
    // 1 normal, 2 maximised, 3 anything else.
    int windowState = 0;
    int left = 0;
    int top = 0;
    int height = 0;
    int width = 0;
    int actWidth = 0;

    // Export dialog memory: last file paths and the "remove line breaks" choices.
    QString expPath;
    QString expTaiPath;
    QString expCustPath;
    bool exportDelCrlfTel = true;
    bool exportDelCrlfTai = true;
    bool exportDelCrlfCust = true;

    // `designWidth` and `designHeight` are the defaults of the size values.
    static MainRegistry read(int designWidth, int designHeight);
    void write() const;
};
