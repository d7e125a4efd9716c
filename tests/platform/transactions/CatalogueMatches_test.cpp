// The match upload (3301A) and withdrawal (3302) against the simulator: what each sends,
// the upload marks in yb_scml or tr_matecode_ext, refusals and goods without a match.
#include "transactions/CatalogueMatches.h"

#include "MatchServices.h"
#include "platform/PlatformFixture.h"

using namespace htsys;
using nlohmann::ordered_json;
using Failure = sim::PlatformSimulator::Failure;

namespace {

// Seeds two categories, '01' with list_type '101' and '02' with none. It also seeds three goods,
// of which gid 3 has state 0. HasMatecodeExt starts at 1, under which marks go to yb_scml.
class CatalogueMatchTest : public test::PlatformTest
{
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        ASSERT_TRUE(database->run(
            "insert into tc_matecodestru(code,note,list_type) values('01','西药','101'),"
            "('02','器械','');"
            "insert into tr_matecode(gid,goodsno,comname,ybcode,usertype,state) values"
            "(1,'G1','阿莫西林','X01','01',1),(2,'G2','棉签','C02','02',1),"
            "(3,'G3','停用品','X03','01',0);"));
        ctx().HasMatecodeExt = 1;
    }
    // Returns "rows:max(ppsc)" for a gid. "1:1" is one row marked uploaded, "1:0" one row marked
    // withdrawn, and "0:-" no row.
    QString mark(const char *table, int gid) const
    {
        return database->scalar(QStringLiteral("select concat(count(*),':',ifnull(max(ppsc),'-'))"
                                               " from %1 where gid='%2'")
                                    .arg(QLatin1String(table))
                                    .arg(gid));
    }
    // One 3301A entry whose med_list_codg is "X" plus the gid, so "2" maps to "X2" in the
    // simulator's matches.
    static ordered_json item(const char *gid)
    {
        return {{"fixmedins_hilist_id", gid},
                {"fixmedins_hilist_name", "品"},
                {"list_type", "101"},
                {"med_list_codg", std::string("X") + gid},
                {"begndate", "2025-03-01"}};
    }
    db::Query work{nullptr};
    sim::MatchServices matches{sim};
};

} // namespace

