/*
 * Lets the operator pick which grid of a screen to print and which of its columns, keeps those
 * choices in "gridprint.ini", exports the grid's data to Excel, and runs report templates through
 * a report library loaded for each call. exportGrids collects the form's grids that have rows,
 * asks with ChoosePrintGrid when there are several, reads the stored keys and shows the column
 * chooser (TfrmCol) when nothing usable is stored, then rereads what the chooser wrote. The
 * chooser and the export share the keys "str$", "bt$", "fx$", "hg$" and "size$" plus the grid's
 * object name, under a section named after the class of the grid's screen. For reports,
 * PrintFormReport and PrintListReport build the template name and parameter lines, runReport picks
 * the call, and withReportLibrary loads the library, hands it the host services, runs the call
 * with a ReportData built for it, then releases and unloads the library.
 */
#include "PrintServices.h"

#include "AppPaths.h"
#include "Dialogs.h"
#include "FormRegistry.h"
#include "GridServices.h"
#include "Idb.h"
#include "ModuleContext.h"
#include "Options.h"
#include "Settings.h"
#include "TextRoutines.h"
#include "os/OsServices.h"
#include "os/SharedLibrary.h"
#include "widgets/MemTable.h"
#include "widgets/RadioGroup.h"

#include "folioprint.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleValidator>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLibrary>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <deque>
#include <vector>

