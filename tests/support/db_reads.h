#pragma once

#include <QList>
#include <QString>
#include <QVariant>

class FbQuery;

// Reads that tests make to check what the program stored, with bound values.
namespace DbReads {

// The first column of the first row as a whole number (a count).
int count(FbQuery& q, const QString& sql, const QVariantList& values = {});

// Every row, each as its column values.
QList<QVariantList> rows(FbQuery& q, const QString& sql, const QVariantList& values = {});

} // namespace DbReads
