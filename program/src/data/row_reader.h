#pragma once

#include "diag_log.h"
#include "fb_client.h"

#include <QList>

#include <functional>
#include <limits>
#include <memory>

// The rows of a search taken from the database as a list asks for them: the result stays
// open on a query of the reader's own (a long read, see FbQuery::setLongRead), so the first
// rows of 100,000 are at hand as soon as the engine has them. The count of every row found
// comes from a pass over the searched column before the result is opened.
//
// When the connection closes or goes away, the result ends; a database error ends it too
// (logged). Either way the rows taken so far stay, and the reader is safe to drop.
template<typename Row>
class TRowReader
{
public:
    using RowOf = std::function<Row(const FbQuery&)>;
    using Keeps = std::function<bool(const FbQuery&)>;

    // `query` holds the statement and its bound values, not yet opened.
    TRowReader(std::unique_ptr<FbQuery> query, RowOf rowOf, Keeps keeps, int count)
        : m_query(std::move(query))
        , m_rowOf(std::move(rowOf))
        , m_keeps(std::move(keeps))
        , m_count(count)
    {
        m_query->setLongRead(true);
        LogDetail("Serarch SQL=" + m_query->logText());
        m_query->open();
    }

    // How many rows the search found, taken or not.
    int count() const { return m_count; }
    bool atEnd() const { return !m_query->isOpen() || m_query->eof(); }

    // Up to `wanted` more rows; fewer at the end, which closes the result.
    QList<Row> take(int wanted)
    {
        QList<Row> rows;
        try {
            for (; rows.size() < wanted && !atEnd(); m_query->next()) {
                if (m_keeps(*m_query))
                    rows << m_rowOf(*m_query);
            }
            if (atEnd())
                m_query->close();
        } catch (const FbError& e) {
            LogError("The rest of a search could not be read: " + e.message());
            m_query->close();
        }
        return rows;
    }

    QList<Row> takeAll() { return take(std::numeric_limits<int>::max()); }

private:
    const std::unique_ptr<FbQuery> m_query;
    const RowOf m_rowOf;
    const Keeps m_keeps;
    const int m_count;
};
