// The business analysis driven as an operator does: person-times and heads, small bills at
// their bounds, removed and refunded settlements left out, the insurance-type conditions, the
// same period a year earlier, the small-bill setting and the patent medicines' share.
#include "statistics/YBFX.h"

#include "ModuleContext.h"
#include "support/ModuleFixture.h"
#include "support/QueryRows.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace htsys;

class BusinessAnalysisTest : public test::ModuleTest
{
protected:
    BusinessAnalysisTest() { fixtures << QStringLiteral("statistics.sql"); }
    void SetUp() override
    {
        ModuleTest::SetUp();
        connectModule("001", 1, 1);
        ctx().UserInfo.area_code = "330100";
    }
    void TearDown() override
    {
        delete screen;
        ModuleTest::TearDown();
    }
    TFrm_YBFX &open()
    {
        delete screen;
        screen = new TFrm_YBFX;
        screen->setAttribute(Qt::WA_DeleteOnClose, false);
        screen->show();
        screen->DateTimePicker1->setDate(QDate(2024, 5, 1));
        screen->DateTimePicker2->setDate(QDate(2024, 5, 31));
        return *screen;
    }
    // Person-times, heads, small bills and the total of a grid's row.
    static QStringList figures(const db::Query &q)
    {
        return test::queryRows(q, {"人次数", "人头数", "小单数", "医疗费总额"});
    }

    TFrm_YBFX *screen = nullptr;
};

