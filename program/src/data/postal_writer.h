#pragma once

#include "postal_codes.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class FbConnection;
class FbQuery;

// Replaces the postal-code tables POST_M, CITY_M and PREF_M of the program's database with a
// list of codes (PostalCodes::parse), on a connection of its own (same location and login as
// the data module), so that an import can run on a worker thread while the windows go on
// recording calls. Create, use and destroy a writer on one thread.
//
// The rows go first into a temporary table of the writer's connection (a global temporary
// table: its rows are private to the connection and vanish with it); then one statement
// empties the three tables and fills them from it. Every statement commits on its own, so
// only that last one touches the tables the card reads: an import that fails or is cancelled
// halfway leaves the previous codes as they were, and a second import of the same list
// replaces the rows instead of adding to them. Database errors are raised as FbError.
class TPostalWriter
{
public:
    explicit TPostalWriter(const QString& databasePath);
    ~TPostalWriter();
    TPostalWriter(const TPostalWriter&) = delete;
    TPostalWriter& operator=(const TPostalWriter&) = delete;

    // Creates whichever of the tables is missing (and the temporary table).
    void CreateTables();
    // The tables become exactly `rows`, all at once. `progress` is called with the rows done
    // so far (and once with done == total before the tables are swapped); it returns false to
    // cancel, and Replace then returns false having changed nothing.
    bool Replace(const QList<TPostalRow>& rows,
                 const std::function<bool(int done, int total)>& progress = {});

private:
    std::unique_ptr<FbConnection> m_db;
    std::unique_ptr<FbQuery> m_query;
};
