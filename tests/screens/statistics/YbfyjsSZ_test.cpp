// The provincial fee settlement driven as an operator does: today's detail as it opens, the
// summary without the day's column, the operator filter, the operators offered, and the
// report printed per variant.
#include "statistics/YbfyjsSZ.h"

#include "ModuleContext.h"
#include "stores/ProvincialSettlementStore.h"
#include "support/ModuleFixture.h"
#include "support/QueryRows.h"
#include "support/RecordingReport.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

using namespace htsys;

class FeeSettlementTest : public test::ModuleTest
{
protected:
    FeeSettlementTest() { fixtures << QStringLiteral("statistics.sql"); }
    void SetUp() override
    {
        ModuleTest::SetUp();
        connectModule("001", 1, 1);
        // The date is kept in yyyyMMdd form because each inserted ywzqh begins with it and the
        // screen takes the day from its first eight characters. With today 20240301, '%1001'
        // becomes '20240301001' and its day is '20240301'.
        today = QDate::currentDate().toString("yyyyMMdd");
        // These rows give YB01 100.00+20.00=120.00 and YB02 50.00 for today. The first test
        // expects exactly these, so the screen opens on today's range and reads it at once.
        ASSERT_TRUE(database->run(
            QString("insert into syb_dz_new(ywzqh,userno,ylfze,zfje,zlje,tcjjzf) values"
                    "('%1001','YB01',100.00,10.00,5.00,60.00),('%1002','YB02',50.00,0,0,30.00),"
                    "('%1003','YB01',20.00,2.00,1.00,10.00)")
                .arg(today)));
        report = std::make_unique<test::RecordingReport>(*home);
    }
    void TearDown() override
    {
        delete screen;
        report.reset();
        ModuleTest::TearDown();
    }
    Tfrm_ybfyjsSZ &open()
    {
        screen = new Tfrm_ybfyjsSZ;
        // The screen must not free itself on close, because TearDown deletes it and a second
        // delete would free it twice.
        screen->setAttribute(Qt::WA_DeleteOnClose, false);
        screen->show();
        return *screen;
    }
    // The sums, in no fixed order from the grouping, sorted.
    QStringList sums(const QStringList &fields) const
    {
        // Each row comes back as its fields' values joined by "|" in the order asked.
        QStringList rows = test::queryRows(*screen->ADOQuery1, fields);
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    bool dayColumnShown() const
    {
        ui::DataGrid *grid = screen->DBGridEh1;
        // The detail variant shows the jsrq column and the summary hides it, so this column's
        // visibility tells the two apart.
        return grid->column(grid->columnOfField("jsrq")).visible;
    }

    QString today;
    Tfrm_ybfyjsSZ *screen = nullptr;
    std::unique_ptr<test::RecordingReport> report;
};

TEST_F(FeeSettlementTest, OpensOnTodaysDetailAndOffersTheInsuranceOperators)
{
    Tfrm_ybfyjsSZ &s = open();
    EXPECT_EQ(s.windowTitle(), "医保费用结算");
    EXPECT_TRUE(s.RadioButton2->isChecked());
    EXPECT_TRUE(dayColumnShown());
    EXPECT_EQ(sums({"jsrq", "userno", "ylfze", "zfje", "zlje", "tcjjzf"}),
              (QStringList{today + "|YB01|120.00|12.00|6.00|70.00",
                           today + "|YB02|50.00|0.00|0.00|30.00"}));
    ui::DataGrid *grid = s.DBGridEh1;
    EXPECT_EQ(grid->footerRowCount(), 1);
    // The footer sums the grid: 120.00+50.00 gives 170.00.
    EXPECT_EQ(grid->footerValue(0, grid->columnOfField("ylfze")), "170.00");
    EXPECT_EQ(grid->titleRowCount(), 2);

    // Empty, blank or missing numbers and inactive operators are not offered.
    QStringList offered;
    // Each entry is selected in turn so that currentCode reads the code behind it. The first
    // entry, "全部", carries NULL, which applies no operator filter.
    for (int i = 0; i < s.ComboBox1->count(); ++i) {
        ui::selectIndex(s.ComboBox1, i);
        offered << s.ComboBox1->itemText(i) + "=" + ui::currentCode(s.ComboBox1);
    }
    EXPECT_EQ(offered, (QStringList{"全部=NULL", "王收费=YB01", "李收费=YB02"}));
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

TEST_F(FeeSettlementTest, TheSummaryHidesTheDayAndTheOperatorFilters)
{
    Tfrm_ybfyjsSZ &s = open();
    s.DateTimePicker1->setDate(QDate(2024, 3, 1));
    s.DateTimePicker2->setDate(QDate(2024, 3, 2));
    s.BitBtn1->click();
    EXPECT_EQ(sums({"jsrq", "userno", "ylfze"}),
              (QStringList{"20240301|YB01|40.00", "20240301|YB02|10.00", "20240302|YB01|15.00"}));

    // Switching the variant reads the list again without another search. The summary merges the
    // days: YB01 40.00+15.00 gives 55.00.
    s.RadioButton1->click();
    EXPECT_FALSE(dayColumnShown());
    EXPECT_EQ(sums({"userno", "ylfze", "zfje", "tcjjzf"}),
              (QStringList{"YB01|55.00|4.00|30.00", "YB02|10.00|1.00|5.00"}));

    s.ComboBox1->setCurrentIndex(1); // 王收费
    s.BitBtn1->click();
    EXPECT_EQ(sums({"userno", "ylfze"}), (QStringList{"YB01|55.00"}));
    // The operator chosen stays in force back in the detail, so only YB01's days come back.
    s.RadioButton2->click();
    EXPECT_TRUE(dayColumnShown());
    EXPECT_EQ(sums({"jsrq", "userno", "ylfze"}),
              (QStringList{"20240301|YB01|40.00", "20240302|YB01|15.00"}));
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

TEST_F(FeeSettlementTest, PrintsTheReportOfTheVariantAndF2OnPrintDesignsIt)
{
    // The recorder must be installed before the screen opens.
    ASSERT_TRUE(report->install());
    Tfrm_ybfyjsSZ &s = open();
    auto templates = [this] {
        QStringList lines;
        // take() drains the recorded lines, and only the template names and report calls are kept
        // for the comparison.
        for (const QString &line : report->take())
            if (line.startsWith("template ") || line == "call FR_PrintRpt"
                || line == "call FR_FileReport")
                lines << line;
        return lines;
    };
    // The detail prints template 1 and the summary template 0. F2 on the print button then gives
    // FR_FileReport with the template of the current variant.
    s.BitBtn2->click();
    s.RadioButton1->click();
    s.BitBtn2->click();
    QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    QCoreApplication::sendEvent(s.BitBtn2, &f2);
    EXPECT_EQ(templates(), (QStringList{"call FR_PrintRpt", "template 省医保费用结算1.fr3",
                                        "call FR_PrintRpt", "template 省医保费用结算0.fr3",
                                        "call FR_FileReport", "template 省医保费用结算0.fr3"}));
}

// The SQL Server forms are kept as text: alias assignments and len, never run here.
TEST(ProvincialSettlementStatements, SqlServerFormsKeepTheirDialect)
{
    using db::ProvincialSettlementStore;
    // With both flags true the text has the per-day grouping and the userno condition.
    EXPECT_EQ(ProvincialSettlementStore::sumsStatement(db::Dialect::SqlServer, true, true),
              "select left(ywzqh,8) as jsrq,userno,ylfze=sum(ylfze),zfje=sum(zfje),sum(zlje) as "
              "zlje,tcjjzf=sum(tcjjzf) from syb_dz_new where left(ywzqh,8) between :from and :to"
              " and userno=:userno group by userno,left(ywzqh,8)");
    EXPECT_EQ(ProvincialSettlementStore::operatorsStatement(db::Dialect::SqlServer),
              "select work_no,memo,pname from tr_person where state=1 and len(memo)>0");
}