TEST_F(BusinessAnalysisTest, OpensOnTheYearWithTheCityAndTheStoredSmallBillAmount)
{
    struct Case
    {
        const char *stored; // nullptr: no key
        const char *shown;
    } cases[] = {{nullptr, "10"}, {"0", "10"}, {"abc", "10"}, {"", "10"}, {"25.5", "25.5"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "no key");
        if (c.stored)
            home->write("config.ini", QByteArray("[总额预算]\r\n小单金额=") + c.stored + "\r\n");
        TFrm_YBFX &s = open();
        EXPECT_EQ(s.Edit1->text(), c.shown);
    }
    const int year = QDate::currentDate().year();
    delete screen;
    screen = new TFrm_YBFX;
    EXPECT_EQ(screen->DateTimePicker1->date(), QDate(year, 1, 1));
    EXPECT_EQ(screen->DateTimePicker2->date(), QDate(year, 12, 31));
    EXPECT_EQ(screen->ComboBox4->currentText(), "市医保");
    EXPECT_EQ(screen->ComboBox2->currentText(), "全部");
    QStringList kinds, units;
    for (int i = 0; i < screen->ComboBox2->count(); ++i)
        kinds << screen->ComboBox2->itemText(i);
    EXPECT_EQ(kinds, (QStringList{"全部", "普通门诊", "规定病种"})); // a clinic
    for (int i = 0; i < screen->ComboBox1->count(); ++i)
        units << screen->ComboBox1->itemText(i);
    EXPECT_EQ(units, (QStringList{"全部", "总店", "分店一"}));
    EXPECT_TRUE(screen->ComboBox1->isVisibleTo(screen));

    // A pharmacy buys drugs; an organisation without units has nothing to choose.
    delete screen;
    ctx().UserInfo.unit_kind = 1;
    ctx().UserInfo.orgid = 5;
    screen = new TFrm_YBFX;
    EXPECT_EQ(screen->ComboBox2->itemText(1), "药店购药");
    EXPECT_FALSE(screen->ComboBox1->isVisibleTo(screen));
    EXPECT_FALSE(screen->Label1->isVisibleTo(screen));
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

// May 2024 in the city: C1 twice on the 2nd (one person-time, 9.99 a small bill) and on the
// 3rd (10.00, not small), C2 a negative total (not small), C3 a total of 0 (small), C9 at unit
// 2, C10 a prescribed-disease visit; removed (-1 and 1) and refunded settlements never count.
TEST_F(BusinessAnalysisTest, PersonTimesHeadsAndSmallBillsOfThePeriodAndTheYearBefore)
{
    TFrm_YBFX &s = open();
    s.BitBtn3->click();
    EXPECT_EQ(figures(*s.ADOQuery1), QStringList{"6|5|2|224.99"});
    // Shown with two decimals: 6 / 5, 204.99 / 6 and 204.99 / 5.
    QStringList shown;
    for (const char *field : {"人次人头比", "次均列支", "人均列支"})
        shown << s.DBGridEh1->cellText(0, s.DBGridEh1->columnOfField(field));
    EXPECT_EQ(shown, (QStringList{"1.20", "34.17", "41.00"}));
    EXPECT_EQ(s.Label8->text(), "从 2024-05-01 00:00:00 到 2024-05-31 23:59:59 数据 ");
    EXPECT_EQ(s.Label4->text(), "历史同期：从 2023-05-01 00:00:00 到 2023-05-31 23:59:59 数据 ");
    EXPECT_EQ(figures(*s.ADOQuery2), QStringList{"2|2|1|35.00"}); // June 2023 left out
    EXPECT_TRUE(s.BitBtn3->isEnabled());

    // The threshold as typed (a text that is no number counts as 10) and the filters.
    struct Case
    {
        const char *what, *smallBill;
        int unit, visitKind;
        QStringList row;
    } cases[] = {
        {"a threshold of 0.01 keeps the bill of 0", "0.01", 0, 0, {"6|5|1|224.99"}},
        {"a threshold that is no number is 10", "abc", 0, 0, {"6|5|2|224.99"}},
        {"unit 2", "10", 2, 0, {"1|1|0|70.00"}},
        {"prescribed diseases", "10", 0, 2, {"1|1|0|40.00"}},
        {"ordinary visits of unit 1", "10", 1, 1, {"4|3|2|114.99"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        s.Edit1->setText(QString::fromUtf8(c.smallBill));
        ui::selectIndex(s.ComboBox1, c.unit);
        ui::selectIndex(s.ComboBox2, c.visitKind);
        s.BitBtn3->click();
        EXPECT_EQ(figures(*s.ADOQuery1), c.row);
    }
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

TEST_F(BusinessAnalysisTest, TheInsuranceTypeChoosesTheClearingArea)
{
    struct Case
    {
        int type;
        QStringList row;
    } cases[] = {
        {0, {"8|7|2|334.99"}}, // every area
        {1, {"6|5|2|224.99"}}, // the city: 3301
        {2, {"1|1|0|50.00"}},  // the province: 3399
        {3, {"1|1|0|60.00"}},  // outside the province: not 33
    };
    TFrm_YBFX &s = open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        ui::selectIndex(s.ComboBox4, c.type);
        s.BitBtn3->click();
        EXPECT_EQ(figures(*s.ADOQuery1), c.row);
    }
}

TEST_F(BusinessAnalysisTest, NoSettlementGivesOneRowOfZeroHeads)
{
    TFrm_YBFX &s = open();
    s.DateTimePicker1->setDate(QDate(2020, 1, 1));
    s.DateTimePicker2->setDate(QDate(2020, 1, 31));
    s.BitBtn3->click();
    EXPECT_EQ(figures(*s.ADOQuery1), QStringList{"0|0||"});
    EXPECT_EQ(figures(*s.ADOQuery2), QStringList{"0|0||"});
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

TEST_F(BusinessAnalysisTest, TheSmallBillAmountIsStoredWhenTheEditIsLeft)
{
    TFrm_YBFX &s = open();
    s.Edit1->setText("12.5");
    QFocusEvent left(QEvent::FocusOut);
    QCoreApplication::sendEvent(s.Edit1, &left);
    EXPECT_TRUE(QString::fromUtf8(home->read("config.ini")).contains("小单金额=12.5"));
}

// The listed fees of a Western drug are its amount above the price limit taken away and its
// self-care share; herbal pieces all self-care list nothing. No listed fees: a share of 0.
TEST_F(BusinessAnalysisTest, ThePatentMedicinesShareOfTheListedFees)
{
    struct Case
    {
        QDate from, to;
        const char *text;
    } cases[] = {
        {QDate(2024, 5, 1), QDate(2024, 5, 31),
         "总金额：105.00,其中列支总额：85.00,中成药列支：40.00,中成药列支占比：47.06%;"},
        {QDate(2020, 1, 1), QDate(2020, 1, 31),
         "总金额：0.00,其中列支总额：0.00,中成药列支：0.00,中成药列支占比：0.00%;"},
    };
    TFrm_YBFX &s = open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        s.DateTimePicker1->setDate(c.from);
        s.DateTimePicker2->setDate(c.to);
        dialogs->clear();
        dialogs->acceptMessages();
        s.BitBtn4->click();
        EXPECT_EQ(s.Label12->text(), QString::fromUtf8(c.text));
        ASSERT_EQ(dialogs->dialogs().size(), 1);
        EXPECT_EQ(dialogs->dialogs()[0].caption, "tarnsoft");
        EXPECT_EQ(dialogs->dialogs()[0].text, QString::fromUtf8(c.text));
    }
}
