#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QSet>
#include <QStringList>

// The rows of a long list as texts, handed to the view as it shows them: the view asks for
// more rows (canFetchMore/fetchMore) as it scrolls, so a list of 100,000 rows is on screen as
// fast as its first rows, and no cell exists before it is drawn. Every row is held, so the
// count, the chosen row and a sort by a column header always concern the whole result.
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
    // Replaces every row; the view first gets the first batch.
    void setRows(QList<QStringList> rows);
    // Every row of the list, shown or not yet.
    int totalRows() const { return int(m_rows.size()); }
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
    QList<QStringList> m_rows;
    int m_shown = 0;
};
