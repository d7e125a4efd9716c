// The sales detail driven as an operator does: every settled line of the range (of every
// unit), the free search, and the sale's batch lines on a double click.
#include "statistics/YBXSMX.h"

#include "ModuleContext.h"
#include "settlement/SaleVoice.h"
#include "support/ModuleFixture.h"
#include "support/QueryRows.h"
#include "widgets/DataGrid.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

using namespace htsys;

class SalesDetailTest : public test::ModuleTest
{
protected:
    SalesDetailTest() { fixtures << QStringLiteral("statistics.sql"); }
    void SetUp() override
    {
        ModuleTest::SetUp();
        connectModule("001", 1, 1);
    }
    void TearDown() override
    {
        delete screen;
        ModuleTest::TearDown();
    }
    TFrm_YBXSMX &open()
    {
        screen = new TFrm_YBXSMX;
        screen->setAttribute(Qt::WA_DeleteOnClose, false);
        screen->resize(1000, 600);
        screen->show();
        screen->DateTimePicker1->setDate(QDate(2024, 3, 1));
        screen->DateTimePicker2->setDate(QDate(2024, 3, 31));
        return *screen;
    }
    // The lines in the order listed; those of one settlement (one time) in no fixed order, so
    // sorted among themselves.
    QStringList lines() const
    {
        QStringList rows = test::queryRows(*screen->ADOQuery2, {"NUM", "YBCODE", "KFSL"});
        auto number = [](const QString &row) {
            return row.section('|', 0, 0);
        };
        for (qsizetype i = 0, j = 0; i < rows.size(); i = j) {
            for (j = i; j < rows.size() && number(rows[j]) == number(rows[i]); ++j) {
            }
            std::sort(rows.begin() + i, rows.begin() + j);
        }
        return rows;
    }

    TFrm_YBXSMX *screen = nullptr;
};

TEST_F(SalesDetailTest, TheSettledLinesOfTheRangeOfEveryUnitMatchedByTheSearch)
{
    struct Case
    {
        const char *search;
        QStringList lines;
    } cases[] = {
        // Y004 of unit 2 and Y005 of another organisation too; Y007 has no settlement id.
        {"",
         {"XS001|X001|2.0000", "XS001|Z002|1.0000", "XS004|X001|10.0000", "XS005|X001|7.0000",
          "XS002|X001|3.0000", "XS002|Z003|2.0000", "XS003|X004|5.0000", "XS003|Z002|-1.0000"}},
        {"张三", // part of two names, each with settlements at both units
         {"XS001|X001|2.0000", "XS001|Z002|1.0000", "XS004|X001|10.0000", "XS005|X001|7.0000",
          "XS002|X001|3.0000", "XS002|Z003|2.0000"}},
        {"G003", {"XS002|Z003|2.0000"}}, // goods number
        {"LJN",
         {"XS001|X001|2.0000", "XS004|X001|10.0000", // spelling code
          "XS005|X001|7.0000", "XS002|X001|3.0000"}},
        {"X004", {"XS003|X004|5.0000"}},                                     // catalogue code
        {"110101199001010033", {"XS003|X004|5.0000", "XS003|Z002|-1.0000"}}, // certificate
        {"P001", {"XS001|X001|2.0000", "XS001|Z002|1.0000", "XS004|X001|10.0000"}},
        {"O'Brien\\", {"XS002|Z003|2.0000"}},
        {"%", {}}, // the search text is taken literally
    };
    TFrm_YBXSMX &s = open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.search);
        s.Edit1->setText(QString::fromUtf8(c.search));
        s.BitBtn1->click();
        EXPECT_EQ(lines(), c.lines);
    }
    s.Edit1->clear();
    s.BitBtn1->click();
    ui::DataGrid *grid = s.DBGridEh2;
    EXPECT_EQ(grid->footerValue(0, 1), "8"); // the count row
    EXPECT_EQ(grid->footerValue(1, grid->columnOfField("KFSL")), "29.0000");
    EXPECT_EQ(grid->footerValue(1, grid->columnOfField("JE")), "310.00");
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

// The pane shows the batch lines of the line's sale, found by the settlement's serial number
// (its document number is no serial number); a line without a host sale opens an empty pane.
TEST_F(SalesDetailTest, ADoubleClickShowsTheBatchLinesOfTheSale)
{
    struct Case
    {
        int row;
        QStringList batches;
    } cases[] = {{0, {"1|B0301|2.0000", "2|B0302|1.0000"}}, {4, {}}};
    TFrm_YBXSMX &s = open();
    s.BitBtn1->click();
    EXPECT_FALSE(s.Panel2->isVisible());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        s.ADOQuery2->setRecNo(c.row);
        s.DBGridEh2DblClick();
        EXPECT_TRUE(s.Panel2->isVisible());
        TFrmSaleVoice *pane = saleVoiceForm();
        EXPECT_EQ(pane->parentWidget(), s.Panel2);
        EXPECT_TRUE(pane->isVisible());
        EXPECT_EQ(test::queryRows(*pane->ADOQuery1, {"itemid", "batch_no", "amount"}), c.batches);
    }
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}
