#pragma once

#include <QList>
#include <QString>

class TdmCmn;

// The definitions of the twenty supplementary customer fields (OPTION_M, one row per slot
// 1-20; the value of slot n lives in CUSTOMER.OPTION_nn). A slot's row is never removed:
// deleting it stamps its deletion time, so the customers' values stay, and defining the slot
// again revives the row.
struct TOptionSlot
{
    int OPTION_ID = 0;  // the slot, 1-20
    QString DESP_NAME;  // the field's label
    QString FIELD_TYPE; // s, n, d, t, e or m
};

namespace CustOptions {

constexpr int kSlots = 20;

// The kinds of field: their codes and the names the user sees, in the order they are offered.
struct TKind
{
    const char* code;
    const char* name;
};
constexpr TKind kKinds[] = {{"s", "全角文字"}, {"n", "半角文字"},   {"d", "日付"},
                            {"t", "時刻"},     {"e", "日付＋時刻"}, {"m", "マスタデータ"}};

// The name shown for a kind code; empty for an unknown one.
QString kindName(const QString& code);

// The live definitions of slots 1-20 in slot order (sqlWork2).
QList<TOptionSlot> definedSlots(TdmCmn& dm);
// Stores a slot's definition: a new row, or the existing row (a deleted one too) renamed,
// given its kind and revived. LIST_NO follows the slot.
void saveSlot(TdmCmn& dm, const TOptionSlot& slot);
// Stamps the slot's deletion time with the current time (whole seconds).
void deleteSlot(TdmCmn& dm, int optionId);

} // namespace CustOptions
