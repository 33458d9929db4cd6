/*
 * Keeps every row as texts in m_rows and shows the view only the first m_shown of them, growing
 * that count by kBatch as the view calls fetchMore. Rows come from three places: the list given to
 * setRows, a TRowSource drained on demand by takeFromSource, or rows another reader pushes through
 * appendRows after requestMore. m_moreLater and m_moreAsked make sure that outside request is made
 * only once per round. Sorting drains the source, reorders m_rows through an index permutation,
 * and moves persistent indexes so selections follow their rows.
 */
#include "text_table_model.h"

#include <algorithm>
#include <limits>
#include <numeric>

TTextTableModel::TTextTableModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void TTextTableModel::setHeaders(const QStringList& headers)
{
    // A reset, because the column count can change.
    beginResetModel();
    m_headers = headers;
    endResetModel();
}

void TTextTableModel::setNumericColumn(int column)
{
    // Only adds; nothing removes a column again. It takes effect at the next sort.
    m_numeric.insert(column);
}

void TTextTableModel::setRows(QList<QStringList> rows, std::unique_ptr<TRowSource> rest)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_rest = std::move(rest);
    m_requestMore = nullptr;
    m_moreLater = m_moreAsked = false;
    // Tops m_rows up to one batch from the source; with kBatch or more rows given, the count is
    // not positive and nothing is taken. For example, 100 rows plus a source of 156 shows 256.
    takeFromSource(kBatch - int(m_rows.size()));
    m_shown = std::min(kBatch, int(m_rows.size()));
    endResetModel();
}

void TTextTableModel::setRowsLater(QList<QStringList> rows, bool more,
                                   std::function<void()> requestMore)
{
    // setRows clears m_requestMore, so the callback is stored after it.
    setRows(std::move(rows));
    m_requestMore = std::move(requestMore);
    // A true `more` without a callback is treated as no more rows.
    m_moreLater = more && m_requestMore;
}

void TTextTableModel::appendRows(const QList<QStringList>& rows, bool more)
{
    // Lets canFetchMore offer a further request once this answer has arrived.
    m_moreAsked = false;
    m_moreLater = more && m_requestMore;
    m_rows << rows;
    const int shown = int(m_rows.size());
    // Appended rows are all shown at once, not in batches; an empty answer only updates the flags.
    if (shown == m_shown)
        return;
    beginInsertRows(QModelIndex(), m_shown, shown - 1);
    m_shown = shown;
    endInsertRows();
}

void TTextTableModel::takeFromSource(int count)
{
    if (!m_rest || count <= 0)
        return;
    const QList<QStringList> more = m_rest->take(count);
    m_rows << more;
    // A short answer drops the source. A source that ends on an exact count is asked once more and
    // dropped on its empty answer.
    if (more.size() < count)
        m_rest.reset();
}

QStringList TTextTableModel::rowAt(int row) const
{
    // An index out of range gives an empty row, still padded to the header count.
    QStringList cells = row >= 0 && row < m_rows.size() ? m_rows.at(row) : QStringList();
    while (cells.size() < m_headers.size())
        cells << QString();
    return cells;
}

int TTextTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_shown;
}

int TTextTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_headers.size());
}

QVariant TTextTableModel::data(const QModelIndex& index, int role) const
{
    // m_rows may hold rows past m_shown that the view has not been given yet. value() returns an
    // empty text for a cell past the row's end.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_shown)
        return QVariant();
    return m_rows.at(index.row()).value(index.column());
}

bool TTextTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if ((role != Qt::EditRole && role != Qt::DisplayRole) || !index.isValid() ||
        index.row() >= m_shown || index.column() >= m_headers.size())
        return false;
    QStringList& cells = m_rows[index.row()];
    // Pads a short row so the edited column exists.
    while (cells.size() <= index.column())
        cells << QString();
    cells[index.column()] = value.toString();
    Q_EMIT dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

QVariant TTextTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    return m_headers.value(section);
}

bool TTextTableModel::canFetchMore(const QModelIndex& parent) const
{
    // There are three reasons for more: rows held but not shown, a source still open, or an
    // outside request not yet made.
    return !parent.isValid() &&
           (m_shown < m_rows.size() || m_rest || (m_moreLater && !m_moreAsked));
}

void TTextTableModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    // The outside request is made only when everything local is shown and the source is gone.
    // m_moreAsked blocks repeats until appendRows.
    if (m_shown == m_rows.size() && !m_rest && m_moreLater) {
        m_moreAsked = true;
        m_requestMore();
        return;
    }
    // Fills m_rows to m_shown + kBatch. With 256 shown and 300 held, 212 are taken, and then 256
    // more are shown.
    takeFromSource(m_shown + kBatch - int(m_rows.size()));
    const int more = std::min(kBatch, int(m_rows.size()) - m_shown);
    if (more <= 0)
        return;
    beginInsertRows(QModelIndex(), m_shown, m_shown + more - 1);
    m_shown += more;
    endInsertRows();
}

void TTextTableModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= m_headers.size())
        return;
    // Drains the source completely. Rows still to arrive through requestMore are not part of this
    // sort.
    takeFromSource(std::numeric_limits<int>::max());
    const bool numeric = m_numeric.contains(column);
    auto less = [&](int a, int b) {
        const QString x = m_rows.at(a).value(column);
        const QString y = m_rows.at(b).value(column);
        // Non-numeric cells in a numeric column read as 0. Text compares by UTF-16 code units.
        return numeric ? x.toLongLong() < y.toLongLong() : x < y;
    };
    QList<int> byRank(m_rows.size());
    std::iota(byRank.begin(), byRank.end(), 0);
    // The descending order uses the reversed comparison, so rows with equal keys keep their
    // earlier order either way.
    if (order == Qt::AscendingOrder)
        std::stable_sort(byRank.begin(), byRank.end(), less);
    else
        std::stable_sort(byRank.begin(), byRank.end(), [&](int a, int b) { return less(b, a); });

    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    QList<QStringList> sorted;
    sorted.reserve(m_rows.size());
    QList<int> newRowOf(m_rows.size());
    for (int i = 0; i < byRank.size(); ++i) {
        sorted << m_rows.at(byRank.at(i));
        // newRowOf maps each old row position to its sorted position for the persistent indexes
        // below.
        newRowOf[byRank.at(i)] = i;
    }
    m_rows = std::move(sorted);
    // The current and selected rows stay with their contents while they are shown.
    const QModelIndexList before = persistentIndexList();
    for (const QModelIndex& old : before) {
        const int row = newRowOf.value(old.row(), -1);
        changePersistentIndex(old,
                              row >= 0 && row < m_shown ? index(row, old.column()) : QModelIndex());
    }
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
