// The stock-upload set-up: the unit's states (no row, not opened, opened, cancelled), the
// opening stock sent as inventory and gains, resuming, withdrawal and the snapshot view.
#include "uploads/Ybjxcgl.h"

#include "AccessCodes.h"
#include "Dialogs.h"
#include "platform/UploadsFixture.h"
#include "uploads/LookData.h"
#include "uploads/Sjsccx.h"

#include <QLabel>
#include <QPushButton>

using namespace htsys;
using Failure = sim::PlatformSimulator::Failure;

class YbjxcglTest : public test::UploadsTest
{
protected:
    void TearDown() override
    {
        dialog.reset();
        UploadsTest::TearDown();
    }
    Tfrm_ybjxcgl &open()
    {
        dialog = std::make_unique<Tfrm_ybjxcgl>();
        dialog->show();
        return *dialog;
    }
    QString unitRow() const
    {
        return database->scalar("select concat(cshzt,' ',ifnull(pdid,'null'),' ',"
                                "ifnull(cshsj,'null')) from yb_jxcgl where uid=1");
    }
    QString state() const { return unitRow().section(' ', 0, 0); }
    QString headId() const { return database->scalar("select max(id) from yb_jxcsc_head"); }
    std::unique_ptr<Tfrm_ybjxcgl> dialog;
};

TEST_F(YbjxcglTest, TheInitialStockOpensTheUnit)
{
    // No table, no row: the dialog makes both, not opened.
    EXPECT_FALSE(StockUploadStore::tableExists());
    Tfrm_ybjxcgl &f = open();
    EXPECT_EQ(f.windowTitle(), "医保进销存管理");
    EXPECT_TRUE(StockUploadStore::tableExists());
    EXPECT_EQ(unitRow(), "0 0 null");
    EXPECT_EQ(database->scalar("select hoscode from yb_jxcgl where uid=1"), InstitutionCode);
    EXPECT_TRUE(f.BitBtn1->isEnabled());
    EXPECT_EQ(f.DBGridEh1->cellText(0, 3), "");

    dialogs->answer(1); // "确定要上传 2024 年度的期初库存数据吗？"
    f.BitBtn1->click();
    ASSERT_EQ(dialogs->dialogs().size(), 1);
    EXPECT_EQ(dialogs->dialogs()[0].text, QString("确定要上传 %1 年度的期初库存数据吗？")
                                              .arg(database->scalar("select year(now())")));
    // Inventory for every insured goods of the stock, the one without stock included;
    // gains for those with stock.
    EXPECT_EQ(taken("3501"), (QStringList{"1001", "1002", "1003", "1005"}));
    EXPECT_EQ(taken("3502"), (QStringList{"1001", "1002", "1003"}));
    const QString head = headId();
    const auto inventory = sim.goodsLines("3501");
    EXPECT_EQ(inventory[0]["inv_cnt"], "60.0000");
    EXPECT_EQ(inventory[0]["fixmedins_bchno"], (head + "-1001").toStdString());
    EXPECT_EQ(inventory[0]["memo"], "期初盘点");
    // A goods whose batches have no production date: the day of the snapshot.
    EXPECT_EQ(inventory[2]["manu_date"], database->scalar("select curdate()").toStdString());
    const auto gain = sim.goodsLines("3502")[0];
    EXPECT_EQ(gain["cnt"], "60.000000");
    EXPECT_EQ(gain["pric"], "8.300000");
    EXPECT_EQ(gain["inv_chg_type"], "103");
    EXPECT_EQ(gain.back(), "张三"); // inv_chg_opter_name, after the columns
    EXPECT_EQ(gain.items().begin().key(), "med_list_codg");
    // Opened from the snapshot's moment on.
    EXPECT_EQ(state(), "1");
    EXPECT_EQ(unitRow().section(' ', 1, 1), head);
    EXPECT_EQ(unitRow().section(' ', 2),
              database->scalar("select rq from yb_jxcsc_head where id=" + head));
    EXPECT_FALSE(f.BitBtn1->isEnabled());
    EXPECT_EQ(f.DBGridEh1->cellText(0, 3), "已完成");
    EXPECT_TRUE(f.Label1->text().isEmpty());
    // A new dialog starts with the button off.
    EXPECT_FALSE(open().BitBtn1->isEnabled());
}

