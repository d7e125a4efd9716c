// Grid services: the module's standard grid look, saved layouts, footers, column
// specifications, the grid menu, code and name lists of drop-downs and radio
// groups, and the export of a data set to a spreadsheet file.
#pragma once

#include "ModuleContext.h"
#include "widgets/DataGrid.h"

#include <QList>
#include <QMetaType>
#include <QString>

#include <functional>

class QAction;
class QComboBox;
class QMenu;
class QWidget;

Q_DECLARE_METATYPE(htsys::TXMBM)

namespace htsys {

namespace ui {
class RadioGroup;
}

// Title buttons with sort marking (local sorting when sortLocally), the fonts,
// record numbers, columns of 180 pixels or more narrowed to 140, the layout saved
// in "Grid.ini", the filter row when showFilterRow, and the indicator menu.
void SetupGrid(ui::DataGrid *grid, bool showFilterRow, bool titleButtons, bool sortLocally);

// Restores the grid's layout from "Grid.ini" of the base folder, section
// gridLayoutSection(grid), and again whenever the grid makes its columns anew.
// Keys (all optional; field names without regard to case):
//   Order=<field>,<field>,...   column order; unlisted columns follow in their order
//   Width.<field>=<pixels>      column width
//   Visible.<field>=1|0         column visibility
//   Sort=<field> [asc|desc]     local sort marker
//   RowHeight=<pixels>          height of the rows
// False when the file has no such section.
bool RestoreGridLayout(ui::DataGrid *grid);
// The owner's class name + "$" + the grid's objectName.
QString gridLayoutSection(const QWidget *grid);
// The class name of the screen that holds a widget: the nearest ancestor whose class
// (namespace left out) is one of the module's forms (named "T..."), else its window's.
QString gridOwnerClassName(const QWidget *widget);

void ShowGridIndicatorMenu(ui::DataGrid *grid);

// Footer rows: mode 1 "条数" and the record count; mode 2 "合计" and valueKind under
// the listed fields; mode 3 both rows. Nothing for a grid of one column.
void SetGridFooter(ui::DataGrid *grid, const QString &fieldList, int mode, int valueKind);

// The seven-item grid menu (tags 101 to 107 in each action's data), owned by owner.
QMenu *CreateGridPopupMenu(QWidget *owner, const std::function<void(QAction *)> &onClick);
// Runs the command of an item of that menu (none of them does anything here).
void DoGridPopupCommand(QAction *item, ui::DataGrid *grid);

// Applies "title~width%visible$..." to the grid's columns in order. Entries beyond
// the grid's columns are ignored; an entry with a malformed width or visibility
// leaves that part of its column unchanged and makes the result false.
bool ApplyGridColumnSpec(ui::DataGrid *grid, const QString &spec);

TXMBM CreateCodeItem(const QString &code, const QString &name);
// A drop-down item carrying a code item (in its item data).
void addComboCodeItem(QComboBox *combo, const QString &text, const TXMBM &item);
TXMBM comboCodeItem(const QComboBox *combo, int index);
// Fills a drop-down list (no typing) from the open query: text = second column,
// code = first column; selects item 0.
bool FillComboFromQuery(db::Query &query, QComboBox *combo);
// Index of the first item whose code equals code exactly, -1 when none.
int IndexOfComboCode(const QComboBox *combo, const QString &code);
int IndexOfRadioCode(const ui::RadioGroup *group, const QString &code);

// One column of an export specification "caption#field#width|...".
struct ExportColumn
{
    QString caption;
    QString fieldName;
    int width = 10; // characters
};
// Splits a specification the way the host's string extraction does: pieces in
// quotes stay whole, empty pieces are dropped.
QList<ExportColumn> parseExportColumnSpec(const QString &spec);
QStringList extractStrings(const QString &text, QChar delimiter);

struct SheetLayout
{
    QString title;
    bool landscape = false;
    bool pageView = false; // opens in the page layout view (the print preview)
    double rowHeight = 18;
    int fontSize = 10;
};
// Writes the rows of the data set into an .xlsx file: the title merged across row 1,
// captions in row 2, one row per record from row 3. Two-level captions
// ("其中|自费金额") take rows 2 and 3, the upper text merged over the neighbouring
// columns that share it, and the records start in row 4. Columns are text ("@") or
// numbers (centred) by the field's type; every cell of captions and data framed.
// Written through a temporary file; false with the reason in error.
bool writeDataSetSheet(const db::Query &dataSet,
                       const QList<ExportColumn> &columns,
                       const SheetLayout &layout,
                       const QString &path,
                       QString *error);

// Asks where to save the workbook of an open, non-empty data set, writes it and opens
// it with the desktop's spreadsheet program. Orientation "1" (or "横向", "landscape")
// is landscape; print preview opens the sheet in its page layout view.
bool ExportDataSetToExcel(db::Query *dataSet,
                          const QString &columnSpec,
                          const QString &title,
                          const QString &orientation,
                          bool printPreview,
                          double rowHeight,
                          int fontSize);

} // namespace htsys
