/*
 * Configures the module's data grids, restores their saved layouts and footers, fills combo boxes
 * with code items, and exports a query to an Excel workbook. Layouts come from a Grid.ini section
 * named after the grid's owner screen and the grid's object name. Both the layout and the footer
 * are applied once and then re-applied each time the grid emits columnsReset, since a grid made
 * before its query rebuilds its columns when rows arrive. Export parses a column spec, writes the
 * title, the caption rows and the records to a temporary xlsx in the target's directory, and only
 * then moves it over the target.
 */
#include "GridServices.h"

#include "FormRegistry.h"
#include "TextRoutines.h"

#include "AppPaths.h"
#include "Dialogs.h"
#include "IniFile.h"
#include "os/OsServices.h"
#include "widgets/MemTable.h"
#include "widgets/RadioGroup.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QUuid>

#include <xlsxwriter.h>

namespace htsys {

namespace {

const QString GridLayoutFile = QStringLiteral("Grid.ini");




// The text is trimmed and accepts "1" or "True" and "0" or "False", in any case. Anything else, an
// empty text included, sets ok to false and leaves the caller's value as it was.
bool parseBoolText(const QString &text, bool *ok)
{
    const QString t = text.trimmed();
    *ok = true;
    if (t == QLatin1String("1") || t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t == QLatin1String("0") || t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    *ok = false;
    return false;
}

void applyLayout(ui::DataGrid *grid, const IniFile &ini, const QString &section)
{
    // Order lists field names separated by commas; each field found is moved to the next place,
    // from the left.
    const QStringList order = ini.readString(section, QStringLiteral("Order"))
                                  .split(QLatin1Char(','), Qt::SkipEmptyParts);
    int place = 0;
    for (const QString &name : order) {
        const int c = grid->columnOfField(name.trimmed());
        // A field that is unknown, or already placed earlier (say, named twice), is skipped. With
        // columns a, b, c and Order "b,a", b moves from 1 to 0 and a then stays at 1.
        if (c < 0 || c < place)
            continue;
        grid->moveColumn(c, place++);
    }
    for (int c = 0; c < grid->columnCount(); ++c) {
        ui::GridColumn &col = grid->column(c);
        const QString field = col.fieldName;
        // A width missing or not above 0 leaves the column's width unchanged.
        const int width = ini.readInteger(section, QStringLiteral("Width.") + field, -1);
        if (width > 0)
            col.width = width;
        const QString visible = ini.readString(section, QStringLiteral("Visible.") + field);
        bool ok = false;
        const bool shown = parseBoolText(visible, &ok);
        // A missing or unreadable Visible entry leaves the column's visibility unchanged.
        if (ok)
            col.visible = shown;
    }
    // Widths and visibility take effect only here, after every column has been changed.
    grid->applyColumns();
    const int rowHeight = ini.readInteger(section, QStringLiteral("RowHeight"), 0);
    if (rowHeight > 0)
        grid->verticalHeader()->setDefaultSectionSize(rowHeight);
    // Sort has the form "field desc" or "field"; any second word other than desc sorts ascending,
    // and an unknown field does not sort at all.
    const QStringList sort = ini.readString(section, QStringLiteral("Sort"))
                                 .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (!sort.isEmpty()) {
        const int c = grid->columnOfField(sort.first());
        const bool descending
            = sort.size() > 1
              && sort.at(1).compare(QLatin1String("desc"), Qt::CaseInsensitive) == 0;
        if (c >= 0)
            grid->sortByColumn(c, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    }
}

} // namespace

QString gridOwnerClassName(const QWidget *widget)
{
    if (!widget)
        return QString();
    // The search starts at the parent, so the nearest enclosing screen whose class name looks like
    // a form gives the name; with none, the top window's class name is used.
    for (const QWidget *w = widget->parentWidget(); w; w = w->parentWidget()) {
        const QString name = plainClassName(w);
        if (isFormClassName(name))
            return name;
    }
    return plainClassName(widget->window());
}

QString gridLayoutSection(const QWidget *grid)
{
    // For example, a grid named DBGridEh1 inside TfrmX has the section "TfrmX$DBGridEh1".
    return gridOwnerClassName(grid) + QLatin1Char('$') + grid->objectName();
}

bool RestoreGridLayout(ui::DataGrid *grid)
{
    if (!grid)
        return false;
    const IniFile ini(AppPaths::file(GridLayoutFile));
    const QString section = gridLayoutSection(grid);
    // Section names are matched without regard to case; a grid with no saved section is left as it
    // is, and false is returned.
    if (!ini.sections().contains(section, Qt::CaseInsensitive))
        return false;
    applyLayout(grid, ini, section);
    // Columns made anew from the query's fields take the layout again.
    if (!grid->property("htsysLayoutFollows").toBool()) {
        grid->setProperty("htsysLayoutFollows", true);
        QObject::connect(grid, &ui::DataGrid::columnsReset, grid, [grid] {
            // The file is read again on each reset, so the layout applied is the one saved most
            // recently.
            const IniFile again(AppPaths::file(GridLayoutFile));
            applyLayout(grid, again, gridLayoutSection(grid));
        });
    }
    return true;
}

void ShowGridIndicatorMenu(ui::DataGrid *grid)
{
    if (grid)
        grid->setIndicatorMenuEnabled(true);
}

void SetupGrid(ui::DataGrid *grid, bool showFilterRow, bool titleButtons, bool sortLocally)
{
    if (!grid)
        return;
    Q_UNUSED(titleButtons) // column titles are buttons whatever the caller asks
    grid->horizontalHeader()->setSectionsClickable(true);
    grid->horizontalHeader()->setSortIndicatorShown(true);
    grid->setLocalSort(sortLocally);
    grid->setFrameShape(QFrame::StyledPanel);
    grid->setFont(QFont(QStringLiteral("宋体"), 12));
    grid->horizontalHeader()->setFont(QFont(QStringLiteral("宋体"), 10));
    grid->setShowRecordNumbers(true);
    for (int c = 0; c < grid->columnCount(); ++c)
        if (grid->column(c).width >= 180)
            grid->column(c).width = 140;
    grid->applyColumns();
    RestoreGridLayout(grid);
    if (showFilterRow)
        grid->setFilterRowVisible(true);
    ShowGridIndicatorMenu(grid);
}

namespace {

void applyFooter(ui::DataGrid *grid, const QString &fieldList, int mode, int valueKind)
{
    // A grid with only one column gets no footer.
    if (grid->columnCount() == 1)
        return;
    // Field names are compared in upper case; column 0 carries the label and is never totalled,
    // even when listed.
    const QStringList fields = fieldList.toUpper().split(QLatin1Char(','));
    // Mode 3 uses two footer rows, the count row and the totals row; every other mode uses one.
    const int rows = mode == 3 ? 2 : 1;
    grid->setFooterRowCount(rows);
    const int columns = grid->columnCount();
    auto listed = [&](int c) { return fields.contains(grid->column(c).fieldName.toUpper()); };
    auto setKind = [&](int c, int row, int kind) {
        // Both setters ignore a column the grid does not have.
        if (c < columns)
            grid->column(c).footerKind[row] = kind;
    };
    auto setText = [&](int c, int row, const QString &text) {
        if (c >= columns)
            return;
        grid->column(c).footerKind[row] = 5;
        grid->column(c).footerText[row] = text;
    };
    switch (mode) {
    case 1:
        setText(0, 0, QStringLiteral("条数"));
        setKind(1, 0, 3);
        break;
    case 2:
        setText(0, 0, QStringLiteral("合计"));
        for (int c = 1; c < columns; ++c)
            if (listed(c))
                setKind(c, 0, valueKind);
        break;
    case 3:
        setText(0, 0, QStringLiteral("条数"));
        setText(0, 1, QStringLiteral("合计"));
        setKind(1, 0, 3);
        for (int c = 1; c < columns; ++c)
            if (listed(c))
                setKind(c, 1, valueKind);
        break;
    default:
        break;
    }
    grid->applyColumns();
}

} // namespace

void SetGridFooter(ui::DataGrid *grid, const QString &fieldList, int mode, int valueKind)
{
    if (!grid)
        return;
    applyFooter(grid, fieldList, mode, valueKind);
    // A grid set up before its query makes its columns when the rows come: the footer
    // is laid on them again then.
    grid->setProperty("htsysFooter",
                      QStringList{fieldList, QString::number(mode), QString::number(valueKind)});
    // Connects once per grid; later calls only replace the stored arguments.
    if (!grid->property("htsysFooterFollows").toBool()) {
        grid->setProperty("htsysFooterFollows", true);
        QObject::connect(grid, &ui::DataGrid::columnsReset, grid, [grid] {
            const QStringList args = grid->property("htsysFooter").toStringList();
            // Reads back the three stored strings and re-applies the footer with them.
            if (args.size() == 3)
                applyFooter(grid, args[0], args[1].toInt(), args[2].toInt());
        });
    }
}

QMenu *CreateGridPopupMenu(QWidget *owner, const std::function<void(QAction *)> &onClick)
{
    // The menu belongs to owner and is deleted with it.
    auto *menu = new QMenu(owner);
    const QStringList captions = {QStringLiteral("表格设置"),
                                  QStringLiteral("记录查找"),
                                  QStringLiteral("记录筛选"),
                                  QStringLiteral("分组统计"),
                                  QStringLiteral("导出数据"),
                                  QStringLiteral("图形分析"),
                                  QStringLiteral("打印表格")};
    for (int i = 0; i < captions.size(); ++i) {
        QAction *item = menu->addAction(captions[i]);
        // Items carry 101 to 107 in caption order; DoGridPopupCommand switches on these numbers.
        item->setData(101 + i);
        QObject::connect(item, &QAction::triggered, menu, [item, onClick] {
            // An empty onClick makes the items do nothing.
            if (onClick)
                onClick(item);
        });
    }
    return menu;
}

void DoGridPopupCommand(QAction *item, ui::DataGrid *grid)
{
    Q_UNUSED(grid)
    if (!item)
        return;
    switch (item->data().toInt()) {
    case 101: // grid settings
    case 102: // find
    case 103: // filter
    case 104: // group totals
    case 105: // export
    case 106: // chart
    case 107: // print
    default:
        break;
    }
}

bool ApplyGridColumnSpec(ui::DataGrid *grid, const QString &spec)
{
    if (!grid)
        return false;
    bool allRead = true;
    const QStringList entries = SplitString(spec, QStringLiteral("$"));
    // Each entry is "title~width%visible" for the column at its position, for example "Code~60%1".
    // Entries beyond the grid's columns are ignored.
    for (int i = 0; i < entries.size() && i < grid->columnCount(); ++i) {
        const QString &entry = entries[i];
        const int tilde = entry.indexOf(QLatin1Char('~'));
        ui::GridColumn &col = grid->column(i);
        // Without a tilde the whole entry is the title, and the width and visibility count as
        // unread.
        col.title = tilde < 0 ? entry : entry.left(tilde);
        const QString rest = tilde < 0 ? QString() : entry.mid(tilde + 1);
        const int percent = rest.indexOf(QLatin1Char('%'));
        bool ok = false;
        const int width = (percent < 0 ? rest : rest.left(percent)).trimmed().toInt(&ok);
        // The title is set even when the width or visibility fails to read; any such failure makes
        // the result false.
        if (ok && width >= 0)
            col.width = width;
        else
            allRead = false;
        const bool visible = parseBoolText(percent < 0 ? QString() : rest.mid(percent + 1), &ok);
        if (ok)
            col.visible = visible;
        else
            allRead = false;
    }
    grid->applyColumns();
    return allRead;
}

TXMBM CreateCodeItem(const QString &code, const QString &name)
{
    return TXMBM{code, name};
}

void addComboCodeItem(QComboBox *combo, const QString &text, const TXMBM &item)
{
    combo->addItem(text, QVariant::fromValue(item));
}

TXMBM comboCodeItem(const QComboBox *combo, int index)
{
    if (!combo || index < 0 || index >= combo->count())
        return TXMBM();
    return combo->itemData(index).value<TXMBM>();
}

bool FillComboFromQuery(db::Query &query, QComboBox *combo)
{
    combo->clear();
    combo->setEditable(false);
    // Rewinds the query and leaves it at its end. Field 1 is the shown text and field 0 the code;
    // each item's name is left empty.
    query.first();
    while (!query.eof()) {
        addComboCodeItem(
            combo, query.field(1).asString(), CreateCodeItem(query.field(0).asString(), QString()));
        query.next();
    }
    // The first item is selected, or none when the query gave no rows.
    combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
    return true;
}

int IndexOfComboCode(const QComboBox *combo, const QString &code)
{
    if (!combo)
        return -1;
    for (int i = 0; i < combo->count(); ++i) {
        const QVariant data = combo->itemData(i);
        // Returns the first item whose code matches; items without a code item are skipped.
        if (data.canConvert<TXMBM>() && data.value<TXMBM>().Code == code)
            return i;
    }
    return -1;
}

int IndexOfRadioCode(const ui::RadioGroup *group, const QString &code)
{
    if (!group)
        return -1;
    for (int i = 0; i < group->count(); ++i)
        if (group->itemCode(i).Code == code)
            return i;
    return -1;
}

// Splits at the delimiter outside quotes and drops empty pieces: with '|', the text a|"b|c"||d
// gives a, b|c and d. Single or double quotes may open a quoted part, and a doubled quote inside
// stands for one.
QStringList extractStrings(const QString &text, QChar delimiter)
{
    QStringList out;
    QString piece;
    bool started = false;
    for (int i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text.at(i) == delimiter) {
            if (started && !piece.isEmpty())
                out << piece;
            piece.clear();
            started = false;
            continue;
        }
        const QChar ch = text.at(i);
        if (ch == QLatin1Char('"') || ch == QLatin1Char('\'')) {
            // A quoted part, its doubled quotes standing for one.
            int j = i + 1;
            while (j < text.size()) {
                if (text.at(j) == ch) {
                    if (j + 1 < text.size() && text.at(j + 1) == ch) {
                        piece += ch;
                        j += 2;
                        continue;
                    }
                    break;
                }
                piece += text.at(j++);
            }
            // i is left on the closing quote, and the loop's ++i steps past it; text after the
            // quote joins the same piece, so "a"b gives ab.
            i = j;
            started = true;
            continue;
        }
        piece += ch;
        started = true;
    }
    return out;
}

QList<ExportColumn> parseExportColumnSpec(const QString &spec)
{
    QList<ExportColumn> columns;
    for (const QString &entry : extractStrings(spec, QLatin1Char('|'))) {
        const QStringList parts = extractStrings(entry, QLatin1Char('#'));
        if (parts.isEmpty())
            continue;
        ExportColumn c;
        // Each entry is caption#field#width, for example Name#xm#12; without a field the caption
        // is also the field name, and a missing or non-positive width keeps the default.
        c.caption = parts.value(0);
        c.fieldName = parts.value(1, parts.value(0));
        bool ok = false;
        const int width = parts.value(2).trimmed().toInt(&ok);
        if (ok && width > 0)
            c.width = width;
        columns << c;
    }
    return columns;
}

namespace {

enum class CellKind { Text, Number, General };

CellKind cellKindOf(ui::FieldType type)
{
    switch (type) {
    case ui::FieldType::String:
    case ui::FieldType::Date:
    case ui::FieldType::DateTime:
        return CellKind::Text;
    case ui::FieldType::Integer:
    case ui::FieldType::Float:
    case ui::FieldType::Currency:
        return CellKind::Number;
    default:
        return CellKind::General;
    }
}

// A value that is a number by its own type (a text never is, whatever it looks like).
bool isNumericValue(const QVariant &value)
{
    // Classified by the variant's own type, so the string "12" is not a number here.
    return ui::isNumericType(ui::fieldTypeOfMetaType(value.typeId()));
}

// Excel's built-in text format "@".
constexpr uint8_t TextFormatIndex = 49;

lxw_format *
makeFormat(lxw_workbook *book, int size, bool bold, bool border, uint8_t align, bool text = false)
{
    lxw_format *f = workbook_add_format(book);
    format_set_font_name(f, "宋体");
    format_set_font_size(f, size);
    if (bold)
        format_set_bold(f);
    if (border)
        format_set_border(f, LXW_BORDER_THIN);
    if (align != LXW_ALIGN_NONE)
        format_set_align(f, align);
    // Every cell made with this is centred vertically, whatever its horizontal alignment.
    format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
    if (text)
        format_set_num_format_index(f, TextFormatIndex);
    return f;
}

} // namespace

bool writeDataSetSheet(const db::Query &dataSet,
                       const QList<ExportColumn> &columns,
                       const SheetLayout &layout,
                       const QString &path,
                       QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (columns.isEmpty())
        return fail(QStringLiteral("没有要导出的列"));
    QList<int> fieldColumns;
    QList<CellKind> kinds;
    for (const ExportColumn &c : columns) {
        // Every column must name a field of the data set; the first unknown one fails the whole
        // export before any file is made.
        const int f = dataSet.fieldIndex(c.fieldName);
        if (f < 0)
            return fail(QStringLiteral("数据集中没有字段 %1").arg(c.fieldName));
        fieldColumns << f;
        kinds << cellKindOf(ui::fieldTypeOf(dataSet, f));
    }

    const QFileInfo target(path);
    // The workbook is written under a hidden unique name next to the target, so a failed write
    // leaves an existing target untouched.
    const QString temp = target.absolutePath() + QStringLiteral("/.")
                         + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".xlsx");
    const QByteArray tempName = QFile::encodeName(temp);
    lxw_workbook *book = workbook_new(tempName.constData());
    if (!book)
        return fail(QStringLiteral("无法创建文件 %1").arg(QDir::toNativeSeparators(path)));
    lxw_worksheet *sheet = workbook_add_worksheet(book, nullptr);

