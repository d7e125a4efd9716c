// The clearing service driven as an operator does: the month rule, the sums of the city or
// the provincial level, the application and its revocation in the area mode chosen, the
// latest applications, and the question before an application of nothing.
#include "clearing/Cls_service.h"

#include "ClearingServices.h"
#include "GridServices.h"
#include "platform/PlatformFixture.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"

#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>

using namespace htsys;

class ClearingServiceTest : public test::PlatformTest
{
protected:
    ClearingServiceTest() { fixtures << QStringLiteral("clearing.sql"); }
    void SetUp() override
    {
        test::PlatformTest::SetUp();
        services.install(sim);
        openSignIn();
    }
    void TearDown() override
    {
        delete screen;
        test::PlatformTest::TearDown();
    }
    Tfrm_cls_service &open(QDate from = QDate(2024, 3, 1), QDate to = QDate(2024, 3, 31))
    {
        screen = new Tfrm_cls_service;
        screen->setAttribute(Qt::WA_DeleteOnClose, false);
        screen->show();
        screen->DateTimePicker1->setDate(from);
        screen->DateTimePicker2->setDate(to);
        return *screen;
    }
    // The generated row as text, its columns joined by "|"; empty while there is none.
    QString generated() const
    {
        const db::Query &q = *screen->ADOQuery1;
        if (!q.isOpen() || q.isEmpty())
            return QString();
        QStringList values;
        for (int c = 0; c < q.fieldCount(); ++c)
            values << ui::DataGrid::displayText(q.valueAt(0, c));
        return values.join('|');
    }
    QStringList applicationIds() const
    {
        QStringList ids;
        const db::Query &q = *screen->ADOQuery2;
        for (int r = 0; q.isOpen() && r < q.recordCount(); ++r)
            ids << q.valueAt(r, q.fieldIndex("clr_appy_evt_id")).toString();
        return ids;
    }

    sim::ClearingServices services;
    Tfrm_cls_service *screen = nullptr;
};

TEST_F(ClearingServiceTest, OpensWithTheDictionaryChoicesAndTheTitledGrids)
{
    Tfrm_cls_service &s = open();
    EXPECT_EQ(s.windowTitle(), "清算服务");
    EXPECT_EQ(ui::currentCode(s.ComboBox6), "11");
    ASSERT_EQ(s.ComboBox7->count(), 3); // "全部", then the clearing ways in use
    EXPECT_EQ(s.ComboBox7->itemText(0), "全部");
    EXPECT_EQ(ui::currentCode(s.ComboBox7), "1");
    EXPECT_EQ(s.ComboBox34->currentText(), "市医保");
    EXPECT_TRUE(s.ADOQuery2->isOpen()); // the applications are listed at once

    s.BitBtn59->click();
    QStringList titles;
    for (int c = 0; c < s.DBGridEh1->columnCount(); ++c)
        titles << s.DBGridEh1->column(c).title;
    EXPECT_EQ(titles, (QStringList{"清算人次", "医疗费总额", "医保认可费用总额", "基金申报总额",
                                   "现金支付金额", "个人账户支出", "开始日期", "结束日期",
                                   "清算类别", "清算方式", "清算年月"}));
}

// Dates of two months are refused; part of one month is accepted and sums only its days.
TEST_F(ClearingServiceTest, TheRangeMustLieInOneMonth)
{
    struct Case
    {
        QDate from, to;
        const char *message;
        const char *row;
    } cases[] = {
        {QDate(2024, 3, 1), QDate(2024, 4, 1), "清算月份不一致，请确保是一整月数据！", ""},
        {QDate(2024, 3, 5), QDate(2024, 3, 20), nullptr,
         "2|150.30|90.00|110.05|35.25|5.00|2024-03-05|2024-03-20|11|1|202403"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.from.toString().toStdString());
        delete screen;
        Tfrm_cls_service &s = open(c.from, c.to);
        dialogs->clear();
        dialogs->acceptMessages();
        s.BitBtn59->click();
        EXPECT_EQ(dialogs->messages(),
                  c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList());
        EXPECT_EQ(generated(), QString::fromUtf8(c.row));
    }
}

// The city's settlements begin with the pooling area's four characters, the provincial
// level's clearing institution is "339900"; removed settlements and other institutions
// never count; "全部" leaves the clearing way empty.
TEST_F(ClearingServiceTest, SumsOfTheAreaChosen)
{
    struct Case
    {
        int area, way;
        const char *row;
    } cases[] = {
        {0, 1, "3|151.30|91.00|110.55|35.65|5.10|2024-03-05|2024-03-31|11|1|202403"},
        {1, 1, "1|60.00|60.00|45.00|15.00|0.00|2024-03-10|2024-03-10|11|1|202403"},
        {0, 0, "3|151.30|91.00|110.55|35.65|5.10|2024-03-05|2024-03-31|11||202403"},
    };
    Tfrm_cls_service &s = open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        s.ComboBox34->setCurrentIndex(c.area);
        s.ComboBox7->setCurrentIndex(c.way);
        s.BitBtn59->click();
        EXPECT_EQ(generated(), QString::fromUtf8(c.row));
    }
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

