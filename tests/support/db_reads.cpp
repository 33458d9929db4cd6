/*
 * Opens a query with bound values and reads it back, as one whole number or as all rows. Each read
 * closes the query afterwards, so one FbQuery can serve the next read.
 */
#include "db_reads.h"

#include "fb_client.h"

namespace {

// Binds the values in list order before the query opens.
void openWith(FbQuery& q, const QString& sql, const QVariantList& values)
{
    q.setSql(sql);
    for (const QVariant& v : values)
        q.bind(v);
    q.open();
}

} // namespace

namespace DbReads {

int count(FbQuery& q, const QString& sql, const QVariantList& values)
{
    openWith(q, sql, values);
    const int n = q.field(0).asInt();
    q.close();
    return n;
}

QList<QVariantList> rows(FbQuery& q, const QString& sql, const QVariantList& values)
{
    openWith(q, sql, values);
    QList<QVariantList> result;
    for (; !q.eof(); q.next()) {
        QVariantList row;
        for (int i = 0; i < q.fieldCount(); ++i)
            row << q.field(i).value();
        result << row;
    }
    q.close();
    return result;
}

} // namespace DbReads
