#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

// A database for one test: a file in a temporary folder, opened by the embedded engine,
// created with the program's base tables (optionally reshaped, e.g. into an older layout).
// The folder and the file are removed when the object goes.
class TempDatabase
{
public:
    using Reshape = std::function<QString(const QString& statement)>;

    // Creates the file; `reshape` may rewrite each base statement (return "" to skip it).
    explicit TempDatabase(const Reshape& reshape = {});

    QString path() const { return m_path; }
    QString folder() const { return m_dir.path(); }
    // Makes the settings point the data module at this database (standalone).
    void useInSettings() const;

private:
    QTemporaryDir m_dir;
    QString m_path;
};
