#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// Reads back what a test needs of an Office Open XML workbook: the files inside the zip
// container and the cells, column widths and number formats of its first sheet.
namespace XlsxCells {

struct Cell
{
    QString type;  // the cell's t attribute: "inlineStr", "s", "str" or "" (a number)
    QString value; // the text, or the number as written
    int style = 0; // the s attribute
};

struct Sheet
{
    bool ok = false;
    QMap<QString, Cell> cells;       // by reference, "A1"
    QMap<int, double> widths;        // by column number, 1 is A
    QMap<int, int> columnStyles;     // by column number
    QMap<int, QString> styleFormats; // cell style index -> number format code
    int lastRow = 0;
};

// One member of a zip file, inflated; empty when it is missing.
QByteArray zipMember(const QString& zipPath, const QString& name);

Sheet readFirstSheet(const QString& path);

} // namespace XlsxCells
