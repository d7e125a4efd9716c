/*
 * Tests DataGrid over a db::Query of four rows loaded in the fixture: columns taken from the
 * fields, local sorting and filtering, the current row kept in step with the query, cut texts,
 * batch rows, and footers summed exactly. Free tests cover the model's lifetime, two-row titles,
 * Decimal parsing and rounding, MemTable edits shown in a grid, and fieldTypeOf. Loading new rows
 * with setRows is seen by the grid without calling setQuery again. codes() reads column 0 of the
 * rows as shown, after sorting and filtering.
 */
#include "widgets/DataGrid.h"
#include "widgets/Decimal.h"
#include "widgets/MemTable.h"

#include <QApplication>
#include <QHeaderView>
#include <QPointer>
#include <gtest/gtest.h>

using namespace htsys;
using htsys::ui::DataGrid;
using htsys::ui::Decimal;

namespace {

class DataGridTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The last row's je is null, so sorting, summing and averaging can all be checked with an
        // empty value present.
        query.setRows({"code", "name", "je"}, {{"003", "丙", "0.10"},
                                               {"001", "甲", "0.20"},
                                               {"010", "乙", "1.05"},
                                               {"002", "甲乙", QVariant()}});
        grid.setQuery(&query);
        grid.resize(400, 300);
    }

    // Returns the code column in view order, so it reflects the sort and skips filtered-out rows.
    QStringList codes() const
    {
        QStringList out;
        for (int r = 0; r < grid.visibleRowCount(); ++r)
            out << grid.cellText(r, 0);
        return out;
    }

    db::Query query;
    DataGrid grid;
};

} // namespace

// Columns come from the query's fields. columnOfField matches names regardless of case, as JE
// finding je at 2 shows. Edits to a column reach the header only through applyColumns.
TEST_F(DataGridTest, ColumnsComeFromTheFieldsAndKeepTheirSetupOnReopen)
{
    ASSERT_EQ(grid.columnCount(), 3);
    EXPECT_EQ(grid.columnOfField("JE"), 2);
    grid.column(1).title = "名称";
    grid.column(1).width = 123;
    grid.applyColumns();
    EXPECT_EQ(grid.model()->headerData(1, Qt::Horizontal).toString(), "名称");
    EXPECT_EQ(grid.columnWidth(1), 123);

    // Reopening with the same fields keeps titles and widths; other fields
    // rebuild them.
    query.setRows({"code", "name", "je"}, {{"9", "x", "1"}});
    EXPECT_EQ(grid.column(1).title, "名称");
    EXPECT_EQ(grid.columnWidth(1), 123);
    query.setRows({"a"}, {{"1"}});
    ASSERT_EQ(grid.columnCount(), 1);
    EXPECT_EQ(grid.column(0).title, "a");
}

// Ascending by code sorts as text, 001 to 010. Descending by je gives 1.05, 0.20, 0.10 and then
// the null row, that is 010, 001, 003 and 002.
TEST_F(DataGridTest, SortsAndFiltersLocallyAndFollowsTheQueryRow)
{
    grid.setLocalSort(true);
    grid.sortByColumn(0, Qt::AscendingOrder);
    EXPECT_EQ(codes(), QStringList({"001", "002", "003", "010"}));
    grid.sortByColumn(2, Qt::DescendingOrder); // numbers by value, empty last
    EXPECT_EQ(codes(), QStringList({"010", "001", "003", "002"}));

    grid.setFilterRowVisible(true);
    // A plain filter matches any name containing the text (甲 and 甲乙); with a leading "=" the name
    // must match exactly.
    grid.setColumnFilter(1, "甲");
    EXPECT_EQ(codes(), QStringList({"001", "002"}));
    grid.setColumnFilter(1, "=甲");
    EXPECT_EQ(codes(), QStringList({"001"}));
    grid.setColumnFilter(1, QString());
    EXPECT_EQ(grid.visibleRowCount(), 4);

    // Picking a row in the view moves the query there, and the other way round.
    grid.setCurrentIndex(grid.model()->index(0, 0));
    EXPECT_EQ(query.field("code").asString(), "010");
    query.locate("code", "003");
    EXPECT_EQ(grid.currentIndex().row(), 2);

    // Mixed columns: empty cells, then numbers by value, then texts.
    query.setRows({"code", "name", "je"}, {{"2"}, {"10"}, {"1a"}, {""}, {"9"}});
    grid.sortByColumn(0, Qt::AscendingOrder);
    EXPECT_EQ(codes(), QStringList({"", "2", "9", "10", "1a"}));
}

