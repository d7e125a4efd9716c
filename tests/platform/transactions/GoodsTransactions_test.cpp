// Goods movements sent to the platform: nodes, refusals, and the one automatic
// sign-in and resend.
#include "transactions/GoodsTransactions.h"

#include "Dialogs.h"
#include "platform/PlatformFixture.h"
#include "transactions/SignIn.h"

#include <QThread>

using namespace htsys;

class GoodsTest : public test::PlatformTest
{
protected:
    nlohmann::ordered_json line() const
    {
        return {{"med_list_codg", "XA01"}, {"fixmedins_hilist_id", "G001"}, {"sel_cnt", "2.0000"}};
    }
    db::Query query{nullptr};
};

TEST_F(GoodsTest, EachTransactionWrapsItsLineUnderItsNode)
{
    openSignIn();
    struct Case
    {
        int (*send)(db::Query &, const QString &, const nlohmann::ordered_json &);
        const char *infno, *node;
    } cases[] = {{Tx3501GoodsUpload, "3501", "invinfo"}, {Tx3502GoodsUpdate, "3502", "invinfo"},
                 {Tx3503GoodsBuy, "3503", "purcinfo"},   {Tx3504GoodsBuyReturn, "3504", "purcinfo"},
                 {Tx3505GoodsSell, "3505", "selinfo"},   {Tx3506GoodsSellReturn, "3506", "selinfo"},
                 {Tx3507GoodsInfoDelete, "3507", "data"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.infno);
        EXPECT_EQ(c.send(query, "001", line()), 0);
        const auto sent = sim.requests(c.infno);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].input(), (nlohmann::ordered_json{{c.node, line()}}));
    }
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

TEST_F(GoodsTest, WithoutASignInYesSignsInOnceAndSendsOnce)
{
    dialogs->answer(IDYES);
    ASSERT_EQ(Tx3505GoodsSell(query, "001", line()), 0);
    const auto all = sim.requests();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].infno, "9001");
    EXPECT_EQ(all[1].infno, "3505");
    EXPECT_EQ(all[1].json["sign_no"], ctx().SignInNo.toStdString());
    EXPECT_EQ(all[0].input()["signin"]["mac"], "00-00-00-00-00");
    ASSERT_EQ(dialogs->dialogs().size(), 1);
    EXPECT_EQ(dialogs->dialogs()[0].text, "无签到记录，是否签到？");
}

TEST_F(GoodsTest, WithoutASignInNoSendsNothing)
{
    dialogs->answer(IDNO);
    EXPECT_EQ(Tx3505GoodsSell(query, "001", line()), -1);
    EXPECT_TRUE(sim.requests().empty());
}

TEST_F(GoodsTest, AFailedAutomaticSignInIsShownAndNothingIsResent)
{
    dialogs->answer(IDYES).answer(1);
    sim.failNext(sim::PlatformSimulator::Failure::Refuse);
    sim.setRefuseMessage("签到被拒绝");
    EXPECT_EQ(Tx3505GoodsSell(query, "001", line()), -1);
    EXPECT_EQ(sim.requests("3505").size(), 0u);
    EXPECT_EQ(sim.requests("9001").size(), 1u);
    EXPECT_TRUE(dialogs->messages().last().contains("签到被拒绝"));
}