TEST_F(YbjxcglTest, ARefusedInventoryLineIsResumedByTheNextPress)
{
    Tfrm_ybjxcgl &f = open();
    sim.failLine("3501", 2, Failure::Refuse);
    sim.setRefuseMessage("库存信息有误");
    dialogs->answer(1).answer(1).answer(1).answer(1);
    f.BitBtn1->click();
    const QStringList shown = dialogs->messages(); // after the question
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown[1], "库存信息有误");
    EXPECT_TRUE(shown[2].endsWith("或请重试再次上传"));
    EXPECT_EQ(shown[3], "初始化未完成，还有商品信息未上传，请联系开发商或系统管理员");
    EXPECT_EQ(taken("3502"), QStringList{"1001"}); // the gain of the line that went
    EXPECT_EQ(state(), "0");

    // The second press takes no new lines and sends only what is missing.
    dialogs->clear();
    dialogs->answer(1);
    f.BitBtn1->click();
    EXPECT_EQ(database->scalar("select count(*) from yb_jxcsc_detail"), "5");
    EXPECT_EQ(taken("3501"), (QStringList{"1001", "1002", "1003", "1005"}));
    EXPECT_EQ(taken("3502"), (QStringList{"1001", "1002", "1003"}));
    EXPECT_EQ(state(), "1");
    EXPECT_EQ(dialogs->dialogs().size(), 1);
}

TEST_F(YbjxcglTest, NoToTheQuestionStillOpensAUnitWhoseLinesAllWent)
{
    Tfrm_ybjxcgl &f = open();
    dialogs->answer(2).answer(1);
    f.BitBtn1->click(); // takes the snapshot, sends nothing, is not complete
    EXPECT_TRUE(sim.requests().empty());
    EXPECT_EQ(state(), "0");
    EXPECT_EQ(unitRow().section(' ', 1, 1), headId());
    ASSERT_TRUE(database->run("update yb_jxcsc_detail set memo='医保初始化',in_flag=99"));
    dialogs->clear();
    dialogs->answer(2);
    f.BitBtn1->click();
    EXPECT_TRUE(sim.requests().empty());
    EXPECT_EQ(state(), "1");
}

TEST_F(YbjxcglTest, AUnitWithOneGoodsSendsItOnce)
{
    ctx().UserInfo.uid = 2; // its stock holds goods 1001 only
    Tfrm_ybjxcgl &f = open();
    sim.failLine("3502", 1, Failure::Refuse);
    dialogs->answer(1).answer(1).answer(1);
    f.BitBtn1->click();
    EXPECT_EQ(taken("3501"), QStringList{"1001"});
    dialogs->clear();
    dialogs->answer(1);
    f.BitBtn1->click(); // the snapshot of one line is not taken again
    EXPECT_EQ(database->scalar("select count(*) from yb_jxcsc_detail"), "1");
    EXPECT_EQ(taken("3501"), QStringList{"1001"});
    EXPECT_EQ(taken("3502"), QStringList{"1001"});
    EXPECT_EQ(database->scalar("select cshzt from yb_jxcgl where uid=2"), "1");
}

TEST_F(YbjxcglTest, WithdrawalAndCancellationNeedTheCode)
{
    Tfrm_ybjxcgl &f = open();
    dialogs->answer(1);
    f.BitBtn1->click();
    ASSERT_EQ(state(), "1");
    const QString head = headId();

    // A wrong or empty code: nothing.
    for (const char *code : {"", "123456"}) {
        dialogs->clear();
        dialogs->answer(QString(code)).answer(QString(code));
        f.BitBtn2->click();
        f.BitBtn3->click();
    }
    EXPECT_TRUE(sim.requests("3507").empty());
    EXPECT_EQ(state(), "1");

    dialogs->clear();
    dialogs->answer(QString(access::StockUploadCode));
    f.BitBtn2->click();
    ASSERT_EQ(dialogs->dialogs().size(), 1);
    EXPECT_EQ(dialogs->dialogs()[0].caption, "取消进销存密码验证");
    // The gains first, then the inventory.
    EXPECT_EQ(taken("3507", "inv_data_type"), (QStringList{"2", "2", "2", "1", "1", "1"}));
    EXPECT_EQ(taken("3507", "fixmedins_bchno")[0], head + "-1001");
    EXPECT_EQ(state(), "0");
    EXPECT_EQ(database->scalar("select count(*) from yb_jxcsc_detail where amount>0 and "
                               "(memo<>'' or in_flag<>0)"),
              "0");
    EXPECT_TRUE(f.BitBtn1->isEnabled());

    dialogs->clear();
    dialogs->answer(QString(access::StockUploadCode)).answer(1);
    f.BitBtn3->click();
    EXPECT_EQ(dialogs->messages(), QStringList{"取消成功"});
    EXPECT_EQ(unitRow(), "0 0 null"); // a fresh row; the snapshot stays
    EXPECT_EQ(headId(), head);
}