// A column with a shown length shows a longer text cut, ending in "…"; a filter still reads the
// whole text, and shorter texts show whole.
TEST_F(DataGridTest, ALongTextIsShownCutAndFilteredWhole)
{
    // Six 甲 plus "tail" is longer than the shown length of 5; 甲甲甲甲甲 is exactly 5 and shows whole.
    query.setRows({"code", "name"},
                  {{"1", QString(6, u'甲') + "tail"}, {"2", "甲甲甲甲甲"}, {"3", "乙"}});
    grid.column(1).shownLength = 5;
    grid.applyColumns();
    EXPECT_EQ(grid.cellText(0, 1), QString(5, u'甲') + QChar(0x2026));
    EXPECT_EQ(grid.cellText(1, 1), "甲甲甲甲甲");
    grid.setFilterRowVisible(true);
    grid.setColumnFilter(1, "tail");
    EXPECT_EQ(codes(), QStringList({"1"}));
}

// A batch walks the rows shown in the order loaded, whatever the sort; a filter that hides
// the current row leaves no current row.
TEST_F(DataGridTest, BatchesTakeTheRowsShownAsLoadedAndAHiddenRowIsNotCurrent)
{
    // Descending by code would show 010 first, yet batchRows still lists the load indexes 0 to 3.
    grid.setLocalSort(true);
    grid.sortByColumn(0, Qt::DescendingOrder);
    EXPECT_EQ(grid.batchRows(), (QVector<int>{0, 1, 2, 3}));
    grid.setFilterRowVisible(true);
    grid.setColumnFilter(1, "甲");
    // The filter 甲 keeps rows 1 (001) and 3 (002), listed in load order.
    EXPECT_EQ(grid.batchRows(), (QVector<int>{1, 3}));

    // 002 is current when the exact filter hides it, so the query ends at eof and the view has no
    // current index.
    query.locate("code", "002");
    grid.setColumnFilter(1, "=甲"); // hides 002
    EXPECT_TRUE(query.eof());
    EXPECT_FALSE(grid.currentIndex().isValid());
    query.locate("code", "001");
    grid.setColumnFilter(1, "甲"); // 001 stays shown and current
    EXPECT_EQ(query.field("code").asString(), "001");
    grid.setColumnFilter(1, QString());
    // A row filter given as a function hides the current row 001 in the same way, leaving the
    // query at eof.
    grid.setRowFilter(
        [](const db::Query &q, int row) { return q.valueAt(row, 0).toString() != "001"; });
    EXPECT_TRUE(query.eof());
}

// Footer row 0 holds the captions and the count; footer row 1 holds the caption and the je total.
// A footer kind of 5 shows footerText, 3 counts the rows and 1 sums the column.
TEST_F(DataGridTest, FootersCountAndSumExactly)
{
    grid.setFooterRowCount(2);
    grid.column(0).footerKind = {5, 5};
    grid.column(0).footerText = {"条数", "合计"};
    grid.column(1).footerKind = {3, 0};
    grid.column(2).footerKind = {0, 1};
    grid.applyColumns();
    EXPECT_EQ(grid.footerValue(0, 0), "条数");
    EXPECT_EQ(grid.footerValue(1, 0), "合计");
    EXPECT_EQ(grid.footerValue(0, 1), "4");
    EXPECT_EQ(grid.footerValue(1, 2), "1.35"); // 0.1 + 0.2 in binary would not be
    // Kind 2 divides the sum by the 3 non-null values and not by the 4 rows: 1.35 / 3 = 0.45.
    grid.column(2).footerKind = {0, 2};
    EXPECT_EQ(grid.footerValue(1, 2), "0.45");

    // Footers follow the filter: 甲 leaves 001 and 002, so the count is 2 and the sum is 0.20,
    // because 002's je is null. The sum keeps two decimals.
    grid.setColumnFilter(1, "甲");
    EXPECT_EQ(grid.footerValue(0, 1), "2");
    grid.column(2).footerKind = {0, 1};
    EXPECT_EQ(grid.footerValue(1, 2), "0.20");
}