    const int last = int(columns.size()) - 1;
    const int rows = dataSet.recordCount();
    // A font size or row height of 0 or below falls back to 10 and 18.
    const int fontSize = layout.fontSize > 0 ? layout.fontSize : 10;
    const double rowHeight = layout.rowHeight > 0 ? layout.rowHeight : 18;

    lxw_format *titleFormat = makeFormat(book, 16, true, false, LXW_ALIGN_CENTER);
    lxw_format *captionFormat = makeFormat(book, fontSize, true, true, LXW_ALIGN_CENTER);
    // The column formats only set the text or centred number format for cells beyond the written
    // ones; the written cells carry their own bordered formats.
    lxw_format *textColumn = workbook_add_format(book);
    format_set_num_format_index(textColumn, TextFormatIndex);
    lxw_format *numberColumn = workbook_add_format(book);
    format_set_align(numberColumn, LXW_ALIGN_CENTER);
    lxw_format *textCell = makeFormat(book, fontSize, false, true, LXW_ALIGN_NONE, true);
    lxw_format *numberCell = makeFormat(book, fontSize, false, true, LXW_ALIGN_CENTER);
    lxw_format *generalCell = makeFormat(book, fontSize, false, true, LXW_ALIGN_NONE);

    // Captions "upper|lower" take two rows: the upper text merged over neighbouring
    // columns that share it, one-level captions merged down over both rows.
    QList<QStringList> levels;
    int captionRows = 1;
    for (const ExportColumn &c : columns) {
        levels << ui::DataGrid::titleLevels(c.caption);
        // captionRows becomes 2 when any caption has two levels; the title is row 0, and the
        // captions take row 1 or rows 1 and 2.
        captionRows = qMax(captionRows, int(levels.last().size()));
    }
    for (int c = 0; c <= last; ++c) {
        lxw_format *columnFormat = kinds[c] == CellKind::Text     ? textColumn
                                   : kinds[c] == CellKind::Number ? numberColumn
                                                                  : nullptr;
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), columns[c].width, columnFormat);
    }
    for (int c = 0; c <= last;) {
        const lxw_col_t col = lxw_col_t(c);
        if (captionRows == 1) {
            worksheet_write_string(sheet, 1, col, levels[c].first().toUtf8().constData(),
                                   captionFormat);
            ++c;
            continue;
        }
        if (levels[c].size() == 1) {
            worksheet_merge_range(sheet, 1, col, 2, col, levels[c].first().toUtf8().constData(),
                                  captionFormat);
            ++c;
            continue;
        }
        int end = c;
        // Neighbouring two-level captions share one merged upper cell while their upper text
        // matches: "Pay|Base" and "Pay|Bonus" give one "Pay" over two columns.
        while (end < last && levels[end + 1].size() == 2
               && levels[end + 1].first() == levels[c].first())
            ++end;
        const QByteArray upper = levels[c].first().toUtf8();
        if (end > c)
            worksheet_merge_range(sheet, 1, col, 1, lxw_col_t(end), upper.constData(),
                                  captionFormat);
        else
            worksheet_write_string(sheet, 1, col, upper.constData(), captionFormat);
        for (int i = c; i <= end; ++i)
            worksheet_write_string(sheet, 2, lxw_col_t(i), levels[i].at(1).toUtf8().constData(),
                                   captionFormat);
        c = end + 1;
    }

    // Records start on the row after the captions: row 2 with one caption row, row 3 with two.
    const int firstRecordRow = 1 + captionRows;
    for (int r = 0; r < rows; ++r) {
        const lxw_row_t row = lxw_row_t(r + firstRecordRow);
        for (int c = 0; c <= last; ++c) {
            const QVariant value = dataSet.valueAt(r, fieldColumns[c]);
            const QString text = ui::DataGrid::displayText(value);
            const lxw_col_t col = lxw_col_t(c);
            // An empty value is written blank with its column's bordered format, so the grid lines
            // stay unbroken.
            if (text.isEmpty()) {
                worksheet_write_blank(sheet,
                                      row,
                                      col,
                                      kinds[c] == CellKind::Text     ? textCell
                                      : kinds[c] == CellKind::Number ? numberCell
                                                                     : generalCell);
                continue;
            }
            bool isNumber = false;
            const double number = text.toDouble(&isNumber);
            // A Number column writes a number only when the shown text parses as one; a General
            // column writes one only when the value's own type is numeric; everything else is
            // written as text.
            if (kinds[c] == CellKind::Number && isNumber)
                worksheet_write_number(sheet, row, col, number, numberCell);
            else if (kinds[c] == CellKind::General && isNumericValue(value))
                worksheet_write_number(sheet, row, col, value.toDouble(), generalCell);
            else
                worksheet_write_string(sheet,
                                       row,
                                       col,
                                       text.toUtf8().constData(),
                                       kinds[c] == CellKind::Number ? numberCell
                                       : kinds[c] == CellKind::Text ? textCell
                                                                    : generalCell);
        }
    }

    worksheet_set_row(sheet, 0, 24, nullptr);
    // Row 0, the title, is 24 high; every caption and record row takes the layout's row height.
    for (int r = 1; r < rows + firstRecordRow; ++r)
        worksheet_set_row(sheet, lxw_row_t(r), rowHeight, nullptr);
    const QByteArray title = layout.title.toUtf8();
    // With several columns the title is merged across all of them.
    if (last > 0)
        worksheet_merge_range(sheet, 0, 0, 0, lxw_col_t(last), title.constData(), titleFormat);
    else
        worksheet_write_string(sheet, 0, 0, title.constData(), titleFormat);

    if (layout.landscape)
        worksheet_set_landscape(sheet);
    else
        worksheet_set_portrait(sheet);
    if (layout.pageView)
        worksheet_set_page_view(sheet);

    const lxw_error closed = workbook_close(book);
    if (closed != LXW_NO_ERROR) {
        // On every failure after creation the temporary file is removed, so no hidden file is left
        // behind.
        QFile::remove(temp);
        return fail(
            QStringLiteral("无法写入文件 %1：%2")
                .arg(QDir::toNativeSeparators(path), QString::fromUtf8(lxw_strerror(closed))));
    }
    // An existing target is removed first, because QFile::rename does not overwrite.
    if (QFile::exists(path) && !QFile::remove(path)) {
        QFile::remove(temp);
        return fail(QStringLiteral("无法覆盖文件 %1").arg(QDir::toNativeSeparators(path)));
    }
    if (!QFile::rename(temp, path)) {
        QFile::remove(temp);
        return fail(QStringLiteral("无法写入文件 %1").arg(QDir::toNativeSeparators(path)));
    }
    return true;
}