// Goods 1 already has a row with ppsc 0. After the upload the count stays 1 and ppsc becomes 1, so
// an existing row is updated.
TEST_F(CatalogueMatchTest, AnAcceptedBatchMarksEachItemOnceInYbScml)
{
    openSignIn();
    // An earlier withdrawal left goods 1 marked 0: its row is updated, not doubled.
    ASSERT_TRUE(database->run("insert into yb_scml(gid,ppsc) values('1',0)"));
    ASSERT_EQ(Tx3301ACatalogCompUp(work, "001", ordered_json::array({item("1"), item("2")})), 0);
    ASSERT_EQ(sim.requests("3301A").size(), 1u);
    EXPECT_EQ(sim.requests("3301A")[0].input(),
              ordered_json({{"data", ordered_json::array({item("1"), item("2")})}}));
    EXPECT_EQ(mark("yb_scml", 1), "1:1");
    EXPECT_EQ(mark("yb_scml", 2), "1:1");
    EXPECT_FALSE(ctx().LastResponse.isEmpty());
    EXPECT_EQ(matches.matches().at("2"), "X2");
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

// An empty batch is still sent, as {"data":[]}, and writes no mark.
TEST_F(CatalogueMatchTest, AnEmptyBatchSendsAnEmptyArrayAndMarksNothing)
{
    openSignIn();
    ASSERT_EQ(Tx3301ACatalogCompUp(work, "001", ordered_json::array()), 0);
    EXPECT_EQ(sim.requests("3301A").at(0).input().dump(), R"({"data":[]})");
    EXPECT_EQ(database->scalar("select count(*) from yb_scml"), "0");
}

// A refusal returns -1 and leaves the platform's message in LastResponse without a dialog. Goods
// 1's earlier mark of 1 survives a refused withdrawal.
TEST_F(CatalogueMatchTest, ARefusalMarksNothingAndShowsNothing)
{
    openSignIn();
    matches.refuse("3301A", "目录编码不存在");
    matches.refuse("3302", "对照已审核");
    ASSERT_TRUE(database->run("insert into yb_scml(gid,ppsc) values('1',1)"));
    EXPECT_EQ(Tx3301ACatalogCompUp(work, "001", ordered_json::array({item("2")})), -1);
    EXPECT_TRUE(ctx().LastResponse.contains("目录编码不存在"));
    EXPECT_EQ(Tx3302DeleteCatalogCompAudited(work, "001", "1", ""), -1);
    EXPECT_TRUE(ctx().LastResponse.contains("对照已审核"));
    EXPECT_EQ(mark("yb_scml", 2), "0:-");
    EXPECT_EQ(mark("yb_scml", 1), "1:1");
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

// With HasMatecodeExt at 0 and tr_matecode_ext present, the mark lands in the extension table and
// yb_scml gets no row.
TEST_F(CatalogueMatchTest, MarksGoToTheExtensionTableOnlyWhenItIsChosenAndExists)
{
    openSignIn();
    ASSERT_TRUE(database->run("insert into tr_matecode_ext(gid,splb) values(1,1)"));
    ctx().HasMatecodeExt = 0;
    ASSERT_EQ(Tx3301ACatalogCompUp(work, "001", ordered_json::array({item("1")})), 0);
    EXPECT_EQ(mark("tr_matecode_ext", 1), "1:1");
    EXPECT_EQ(mark("yb_scml", 1), "0:-");

    // Without the extension table the marks still land, in yb_scml.
    ASSERT_TRUE(database->run("drop table tr_matecode_ext"));
    ASSERT_EQ(Tx3301ACatalogCompUp(work, "001", ordered_json::array({item("2")})), 0);
    EXPECT_EQ(mark("yb_scml", 2), "1:1");
    ASSERT_EQ(Tx3302DeleteCatalogCompAudited(work, "001", "2", ""), 0);
    EXPECT_EQ(mark("yb_scml", 2), "1:0");
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

TEST_F(CatalogueMatchTest, AWithdrawalSendsTheGoodsMatchAndMarksItWithdrawn)
{
    openSignIn();
    ASSERT_EQ(Tx3301ACatalogCompUp(work, "001", ordered_json::array({item("1"), item("2")})), 0);
    // With a goods id given, the fourth argument is not sent. The request carries the goods' own
    // ybcode "C02", and list_type "102" because its category has an empty list_type.
    ASSERT_EQ(Tx3302DeleteCatalogCompAudited(work, "001", "2", "ignored"), 0);
    // Goods 2's category has no catalogue class: "102".
    EXPECT_EQ(
        sim.requests("3302").at(0).input().dump(),
        R"({"data":{"fixmedins_hilist_id":"2","list_type":"102","med_list_codg":"C02","fixmedins_code":"H33010000001"}})");
    EXPECT_EQ(mark("yb_scml", 2), "1:0");
    EXPECT_EQ(mark("yb_scml", 1), "1:1");
}

// The platform withdrew the match but the mark could not be written: no success, one request,
// the mark as it was.
TEST_F(CatalogueMatchTest, AWithdrawalAcceptedButNotMarkedIsNoSuccess)
{
    openSignIn();
    ASSERT_EQ(Tx3301ACatalogCompUp(work, "001", ordered_json::array({item("2")})), 0);
    // The trigger lets the upload's mark through but rejects any update setting ppsc to 0, so only
    // the withdrawal's mark write fails.
    ASSERT_TRUE(database->run(
        "delimiter //\ncreate trigger refuse_withdrawn before update on yb_scml for each row "
        "begin if new.ppsc=0 then signal sqlstate '45000' set message_text='refused'; end if; "
        "end//\ndelimiter ;\n"));
    dialogs->acceptMessages();
    // The platform accepted, yet the call returns -1 with a message naming the lost mark. It made
    // exactly one request, and the mark stays 1.
    EXPECT_EQ(Tx3302DeleteCatalogCompAudited(work, "001", "2", ""), -1);
    EXPECT_TRUE(ctx().LastResponse.contains("但本地匹配标志未能写入"))
        << ctx().LastResponse.toStdString();
    EXPECT_EQ(sim.requests("3302").size(), 1u);
    EXPECT_EQ(mark("yb_scml", 2), "1:1");
}

TEST_F(CatalogueMatchTest, AGoodsWithoutAnActiveRowSendsNothing)
{
    openSignIn();
    // Gid 3 is inactive, 99 does not exist, and the quoted string matches no goods either. Each
    // returns -1 with a message and sends nothing.
    for (const char *gid : {"3", "99", "99' or 1=1 -- "}) {
        EXPECT_EQ(Tx3302DeleteCatalogCompAudited(work, "001", gid, ""), -1) << gid;
        EXPECT_FALSE(ctx().LastResponse.isEmpty());
    }
    EXPECT_TRUE(sim.requests("3302").empty());
    EXPECT_EQ(database->scalar("select count(*) from yb_scml"), "0");
}

TEST_F(CatalogueMatchTest, WithdrawingAWholeListTypeChangesNoMark)
{
    openSignIn();
    ASSERT_EQ(Tx3301ACatalogCompUp(work, "001", ordered_json::array({item("1"), item("2")})), 0);
    // Id "0000" with list type "101" withdraws the whole list type. The request has no
    // med_list_codg, the simulator's matches empty, and no local mark changes.
    ASSERT_EQ(Tx3302DeleteCatalogCompAudited(work, "001", "0000", "101"), 0);
    EXPECT_EQ(
        sim.requests("3302").at(0).input().dump(),
        R"({"data":{"fixmedins_code":"H33010000001","fixmedins_hilist_id":"0000","list_type":"101"}})");
    EXPECT_TRUE(matches.matches().empty());
    EXPECT_EQ(mark("yb_scml", 1), "1:1");
    EXPECT_EQ(mark("yb_scml", 2), "1:1");
}

TEST_F(CatalogueMatchTest, WithoutASignInNothingIsSent)
{
    // A dialog answer is queued before each call, because each one without a sign-in asks the
    // operator. Neither call sends or marks anything.
    dialogs->answer(1);
    EXPECT_EQ(Tx3301ACatalogCompUp(work, "001", ordered_json::array({item("1")})), -1);
    dialogs->answer(1);
    EXPECT_EQ(Tx3302DeleteCatalogCompAudited(work, "001", "1", ""), -1);
    EXPECT_TRUE(sim.requests().empty());
    EXPECT_EQ(database->scalar("select count(*) from yb_scml"), "0");
}

// A batch whose answer was lost holds each of its goods: none of them is sent again, alone or
// in another batch, until the operator has settled the batch; other goods still go.
TEST_F(CatalogueMatchTest, AGoodsOfABatchWaitingForConfirmationIsNotSentInAnotherRequest)
{
    openSignIn();
    // The first batch's connection closes without an answer, giving PlatformSentNoAnswer and
    // leaving one in-flight row with state 0.
    sim.failNext(Failure::Close);
    EXPECT_EQ(Tx3301ACatalogCompUp(work, "001", ordered_json::array({item("1"), item("2")})),
              PlatformSentNoAnswer);
    for (const ordered_json &batch :
         {ordered_json::array({item("1")}), ordered_json::array({item("2"), item("3")})}) {
        SCOPED_TRACE(batch.dump());
        // Any batch holding goods 1 or 2 is refused locally with PlatformRequestWaiting, even
        // mixed with goods 3. Goods 3 alone then goes as the second request, and goods 1 stays
        // unmarked.
        EXPECT_EQ(Tx3301ACatalogCompUp(work, "001", batch), PlatformRequestWaiting);
        EXPECT_TRUE(ctx().LastResponse.contains("待确认的请求"));
    }
    EXPECT_EQ(Tx3301ACatalogCompUp(work, "001", ordered_json::array({item("3")})), 0);
    ASSERT_EQ(sim.requests("3301A").size(), 2u);
    EXPECT_EQ(sim.requests("3301A")[1].input()["data"][0]["fixmedins_hilist_id"], "3");
    EXPECT_EQ(database->scalar("select count(*) from yb_inflight_request where state=0"), "1");
    EXPECT_EQ(mark("yb_scml", 1), "0:-");
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}