// The model belongs to the grid, so the QPointer becomes null once the grid leaves scope.
TEST(DataGridLifetime, TheModelGoesWithTheGrid)
{
    QPointer<QAbstractItemModel> model;
    {
        DataGrid grid;
        model = grid.model();
        ASSERT_TRUE(model);
    }
    EXPECT_TRUE(model.isNull());
}

TEST(DataGridTitles, MultiLevelTitlesShowAsTwoRowsWithMergedUpperCells)
{
    db::Query q;
    q.setRows({"xm", "zfje", "tcje", "hj"}, {{"张三", "1.00", "2.00", "3.00"}});
    // Both grids get the same widths, so their header heights and cell rectangles can be compared.
    auto titled = [&](DataGrid &grid, const QStringList &titles) {
        grid.setQuery(&q);
        const int widths[] = {80, 90, 100, 70};
        for (int c = 0; c < 4; ++c) {
            grid.column(c).title = titles[c];
            grid.column(c).width = widths[c];
        }
        grid.applyColumns();
        grid.resize(600, 300);
        grid.show();
    };
    DataGrid plain;
    titled(plain, {"姓名", "自费金额", "统筹金额", "合计"});
    DataGrid grid;
    // A "|" splits a title into an upper and a lower level.
    titled(grid, {"姓名", "其中|自费金额", "其中|统筹金额", "合计"});

    EXPECT_EQ(plain.titleRowCount(), 1);
    ASSERT_EQ(grid.titleRowCount(), 2);
    const int rowHeight = plain.horizontalHeader()->height();
    // The two-row header must be at least twice the one-row height, with 2 pixels allowed for
    // borders.
    EXPECT_GE(grid.horizontalHeader()->height(), 2 * rowHeight - 2);

    // "其中" once over both amounts, their own titles under it.
    const DataGrid::TitleCell upper = grid.titleCell(1, 0);
    EXPECT_EQ(upper.text, "其中");
    EXPECT_EQ(grid.titleCell(2, 0).rect, upper.rect);
    EXPECT_EQ(upper.rect.width(), 190);
    const DataGrid::TitleCell lower = grid.titleCell(2, 1);
    EXPECT_EQ(lower.text, "统筹金额");
    EXPECT_EQ(lower.rect.width(), 100);
    EXPECT_EQ(lower.rect.top(), upper.rect.bottom() + 1);
    // A one-level title fills both rows.
    const DataGrid::TitleCell name = grid.titleCell(0, 0);
    EXPECT_EQ(name.text, "姓名");
    EXPECT_EQ(name.rect, grid.titleCell(0, 1).rect);
    EXPECT_EQ(name.rect.height(), upper.rect.height() + lower.rect.height());
    // The data model keeps the whole title.
    EXPECT_EQ(grid.model()->headerData(1, Qt::Horizontal).toString(), "其中|自费金额");

    // A column moved between the two splits the upper cell.
    grid.moveColumn(3, 2);
    EXPECT_EQ(grid.titleCell(1, 0).rect.width(), 90);
    EXPECT_EQ(grid.titleCell(3, 0).rect.width(), 100);
}

TEST(Decimal, ParsesAndSumsWithoutBinaryRounding)
{
    // Each case pairs an input text with whether parse accepts it and what toString then shows. A
    // rejected text leaves the value at 0. Trailing zeros and scale are kept, as "0012.30" showing
    // 12.30 proves. Full-width digits and the 18-digit integer are rejected.
    struct Case
    {
        QString text;
        bool ok;
        QString shown;
    } cases[] = {
        {"12", true, "12"},
        {"-3.50", true, "-3.50"},
        {"+.5", true, "0.5"},
        {"1.5e2", true, "150"},
        {"2.5E-3", true, "0.0025"},
        {"0012.30", true, "12.30"},
        {"abc", false, "0"},
        {"1.2.3", false, "0"},
        {"", false, "0"},
        {"１２", false, "0"},
        {"1.123456785", true, "1.12345679"}, // more decimals than kept: rounded
        {"123456789012345678", false, "0"},
        {"-0.10", true, "-0.10"},
    };
    for (const Case &c : cases) {
        Decimal d;
        EXPECT_EQ(Decimal::parse(c.text, &d), c.ok) << c.text.toStdString();
        EXPECT_EQ(d.toString(), c.shown) << c.text.toStdString();
    }
    // A thousand additions of 0.01 total exactly 10.00, or 1000 cents, with no binary drift.
    Decimal sum;
    for (int i = 0; i < 1000; ++i) {
        Decimal v;
        Decimal::parse("0.01", &v);
        sum += v;
    }
    EXPECT_EQ(sum.toString(), "10.00");
    EXPECT_EQ(sum.toCents(), 1000);
    Decimal third;
    Decimal::parse("-1.00", &third);
    // -1.00 / 3 at 2 decimals gives -0.33. Rescaling -0.005 to 2 decimals rounds away from zero,
    // to -0.01.
    EXPECT_EQ(third.dividedBy(3, 2).toString(), "-0.33");
    Decimal::parse("-0.005", &third);
    EXPECT_EQ(third.rescaled(2).toString(), "-0.01");
}

