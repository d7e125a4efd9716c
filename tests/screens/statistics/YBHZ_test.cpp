// The branch summary driven as an operator does: the stored dates, acknowledged settlements
// only, branches that are units only, numbers without a branch left out (never failing the
// statement), and the SQL Server form kept as text.
#include "statistics/YBHZ.h"

#include "ModuleContext.h"
#include "stores/BranchSummaryStore.h"
#include "support/ModuleFixture.h"
#include "support/QueryRows.h"
#include "widgets/DataGrid.h"

#include <QDateEdit>
#include <QPushButton>

#include <algorithm>

using namespace htsys;

class BranchSummaryTest : public test::ModuleTest
{
protected:
    BranchSummaryTest() { fixtures << QStringLiteral("statistics.sql"); }
    void SetUp() override
    {
        ModuleTest::SetUp();
        connectModule("001", 1, 1);
        screen = new TFrm_YBHZ;
        screen->setAttribute(Qt::WA_DeleteOnClose, false);
        screen->show();
    }
    void TearDown() override
    {
        delete screen;
        ModuleTest::TearDown();
    }
    QStringList branches() const
    {
        QStringList rows = test::queryRows(*screen->ADOQuery1,
                                           {"fddm", "uname", "djs", "ylfze", "ybjjzf", "xjzf"});
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    TFrm_YBHZ *screen = nullptr;
};

// The fixture's unit "0005" would take the settlement numbered "0005" if a number without "-"
// were its own branch code.
TEST_F(BranchSummaryTest, AcknowledgedSettlementsOfKnownBranchesOnTheStoredDates)
{
    TFrm_YBHZ &s = *screen;
    EXPECT_EQ(s.windowTitle(), "医保汇总");
    EXPECT_EQ(s.DateTimePicker1->date(), QDate(2015, 6, 30));
    EXPECT_EQ(s.DateTimePicker2->date(), QDate(2015, 6, 30));
    s.BitBtn1->click();
    EXPECT_EQ(branches(),
              (QStringList{"01|总店|2|150.00|120.00|30.00", "02|分店一|1|20.00|15.00|5.00"}));
    ui::DataGrid *grid = s.DBGridEh1;
    EXPECT_EQ(grid->footerValue(0, 1), "2"); // the count row
    EXPECT_EQ(grid->footerValue(1, grid->columnOfField("ylfze")), "170.00");

    s.DateTimePicker2->setDate(QDate(2015, 7, 1));
    s.BitBtn1->click();
    EXPECT_EQ(branches(),
              (QStringList{"01|总店|3|159.00|129.00|30.00", "02|分店一|1|20.00|15.00|5.00"}));
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

// SQL Server cuts the branch code where a "-" always is, and counts only numbers holding one.
TEST(BranchSummaryStatements, TheSqlServerFormNeverCutsBeforeTheFirstCharacter)
{
    const QString sql = db::BranchSummaryStore::summaryStatement(db::Dialect::SqlServer);
    EXPECT_TRUE(sql.contains("fddm=substring(num,1,charindex('-',num+'-')-1)"));
    EXPECT_TRUE(sql.contains("charindex('-',num)>0"));
    EXPECT_TRUE(sql.contains("len(isnull(zxlsh,''))>0"));
    EXPECT_TRUE(sql.contains("JSRQ2 between :from and :to"));
}
