#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>

// The rows of a list still to come from a reader that hands them out a few at a time.
class TRowSource
{
public:
    virtual ~TRowSource() = default;
    // Up to `count` more rows; fewer at the end.
    virtual QList<QStringList> take(int count) = 0;
};

// The rows of a long list as texts, handed to the view as it shows them: the view asks for
// more rows (canFetchMore/fetchMore) as it scrolls, so a list of 100,000 rows is on screen as
// fast as its first rows, and no cell exists before it is drawn. The rows may all be given at
// once, or the first ones with a source of the rest, which the model takes from as the view
// asks for more; a sort by a column header first takes every row, so it concerns the whole
// result.
class TTextTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // Rows handed to the view at a time.
    static constexpr int kBatch = 256;

    explicit TTextTableModel(QObject* parent = nullptr);

    void setHeaders(const QStringList& headers);
    // A column sorted as whole numbers instead of texts.
    void setNumericColumn(int column);
    // Replaces every row with `rows` followed by those `rest` hands out; the view first gets
    // the first batch.
    void setRows(QList<QStringList> rows, std::unique_ptr<TRowSource> rest = nullptr);
    // Replaces every row with `rows`, whose followers are read elsewhere (on another thread):
    // while `more` is set, the view's wish for further rows calls `requestMore`, once until
    // appendRows brings them. A sort concerns the rows at hand.
    void setRowsLater(QList<QStringList> rows, bool more, std::function<void()> requestMore);
    // The rows requestMore asked for, shown at once; `more`: further rows are still to come.
    void appendRows(const QList<QStringList>& rows, bool more);
    // The cells of a row (empty texts up to the column count when the row is shorter).
    QStringList rowAt(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Replaces the text of a shown cell (edit and display role).
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    // Sorts every row, stably; the view keeps as many rows as it had. A column below 0
    // keeps the order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    QStringList m_headers;
    QSet<int> m_numeric;
    // Takes up to `count` more rows from the source; it is dropped at its end.
    void takeFromSource(int count);

    QList<QStringList> m_rows;
    std::unique_ptr<TRowSource> m_rest;
    int m_shown = 0;
    // Rows read elsewhere: asked for through m_requestMore while m_moreLater is set.
    std::function<void()> m_requestMore;
    bool m_moreLater = false;
    bool m_moreAsked = false;
};