// The grid is tied to a MemTable, so every edit shows in the cells, in the current row and in the
// footer sum.
TEST(MemTable, RowsEditedInMemoryShowInTheGrid)
{
    ui::MemTable table;
    table.addField("code", ui::FieldType::String, 3);
    table.addField("je", ui::FieldType::Currency);
    table.createTable();
    DataGrid grid;
    grid.setQuery(&table);
    grid.setFooterRowCount(1);
    grid.column(1).footerKind = {1};

    // Field names match regardless of case, and "00123" is cut to the field's size of 3. appendRow
    // returns the new row's index and makes that row current.
    EXPECT_EQ(table.appendRow({{"CODE", "00123"}, {"je", "1.10"}}), 0);
    EXPECT_EQ(table.appendRow({{"code", "002"}, {"je", "2.20"}}), 1);
    EXPECT_EQ(table.recNo(), 1);
    EXPECT_EQ(grid.currentIndex().row(), 1);
    EXPECT_EQ(grid.cellText(0, 0), "001"); // cut to the field's size
    EXPECT_EQ(grid.footerValue(0, 1), "3.30");

    // setValue changes the current row, row 1: 1.10 + 0.05 = 1.15. It returns false for an unknown
    // field.
    EXPECT_TRUE(table.setValue("je", "0.05"));
    EXPECT_FALSE(table.setValue("nosuch", 1));
    EXPECT_EQ(grid.cellText(1, 1), "0.05");
    EXPECT_EQ(grid.footerValue(0, 1), "1.15");

    // appendRows fills the fields by position; 004 gets no je.
    table.appendRows({{"00345", "1"}, {"004"}});
    EXPECT_EQ(grid.visibleRowCount(), 4);
    EXPECT_EQ(grid.cellText(2, 0), "003"); // cut to the field's size
    // Deleting row 3 (004, whose je is null) makes row 2 current and leaves the sum at 1.15 + 1 =
    // 2.15.
    table.setRecNo(3);
    EXPECT_TRUE(table.deleteRow());
    EXPECT_EQ(table.recNo(), 2);
    EXPECT_EQ(grid.visibleRowCount(), 3);
    EXPECT_EQ(grid.footerValue(0, 1), "2.15");
    EXPECT_TRUE(ui::isNumericType(ui::fieldTypeOf(table, 1)));
    // After clearRows the grid shows no rows and the sum footer reads 0.
    table.clearRows();
    EXPECT_EQ(grid.visibleRowCount(), 0);
    EXPECT_EQ(grid.footerValue(0, 1), "0");
}

TEST(FieldType, DeclaredOrTakenFromTheValuesOwnTypes)
{
    // Without declared types a field has the type of its first value: a text that
    // looks like a decimal is still text.
    db::Query q;
    // Types come from the first row: "12.50" is text, the date and time is DateTime, and a column
    // that is null in every row is Other.
    q.setRows({"code", "je", "n", "d", "empty"},
              {{"007", "12.50", 3, QDateTime(QDate(2024, 1, 2), QTime()), QVariant()},
               {"010", "-0.10", 4, QVariant(), QVariant()}});
    const ui::FieldType expected[]
        = {ui::FieldType::String, ui::FieldType::String, ui::FieldType::Integer,
           ui::FieldType::DateTime, ui::FieldType::Other};
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(ui::fieldTypeOf(q, c), expected[c]) << c;
    // Declared as the driver declares a DECIMAL column: exact texts, a number field.
    q.setRows({"je"}, {{"12.50"}}, {QMetaType::Double});
    EXPECT_EQ(ui::fieldTypeOf(q, 0), ui::FieldType::Float);
    q.close();
    EXPECT_EQ(ui::fieldTypeOf(q, 0), ui::FieldType::Other);
}
