#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

class TdmCmn;

// The two masters a support record picks from: support types (ACCEPT_TYPE) and support
// results (ACCEPT_RESULT), and the choices of a supplementary customer field of kind "m"
// (OPTION_D_M, one list per field slot). All have the same shape: a four-character ID, a
// name, a display order kept as text and a deletion time. Rows are never removed; deleting
// one stamps its deletion time and saving the ID again revives it.
enum class TSupportMaster
{
    Type,
    Result,
    OptionChoice, // the operations take the field slot (OPTION_ID 1-20) as `slot`
};

struct TSupportMasterRow
{
    QString id;
    QString name;
    QString listId;
    QDateTime DEL_DT; // invalid for a live row
};

struct TSupportMasterWidths
{
    int id = -1;
    int name = -1;
    int listId = -1;
};

namespace SupportMasters {

// The widths of the ID, name and display-order columns in Shift-JIS bytes.
TSupportMasterWidths widths(TdmCmn& dm, TSupportMaster master);

// `slot` names the field slot of the choices and is ignored by the two support masters.
// The rows in display order (LIST_ID), the soft-deleted ones only when `withDeleted`.
QList<TSupportMasterRow> rows(TdmCmn& dm, TSupportMaster master, bool withDeleted, int slot = 0);
// -1 no such ID (or an empty one), 0 a live row, 1 a soft-deleted row.
int deleteState(TdmCmn& dm, TSupportMaster master, const QString& id, int slot = 0);
// A new row for an unknown ID; otherwise the row is renamed, reordered and revived.
void save(TdmCmn& dm, TSupportMaster master, const TSupportMasterRow& row, int slot = 0);
// Stamps the row's deletion time with the current time; the row stays.
void softDelete(TdmCmn& dm, TSupportMaster master, const QString& id, int slot = 0);

} // namespace SupportMasters
