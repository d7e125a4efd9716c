// The list of requests waiting for confirmation: the open records of the screen's transactions,
// each with what was sent and when, settled once as booked or not booked after a question;
// a screen's button says when there is nothing to confirm.
#include "PendingRequests.h"

#include "Dialogs.h"
#include "stores/RequestRecordStore.h"
#include "support/ModuleFixture.h"

#include <QPushButton>
#include <QTableWidget>

using namespace htsys;

class PendingRequestsTest : public test::ModuleTest
{
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        connectModule();
        // Two open matches and a goods line, one match settled long ago.
        ASSERT_TRUE(database->run(
            db::RequestRecordStore::tableDdl(db::Dialect::MySql)
            + ";insert into yb_inflight_request(id,infno,msgid,item_key,open_key,item_text,"
              "request,opter,workstation,sent_at,state,reason) values"
              "(1,'3301A','M1','3301A/a','3301A/a','匹配上传（2项：1,2）','{\"data\":[1,2]}',"
              "'002','前台','2024-06-07 09:00:00',0,'已发出，未收到应答'),"
              "(2,'3505','M2','3505/b','3505/b','销售单1 商品1001','{}','001','后台',"
              "'2024-06-07 09:01:00',0,'应答不完整或无法读取'),"
              "(3,'3302','M3','3302/c','3302/c','撤消匹配（1项：3）','{}','001','后台',"
              "'2024-06-07 09:02:00',0,''),"
              "(4,'3301A','M0','3301A/d',null,'匹配上传（1项：4）','{}','001','后台',"
              "'2024-06-01 09:00:00',5,'')"));
    }
    QString state(int id) const
    {
        return database->scalar(
            QString("select concat(state,'|',ifnull(settled_by,'')) from yb_inflight_request "
                    "where id=%1")
                .arg(id));
    }
};

TEST_F(PendingRequestsTest, TheScreensOpenRequestsAreListedAndSettledOnceEach)
{
    TfrmPendingRequests list({"3301A", "3302"});
    ASSERT_EQ(list.rowCount(), 2);
    EXPECT_EQ(list.windowTitle(), "待确认的请求");
    QStringList first;
    for (int c = 0; c < list.Grid1->columnCount(); ++c)
        first << list.Grid1->item(0, c)->text();
    EXPECT_EQ(first, (QStringList{"3301A", "匹配上传（2项：1,2）", "2024-06-07 09:00:00", "002",
                                  "前台", "已发出，未收到应答", "M1"}));
    EXPECT_TRUE(list.Grid1->item(0, 1)->toolTip().endsWith(R"(发送的内容：{"data":[1,2]})"));
    EXPECT_EQ(list.Grid1->item(1, 0)->text(), "3302");
    EXPECT_EQ(list.Grid1->item(1, 5)->text(), "尚无结果（发送未正常结束）");

    // "No" to the question settles nothing.
    dialogs->answer(IDNO);
    list.BitBtn1->click();
    EXPECT_EQ(state(1), "0|");
    EXPECT_TRUE(dialogs->dialogs().last().text.contains("匹配上传（2项：1,2）"));

    // Booked, then (on the row that moved up) not booked.
    dialogs->answer(IDYES).answer(IDYES);
    list.BitBtn1->click();
    EXPECT_EQ(state(1), "4|001");
    ASSERT_EQ(list.rowCount(), 1);
    list.BitBtn2->click();
    EXPECT_EQ(state(3), "5|001");
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_FALSE(list.BitBtn1->isEnabled());
    EXPECT_EQ(state(2), "0|"); // another screen's
}

// A request its run is still sending is listed as such and cannot be settled: the operator is
// told, without a question; once the run has ended it can.
TEST_F(PendingRequestsTest, ARequestBeingSentIsListedAsSuchAndSettledOnlyOnceSent)
{
    ASSERT_TRUE(database->run("update yb_inflight_request set beat_at=now() where id=3"));
    TfrmPendingRequests list({"3302"});
    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.Grid1->item(0, 5)->text(), "正在发送中");
    dialogs->acceptMessages();
    list.BitBtn2->click();
    EXPECT_EQ(state(3), "0|");
    EXPECT_EQ(dialogs->messages(),
              QStringList{"该请求正在由001（工作站后台）发送，发送结束之前不能确认。"
                          "如该工作站已停止运行，请在2分钟后再确认。"});

    ASSERT_TRUE(database->run("update yb_inflight_request set beat_at=null where id=3"));
    list.reload();
    EXPECT_EQ(list.Grid1->item(0, 5)->text(), "尚无结果（发送未正常结束）");
    dialogs->clear();
    dialogs->answer(IDYES);
    list.BitBtn2->click();
    EXPECT_EQ(state(3), "5|001");
}

TEST_F(PendingRequestsTest, ARequestSettledElsewhereMeanwhileIsNotSettledAgain)
{
    TfrmPendingRequests list({"3505"});
    ASSERT_EQ(list.rowCount(), 1);
    ASSERT_TRUE(database->run("update yb_inflight_request set state=5,open_key=null,"
                              "settled_by='009' where id=2"));
    dialogs->answer(IDYES).acceptMessages();
    list.BitBtn1->click();
    EXPECT_EQ(state(2), "5|009");
    EXPECT_EQ(dialogs->messages().last(), "该请求已经确认过了");
    EXPECT_EQ(list.rowCount(), 0);
}

TEST_F(PendingRequestsTest, AScreensButtonOpensTheListOfItsTransactionsOrSaysThereIsNone)
{
    QWidget screen;
    int settled = 0;
    QPushButton *button
        = makePendingRequestsButton(&screen, "BitBtn120", {"3505"}, [&] { ++settled; });
    EXPECT_EQ(button->objectName(), "BitBtn120");
    EXPECT_EQ(button->text(), "待确认的请求");
    int listed = -1;
    dialogs->answerDialog([&](QObject *dialog) {
        listed = qobject_cast<TfrmPendingRequests *>(dialog)->rowCount();
        return 1;
    });
    button->click();
    EXPECT_EQ(listed, 1);
    EXPECT_EQ(settled, 1);

    ASSERT_TRUE(database->run("update yb_inflight_request set state=5,open_key=null"));
    dialogs->acceptMessages();
    button->click();
    EXPECT_EQ(dialogs->messages().last(), "没有待确认的请求");
    EXPECT_EQ(settled, 1);

    // Records that cannot be read are not "none".
    ASSERT_TRUE(database->run("drop table yb_inflight_request;"
                              "create view yb_inflight_request as select 1 id"));
    dialogs->clear();
    dialogs->acceptMessages();
    button->click();
    ASSERT_EQ(dialogs->messages().size(), 1);
    EXPECT_NE(dialogs->messages()[0], "没有待确认的请求");
}
