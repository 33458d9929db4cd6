#pragma once

#include <QDate>
#include <QStringList>

#include <array>

class TdmCmn;

// The master data the customer cards and support records pick from, kept by the main window
// and reloaded when the masters change. Every list pair (names and IDs, codes and names) is
// parallel and begins with one empty entry, so position 0 stands for "none".
struct TMasterCache
{
    static constexpr int kOptionSlots = 20;

    QStringList typeIds{QString()};
    QStringList typeNames{QString()};
    QStringList resultIds{QString()};
    QStringList resultNames{QString()};
    QStringList userIds{QString()};
    QStringList userNames{QString()};

    // Supplementary fields: the label and kind of slots 1-20 (index 0 is slot 1), empty for
    // an undefined slot; for each slot of kind "m" its choice codes and names.
    std::array<QString, kOptionSlots> optionLabels;
    std::array<QString, kOptionSlots> optionKinds;
    std::array<QStringList, kOptionSlots> choiceIds;
    std::array<QStringList, kOptionSlots> choiceNames;

    void loadSupportTypes(TdmCmn& dm);
    void loadSupportResults(TdmCmn& dm);
    // Users valid on `today`: no FROMDT or FROMDT on or before it, no TODT or TODT after it.
    void loadUsers(TdmCmn& dm, const QDate& today);
    void loadOptionDefinitions(TdmCmn& dm);
    void loadOptionChoices(TdmCmn& dm);
    void loadAll(TdmCmn& dm, const QDate& today);
};
