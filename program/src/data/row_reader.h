#pragma once

#include "diag_log.h"
#include "fb_client.h"
#include "text_table_model.h"

#include <QDateTime>
#include <QHash>
#include <QList>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>

// The rows of a search handed out a few at a time, as a list asks for them, so the first
// rows of 100,000 are at hand long before the last. When the connection closes or goes away,
// or a database error occurs (logged), the reader ends: the rows taken so far stay, and the
// reader is safe to drop at any time.
template<typename Row>
class TRowReader
{
public:
    virtual ~TRowReader() = default;

    // How many rows the search found, taken or not.
    virtual int count() const = 0;
    virtual bool atEnd() const = 0;
    // Up to `wanted` more rows; fewer at the end.
    virtual QList<Row> take(int wanted) = 0;

    QList<Row> takeAll() { return take(std::numeric_limits<int>::max()); }
};

// Keys read by one page statement at most. Preparing the statement costs about a tenth of a
// millisecond per key (256 keys: 30 ms), so a list's batch of 256 rows is read with eight
// statements of 32 keys, prepared once (measured: a month's 849 hits on screen in 16 ms
// instead of 46 ms with 256 keys a statement).
constexpr int kKeysPerPage = 32;

// How many keys a page statement takes: the page's keys rounded up to a power of two, at
// most kKeysPerPage, so that a short list does not prepare more marks than it needs; a
// reader prepares its statement again only when the size changes (mostly at its last page).
inline int PageKeyMarks(qsizetype keys)
{
    int marks = 1;
    while (marks < keys && marks < kKeysPerPage)
        marks *= 2;
    return marks;
}

// " in (?, ?, ...)" with PageKeyMarks(keys) marks.
inline QString PageKeysIn(qsizetype keys)
{
    QString marks = QStringLiteral(" in (?");
    for (int i = 1; i < PageKeyMarks(keys); ++i)
        marks += QStringLiteral(", ?");
    return marks + QLatin1Char(')');
}

// Binds the keys of a page (at least one) to PageKeysIn's marks, the last repeated.
inline void BindPageKeys(FbQuery& query, const QList<int>& keys)
{
    for (int i = 0; i < PageKeyMarks(keys.size()); ++i)
        query.bind(keys.at(std::min<qsizetype>(i, keys.size() - 1)));
}

// A time stamp as a number that sorts as the engine sorts the column: day and milliseconds
// of the stored value (no time zone involved); none sorts before every moment.
inline qint64 SortableMoment(const QDateTime& at)
{
    if (!at.isValid())
        return std::numeric_limits<qint64>::min();
    return at.date().toJulianDay() * 86400000 + at.time().msecsSinceStartOfDay();
}

// Rows read from a result that stays open on a query of the reader's own (a long read, see
// FbQuery::setLongRead), for results the engine can hand out in order without sorting wide
// rows. The count comes from a pass over the searched column before the result is opened.
template<typename Row>
class TOpenResultReader : public TRowReader<Row>
{
public:
    using RowOf = std::function<Row(const FbQuery&)>;
    using Keeps = std::function<bool(const FbQuery&)>;

    // `query` holds the statement and its bound values, not yet opened.
    TOpenResultReader(std::unique_ptr<FbQuery> query, RowOf rowOf, Keeps keeps, int count)
        : m_query(std::move(query))
        , m_rowOf(std::move(rowOf))
        , m_keeps(std::move(keeps))
        , m_count(count)
    {
        m_query->setLongRead(true);
        LogDetail("Serarch SQL=" + m_query->logText());
        m_query->open();
    }

    int count() const override { return m_count; }
    bool atEnd() const override { return !m_query->isOpen() || m_query->eof(); }

    // The end of the result closes it.
    QList<Row> take(int wanted) override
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

private:
    const std::unique_ptr<FbQuery> m_query;
    const RowOf m_rowOf;
    const Keeps m_keeps;
    const int m_count;
};

// Rows found by their keys, for lists the engine would sort as whole wide rows (Firebird
// sorts every row at its declared width: a 4000-byte memo makes 10,000 calls a 40 MB sort).
// The search first reads only the narrow sort columns and key of every row found and puts
// them in order in memory; the reader then reads the wide rows a page at a time, by key, as
// the list asks for them. A row gone between the two readings (deleted, or no longer
// meeting the conditions) is left out; a row is never shown in another row's place.
template<typename Key, typename Row>
class TKeyedReader : public TRowReader<Row>
{
public:
    // Runs the page statement on `query` for the keys given (kKeysPerPage at most) and
    // returns the rows it finds, in any order.
    using ReadPage = std::function<QList<Row>(FbQuery& query, const QList<Key>& keys)>;
    using KeyOf = std::function<Key(const Row&)>;

    // `keys` in the list's order; `query` reads the pages (a long read: it ends with its
    // connection).
    TKeyedReader(std::unique_ptr<FbQuery> query, QList<Key> keys, ReadPage readPage, KeyOf keyOf)
        : m_query(std::move(query))
        , m_keys(std::move(keys))
        , m_readPage(std::move(readPage))
        , m_keyOf(std::move(keyOf))
    {
        m_query->setLongRead(true);
    }

    int count() const override { return int(m_keys.size()); }
    bool atEnd() const override { return m_next >= m_keys.size() || m_query->ended(); }

    QList<Row> take(int wanted) override
    {
        QList<Row> rows;
        try {
            while (rows.size() < wanted && !atEnd()) {
                const qsizetype size = std::min<qsizetype>(
                    {kKeysPerPage, wanted - rows.size(), m_keys.size() - m_next});
                const QList<Key> page = m_keys.mid(m_next, size);
                QHash<Key, Row> found;
                for (Row& row : m_readPage(*m_query, page))
                    found.insert(m_keyOf(row), std::move(row));
                for (const Key& key : page) {
                    const auto at = found.constFind(key);
                    if (at != found.cend())
                        rows << *at;
                }
                m_next += size;
            }
        } catch (const FbError& e) {
            LogError("The rest of a list could not be read: " + e.message());
            m_next = m_keys.size();
        }
        return rows;
    }

private:
    const std::unique_ptr<FbQuery> m_query;
    const QList<Key> m_keys;
    const ReadPage m_readPage;
    const KeyOf m_keyOf;
    qsizetype m_next = 0;
};

// The rows a reader hands out, as the cells of a list's model.
template<typename Row>
class TRowCells : public TRowSource
{
public:
    using CellsOf = std::function<QStringList(const Row&)>;

    TRowCells(std::unique_ptr<TRowReader<Row>> reader, CellsOf cellsOf)
        : m_reader(std::move(reader))
        , m_cellsOf(std::move(cellsOf))
    {
    }

    QList<QStringList> take(int count) override
    {
        QList<QStringList> cells;
        for (const Row& row : m_reader->take(count))
            cells << m_cellsOf(row);
        return cells;
    }

private:
    const std::unique_ptr<TRowReader<Row>> m_reader;
    const CellsOf m_cellsOf;
};
