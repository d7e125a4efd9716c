/*
 * Exercises the grid helpers: saved Grid.ini layouts applied by SetupGrid, footer modes, column
 * specs, code lists, the popup menu, export-spec parsing and the Excel export. GridServicesTest
 * builds a four-column query shown in a grid owned by TfrmGridOwner; table-driven tests call SetUp
 * again for each case to put the columns back. TempHome holds Grid.ini and export files,
 * ScriptedDialogs replies to dialogs with queued answers, and RecordingOs lists the files opened.
 * Workbooks are checked by extracting parts with the external unzip tool and matching their XML
 * with regular expressions.
 */
#include "GridServices.h"
#include "Idb.h"
#include "os/OsServices.h"
#include "support/ModuleFixture.h"
#include "support/RecordingOs.h"
#include "widgets/MemTable.h"
#include "widgets/RadioGroup.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QVBoxLayout>

using namespace htsys;
using htsys::ui::DataGrid;
using htsys::ui::GridColumn;

// A screen holding a grid, as the layout section is named after the owner's class.
class TfrmGridOwner : public QWidget
{
    Q_OBJECT
public:
    // Q_OBJECT, with the moc output included at the end of the file, gives the class its own
    // meta-object name; with the object name DBGridEh1 it makes the section
    // [TfrmGridOwner$DBGridEh1] that layouts are read from.
    TfrmGridOwner()
    {
        auto *layout = new QVBoxLayout(this);
        grid = new DataGrid(this);
        grid->setObjectName("DBGridEh1");
        layout->addWidget(grid);
    }
    DataGrid *grid;
};

namespace {


class GridServicesTest : public ::testing::Test
{
protected:
    // Footer tests rely on the sums je 1.10 + 2.25 + 0.05 = 3.40 and sl 2 + 3 + 5 = 10; the widths
    // 200, 179, 180 and 60 are what SetupGrid narrows.
    void SetUp() override
    {
        // "je" as the driver gives a DECIMAL column: exact texts in a Double field.
        rows.setRows({"code", "name", "je", "sl"},
                     {{"001", "甲", "1.10", 2}, {"002", "乙", "2.25", 3}, {"003", "丙", "0.05", 5}},
                     {QMetaType::QString, QMetaType::QString, QMetaType::Double, QMetaType::Int});
        owner.grid->setColumns({column("code", "编码", 200),
                                column("name", "名称", 179),
                                column("je", "金额", 180),
                                column("sl", "数量", 60)});
        owner.grid->setQuery(&rows);
    }

    // Only field name, title and width are set; every other GridColumn member keeps its default.
    static GridColumn column(const QString &field, const QString &title, int width)
    {
        GridColumn c;
        c.fieldName = field;
        c.title = title;
        c.width = width;
        return c;
    }

    // Reads the widths kept in the column descriptors, not the view's.
    QList<int> widths() const
    {
        QList<int> out;
        for (int c = 0; c < owner.grid->columnCount(); ++c)
            out << owner.grid->column(c).width;
        return out;
    }

    test::TempHome home;
    test::ScriptedDialogs dialogs;
    db::Query rows;
    // Members are destroyed in reverse order, so the grid inside owner goes before rows, the query
    // it was given by pointer.
    TfrmGridOwner owner;
};

} // namespace