// A cancellation the database refuses is shown as a failure, never as "取消成功".
TEST_F(YbjxcglTest, AFailedCancellationIsNotReportedAsDone)
{
    openUnit("2024-05-31 00:00:00", 1, 0);
    Tfrm_ybjxcgl &f = open();
    ASSERT_TRUE(database->run("create trigger keep_unit before delete on yb_jxcgl for each row "
                              "signal sqlstate '45000' set message_text='locked'"));
    dialogs->answer(QString(access::StockUploadCode));
    dialogs->acceptMessages();
    f.BitBtn3->click();
    EXPECT_FALSE(dialogs->messages().contains("取消成功"));
    ASSERT_EQ(dialogs->dialogs().size(), 2);
    EXPECT_EQ(dialogs->dialogs()[1].caption, "错误");
    EXPECT_EQ(state(), "1");
    EXPECT_FALSE(f.BitBtn1->isEnabled());
}

TEST_F(YbjxcglTest, WithdrawalWithoutASnapshotChangesNothing)
{
    openUnit("2024-05-31 00:00:00", 1, 0);
    Tfrm_ybjxcgl &f = open();
    // No snapshot recorded and none picked: uploading stays open.
    dialogs->answer(QString(access::StockUploadCode)).answer(0);
    f.BitBtn2->click();
    ASSERT_EQ(dialogs->dialogs().size(), 2);
    EXPECT_EQ(dialogs->dialogs()[1].name, "Tfrm_pdsj");
    EXPECT_TRUE(sim.requests().empty());
    EXPECT_EQ(state(), "1");

    // A snapshot of the unit picked from the list is withdrawn.
    ASSERT_TRUE(database->run("insert into yb_jxcsc_head(uid,nd,rq,state) values(1,2024,now(),0);"
                              "insert into yb_jxcsc_detail(id,nd,gid,amount,memo,in_flag) "
                              "select max(id),2024,1001,5,'医保初始化',99 from yb_jxcsc_head"));
    dialogs->clear();
    dialogs->answer(QString(access::StockUploadCode)).answer(QDialog::Accepted);
    f.BitBtn2->click();
    EXPECT_EQ(taken("3507", "inv_data_type"), (QStringList{"2", "1"}));
    EXPECT_EQ(state(), "0");
}

TEST_F(YbjxcglTest, TheSnapshotViewIsTheSharedDataView)
{
    Tfrm_ybjxcgl &f = open();
    dialogs->answer(1);
    f.BitBtn1->click();
    dialogs->clear();
    dialogs->answer(0);
    f.DBGridEh1DblClick();
    ASSERT_EQ(dialogs->dialogs().size(), 1);
    EXPECT_EQ(dialogs->dialogs()[0].name, "Tfrm_look_data");
    Tfrm_look_data *view = existingLookDataForm();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->UniQuery1->recordCount(), 5);
    EXPECT_EQ(view->DBGridEh1->column(0).title, "年度");
    // The view says a snapshot line is no return to treat specially.
    dialogs->answer(1);
    view->BitBtn2->click();
    EXPECT_EQ(dialogs->messages().last(), "不能进行特殊处理，请正常上传");
    dialog.reset();
    EXPECT_EQ(existingLookDataForm(), nullptr);
}

TEST_F(YbjxcglTest, TheStatusScreenOpensIt)
{
    Tfrm_sjsccx screen;
    screen.setAttribute(Qt::WA_DeleteOnClose, false);
    dialogs->answer(1);
    screen.BitBtn4->click();
    ASSERT_EQ(dialogs->dialogs().size(), 1);
    EXPECT_EQ(dialogs->dialogs()[0].name, "Tfrm_ybjxcgl");
    EXPECT_EQ(dialogs->dialogs()[0].caption, "医保进销存管理");
}
