// The data module's side of the postal-code tables; the writing is TPostalWriter's.
#include "dm_cmn_u.h"

#include "diag_log.h"
#include "postal_writer.h"

// Creates the postal-code tables through a TPostalWriter opened on this module's database file.
// m_hasPostTables is set only after CreateTables returns.
void TdmCmn::CreatePostTables()
{
    LogDetail("TdmCmn.CreatePostTables");
    TPostalWriter(databasePath()).CreateTables();
    m_hasPostTables = true;
}

// Hands the rows and the progress callback straight to TPostalWriter::Replace and returns its
// result, which the log records as "done" or "cancelled".
bool TdmCmn::ReplacePostalCodes(const QList<TPostalRow>& rows,
                                const std::function<bool(int done, int total)>& progress)
{
    LogDetail(QStringLiteral("TdmCmn.ReplacePostalCodes rows=%1").arg(rows.size()));
    const bool replaced = TPostalWriter(databasePath()).Replace(rows, progress);
    // The flag is set on both outcomes, cancelled as well as replaced.
    m_hasPostTables = true;
    LogDetail(QStringLiteral("TdmCmn.ReplacePostalCodes %1").arg(replaced ? "done" : "cancelled"));
    return replaced;
}
