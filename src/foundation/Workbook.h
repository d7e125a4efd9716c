// The cells of a spreadsheet workbook's first sheet, read as text: .xls workbooks through
// the distribution's BIFF reader (libfreexl) in a program run apart with limits on its memory
// and time (htsys-xlsread, beside the module), .xlsx workbooks as their zip (libzip) with the
// sheet and its shared texts read by Qt's XML reader. Dates and formats are not applied: a
// number reads as its value ("12.5"), a text as itself. What is read is bounded: the sheet's
// size the formats allow (1048576 rows, 16384 columns), the unpacked size of an .xlsx
// member, and what is held: the cells and an .xlsx workbook's shared texts, in number and in
// the bytes of their texts. A workbook beyond them is refused with the bound it passed.
#pragma once

#include <QHash>
#include <QList>
#include <QString>

class QIODevice;

namespace htsys {

class Workbook
{
public:
    // Reads the first sheet of the file (by its content: an .xls compound file or an .xlsx
    // zip, whatever the extension). False with the reason in error.
    bool open(const QString &path, QString *error = nullptr);
    // The number of the last row that holds a value (1 for the first row); 0 when none.
    int lastRow() const { return rows; }
    // The numbers of the rows that hold a value, ascending.
    QList<int> rowsWithValues() const;
    // The text of a cell, rows and columns counted from 1; empty for an empty cell.
    QString cellText(int row, int column) const;

private:
    bool openXls(const QString &path, QString *error);
    bool openXlsx(const QString &path, QString *error);
    // The shared texts of an .xlsx workbook, in order, counted in what is held; false with the
    // bound when they pass it (reading stops there).
    bool readSharedTexts(QIODevice *xml, QStringList *texts, QString *error);
    // False with the reason when the cell lies beyond the sheet or too much is held. A shared
    // text is counted where it was read, not again in each cell that shows it.
    bool setCell(qint64 row, qint64 column, const QString &text, QString *error,
                 bool sharedText = false);
    // Adds a text's bytes to what is held; false with the bound when that passes it.
    bool holdBytes(const QString &text, QString *error);
    void clear();

    QHash<qint64, QString> cells;
    int rows = 0;
    qsizetype sharedTexts = 0; // held beside the cells
    qint64 heldBytes = 0;      // of the texts held
};

// The largest sheet the workbook formats hold; the most cells a workbook may hand over, the
// shared texts of an .xlsx workbook counted with them, and the most bytes their texts hold.
constexpr int WorkbookMaxRows = 1048576;
constexpr int WorkbookMaxColumns = 16384;
constexpr int WorkbookMaxCells = 1000000;
constexpr qint64 WorkbookMaxTextBytes = 64ll << 20;
// The largest unpacked member of an .xlsx workbook that is read.
constexpr qint64 WorkbookMaxMemberBytes = 64ll << 20;

// A cell reference's column ("B3" gives 2, "AA10" 27); 0 when it has no letters;
// WorkbookMaxColumns + 1 for any column beyond the last.
int workbookColumnOfReference(const QString &reference);
// A cell's reference from its row and column ("B3").
QString workbookCellReference(qint64 row, qint64 column);

} // namespace htsys