// Columns of 180 or wider become 140 while 179 and 60 stay; a saved Width replaces this for its
// own column only, so je still narrows in the second case. Field keys and the section name match
// regardless of case, Order puts the listed columns first with the rest in their old order, and
// another owner's section is ignored.
TEST_F(GridServicesTest, SetupNarrowsWideColumnsUnlessALayoutIsSaved)
{
    struct Case
    {
        const char *gridIni;
        QList<int> widths;
        QStringList order;
        QList<bool> visible;
    } cases[] = {
        {"", {140, 179, 140, 60}, {"code", "name", "je", "sl"}, {true, true, true, true}},
        {"[TfrmGridOwner$DBGridEh1]\nWidth.CODE=210\nVisible.sl=0\n",
         {210, 179, 140, 60},
         {"code", "name", "je", "sl"},
         {true, true, true, false}},
        {"[tfrmgridowner$dbgrideh1]\nOrder=je,code\nWidth.je=90\n",
         {90, 140, 179, 60},
         {"je", "code", "name", "sl"},
         {true, true, true, true}},
        {"[TfrmOther$DBGridEh1]\nWidth.code=210\n",
         {140, 179, 140, 60},
         {"code", "name", "je", "sl"},
         {true, true, true, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.gridIni);
        SetUp();
        // Deleting the file keeps a previous case's layout from being read; an empty gridIni then
        // means no file rather than an empty one.
        QFile::remove(home.file("Grid.ini"));
        if (*c.gridIni)
            home.write("Grid.ini", c.gridIni);
        // With the first flag false the filter row stays hidden; the next test passes true and
        // sees it shown.
        SetupGrid(owner.grid, false, false, true);
        EXPECT_EQ(widths(), c.widths);
        QStringList order;
        QList<bool> visible;
        for (int i = 0; i < owner.grid->columnCount(); ++i) {
            order << owner.grid->column(i).fieldName;
            visible << !owner.grid->isColumnHidden(i);
        }
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(visible, c.visible);
        EXPECT_TRUE(owner.grid->showRecordNumbers());
        EXPECT_TRUE(owner.grid->localSort());
        EXPECT_FALSE(owner.grid->isFilterRowVisible());
        EXPECT_EQ(owner.grid->columnWidth(0), c.widths[0]);
    }
}

// The grid is set up while its query has no fields, yet the saved sort and hidden column apply
// once setRows creates the columns: code desc puts 2 first, and Visible accepts false as well as
// 0.
TEST_F(GridServicesTest, SavedSortAndLayoutFollowColumnsMadeFromTheFields)
{
    home.write("Grid.ini", "[TfrmGridOwner$DBGridEh1]\nSort=code desc\nVisible.name=false\n");
    db::Query fresh;
    DataGrid autoGrid(&owner);
    autoGrid.setObjectName("DBGridEh1");
    autoGrid.setQuery(&fresh);
    SetupGrid(&autoGrid, true, false, true);
    fresh.setRows({"code", "name"}, {{"1", "a"}, {"2", "b"}});
    EXPECT_EQ(autoGrid.cellText(0, 0), "2");
    EXPECT_TRUE(autoGrid.isColumnHidden(1));
    EXPECT_TRUE(autoGrid.isFilterRowVisible());
}

// Mode 1 adds one row with 条数 in column 0 and the record count in column 1, whatever field is
// listed; mode 2 adds a 合计 row with sums under the listed fields, matched regardless of case and
// skipping empty names; mode 3 adds both rows.
TEST_F(GridServicesTest, FooterModes)
{
    struct Case
    {
        int mode;
        QString fields;
        // footer texts per row, columns separated by "|"
        QStringList footers;
    } cases[] = {
        {1, "je", {"条数|3||"}},
        {2, "JE,Sl", {"合计||3.40|10"}},
        {2, "je,,", {"合计||3.40|"}},
        {3, "sl", {"条数|3||", "合计|||10"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        SetUp();
        // Footer rows are cleared first so the row count checked below comes only from this call.
        owner.grid->setFooterRowCount(0);
        SetGridFooter(owner.grid, c.fields, c.mode, 1);
        ASSERT_EQ(owner.grid->footerRowCount(), c.footers.size());
        for (int r = 0; r < c.footers.size(); ++r) {
            QStringList shown;
            for (int col = 0; col < owner.grid->columnCount(); ++col)
                shown << owner.grid->footerValue(r, col);
            EXPECT_EQ(shown.join('|'), c.footers[r]);
        }
    }

    // A grid of one column gets no footer row, even in mode 3.
    DataGrid single;
    db::Query one;
    one.setRows({"je"}, {{"1.00"}});
    single.setQuery(&one);
    SetGridFooter(&single, "je", 3, 1);
    EXPECT_EQ(single.footerRowCount(), 0);
}

TEST_F(GridServicesTest, FootersFollowColumnsMadeFromTheFields)
{
    // A report grid is set up before its first query: its columns come later.
    db::Query later;
    DataGrid grid(&owner);
    grid.setObjectName("DBGridEh2");
    grid.setQuery(&later);
    SetGridFooter(&grid, "je", 3, 1);
    later.setRows({"code", "je"}, {{"001", "1.10"}, {"002", "2.25"}});
    // With fields code and je the count row shows 2 in column 1 and the sum row 1.10 + 2.25 = 3.35
    // under je, also column 1.
    ASSERT_EQ(grid.footerRowCount(), 2);
    EXPECT_EQ(grid.footerValue(0, 0), "条数");
    EXPECT_EQ(grid.footerValue(0, 1), "2");
    EXPECT_EQ(grid.footerValue(1, 1), "3.35");
    // Other fields: the footer goes with the listed field.
    later.setRows({"je", "sl", "x"}, {{"1.00", "2", "a"}});
    // Now je is column 0: the sum row shows 合计 there and nothing in column 1, while the count row
    // shows the new count, 1, in column 1.
    EXPECT_EQ(grid.footerValue(1, 0), "合计");
    EXPECT_EQ(grid.footerValue(0, 1), "1");
    EXPECT_EQ(grid.footerValue(1, 1), "");
}

// Entries separated by $ read title~width%visible and go to the columns in order; 1, 0, True and
// False all set visibility, and entries beyond the last column are dropped. In the third case the
// empty first entry blanks column 0's title, the width abc leaves column 1 at 179 while its title
// is still set, and the call reports false.
TEST_F(GridServicesTest, ColumnSpecSetsTitlesWidthsAndVisibility)
{
    struct Case
    {
        QString spec;
        bool ok;
        QStringList titles;
        QList<int> widths;
        QList<bool> visible;
    } cases[] = {
        {"编号~120%1$名字~80%0",
         true,
         {"编号", "名字", "金额", "数量"},
         {120, 80, 180, 60},
         {true, false, true, true}},
        {"a~1%True$b~2%False$c~3%1$d~4%1$e~5%1$",
         true,
         {"a", "b", "c", "d"},
         {1, 2, 3, 4},
         {true, false, true, true}},
        {"$x~abc%1",
         false,
         {"", "x", "金额", "数量"},
         {200, 179, 180, 60},
         {true, true, true, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.spec.toStdString());
        SetUp();
        EXPECT_EQ(ApplyGridColumnSpec(owner.grid, c.spec), c.ok);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(owner.grid->column(i).title, c.titles[i]);
            EXPECT_EQ(owner.grid->model()->headerData(i, Qt::Horizontal).toString(), c.titles[i]);
            EXPECT_EQ(owner.grid->column(i).width, c.widths[i]);
            EXPECT_EQ(owner.grid->isColumnHidden(i), !c.visible[i]);
        }
    }
}

// FillComboFromQuery drops the old item, turns editing off, shows mc with bm kept as each item's
// code and selects item 0. Lookups return the first match (A gives 0, not 2), compare
// case-sensitively (a gives 3), give -1 when nothing matches, and an empty code finds the radio
// item whose code is empty.
TEST_F(GridServicesTest, CodeListsOfDropDownsAndRadioGroups)
{
    db::Query codes;
    codes.setRows({"bm", "mc"}, {{"A", "甲"}, {"B", "乙"}, {"A", "丙"}, {"a", "丁"}});
    QComboBox combo;
    combo.setEditable(true);
    combo.addItem("old");
    EXPECT_TRUE(FillComboFromQuery(codes, &combo));
    EXPECT_FALSE(combo.isEditable());
    EXPECT_EQ(combo.count(), 4);
    EXPECT_EQ(combo.currentIndex(), 0);
    EXPECT_EQ(combo.itemText(1), "乙");
    EXPECT_EQ(comboCodeItem(&combo, 1).Code, "B");

    ui::RadioGroup radio;
    radio.addItem("全部", CreateCodeItem("", "全部"));
    radio.addItem("门诊", CreateCodeItem("11", "门诊"));
    radio.addItem("住院", CreateCodeItem("21", "住院"));

    struct Case
    {
        QString code;
        int combo;
        int radio;
    } cases[] = {{"A", 0, -1}, {"a", 3, -1}, {"C", -1, -1}, {"21", -1, 2}, {"", -1, 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(IndexOfComboCode(&combo, c.code), c.combo) << c.code.toStdString();
        EXPECT_EQ(IndexOfRadioCode(&radio, c.code), c.radio) << c.code.toStdString();
    }
    radio.setItemIndex(1);
    EXPECT_EQ(radio.itemIndex(), 1);
    radio.setItemIndex(-1);
    EXPECT_EQ(radio.itemIndex(), -1);
}

TEST_F(GridServicesTest, PopupMenuHasTheSevenCommands)
{
    QList<int> clicked;
    // The menu is parented to owner, which deletes it; the callback records each triggered
    // action's data before running the command, and the fifth action, 导出数据, yields 105.
    QMenu *menu = CreateGridPopupMenu(&owner, [&](QAction *a) {
        clicked << a->data().toInt();
        DoGridPopupCommand(a, owner.grid);
    });
    ASSERT_EQ(menu->parent(), &owner);
    QStringList captions;
    for (QAction *a : menu->actions())
        captions << a->text();
    EXPECT_EQ(captions.join(','), "表格设置,记录查找,记录筛选,分组统计,导出数据,图形分析,打印表格");
    menu->actions().at(4)->trigger();
    EXPECT_EQ(clicked, QList<int>({105}));
}

// Entries split on |, each caption#field#width; a quoted caption keeps its |, the empty entry
// between || is skipped and a non-numeric width becomes 10. extractStrings splits outside single
// quotes, turns a doubled quote into one and drops empty items.
TEST(ExportSpec, SplitsLikeTheHostsStringExtraction)
{
    const QList<ExportColumn> cols
        = parseExportColumnSpec("编码#code#10|\"名|称\"#name#20||金额#je#x|");
    ASSERT_EQ(cols.size(), 3);
    EXPECT_EQ(cols[0].caption, "编码");
    EXPECT_EQ(cols[0].width, 10);
    EXPECT_EQ(cols[1].caption, "名|称");
    EXPECT_EQ(cols[1].fieldName, "name");
    EXPECT_EQ(cols[2].fieldName, "je");
    EXPECT_EQ(cols[2].width, 10); // malformed width: the default
    EXPECT_EQ(extractStrings("a,'b,''c',,d", ','), QStringList({"a", "b,'c", "d"}));
}

namespace {

// Runs the external unzip tool, which must be on the PATH, to print one entry, waiting up to 30
// seconds; a missing tool or entry gives an empty string, which fails the checks that use it.
QString unzipEntry(const QString &archive, const QString &entry)
{
    QProcess unzip;
    unzip.start("unzip", {"-p", archive, entry});
    unzip.waitForFinished(30000);
    return QString::fromUtf8(unzip.readAllStandardOutput());
}

// Cell reference of a 0-based column and 1-based row ("AB3").
QString cellRef(int column, int row)
{
    QString letters;
    // Bijective base 26: column 27 gives c = 28, letter B, then c = 1, letter A, so AB; column 26
    // gives AA.
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar('A' + (c - 1) % 26));
    return letters + QString::number(row);
}

} // namespace

class ExportTest : public GridServicesTest
{
protected:
    // The shared strings, in order.
    QStringList sharedStrings(const QString &file) const
    {
        const QString xml = unzipEntry(file, "xl/sharedStrings.xml");
        QStringList out;
        // Matches only a string held in a single <t> element; list positions are the indexes that
        // t="s" cells store, and texts come back as written in the XML, entities not unescaped.
        static const QRegularExpression si("<si><t[^>]*>([^<]*)</t></si>");
        for (auto it = si.globalMatch(xml); it.hasNext();)
            out << it.next().captured(1);
        return out;
    }
    // The cell element of a reference.
    static QString cell(const QString &sheet, const QString &ref)
    {
        // The quote after the reference keeps A1 from matching A10; a missing cell gives an empty
        // string.
        const QRegularExpression re("<c r=\"" + ref + "\"[^>]*(/>|>.*?</c>)");
        return re.match(sheet).captured(0);
    }
    static int styleOf(const QString &cellXml)
    {
        const QRegularExpression re(" s=\"(\\d+)\"");
        return re.match(cellXml).captured(1).toInt();
    }
    // numFmtId of each cell style (cellXfs order).
    static QList<int> numberFormats(const QString &styles)
    {
        // Only the cellXfs block is scanned, since cellStyleXfs also holds xf elements and a
        // cell's s attribute indexes cellXfs; numFmtId must be each xf's first attribute.
        const int from = styles.indexOf("<cellXfs");
        const QString xfs = styles.mid(from, styles.indexOf("</cellXfs>") - from);
        QList<int> out;
        static const QRegularExpression xf("<xf numFmtId=\"(\\d+)\"");
        for (auto it = xf.globalMatch(xfs); it.hasNext();)
            out << it.next().captured(1).toInt();
        return out;
    }

    test::RecordingOs os;
};

// The title is row 1 merged over the four columns, captions row 2, records from row 3, so A5 is
// the third record's code and C4 the second record's amount.
TEST_F(ExportTest, WritesTheSheetLayoutAndKeepsLeadingZeros)
{
    const QString path = QDir(home.path()).filePath("导出.xlsx");
    dialogs.answer(path);
    ASSERT_TRUE(ExportDataSetToExcel(
        &rows, "编码#code#12|名称#name#20|金额#je#10|数量#sl#8|", "费用明细", "1", false, 18, 10));
    ASSERT_EQ(dialogs.dialogs().size(), 1);
    EXPECT_EQ(dialogs.dialogs()[0].kind, DialogRequest::SaveFile);
    EXPECT_EQ(os.opened, QStringList({path}));
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files | QDir::Hidden).size(), 1); // no temp left

    const QString sheet = unzipEntry(path, "xl/worksheets/sheet1.xml");
    const QStringList strings = sharedStrings(path);
    const QList<int> formats = numberFormats(unzipEntry(path, "xl/styles.xml"));
    EXPECT_TRUE(sheet.contains("<mergeCell ref=\"A1:D1\"/>"));
    EXPECT_TRUE(sheet.contains("orientation=\"landscape\""));
    auto text = [&](const QString &ref) {
        const QString c = cell(sheet, ref);
        const QRegularExpression v("<v>([^<]*)</v>");
        const QString value = v.match(c).captured(1);
        return c.contains("t=\"s\"") ? strings.value(value.toInt()) : value;
    };
    EXPECT_EQ(text("A1"), "费用明细");
    EXPECT_EQ(text("A2"), "编码");
    EXPECT_EQ(text("D2"), "数量");
    // Codes stay texts with their zeros, in a text-formatted cell (numFmtId 49 is "@").
    EXPECT_EQ(text("A3"), "001");
    EXPECT_TRUE(cell(sheet, "A3").contains("t=\"s\""));
    EXPECT_EQ(formats.value(styleOf(cell(sheet, "A5"))), 49);
    // Amounts and counts are numbers.
    EXPECT_EQ(text("C4"), "2.25");
    EXPECT_FALSE(cell(sheet, "C4").contains("t=\"s\""));
    EXPECT_EQ(text("D5"), "5");
    EXPECT_TRUE(sheet.contains("<row r=\"1\" ") && sheet.contains("ht=\"24\""));
    EXPECT_TRUE(sheet.contains("<col min=\"1\" max=\"1\" width=\"12"));
}

// A quoted caption with | has two levels: 其中 merges over its two columns in row 2, one-level
// captions span rows 2 and 3, and records start at row 4, so with three records row 7 holds no
// cell.
TEST_F(ExportTest, MultiLevelCaptionsTakeTwoRows)
{
    const QString path = QDir(home.path()).filePath("two.xlsx");
    dialogs.answer(path);
    ASSERT_TRUE(ExportDataSetToExcel(
        &rows, "名称#name#12|\"其中|金额\"#je#10|\"其中|数量\"#sl#8|编码#code#8|", "明细", "0",
        false, 18, 10));
    const QString sheet = unzipEntry(path, "xl/worksheets/sheet1.xml");
    const QStringList strings = sharedStrings(path);
    auto text = [&](const QString &ref) {
        const QString c = cell(sheet, ref);
        const QString value = QRegularExpression("<v>([^<]*)</v>").match(c).captured(1);
        return c.contains("t=\"s\"") ? strings.value(value.toInt()) : value;
    };
    // "其中" over both of its columns; one-level captions fill both caption rows.
    for (const char *merged : {"A1:D1", "B2:C2", "A2:A3", "D2:D3"})
        EXPECT_TRUE(sheet.contains(QStringLiteral("<mergeCell ref=\"%1\"/>").arg(merged)))
            << merged;
    EXPECT_EQ(text("A2"), "名称");
    EXPECT_EQ(text("B2"), "其中");
    EXPECT_EQ(text("B3"), "金额");
    EXPECT_EQ(text("C3"), "数量");
    // The records start under the second caption row.
    EXPECT_EQ(text("A4"), "甲");
    EXPECT_EQ(text("B6"), "0.05");
    EXPECT_EQ(text("D6"), "003");
    EXPECT_TRUE(cell(sheet, "A7").isEmpty());
}

// The 28th column is AB, so the title merges over A1:AB1; f27 holds 0027 as a string and stays a
// shared-string cell, while AA holds 26 as a number.
TEST_F(ExportTest, ManyColumnsAndRefusals)
{
    ui::MemTable wide;
    QString spec;
    for (int c = 0; c < 28; ++c) {
        wide.addField(QString("f%1").arg(c),
                      c == 27 ? ui::FieldType::String : ui::FieldType::Integer);
        spec += QString("列%1#f%1#6|").arg(c);
    }
    wide.createTable();
    QVariantMap values;
    for (int c = 0; c < 28; ++c)
        values[QString("f%1").arg(c)] = c == 27 ? QVariant("0027") : QVariant(c);
    wide.appendRow(values);

    const QString path = QDir(home.path()).filePath("wide.xlsx");
    dialogs.answer(path);
    ASSERT_TRUE(ExportDataSetToExcel(&wide, spec, "宽表", "0", true, 20, 9));
    const QString sheet = unzipEntry(path, "xl/worksheets/sheet1.xml");
    EXPECT_TRUE(sheet.contains("<mergeCell ref=\"A1:AB1\"/>"));
    EXPECT_TRUE(sheet.contains("view=\"pageLayout\""));
    EXPECT_FALSE(sheet.contains("landscape"));
    EXPECT_TRUE(cell(sheet, cellRef(27, 3)).contains("t=\"s\""));
    EXPECT_TRUE(cell(sheet, cellRef(26, 3)).contains("<v>26</v>"));

    // Nothing to export, a cancelled file dialog, a field the data set lacks.
    db::Query closed;
    // A query never given rows has nothing to export.
    EXPECT_FALSE(ExportDataSetToExcel(&closed, spec, "x", "0", false, 18, 10));
    dialogs.answer(QString());
    EXPECT_FALSE(ExportDataSetToExcel(&rows, "编码#code#12", "x", "0", false, 18, 10));
    // For the missing field IDOK acknowledges the failure message; no file is left behind, and
    // os.opened still holds only the wide export.
    dialogs.answer(QDir(home.path()).filePath("bad.xlsx"));
    dialogs.answer(IDOK);
    EXPECT_FALSE(ExportDataSetToExcel(&rows, "编码#nosuch#12", "x", "0", false, 18, 10));
    EXPECT_EQ(dialogs.messages().value(0), "导出失败：数据集中没有字段 nosuch");
    EXPECT_FALSE(QFile::exists(QDir(home.path()).filePath("bad.xlsx")));
    EXPECT_EQ(os.opened.size(), 1);
}

// Column kinds of rows read from the database come from the driver's field types:
// a text column stays text whatever its values look like.
class ExportFromDatabase : public test::ModuleTest
{
protected:
    // When the base SetUp fails fatally the connection is skipped, and gtest then does not run the
    // test body.
    void SetUp() override
    {
        test::ModuleTest::SetUp();
        if (HasFatalFailure())
            return;
        connectModule();
    }
    test::RecordingOs os;
};

// Ordered by code, '1.10' is the first record, on sheet row 3: the varchar stays text while the
// decimal is stored as 1.1, the int as 2, the double as 0.5, and the date is written as a text
// cell.
TEST_F(ExportFromDatabase, TextThatLooksLikeANumberStaysText)
{
    ASSERT_TRUE(database->run(
        "create table kinds (code varchar(10), je decimal(10,2), sl int, dt date, ratio double);"
        "insert into kinds values ('1.10', 1.10, 2, '2024-01-02', 0.5),"
        "('1.20', 2.25, 3, null, 1.5);"));
    db::Query q(main());
    ASSERT_EQ(Idb::instance().Open(q, "select code, je, sl, dt, ratio from kinds order by code"),
              0);
    const QString path = QDir(home->path()).filePath("kinds.xlsx");
    dialogs->answer(path);
    ASSERT_TRUE(ExportDataSetToExcel(&q,
                                     "编码#code#10|金额#je#10|数量#sl#8|日期#dt#12|比例#ratio#8|",
                                     "种类", "0", false, 18, 10));
    const QString sheet = unzipEntry(path, "xl/worksheets/sheet1.xml");
    const QRegularExpression cellRe("<c r=\"([A-E]3)\"[^>]*(/>|>.*?</c>)");
    QMap<QString, QString> cells;
    for (auto it = cellRe.globalMatch(sheet); it.hasNext();) {
        const auto m = it.next();
        cells[m.captured(1)] = m.captured(0);
    }
    struct Case
    {
        const char *ref;
        bool text;
        const char *value; // the number as stored, for number cells
    } cases[] = {
        {"A3", true, nullptr}, // "1.10" as text, not the number 1.1
        {"B3", false, "1.1"},  {"C3", false, "2"}, {"D3", true, nullptr}, {"E3", false, "0.5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ref);
        const QString cell = cells.value(c.ref);
        ASSERT_FALSE(cell.isEmpty());
        EXPECT_EQ(cell.contains("t=\"s\""), c.text);
        if (c.value) {
            EXPECT_TRUE(cell.contains(QStringLiteral("<v>%1</v>").arg(c.value)))
                << cell.toStdString();
        }
    }
    EXPECT_EQ(ui::fieldTypeOf(q, 0), ui::FieldType::String);
    EXPECT_TRUE(ui::isNumericType(ui::fieldTypeOf(q, 1)));
}

#include "GridServices_test.moc"
