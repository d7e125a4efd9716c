// Printing and export of the screens' data: the grid chooser, the column
// chooser with its settings in "gridprint.ini", the grid export procedure, and
// report printing through the report library "Folioprint".
#pragma once

#include "Query.h"
#include "widgets/DataGrid.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVector>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace htsys {

namespace ui {
class RadioGroup;
}

// "选择打印的数据": one line per candidate grid (its name).
class TfrmSelectGrid : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSelectGrid(const QStringList &gridNames, QWidget *parent = nullptr);

    QListWidget *ListBox1;
    QPushButton *BitBtn1; // "确定[&O]"
    QPushButton *BitBtn2; // "取消[&C]"

public slots:
    void BitBtn1Click();
    void BitBtn2Click();
};

// "打印列选择": which columns of a grid are exported, their captions and widths,
// the sheet title, orientation, row height and font size, kept per screen and grid.
class TfrmCol : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmCol(ui::DataGrid *grid, QWidget *parent = nullptr);

    QListWidget *CLB;
    QLineEdit *EdtFieldName;
    QLineEdit *EdtFieldTitle;
    QLineEdit *LabeledEdit1; // column width
    QLineEdit *LabeledEdit2; // sheet title
    ui::RadioGroup *RadioGroup1;
    QLineEdit *Edit1;     // row height
    QComboBox *ComboBox1; // font size
    QPushButton *btnSelectAll;
    QPushButton *btnSelectNone;
    QPushButton *btnPreview;
    QPushButton *btnOk;
    QPushButton *btnCancel;

    // The export specification of the ticked columns, in list order.
    QString columnSpec() const;

public slots:
    void FormShow();
    void CLBClick();
    void StoreEdits();
    void SelectAllClick();
    void SelectNoneClick();
    void PreviewClick();
    void OkClick();
    void CancelClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Column
    {
        QString fieldName;
        QString caption;
        int width = 0;
    };
    // False (after telling the operator) when no column is ticked.
    bool requireTickedColumn() const;
    void loadSettings();

    QPointer<ui::DataGrid> grid;
    QString section;
    QVector<Column> columns;
    int current = -1;
    bool shown = false;
};

// The chosen grid: 1 + its index on "确定[&O]", -1 on "取消[&C]", 0 when the
// chooser was closed otherwise.
int ChoosePrintGrid(const QList<ui::DataGrid *> &grids);
// 0 for a missing grid or one whose data set is closed or empty; otherwise the
// result of the column chooser (1 when its settings were saved).
int ShowColumnPrintDialog(ui::DataGrid *grid);
// How a screen's export button finds its grid, its settings and its title.
struct GridExportVariant
{
    // The screen's one grid, or every grid of the form that shows rows (the operator
    // picks one when there are several).
    ui::DataGrid *fixedGrid = nullptr;
    // The screen's settings file, "grid.ini" or "gridprint.ini". The export reads what
    // the column chooser stored in "gridprint.ini"; a "grid.ini" screen falls back to
    // its own file while the chooser has stored no title for the grid.
    QString settingsFile = QStringLiteral("gridprint.ini");
    // The column chooser every time, or only while no title is stored.
    bool alwaysAsk = false;
    // The operator's unit name before the stored title.
    bool unitNameTitle = true;
};
// The export steps of a screen: pick the grid, ask for the columns when needed (or
// always), export with the stored settings.
void exportGrids(QWidget *form, const GridExportVariant &variant);
// Exports a grid of the form (the operator picks one when there are several) to a
// spreadsheet with the settings of "gridprint.ini", asking for them the first time.
void ExportGrids(QWidget *form);

// One call of the report library's FR_PrintRpt (preview when flag, else printer).
// False when the library is missing or the report was not printed.
bool CallReportPrint(const QString &fileName, const QList<db::Query *> &dataSets,
                     const QStringList &lines, bool flag);
// One call of FR_FileReport (design mode when flag, else a PDF file).
void CallReportFile(const QString &fileName, const QList<db::Query *> &dataSets,
                    const QStringList &lines, bool flag);

// The report parameter lines "name >>> value" of the form and list reports.
QStringList reportParameterLines(bool listReport);

// Prints the form's open data sets with the template reportName + ".fr3" (the
// form's caption when reportName is empty). Mode 1 opens the template designer;
// otherwise the output mode (1 for source 9, else display option 21) chooses
// preview (0), printer (1) or file (2).
void PrintFormReport(QWidget *form, int mode, int source, const QString &reportName,
                     const QString &unused1 = QString(), const QString &unused2 = QString());
// Prints the given data sets with reportName + ".fr3" ("医保发票打印NEW1" when empty).
void PrintListReport(const QList<db::Query *> &dataSets, int mode, int outputMode,
                     const QString &reportName, const QString &unused = QString());

} // namespace htsys
