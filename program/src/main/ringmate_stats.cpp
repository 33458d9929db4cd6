// The main window's part in keeping the index statistics true: it says when (at start, after
// a postal-code import, a history deletion or a schema upgrade, once a day in a quiet moment);
// TIndexStatsKeeper does the work on a connection and thread of its own.
#include "ringmate_u.h"

#include "clock.h"
#include "diag_log.h"
#include "dm_cmn_u.h"
#include "index_statistics.h"
#include "settings.h"

namespace {

// How often the window looks for the day's quiet moment.
constexpr int kDailyLookMs = 60 * 1000;
// The start-up check waits until the program has settled: a recompute holds many locks of
// the database for seconds, and the first moments after a start (a restart after a crash or
// a power cut among them) belong to the calls the journal still holds.
constexpr int kStartCheckDelayMs = 15 * 1000;

} // namespace

// The station that records the calls looks after the statistics at start and daily; every
// station recomputes after its own postal-code import or history deletion.
void TfrmMain::startIndexStatistics()
{
    m_indexStats = std::make_unique<TIndexStatsKeeper>(m_dm.databasePath());
    if (gSettings().isClient())
        return;
    const bool schemaChanged = m_dm.SchemaChanged();
    QTimer::singleShot(kStartCheckDelayMs, this, [this, schemaChanged] {
        if (!m_indexStats)
            return;
        if (schemaChanged)
            recomputeIndexStatistics(QStringLiteral("データベース更新"));
        else
            m_indexStats->checkAtStart();
    });
    m_indexStatsTimer.setObjectName(QStringLiteral("IndexStatsTimer"));
    m_indexStatsTimer.setInterval(kDailyLookMs);
    connect(&m_indexStatsTimer, &QTimer::timeout, this, &TfrmMain::dailyIndexStatistics);
    m_indexStatsTimer.start();
}

void TfrmMain::recomputeIndexStatistics(const QString& why)
{
    LogDetail("TfrmMain.recomputeIndexStatistics " + why);
    if (m_indexStats)
        m_indexStats->recompute(why);
}

void TfrmMain::dailyIndexStatistics()
{
    if (m_indexStats)
        m_indexStats->recomputeDailyWhenQuiet(lastCallTime(), Clock::now());
}
