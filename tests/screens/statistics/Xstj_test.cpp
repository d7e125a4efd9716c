// The sales statistics driven as an operator does: each filter chooses its lines (operator
// text bound, a quote and a backslash included), the ranking and its count, and the operator's
// organisation and unit.
#include "statistics/Xstj.h"

#include "ModuleContext.h"
#include "support/ModuleFixture.h"
#include "support/QueryRows.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>

using namespace htsys;

// Each test loads statistics.sql and connects operator "001" with 1 and 1, the organisation and
// unit that the last test's first case also sets. The screen is not opened here: open() does that,
// so a test can change the context first.
class SalesStatisticsTest : public test::ModuleTest
{
protected:
    SalesStatisticsTest() { fixtures << QStringLiteral("statistics.sql"); }
    void SetUp() override
    {
        ModuleTest::SetUp();
        connectModule("001", 1, 1);
    }
    // Deleting a null pointer does nothing, so a test that never opened a screen still tears down.
    // WA_DeleteOnClose is off, so the fixture alone owns and deletes the screen.
    void TearDown() override
    {
        delete screen;
        ModuleTest::TearDown();
    }
    // Fixes the period to March 2024 so results don't depend on today's date. It does not delete a
    // previous screen, so a caller that opens twice must delete first, as the organisation test
    // does.
    Tfrm_xstj &open()
    {
        screen = new Tfrm_xstj;
        screen->setAttribute(Qt::WA_DeleteOnClose, false);
        screen->show();
        screen->DateTimePicker1->setDate(QDate(2024, 3, 1));
        screen->DateTimePicker2->setDate(QDate(2024, 3, 31));
        return *screen;
    }
    // Joins each result row's ybcode, kfsl and je with "|", giving strings such as
    // "X001|5.0000|60.00".
    QStringList rows() const
    {
        return test::queryRows(*screen->ADOQuery1, {"ybcode", "kfsl", "je"});
    }

    Tfrm_xstj *screen = nullptr;
};