// Each send carries the area chosen; the application takes the pickers' dates.
TEST_F(ClearingServiceTest, ApplicationAndRevocationGoOutInTheAreaChosen)
{
    struct Case
    {
        int area;
        int mode;
        const char *treatmentArea;
    } cases[] = {{0, 1, "330100"}, {1, 2, "330000"}};
    Tfrm_cls_service &s = open();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.treatmentArea);
        sim.clearRequests();
        s.ComboBox34->setCurrentIndex(c.area);
        s.BitBtn59->click();
        ctx().AreaMode = 3; // whatever another screen left
        s.BitBtn27->click();
        ASSERT_EQ(sim.requests("3203").size(), 1u);
        const sim::Request apply = sim.requests("3203")[0];
        EXPECT_EQ(apply.json["mdtrtarea_admvs"], c.treatmentArea);
        EXPECT_EQ(apply.input()["data"]["begndate"], "2024-03-01");
        EXPECT_EQ(apply.input()["data"]["enddate"], "2024-03-31");
        EXPECT_EQ(ctx().AreaMode, c.mode);

        s.BitBtn83->click();
        ctx().AreaMode = 3;
        s.BitBtn28->click(); // the newest application is the current row
        ASSERT_EQ(sim.requests("3204").size(), 1u);
        EXPECT_EQ(sim.requests("3204")[0].json["mdtrtarea_admvs"], c.treatmentArea);
    }
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
    EXPECT_TRUE(services.applications().empty());
}

TEST_F(ClearingServiceTest, TheLatest36AreListedAndARevocationDeletesAndListsAgain)
{
    for (int i = 1; i <= 40; ++i)
        ASSERT_TRUE(database->run(QStringLiteral("insert into yb_clr_appy(clr_type,setlym,"
                                                 "clr_appy_evt_id) values('11','2023%1','QR%2')")
                                      .arg(i % 12 + 1, 2, 10, QChar('0'))
                                      .arg(i, 10, 10, QChar('0'))));
    Tfrm_cls_service &s = open();
    EXPECT_EQ(applicationIds().size(), 36);
    EXPECT_EQ(applicationIds().first(), "QR0000000040");
    EXPECT_EQ(applicationIds().last(), "QR0000000005");
    EXPECT_EQ(s.gridDZSC->column(11).title, "清单号");

    s.BitBtn59->click();
    s.BitBtn27->click();
    const QString made = QString::fromStdString(services.applications().at(0));
    EXPECT_EQ(applicationIds().first(), "QR0000000040"); // the list is not read again
    s.BitBtn83->click();
    ASSERT_EQ(applicationIds().first(), made);

    s.BitBtn28->click();
    EXPECT_TRUE(services.applications().empty());
    EXPECT_EQ(database->scalar("select count(*) from yb_clr_appy"), "40");
    EXPECT_EQ(applicationIds().first(), "QR0000000040");
    EXPECT_TRUE(generated().isEmpty()); // the generated row is gone with the revocation
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

TEST_F(ClearingServiceTest, ARefusedRevocationChangesNothing)
{
    ASSERT_TRUE(database->run("insert into yb_clr_appy(clr_type,clr_appy_evt_id)"
                              " values('11','QS-UNKNOWN')"));
    Tfrm_cls_service &s = open();
    s.BitBtn59->click();
    const QString row = generated();
    dialogs->acceptMessages();
    s.BitBtn28->click();
    EXPECT_EQ(dialogs->messages(), QStringList{"清算申请不存在或已撤销：QS-UNKNOWN"});
    EXPECT_EQ(applicationIds(), QStringList{"QS-UNKNOWN"});
    EXPECT_EQ(database->scalar("select count(*) from yb_clr_appy"), "1");
    EXPECT_EQ(generated(), row);
}

// A month without settlements is applied for only after the operator confirms it.
TEST_F(ClearingServiceTest, AnEmptyPeriodIsSentOnlyAfterConfirmation)
{
    Tfrm_cls_service &s = open(QDate(2024, 2, 1), QDate(2024, 2, 29));
    s.BitBtn59->click();
    EXPECT_EQ(generated(), "0||||||||11|1|202402");

    dialogs->answer(2);
    s.BitBtn27->click();
    ASSERT_EQ(dialogs->dialogs().size(), 1);
    EXPECT_EQ(dialogs->dialogs()[0].icon, "question");
    EXPECT_TRUE(sim.requests("3203").empty());

    dialogs->answer(1);
    s.BitBtn27->click();
    ASSERT_EQ(sim.requests("3203").size(), 1u);
    EXPECT_EQ(sim.requests("3203")[0].input()["data"],
              (nlohmann::ordered_json{{"clr_type", "11"},
                                      {"clr_way", "1"},
                                      {"setlym", "202402"},
                                      {"psntime", "0"},
                                      {"begndate", "2024-02-01"},
                                      {"enddate", "2024-02-29"}}));
    EXPECT_EQ(database->scalar("select concat_ws('|',psntime,medfee_sumamt,begndate)"
                               " from yb_clr_appy"),
              "0||2024-02-01");
}