TEST_F(GoodsTest, RefusedOrUnreadableLinesAreFailures)
{
    openSignIn();
    sim.setRefuseMessage("库存数量不正确");
    sim.failNext(sim::PlatformSimulator::Failure::Refuse);
    dialogs->answer(1);
    EXPECT_EQ(Tx3501GoodsUpload(query, "001", line()), -1);
    ASSERT_EQ(dialogs->dialogs().size(), 1);
    EXPECT_EQ(dialogs->dialogs()[0].text, "库存数量不正确");
    EXPECT_EQ(dialogs->dialogs()[0].caption, "tarnsoft");

    EXPECT_EQ(sim.requests("3501").size(), 1u);

    // Each line gets a failure after it left: sent, no answer, with the warning.
    int n = 0;
    for (auto failure : {sim::PlatformSimulator::Failure::NotJsonHtml,
                         sim::PlatformSimulator::Failure::NotJsonTruncated,
                         sim::PlatformSimulator::Failure::NotJsonEmpty}) {
        SCOPED_TRACE(int(failure));
        sim.clearRequests();
        sim.failNext(failure);
        nlohmann::ordered_json other = line();
        other["fixmedins_hilist_id"] = "G10" + std::to_string(++n);
        EXPECT_EQ(Tx3505GoodsSell(query, "001", other), PlatformSentNoAnswer);
        EXPECT_TRUE(ctx().LastResponse.contains("平台可能已经办理"));
        EXPECT_EQ(sim.requests().size(), 1u); // not resent
        // The same line again is held by its open record: nothing leaves.
        EXPECT_EQ(Tx3505GoodsSell(query, "001", other), PlatformRequestWaiting);
        EXPECT_EQ(sim.requests().size(), 1u);
    }
    // An answer to a booking without "infcode" proves nothing: sent, no answer.
    sim.clearRequests();
    sim.setRawHandler("3505", [](const sim::Request &) { return R"({"output":{"ok":1}})"; });
    EXPECT_EQ(Tx3505GoodsSell(query, "001", line()), PlatformSentNoAnswer);
    ASSERT_EQ(sim.requests().size(), 1u);
    EXPECT_EQ(sim.requests()[0].answer, R"({"output":{"ok":1}})");
    EXPECT_TRUE(ctx().LastResponse.contains("平台可能已经办理"));
}

TEST_F(GoodsTest, TheDayLogAndLocalStoreShowTheRequests)
{
    openSignIn();
    ASSERT_EQ(Tx3505GoodsSell(query, "001", line()), 0);
    const QString log = dayLog();
    EXPECT_TRUE(log.contains("3505交易开始"));
    EXPECT_TRUE(log.contains("3505交易结束"));
    EXPECT_TRUE(log.contains("XA01"));

    db::Query rows(ctx().SqliteConnection);
    rows.setSql("select jyh, instr from ybrz.ybrz order by _id");
    ASSERT_TRUE(rows.open());
    ASSERT_EQ(rows.recordCount(), 1);
    EXPECT_EQ(rows.field("jyh").asString(), "3505");
    EXPECT_TRUE(rows.field("instr").asString().contains("\"selinfo\""));
}

// A line whose request reached the platform without an answer may have been booked: it is
// neither accepted nor sent a second time, and the reason says to check on the platform.
TEST_F(GoodsTest, ARequestSentWithoutAnswerIsNeitherAcceptedNorSentAgain)
{
    using Failure = sim::PlatformSimulator::Failure;
    home->write("ferrylink.ini", "[http]\ntimeout_ms=400\n");
    sim.setDelay(std::chrono::milliseconds(1000));
    const QString check = "请先在医保平台查询该笔交易的办理结果";
    // The simulator records a delayed request when its delay is over.
    auto received = [this](const char *infno) {
        for (int i = 0; i < 300 && sim.requests(infno).empty(); ++i)
            QThread::msleep(10);
        return sim.requests(infno).size();
    };

    openSignIn();
    sim.failNext(Failure::Delay);
    EXPECT_EQ(Tx3505GoodsSell(query, "001", line()), -501);
    EXPECT_EQ(received("3505"), 1u);
    EXPECT_TRUE(ctx().LastResponse.contains(check)) << ctx().LastResponse.toStdString();
    EXPECT_TRUE(dialogs->dialogs().isEmpty()); // the caller shows the code's text

    // The automatic sign-in went out unanswered: the sale that waits for it is not sent.
    ASSERT_TRUE(database->run("delete from yb_qdjl_new"));
    ctx().SignInNo.clear();
    sim.clearRequests();
    dialogs->answer(IDYES).answer(1);
    sim.failNext(Failure::Delay);
    EXPECT_EQ(Tx3505GoodsSell(query, "001", line()), -501);
    EXPECT_EQ(received("9001"), 1u);
    EXPECT_EQ(sim.requests("3505").size(), 0u);
    ASSERT_EQ(dialogs->dialogs().size(), 2);
    EXPECT_TRUE(dialogs->dialogs()[1].text.contains(check));
}