// Ticking CheckBox1 shows the count and the order, and the second click unticks it so the query
// below runs without a ranking.
TEST_F(SalesStatisticsTest, OpensWithNothingChosenAndTheDosageFormsNamed)
{
    Tfrm_xstj &s = open();
    EXPECT_EQ(s.windowTitle(), "医保销售统计");
    for (QComboBox *box : {s.Combobox1, s.ComboBox2, s.ComboBox3})
        EXPECT_EQ(box->currentIndex(), -1);
    EXPECT_EQ(s.Edit3->text(), "100");
    EXPECT_FALSE(s.Edit3->isVisible());
    EXPECT_FALSE(s.ComboBox4->isVisible());
    s.CheckBox1->click();
    EXPECT_TRUE(s.Edit3->isVisible());
    EXPECT_EQ(s.ComboBox4->currentText(), "数量排序");
    s.CheckBox1->click();

    struct Box
    {
        QComboBox *box;
        QStringList texts, codes;
    } boxes[] = {
        {s.Combobox1, {" ", "OTC", "处方药"}, {"", "0", "1"}},
        {s.ComboBox2, {" ", "甲", "乙"}, {"", "01", "02"}},
        {s.ComboBox3, {" ", "西药", "中成药", "中草药"}, {"", "11", "12", "13"}},
    };
    // Each index is selected in turn to read the code behind its text. The blank first item has an
    // empty code. The reset to index 0 leaves every box choosing nothing for the query after the
    // loop.
    for (const Box &b : boxes) {
        SCOPED_TRACE(b.box->objectName().toStdString());
        QStringList texts, codes;
        for (int i = 0; i < b.box->count(); ++i) {
            texts << b.box->itemText(i);
            ui::selectIndex(b.box, i);
            codes << ui::currentCode(b.box);
        }
        EXPECT_EQ(texts, b.texts);
        EXPECT_EQ(codes, b.codes);
        ui::selectIndex(b.box, 0);
    }

    s.BitBtn1->click();
    ui::DataGrid *grid = s.DBGridEh1;
    // Reads the dosage-form column of each shown row, top to bottom.
    const int jx = grid->columnOfField("jx");
    QStringList forms;
    for (int r = 0; r < grid->visibleRowCount(); ++r)
        forms << grid->cellText(r, jx);
    EXPECT_EQ(forms, (QStringList{"04", "胶囊剂", "软膏剂"})); // "04" is no known form
    // Footer row 0 counts the rows (3), and footer row 1 sums je: 60.00 + 16.00 + 50.00 = 126.00.
    EXPECT_EQ(grid->footerValue(0, 1), "3");                   // the count row
    EXPECT_EQ(grid->footerValue(1, grid->columnOfField("je")), "126.00");
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

// Every filter against the lines of March at unit 1 of organisation 1: X001 (5 boxes, 60.00),
// X004 (8, 16.00), Z003 (2, 50.00), and Z002 whose sale and return sum to 0.
TEST_F(SalesStatisticsTest, EachFilterChoosesItsLines)
{
    // An index of -1 selects no item, and index 0 is the blank item. The second case shows that
    // both choose nothing.
    struct Case
    {
        const char *what;
        const char *goods = "";
        int drugClass = -1, grade = -1, chargeClass = -1;
        const char *customer = "";
        QStringList rows;
    } cases[] = {
        {"nothing chosen",
         "",
         -1,
         -1,
         -1,
         "",
         {"X004|8.0000|16.00", "X001|5.0000|60.00", "Z003|2.0000|50.00"}},
        {"the first items choose nothing",
         "  ",
         0,
         0,
         0,
         "  ",
         {"X004|8.0000|16.00", "X001|5.0000|60.00", "Z003|2.0000|50.00"}},
        {"goods number", "G001", -1, -1, -1, "", {"X001|5.0000|60.00"}},
        {"part of the spelling code", "MXL", -1, -1, -1, "", {"X001|5.0000|60.00"}},
        {"part of the name", "维生素", -1, -1, -1, "", {"X004|8.0000|16.00"}},
        {"a name with a quote and a backslash", "O'Brien\\", -1, -1, -1, "", {"Z003|2.0000|50.00"}},
        {"a quote that would end the text", "' or '1'='1", -1, -1, -1, "", {}},
        {"prescription drugs", "", 2, -1, -1, "", {"X001|5.0000|60.00"}},
        {"OTC drugs", "", 1, -1, -1, "", {"X004|8.0000|16.00", "Z003|2.0000|50.00"}},
        {"grade 甲", "", -1, 1, -1, "", {"X004|8.0000|16.00", "X001|5.0000|60.00"}},
        {"patent medicines", "", -1, -1, 2, "", {"Z003|2.0000|50.00"}},
        {"part of several names",
         "",
         -1,
         -1,
         -1,
         "张三",
         {"X001|5.0000|60.00", "X004|3.0000|6.00", "Z003|2.0000|50.00", "Z002|1.0000|12.00"}},
        {"the personal number",
         "",
         -1,
         -1,
         -1,
         "P003",
         {"X004|5.0000|10.00", "Z002|-1.0000|-12.00"}},
        {"a customer text with a quote and a backslash", "", -1, -1, -1, "张'\\", {}},
    };
    Tfrm_xstj &s = open();
    // Every filter is set on each pass, so no case inherits the previous case's choices.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        s.Edit1->setText(QString::fromUtf8(c.goods));
        ui::selectIndex(s.Combobox1, c.drugClass);
        ui::selectIndex(s.ComboBox2, c.grade);
        ui::selectIndex(s.ComboBox3, c.chargeClass);
        s.Edit2->setText(QString::fromUtf8(c.customer));
        s.BitBtn1->click();
        EXPECT_EQ(rows(), c.rows);
    }
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

// Order 1 ranks by amount (60, 50, 16) and order 0 by quantity (8, 5, 2). A count with spaces
// around it is trimmed. A count that is empty, negative, no number or followed by a statement
// gives no rows.
TEST_F(SalesStatisticsTest, ARankingKeepsTheFirstRowsAndACountThatIsNoNumberNone)
{
    struct Case
    {
        const char *count;
        int order;
        QStringList rows;
    } cases[] = {
        {"2", 1, {"X001|5.0000|60.00", "Z003|2.0000|50.00"}},
        {"2", 0, {"X004|8.0000|16.00", "X001|5.0000|60.00"}},
        {" 1 ", 0, {"X004|8.0000|16.00"}},
        {"100", 1, {"X001|5.0000|60.00", "Z003|2.0000|50.00", "X004|8.0000|16.00"}},
        {"abc", 0, {}},
        {"", 1, {}},
        {"1; drop table kc22_new", 0, {}},
        {"-3", 0, {}},
    };
    Tfrm_xstj &s = open();
    // Ticked once, so the count and order edits take effect for every case.
    s.CheckBox1->click();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        s.Edit3->setText(QString::fromUtf8(c.count));
        s.ComboBox4->setCurrentIndex(c.order);
        s.BitBtn1->click();
        EXPECT_EQ(rows(), c.rows);
    }
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
    // kc22_new still has 13 rows, so the text after "1;" was not run.
    EXPECT_EQ(database->scalar("select count(*) from kc22_new"), "13");
    // Without the box ticked the count and the order are not used.
    s.CheckBox1->click();
    s.BitBtn1->click();
    EXPECT_EQ(rows().size(), 3);
}

// The statistics count the operator's own organisation and unit (the detail screen does not).
TEST_F(SalesStatisticsTest, OnlyTheOperatorsOrganisationAndUnitCount)
{
    struct Case
    {
        int orgid, uid;
        QStringList rows;
    } cases[] = {
        {1, 1, {"X004|8.0000|16.00", "X001|5.0000|60.00", "Z003|2.0000|50.00"}},
        {1, 2, {"X001|10.0000|120.00"}},
        {2, 1, {"X001|7.0000|70.00"}},
        {2, 2, {}},
    };
    // The old screen is deleted before open() creates one under the changed organisation and unit.
    // The trace shows, for example, organisation 1 with unit 2 as 12.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.orgid * 10 + c.uid);
        ctx().UserInfo.orgid = c.orgid;
        ctx().UserInfo.uid = c.uid;
        delete screen;
        open().BitBtn1->click();
        EXPECT_EQ(rows(), c.rows);
    }
}