bool ExportDataSetToExcel(db::Query *dataSet,
                          const QString &columnSpec,
                          const QString &title,
                          const QString &orientation,
                          bool printPreview,
                          double rowHeight,
                          int fontSize)
{
    // A closed or empty data set exports nothing and opens no file dialog.
    if (!dataSet || !dataSet->isOpen() || dataSet->isEmpty())
        return false;
    QString suggested = title.trimmed();
    // Characters that cannot appear in a file name become underscores, so "a/b:c" suggests
    // "a_b_c.xlsx".
    for (const QChar bad : QStringLiteral("\\/:*?\"<>|"))
        suggested.replace(bad, QLatin1Char('_'));
    if (suggested.isEmpty())
        suggested = QStringLiteral("导出数据");
    QString path = ChooseSaveFile(QStringLiteral("导出到Excel"),
                                  QStringLiteral("Excel 工作簿 (*.xlsx)"),
                                  suggested + QStringLiteral(".xlsx"));
    if (path.isEmpty())
        return false;
    // A name typed without a suffix gets ".xlsx".
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".xlsx");

    SheetLayout layout;
    layout.title = title;
    const QString o = orientation.trimmed();
    // The sheet is landscape for "1", "横向" or "landscape" in any case; any other orientation is
    // portrait.
    layout.landscape = o == QLatin1String("1") || o == QStringLiteral("横向")
                       || o.compare(QLatin1String("landscape"), Qt::CaseInsensitive) == 0;
    layout.pageView = printPreview;
    layout.rowHeight = rowHeight;
    layout.fontSize = fontSize;

    QString error;
    // The wait cursor covers only the write, and it is restored before any error box appears.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool written
        = writeDataSetSheet(*dataSet, parseExportColumnSpec(columnSpec), layout, path, &error);
    QApplication::restoreOverrideCursor();
    if (!written) {
        ShowApiMessageBox(
            QStringLiteral("导出失败：") + error, QStringLiteral("错误"), MB_OK | MB_ICONERROR);
        return false;
    }
    // On success the finished workbook is opened with the system's handler for it.
    os::services().openUrl(QFileInfo(path).absoluteFilePath());
    return true;
}

} // namespace htsys
