// The cells of a spreadsheet workbook's first sheet, read as text: .xls workbooks through
// the distribution's BIFF reader (libfreexl), .xlsx workbooks as their zip (libzip) with the
// sheet and its shared texts read by Qt's XML reader. Dates and formats are not applied: a
// number reads as its value ("12.5"), a text as itself.
#pragma once

#include <QHash>
#include <QString>

namespace htsys {

class Workbook
{
public:
    // Reads the first sheet of the file (by its content: an .xls compound file or an .xlsx
    // zip, whatever the extension). False with the reason in error.
    bool open(const QString &path, QString *error = nullptr);
    // The number of the last row that holds a value (1 for the first row); 0 when none.
    int lastRow() const { return rows; }
    // The text of a cell, rows and columns counted from 1; empty for an empty cell.
    QString cellText(int row, int column) const;

private:
    bool openXls(const QString &path, QString *error);
    bool openXlsx(const QString &path, QString *error);
    void setCell(int row, int column, const QString &text);

    QHash<qint64, QString> cells;
    int rows = 0;
};

// A cell reference's column ("B3" gives 2, "AA10" 27); 0 when it has no letters.
int workbookColumnOfReference(const QString &reference);

} // namespace htsys