namespace htsys {

namespace {

// Settings file that OkClick writes and exportGrids reads first; each key is a prefix such as
// "str$" followed by the grid's object name.
const QString GridPrintFile = QStringLiteral("gridprint.ini");


// The module's screens are the classes named "T...".
bool isModuleForm(const QObject *o)
{
    // collectOwn uses this to stop at screens embedded in the form.
    return o->isWidgetType() && isFormClassName(plainClassName(o));
}

// The form's own objects of a kind, in creation order; screens embedded in it keep theirs.
template<typename T>
void collectOwn(const QObject *parent, QList<T *> &out)
{
    // Depth first: each child comes before its own descendants, so the order follows the children
    // lists level by level.
    for (QObject *child : parent->children()) {
        // The embedded screen's whole subtree is skipped, not just the screen itself.
        if (isModuleForm(child))
            continue;
        if (auto *t = qobject_cast<T *>(child))
            out << t;
        // Recursion also goes into a matched object, so objects of the same kind nested inside it
        // are collected too.
        collectOwn(child, out);
    }
}

bool hasRows(const ui::DataGrid *grid)
{
    // False for a null grid, a grid without a query, a closed query or an empty one; exportGrids
    // and ShowColumnPrintDialog use it to skip grids with nothing to print.
    return grid && grid->query() && grid->query()->isOpen() && !grid->query()->isEmpty();
}

// Field names go into "caption#field#width|" and through a quote-aware splitter:
// none of those characters may stay in them.
QString cleanFieldName(QString text)
{
    // For example "a|b#c" becomes "abc".
    for (const QChar c : QStringLiteral("|#\"'"))
        text.remove(c);
    return text;
}

// A caption keeps the "|" of a two-level title ("其中|自费金额"); the entry quotes it.
QString cleanCaption(QString text)
{
    // For example "其中|自费金额" stays as it is, while "a#b" becomes "ab".
    for (const QChar c : QStringLiteral("#\"'"))
        text.remove(c);
    return text;
}

QString specCaption(const QString &caption)
{
    // Only a caption holding "|" is wrapped, so "其中|自费金额" goes into the entry as "\"其中|自费金额\"" and
    // "姓名" stays bare.
    return caption.contains(QLatin1Char('|')) ? QLatin1Char('"') + caption + QLatin1Char('"')
                                              : caption;
}

QWidget *dialogParent(QWidget *w)
{
    // Falls back from the widget's window to the host main window and then to the active window,
    // which may itself be null.
    if (w)
        return w->window();
    if (QWidget *main = hostMainWindow())
        return main;
    return QApplication::activeWindow();
}

} // namespace

// ---------------------------------------------------------------------------
// TfrmSelectGrid

TfrmSelectGrid::TfrmSelectGrid(const QStringList &gridNames, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSelectGrid"));
    setWindowTitle(QStringLiteral("选择打印的数据"));
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    // Row i of the list stands for grids[i] of ChoosePrintGrid, since the names are added in that
    // order.
    ListBox1->addItems(gridNames);
    BitBtn1 = new QPushButton(QStringLiteral("确定[&O]"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("取消[&C]"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ListBox1);
    layout->addLayout(buttons);

    connect(BitBtn1, &QPushButton::clicked, this, &TfrmSelectGrid::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TfrmSelectGrid::BitBtn2Click);
    // A double-click acts like the OK button.
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, &TfrmSelectGrid::BitBtn1Click);
}

void TfrmSelectGrid::BitBtn1Click()
{
    // The row is returned plus one, so 0 and the -1 of cancel never name a grid; the third row
    // returns 3. Without a selected current item nothing happens and the dialog stays open.
    const int row = ListBox1->currentRow();
    if (row >= 0 && ListBox1->currentItem() && ListBox1->currentItem()->isSelected())
        done(row + 1);
}

void TfrmSelectGrid::BitBtn2Click()
{
    // exec() returns 0 instead when the dialog is closed with Esc or the window button; callers
    // treat anything below 1 as no choice.
    done(-1);
}

int ChoosePrintGrid(const QList<ui::DataGrid *> &grids)
{
    const QString caption = QStringLiteral("选择打印的数据");
    int result = 0;
    // When respondToCustomDialog answers for this dialog, the result it set is returned and
    // nothing is shown.
    if (respondToCustomDialog(QStringLiteral("TfrmSelectGrid"), caption, &result))
        return result;
    QStringList names;
    for (const ui::DataGrid *grid : grids)
        names << (grid ? grid->objectName() : QString());
    TfrmSelectGrid dialog(names, dialogParent(grids.value(0)));
    return dialog.exec();
}

// ---------------------------------------------------------------------------
// TfrmCol

TfrmCol::TfrmCol(ui::DataGrid *grid, QWidget *parent)
    : QDialog(parent)
    , grid(grid)
{
    setObjectName(QStringLiteral("frmCol"));
    setWindowTitle(QStringLiteral("打印列选择"));

    // One checkable line per grid column; the edits on the right show and change the current
    // line's column.
    CLB = new QListWidget(this);
    CLB->setObjectName(QStringLiteral("CLB"));
    EdtFieldName = new QLineEdit(this);
    EdtFieldName->setObjectName(QStringLiteral("EdtFieldName"));
    EdtFieldName->setReadOnly(true);
    EdtFieldTitle = new QLineEdit(this);
    EdtFieldTitle->setObjectName(QStringLiteral("EdtFieldTitle"));
    LabeledEdit1 = new QLineEdit(this);
    LabeledEdit1->setObjectName(QStringLiteral("LabeledEdit1"));
    // Width in the chooser's units, which are the grid's width divided by 8 (see FormShow).
    LabeledEdit1->setValidator(new QIntValidator(1, 255, LabeledEdit1));
    LabeledEdit2 = new QLineEdit(this);
    LabeledEdit2->setObjectName(QStringLiteral("LabeledEdit2"));
    RadioGroup1 = new ui::RadioGroup(QStringLiteral("方向"), this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    RadioGroup1->setItems({QStringLiteral("纵向"), QStringLiteral("横向")});
    RadioGroup1->setColumns(2);
    RadioGroup1->setItemIndex(0);
    // Row height defaults to 18 and accepts 1 to 409 with two decimals.
    Edit1 = new QLineEdit(QStringLiteral("18"), this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setValidator(new QDoubleValidator(1, 409, 2, Edit1));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    // Font sizes 5 to 18 one by one, then larger steps up to 72; the box stays editable for other
    // values up to 409.
    for (int size = 5; size <= 18; ++size)
        ComboBox1->addItem(QString::number(size));
    for (int size : {20, 24, 28, 32, 36, 40, 48, 60, 72})
        ComboBox1->addItem(QString::number(size));
    ComboBox1->setValidator(new QIntValidator(1, 409, ComboBox1));
    ComboBox1->setCurrentText(QStringLiteral("10"));

    btnSelectAll = new QPushButton(QStringLiteral("全选(&S)"), this);
    btnSelectNone = new QPushButton(QStringLiteral("全不选(&N)"), this);
    btnPreview = new QPushButton(QStringLiteral("预览[&P]"), this);
    btnOk = new QPushButton(QStringLiteral("确定(&O)"), this);
    btnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    btnOk->setDefault(true);

    auto *fields = new QFormLayout;
    fields->addRow(QStringLiteral("字段名"), EdtFieldName);
    fields->addRow(QStringLiteral("标题"), EdtFieldTitle);
    fields->addRow(QStringLiteral("列宽"), LabeledEdit1);
    fields->addRow(QStringLiteral("表标题"), LabeledEdit2);
    fields->addRow(RadioGroup1);
    fields->addRow(QStringLiteral("行高(默认18)"), Edit1);
    fields->addRow(QStringLiteral("字号(默认10)"), ComboBox1);

    auto *top = new QHBoxLayout;
    top->addWidget(CLB, 1);
    top->addLayout(fields, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnSelectAll);
    buttons->addWidget(btnSelectNone);
    buttons->addStretch();
    buttons->addWidget(btnPreview);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);

    // Changing the line first stores the edits into the previous line's column (CLBClick), then
    // loads the new one.
    connect(CLB, &QListWidget::currentRowChanged, this, &TfrmCol::CLBClick);
    // Finishing an edit also stores it, so a changed caption or width is kept without moving to
    // another line.
    connect(EdtFieldTitle, &QLineEdit::editingFinished, this, &TfrmCol::StoreEdits);
    connect(LabeledEdit1, &QLineEdit::editingFinished, this, &TfrmCol::StoreEdits);
    connect(btnSelectAll, &QPushButton::clicked, this, &TfrmCol::SelectAllClick);
    connect(btnSelectNone, &QPushButton::clicked, this, &TfrmCol::SelectNoneClick);
    connect(btnPreview, &QPushButton::clicked, this, &TfrmCol::PreviewClick);
    connect(btnOk, &QPushButton::clicked, this, &TfrmCol::OkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmCol::CancelClick);
}

void TfrmCol::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first show builds the list; showing again keeps the operator's edits and ticks.
    if (!shown)
        FormShow();
}

void TfrmCol::FormShow()
{
    shown = true;
    // Columns are cleared before the list, so a currentRowChanged that clear() may emit finds no
    // column to store into; current is reset for the same reason.
    columns.clear();
    CLB->clear();
    current = -1;
    if (!grid)
        return;
    // The ini section is the class name of the grid's screen, the same one exportGrids reads.
    section = gridOwnerClassName(grid);
    for (int i = 0; i < grid->columnCount(); ++i) {
        const ui::GridColumn &gc = grid->column(i);
        Column c;
        c.fieldName = cleanFieldName(gc.fieldName);
        c.caption = cleanCaption(gc.title);
        // For example a grid width of 96 gives a column width of 12.
        c.width = gc.width / 8;
        columns << c;
        auto *item = new QListWidgetItem(c.caption + QLatin1Char('[') + c.fieldName
                                         + QLatin1Char(']'));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        CLB->addItem(item);
    }
    // Stored settings are applied after every column is listed, because they rename and tick
    // listed lines.
    loadSettings();
    if (CLB->count() > 0)
        CLB->setCurrentRow(0);
}

void TfrmCol::loadSettings()
{
    const QString name = grid->objectName();
    const QString height = ReadIniString(section, QStringLiteral("hg$") + name, GridPrintFile);
    const QString size = ReadIniString(section, QStringLiteral("size$") + name, GridPrintFile);
    // Missing keys fall back to a height of 18 and a font size of 10.
    Edit1->setText(height.isEmpty() ? QStringLiteral("18") : height);
    ComboBox1->setCurrentText(size.isEmpty() ? QStringLiteral("10") : size);
    LabeledEdit2->setText(ReadIniString(section, QStringLiteral("bt$") + name, GridPrintFile));
    // Only a stored 1 selects landscape; a missing key or any other value gives portrait.
    RadioGroup1->setItemIndex(
        ReadIniInteger(section, QStringLiteral("fx$") + name, GridPrintFile) == 1 ? 1 : 0);

    const QString spec = ReadIniString(section, QStringLiteral("str$") + name, GridPrintFile);
    // Each stored entry is matched to the first column with the same field name, ignoring case;
    // entries naming no listed column are dropped, and only matched columns end up ticked.
    for (const ExportColumn &entry : parseExportColumnSpec(spec)) {
        for (int i = 0; i < columns.size(); ++i) {
            if (columns[i].fieldName.compare(entry.fieldName, Qt::CaseInsensitive) != 0)
                continue;
            // An empty stored caption keeps the grid's title, while the stored width always
            // replaces the grid's width.
            if (!entry.caption.isEmpty())
                columns[i].caption = entry.caption;
            columns[i].width = entry.width;
            CLB->item(i)->setText(columns[i].caption + QLatin1Char('[') + columns[i].fieldName
                                  + QLatin1Char(']'));
            CLB->item(i)->setCheckState(Qt::Checked);
            break;
        }
    }
}

void TfrmCol::CLBClick()
{
    // The edits belong to the line that was selected before.
    StoreEdits();
    // When the list is empty or cleared the row is -1, so current becomes -1 and the edits are
    // left as they are.
    current = CLB->currentRow();
    if (current < 0 || current >= columns.size()) {
        current = -1;
        return;
    }
    const Column &c = columns[current];
    EdtFieldName->setText(c.fieldName);
    EdtFieldTitle->setText(c.caption);
    LabeledEdit1->setText(QString::number(c.width));
}

void TfrmCol::StoreEdits()
{
    if (current < 0 || current >= columns.size())
        return;
    Column &c = columns[current];
    // cleanCaption keeps "|", so a two-level title can be typed here.
    const QString caption = cleanCaption(EdtFieldTitle->text()).trimmed();
    // A blank caption would shift the pieces of the stored entry: the field name stands in.
    c.caption = caption.isEmpty() ? c.fieldName : caption;
    bool ok = false;
    const int width = LabeledEdit1->text().trimmed().toInt(&ok);
    // A blank, non-numeric, zero or negative width leaves the column's previous width.
    if (ok && width > 0)
        c.width = width;
    if (QListWidgetItem *item = CLB->item(current))
        item->setText(c.caption + QLatin1Char('[') + c.fieldName + QLatin1Char(']'));
}

void TfrmCol::SelectAllClick()
{
    for (int i = 0; i < CLB->count(); ++i)
        CLB->item(i)->setCheckState(Qt::Checked);
}

void TfrmCol::SelectNoneClick()
{
    for (int i = 0; i < CLB->count(); ++i)
        CLB->item(i)->setCheckState(Qt::Unchecked);
}

// Ticked columns in list order, for example "姓名#XM#12|\"其中|自费\"#ZF#10|"; with no column ticked the
// result is empty.
QString TfrmCol::columnSpec() const
{
    QString spec;
    for (int i = 0; i < CLB->count() && i < columns.size(); ++i) {
        if (CLB->item(i)->checkState() != Qt::Checked)
            continue;
        const Column &c = columns[i];
        spec += specCaption(c.caption) + QLatin1Char('#') + c.fieldName + QLatin1Char('#')
                + QString::number(c.width) + QLatin1Char('|');
    }
    return spec;
}

bool TfrmCol::requireTickedColumn() const
{
    for (int i = 0; i < CLB->count(); ++i)
        if (CLB->item(i)->checkState() == Qt::Checked)
            return true;
    // Only shows the warning; the caller must stop itself when false comes back.
    ShowMessageBox(QStringLiteral("请至少勾选一列！"), QStringLiteral("提示"),
                   QStringLiteral("wring"), 1);
    return false;
}

void TfrmCol::PreviewClick()
{
    // The edit in progress may not have sent editingFinished yet, so it is stored before the spec
    // is built.
    StoreEdits();
    if (!grid || !requireTickedColumn())
        return;
    // The preview writes nothing to the ini file; the title gets the unit name in front, the
    // orientation goes as "0" or "1", and an empty height converts to 0.
    ExportDataSetToExcel(grid->query(), columnSpec(),
                         ctx().UserInfo.unit_name + LabeledEdit2->text(),
                         QString::number(RadioGroup1->itemIndex()), true,
                         Edit1->text().toDouble(), ComboBox1->currentText().toInt());
}

void TfrmCol::OkClick()
{
    StoreEdits();
    if (!grid || !requireTickedColumn())
        return;
    const QString name = grid->objectName();
    // All six keys of the grid are written together, so exportGrids finds a complete set after an
    // OK.
    WriteIniString(section, QStringLiteral("str$") + name, columnSpec(), GridPrintFile);
    WriteIniString(section, QStringLiteral("bt$") + name, LabeledEdit2->text(), GridPrintFile);
    WriteIniString(section, QStringLiteral("grid$") + name, name, GridPrintFile);
    // qMax turns -1 (no radio item chosen) into portrait.
    WriteIniInteger(section, QStringLiteral("fx$") + name, qMax(0, RadioGroup1->itemIndex()),
                    GridPrintFile);
    WriteIniString(section, QStringLiteral("hg$") + name, Edit1->text().trimmed(), GridPrintFile);
    WriteIniString(section, QStringLiteral("size$") + name, ComboBox1->currentText().trimmed(),
                   GridPrintFile);
    // 1 is the only result after which exportGrids rereads the settings and exports.
    done(1);
}

void TfrmCol::CancelClick()
{
    // 2 means cancel; Esc or the window button give 0 from exec().
    done(2);
}

int ShowColumnPrintDialog(ui::DataGrid *grid)
{
    // Returns 0 without showing anything for a null grid or one without rows.
    if (!hasRows(grid))
        return 0;
    int result = 0;
    if (respondToCustomDialog(QStringLiteral("TfrmCol"), QStringLiteral("打印列选择"), &result))
        return result;
    TfrmCol dialog(grid, dialogParent(grid));
    return dialog.exec();
}

// ---------------------------------------------------------------------------
// Grid export

namespace {

// The five export keys of a grid in a settings file.
struct ExportSettings
{
    // All kept as the text read; the orientation reaches the export unchanged, an empty string
    // when the key is missing.
    QString spec;
    QString title;
    QString orientation;
    QString height;
    QString size;
};

ExportSettings readExportSettings(const QString &section, const QString &grid, const QString &file)
{
    ExportSettings s;
    s.spec = ReadIniString(section, QStringLiteral("str$") + grid, file);
    s.title = ReadIniString(section, QStringLiteral("bt$") + grid, file);
    s.orientation = ReadIniString(section, QStringLiteral("fx$") + grid, file);
    s.height = ReadIniString(section, QStringLiteral("hg$") + grid, file);
    s.size = ReadIniString(section, QStringLiteral("size$") + grid, file);
    // Same defaults as the chooser: height 18, font size 10.
    if (s.height.isEmpty())
        s.height = QStringLiteral("18");
    if (s.size.isEmpty())
        s.size = QStringLiteral("10");
    return s;
}

} // namespace

void exportGrids(QWidget *form, const GridExportVariant &variant)
{
    if (!form)
        return;
    QList<ui::DataGrid *> grids;
    if (variant.fixedGrid) {
        // A fixed grid is taken without the hasRows check.
        grids << variant.fixedGrid;
    } else {
        QList<ui::DataGrid *> all;
        collectOwn(form, all);
        for (ui::DataGrid *grid : all)
            if (hasRows(grid))
                grids << grid;
    }
    // No grid with rows: nothing is shown and nothing exported.
    if (grids.isEmpty())
        return;
    ui::DataGrid *grid = grids.first();
    if (grids.size() > 1) {
        const int chosen = ChoosePrintGrid(grids);
        // Cancel (-1), closing (0) or any result outside 1..size ends the export.
        if (chosen < 1 || chosen > grids.size())
            return;
        grid = grids.at(chosen - 1);
    }

    // The column chooser writes "gridprint.ini" under the class of the grid's screen:
    // the operator's choice is read back from there. A screen of the "grid.ini"
    // variant takes settings kept there only while the chooser has stored none.
    const QString section = gridOwnerClassName(grid);
    const QString name = grid->objectName();
    ExportSettings settings = readExportSettings(section, name, GridPrintFile);
    // An empty title is what counts as nothing stored, so a choice saved with an empty 表标题 leaves
    // the title empty and the chooser comes up again on the next export.
    if (settings.title.isEmpty()
        && variant.settingsFile.compare(GridPrintFile, Qt::CaseInsensitive) != 0) {
        const ExportSettings kept = readExportSettings(section, name, variant.settingsFile);
        if (!kept.title.isEmpty())
            settings = kept;
    }
    if (variant.alwaysAsk || settings.title.isEmpty()) {
        if (ShowColumnPrintDialog(grid) != 1)
            return;
        // After OK the settings are reread from "gridprint.ini" only, replacing any taken from the
        // variant's file.
        settings = readExportSettings(section, name, GridPrintFile);
    }
    // The unit name goes in front of the title only for variants that ask for it, as the preview
    // always does.
    const QString title
        = variant.unitNameTitle ? ctx().UserInfo.unit_name + settings.title : settings.title;
    // Passes false where the preview passes true; a height or size that is not a number converts
    // to 0.
    ExportDataSetToExcel(grid->query(), settings.spec, title, settings.orientation, false,
                         settings.height.toDouble(), settings.size.toInt());
}

void ExportGrids(QWidget *form)
{
    // The default variant: grids found on the form and the default settings handling.
    exportGrids(form, GridExportVariant());
}

// ---------------------------------------------------------------------------
// Report printing

namespace {

using InitExport = void (*)(void *);
using SetHostExport = void (*)(const FolioHost *);
using PrintExport = int (*)(const char *, const FolioDataSetList *, const FolioParamList *, int);
using FileExport = void (*)(const char *, const FolioDataSetList *, const FolioParamList *, int);
using FreeExport = void (*)();

// The data sets and parameter lines in the report library's plain structures; the
// texts live as long as this object.
class ReportData
{
public:
    // Line texts are kept first and params points into lineTexts, which is not changed afterwards.
    ReportData(const QList<db::Query *> &dataSets, const QStringList &lines)
    {
        for (const QString &line : lines)
            lineTexts.push_back(keep(line));
        params.count = int(lineTexts.size());
        params.lines = lineTexts.data();

        // The outer vectors are sized before any set is described, so no later growth moves the
        // inner vectors whose buffers the sets point to.
        columns.resize(size_t(dataSets.size()));
        cells.resize(size_t(dataSets.size()));
        for (int i = 0; i < dataSets.size(); ++i)
            sets.push_back(describe(dataSets.at(i), columns[size_t(i)], cells[size_t(i)], i));
        list.count = int(sets.size());
        list.items = sets.data();
    }

    const FolioDataSetList *dataSets() const { return &list; }
    const FolioParamList *parameters() const { return &params; }

private:
    // A deque keeps earlier elements in place when one is appended, so every pointer handed out
    // stays valid while the object lives.
    const char *keep(const QString &text)
    {
        texts.push_back(text.toUtf8());
        return texts.back().constData();
    }

    // Dates and date-times get fixed formats such as "2024-01-31 08:05:00"; other values use
    // QVariant's own text, and null values are handled by describe.
    static QString cellText(const QVariant &v)
    {
        if (v.typeId() == QMetaType::QDateTime)
            return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (v.typeId() == QMetaType::QDate)
            return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
        return v.toString();
    }

    // The grid that shows a data set gives its columns' titles, widths and visibility.
    static const ui::DataGrid *gridOf(const db::Query *q)
    {
        // Walks up from the query's parent to the first widget, then searches that widget's window
        // for a grid bound to this query; a query with no widget above it gets no grid, and its
        // columns keep the defaults.
        QObject *o = q->parent();
        while (o && !o->isWidgetType())
            o = o->parent();
        if (!o)
            return nullptr;
        const QWidget *top = static_cast<QWidget *>(o)->window();
        for (const ui::DataGrid *grid : top->findChildren<ui::DataGrid *>())
            if (grid->query() == q)
                return grid;
        return nullptr;
    }

    FolioDataSet describe(const db::Query *q, std::vector<FolioColumn> &cols,
                          std::vector<const char *> &values, int index)
    {
        FolioDataSet ds{};
        // A null or unnamed query gets a 1-based name, so the third set when unnamed becomes
        // "DataSet3".
        const QString name = q && !q->objectName().isEmpty()
                                 ? q->objectName()
                                 : QStringLiteral("DataSet%1").arg(index + 1);
        ds.name = keep(name);
        // A null or closed set carries only its name; its counts stay zero from the
        // value-initialisation above.
        if (!q || !q->isOpen()) {
            ds.columns = nullptr;
            ds.cells = nullptr;
            return ds;
        }
        const ui::DataGrid *grid = gridOf(q);
        const QStringList fields = q->fieldNames();
        for (int c = 0; c < fields.size(); ++c) {
            FolioColumn col{};
            col.name = keep(fields.at(c));
            // Without a matching grid column the title is the field name, the column is visible
            // and its width stays 0.
            col.title = col.name;
            col.visible = 1;
            col.numeric = ui::isNumericType(ui::fieldTypeOf(*q, c)) ? 1 : 0;
            const int g = grid ? grid->columnOfField(fields.at(c)) : -1;
            if (g >= 0) {
                const ui::GridColumn &gc = grid->column(g);
                col.title = keep(gc.title.isEmpty() ? fields.at(c) : gc.title);
                // Same division by 8 as the column chooser.
                col.width = gc.width / 8;
                col.visible = gc.visible ? 1 : 0;
            }
            cols.push_back(col);
        }
        const int rows = q->recordCount();
        // Cells are row by row: cell (r, c) sits at r * columnCount + c, so with 3 fields row 2,
        // column 1 is index 7. A null value becomes a null pointer, unlike an empty text.
        values.reserve(size_t(rows) * size_t(fields.size()));
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < fields.size(); ++c) {
                const QVariant v = q->valueAt(r, c);
                values.push_back(v.isNull() ? nullptr : keep(cellText(v)));
            }
        }
        // The pointers are taken only after every push_back, so later appends cannot move what
        // they point to.
        ds.columnCount = int(cols.size());
        ds.columns = cols.data();
        ds.rowCount = rows;
        ds.cells = values.data();
        return ds;
    }

    std::deque<QByteArray> texts;
    std::vector<const char *> lineTexts;
    std::vector<std::vector<FolioColumn>> columns;
    std::vector<std::vector<const char *>> cells;
    std::vector<FolioDataSet> sets;
    // Value-initialised so that with no data sets or no lines the counts are zero.
    FolioDataSetList list{};
    FolioParamList params{};
};

// The module's services as the report library asks for them: its messages go
// through the dialog services, its files open through the operating-system services.
int reportLibraryMessage(void *, const char *text, const char *caption, int flags)
{
    // The library's texts are read as UTF-8 and the dialog's answer is passed back to it.
    return ShowApiMessageBox(QString::fromUtf8(text), QString::fromUtf8(caption), flags);
}

int reportLibraryOpenFile(void *, const char *path)
{
    // 1 when the file was opened, 0 otherwise; the path is decoded with Qt's file-name encoding.
    return os::services().openUrl(QFile::decodeName(path)) ? 1 : 0;
}

// Loads the report library for one call and frees it after.
template<typename Body>
bool withReportLibrary(Body body)
{
    // When the library cannot be found or loaded, the message is shown and false returned without
    // running body.
    const QString path = os::findLibrary(QStringLiteral("Folioprint"));
    QLibrary lib(path);
    if (path.isEmpty() || !lib.load()) {
        ShowApiMessageBox(QStringLiteral("加载DLL文件失败！"), QStringLiteral("系统提示"),
                          MB_OK | MB_ICONERROR);
        return false;
    }
    // Exceptions from setup or from body are swallowed; release and unload still follow, and true
    // is returned whatever body did.
    try {
        // Every export is optional; one that does not resolve is skipped.
        if (auto init = reinterpret_cast<InitExport>(lib.resolve("FR_InitAppHandle")))
            init(dialogParent(nullptr));
        const QByteArray base = AppPaths::baseDir().toUtf8();
        if (auto setHost = reinterpret_cast<SetHostExport>(lib.resolve("FR_SetHost"))) {
            FolioHost host{};
            host.size = int(sizeof(FolioHost));
            host.baseFolder = base.constData();
            host.showMessage = reportLibraryMessage;
            host.openFile = reportLibraryOpenFile;
            setHost(&host);
        }
        // body runs after init and host setup and before the release below.
        body(lib);
    } catch (...) {
    }
    try {
        if (auto release = reinterpret_cast<FreeExport>(lib.resolve("FR_FreeAppHandle")))
            release();
    } catch (...) {
    }
    // Unloaded only after FR_FreeAppHandle had its chance to run.
    lib.unload();
    return true;
}

// Doubles inner quotes, so "O'Neil" becomes "'O''Neil'" and an empty text becomes "''".
QString quoted(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

// Runs one report by mode and output mode; an output mode the library has no
// call for is reported to the operator.
void runReport(const QString &templateName, const QList<db::Query *> &dataSets,
               const QStringList &lines, int mode, int outputMode)
{
    // Mode 1 always writes a file with the flag set, whatever the output mode.
    if (mode == 1) {
        CallReportFile(templateName, dataSets, lines, true);
        return;
    }
    // Output mode 0 prints with the flag set, 1 prints with it clear, 2 writes a file with it
    // clear, as the warning below describes them.
    switch (outputMode) {
    case 0: CallReportPrint(templateName, dataSets, lines, true); break;
    case 1: CallReportPrint(templateName, dataSets, lines, false); break;
    case 2: CallReportFile(templateName, dataSets, lines, false); break;
    default:
        ShowApiMessageBox(QStringLiteral("打印输出方式(%1)无效，应为0(预览)、1(直接打印)或2(输出文件)，"
                                         "请检查参数21的设置！")
                              .arg(outputMode),
                          QStringLiteral("系统提示"), MB_OK | MB_ICONWARNING);
        break;
    }
}

// The report library may change the current folder; it is put back afterwards.
class CurrentFolderGuard
{
public:
    // The folder at construction is put back on destruction, after the report call has returned.
    CurrentFolderGuard() : folder(QDir::currentPath()) {}
    ~CurrentFolderGuard() { QDir::setCurrent(folder); }

private:
    QString folder;
};

} // namespace

bool CallReportPrint(const QString &fileName, const QList<db::Query *> &dataSets,
                     const QStringList &lines, bool flag)
{
    // Stays false when the library does not load, FR_PrintRpt does not resolve, or it returns 0.
    bool printed = false;
    withReportLibrary([&](QLibrary &lib) {
        const auto print = reinterpret_cast<PrintExport>(lib.resolve("FR_PrintRpt"));
        if (!print)
            return;
        // Built inside body so the data exists for the whole call and is freed before the library
        // is released.
        const ReportData data(dataSets, lines);
        // The UTF-8 copy of the name lives until the end of this statement, which covers the call.
        printed = print(fileName.toUtf8().constData(), data.dataSets(), data.parameters(),
                        flag ? 1 : 0)
                  != 0;
    });
    return printed;
}

void CallReportFile(const QString &fileName, const QList<db::Query *> &dataSets,
                    const QStringList &lines, bool flag)
{
    withReportLibrary([&](QLibrary &lib) {
        const auto file = reinterpret_cast<FileExport>(lib.resolve("FR_FileReport"));
        if (!file)
            return;
        const ReportData data(dataSets, lines);
        // Whatever the file call does is not reported back to the caller.
        file(fileName.toUtf8().constData(), data.dataSets(), data.parameters(), flag ? 1 : 0);
    });
}

QStringList reportParameterLines(bool listReport)
{
    const ModuleContext &c = ctx();
    QStringList lines;
    // Each line is "key >>> value" with texts quoted by quoted(); there are ten lines, or fifteen
    // for a list report, with "tcbm" last in both.
    lines << QStringLiteral("SPFL >>> ") + quoted(QString())
          << QStringLiteral("ZD >>> 0")
          << QStringLiteral("RQ >>>") + quoted(c.ReportDate)
          << QStringLiteral("CZY >>> ") + quoted(c.WorkNo)
          << QStringLiteral("user >>> ") + quoted(c.UserInfo.user_name)
          << QStringLiteral("unitname >>> ") + quoted(c.UserInfo.unit_name)
          << QStringLiteral("unitcode >>> ") + quoted(c.UserInfo.unit_code)
          << QStringLiteral("parastr >>> 0")
          << QStringLiteral("zwName >>> ") + quoted(c.UserInfo.user_name);
    if (listReport)
        lines << QStringLiteral("other >>> ") + quoted(QString())
              << QStringLiteral("khh >>> ") + quoted(QString())
              << QStringLiteral("yhzh >>> ") + quoted(QString())
              << QStringLiteral("phone >>> ") + quoted(QString())
              << QStringLiteral("waring >>> ") + quoted(c.ReportWarning);
    lines << QStringLiteral("tcbm >>> ") + quoted(c.UserInfo.area_code);
    return lines;
}

void PrintFormReport(QWidget *form, int mode, int source, const QString &reportName,
                     const QString &, const QString &)
{
    if (!form)
        return;
    CurrentFolderGuard folder;
    try {
        // The template is the report name, or the form's window title when none is given, plus
        // ".fr3"; a title "门诊收费" gives "门诊收费.fr3".
        const QString templateName
            = (reportName.isEmpty() ? form->windowTitle() : reportName) + QStringLiteral(".fr3");
        // q_temp always comes first among the data sets, open or not, while the form's own queries
        // are added only when open.
        db::Query temp(ctx().MainConnection);
        temp.setObjectName(QStringLiteral("q_temp"));

        int outputMode = 0;
        // Source 9 forces direct printing; otherwise display option 21, which the warning of
        // runReport names as parameter 21, chooses. Mode 1 ignores the output mode.
        if (mode != 1)
            outputMode = source == 9 ? 1 : ReadDisplayOption(21);

        QList<db::Query *> dataSets{&temp};
        QList<db::Query *> own;
        // Queries of screens embedded in the form are not collected.
        collectOwn(form, own);
        for (db::Query *q : own)
            if (q->isOpen())
                dataSets << q;
        runReport(templateName, dataSets, reportParameterLines(false), mode, outputMode);
    } catch (...) {
    }
}

void PrintListReport(const QList<db::Query *> &dataSets, int mode, int outputMode,
                     const QString &reportName, const QString &)
{
    CurrentFolderGuard folder;
    try {
        // Without a report name the default template "医保发票打印NEW1.fr3" is used, and the data sets
        // go to the report exactly as given.
        const QString templateName = (reportName.isEmpty() ? QStringLiteral("医保发票打印NEW1")
                                                           : reportName)
                                     + QStringLiteral(".fr3");
        runReport(templateName, dataSets, reportParameterLines(true), mode, outputMode);
    } catch (...) {
    }
}

} // namespace htsys
