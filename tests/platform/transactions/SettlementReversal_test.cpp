// Reversal of settlements with the platform (2103, 2208, 2601): what is sent, what is
// written locally and that a reversal the platform made but the database refused is
// neither half-written nor reported as success.
#include "transactions/SettlementReversal.h"

#include "Dialogs.h"
#include "RequestRecords.h"
#include "SettlementServices.h"
#include "platform/PlatformFixture.h"
#include "platform/SettlementsFixture.h"
#include "transactions/InsuredPerson.h"

using namespace htsys;
using Failure = sim::PlatformSimulator::Failure;

class ReversalTest : public test::PlatformTest
{
protected:
    ReversalTest() { fixtures << QStringLiteral("settlements.sql"); }
    void SetUp() override
    {
        test::PlatformTest::SetUp();
        services = test::installFixtureSettlements(sim);
    }
    QString scalar(const QString &sql) const { return database->scalar(sql); }
    int count(const QString &sql) const { return scalar(sql).toInt(); }
    // Every local table a reversal writes, as one text, to see that nothing changed.
    QString localState() const
    {
        return database
            ->column(
                "select concat_ws('|',(select count(*) from yb_mzjs_gjpt),"
                "(select group_concat(concat(jslsh,':',ifnull(tfbz,''),':',"
                "ifnull(oldyylsh,''),':',ifnull(oldjzlsh,'')) order by _id) from yb_mzjs_gjpt),"
                "(select count(*) from kc22_new),(select count(*) from yb_mzjsmx),"
                "(select count(*) from yb_fund_pay),(select count(*) from yb_card_bz))")
            .join(QString());
    }
    QString reversalRowOf(const QString &jslsh, const QString &columns) const
    {
        return scalar(QStringLiteral("select concat_ws('|',%1) from yb_mzjs_gjpt where jslsh='%2'")
                          .arg(columns, jslsh));
    }

    sim::SettlementServices services;
    db::Query query{nullptr};
};

TEST_F(ReversalTest, PharmacyReversalWritesTheReversalAndNegatesTheLinesOnce)
{
    const QString signNo = openSignIn();
    ASSERT_EQ(Tx2103DrugstoreSettleRevoke(query, "001", "S001", "", "P001", "M001"), 0);
    EXPECT_TRUE(dialogs->dialogs().isEmpty());

    const auto sent = sim.requests("2103");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].input(),
              (nlohmann::ordered_json{
                  {"data", {{"setl_id", "S001"}, {"mdtrt_id", "M001"}, {"psn_no", "P001"}}}}));
    const QString reversal = QString::fromStdString(services.reversalOf("S001"));
    const QString msgId = QString::fromStdString(sent[0].json["msgid"].get<std::string>());
    ASSERT_FALSE(reversal.isEmpty());

    const TYBJSXX &info = ctx().SettlementInfo;
    EXPECT_EQ(info.setl_id, reversal);
    EXPECT_EQ(info.medins_setl_id, msgId);
    EXPECT_EQ(info.clr_optins, "330100");
    EXPECT_EQ(info.medfee_sumamt, -10010);
    EXPECT_EQ(ctx().LastResponse, reversal + "||P001|-100.10|-70.05|-30.05");

    // The reversal row: the platform's amounts, the revoked row's kinds and links.
    EXPECT_EQ(reversalRowOf(reversal,
                            "yylsh,jzlsh,mdtrt_id,num,hoscode,ylfze,tcjj,ybjjzf,xjzf,grzfje,"
                            "clr_optins,insutype,grbh,ywzqh,jylx,tfbz,oldyylsh,czbz"),
              QStringList({msgId, "J001", "M001", "F001:1", InstitutionCode, "-100.10", "-70.05",
                           "-70.05", "-30.05", "-30.05", "330100", "310", "P001", signNo, "1", "1",
                           "Y001", "0"})
                  .join('|'));
    EXPECT_EQ(scalar("select concat(tfbz,'|',oldyylsh) from yb_mzjs_gjpt where jslsh='S001'"),
              "1|" + msgId);
    // Negated fee lines and drug-class totals under the reversal's serial number.
    EXPECT_EQ(scalar("select concat(count(*),'|',sum(je),'|',sum(kfsl)) from kc22_new where yylsh='"
                     + msgId + "'"),
              "10|-100.10|-10.0000");
    EXPECT_EQ(
        scalar("select concat(count(*),'|',sum(xyf)) from yb_mzjsmx where num='" + msgId + "'"),
        "1|-100.10");
    EXPECT_EQ(scalar("select concat(fund_pay_type,'|',fund_payamt,'|',inscp_scp_amt,'|',msgid)"
                     " from yb_fund_pay where setl_id='"
                     + reversal + "'"),
              "310100|-70.05|-70.05|" + msgId);
    EXPECT_EQ(scalar("select concat(kbz,'|',insuplc_admdvs) from yb_card_bz where zxlsh='"
                     + reversal + "'"),
              "01|330100");
}

TEST_F(ReversalTest, ClinicReversalFlagsTheVisitAndNegatesNoLines)
{
    openSignIn();
    ASSERT_EQ(Tx2208CancleSettletment(query, "001", "S002", "", "M002"), 0);
    const auto sent = sim.requests("2208");
    ASSERT_EQ(sent.size(), 1u);
    // psn_no always, from the revoked row.
    EXPECT_EQ(sent[0].input()["data"]["psn_no"], "P002");
    const QString reversal = QString::fromStdString(services.reversalOf("S002"));
    const QString msgId = QString::fromStdString(sent[0].json["msgid"].get<std::string>());

    EXPECT_EQ(reversalRowOf(reversal, "yylsh,num,ylfze,grzfje,xjzf,tfbz,oldjzlsh,jylx"),
              QStringList({msgId, "", "-50.20", "-0.10", "-0.10", "1", "J002", "1"}).join('|'));
    EXPECT_EQ(scalar("select concat(tfbz,'|',oldjzlsh) from yb_mzjs_gjpt where jslsh='S002'"),
              "1|J002");
    EXPECT_EQ(count("select count(*) from kc22_new where yylsh='" + msgId + "'"), 0);
    EXPECT_EQ(count("select count(*) from yb_mzjsmx where num='" + msgId + "'"), 0);
    EXPECT_EQ(scalar("select fund_payamt from yb_fund_pay where setl_id='" + reversal + "'"),
              "-50.10");
    EXPECT_EQ(scalar("select kbz from yb_card_bz where zxlsh='" + reversal + "'"), "03");
    EXPECT_EQ(ctx().LastResponse, reversal + "||P002|-50.20|-50.10|-0.10");
}

TEST_F(ReversalTest, AStatementThatFailsAfterThePlatformReversedLeavesNothingAndSaysSo)
{
    openSignIn();
    // The negated fee lines (the fifth write of 2103) and the card kind (2208) are refused.
    ASSERT_TRUE(
        database->run("DELIMITER //\n"
                      "CREATE TRIGGER no_negative_lines BEFORE INSERT ON kc22_new FOR EACH ROW "
                      "IF NEW.kfsl < 0 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'lines "
                      "refused'; END IF//\n"
                      "CREATE TRIGGER no_card_kind BEFORE INSERT ON yb_card_bz FOR EACH ROW "
                      "IF NEW.zxlsh LIKE 'CX%' AND NEW.kbz = '03' THEN "
                      "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'card refused'; END IF//\n"
                      "DELIMITER ;\n"));
    struct Case
    {
        const char *name;
        std::function<int()> revoke;
        const char *setlId;
    } cases[] = {
        {"2103",
         [&] { return Tx2103DrugstoreSettleRevoke(query, "001", "S001", "", "P001", "M001"); },
         "S001"},
        {"2208", [&] { return Tx2208CancleSettletment(query, "001", "S002", "", "M002"); }, "S002"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dialogs->clear();
        dialogs->acceptMessages();
        const QString before = localState();
        EXPECT_EQ(c.revoke(), ReversalNotRecorded);
        EXPECT_EQ(localState(), before);

        const QString reversal = QString::fromStdString(services.reversalOf(c.setlId));
        ASSERT_FALSE(reversal.isEmpty()); // the platform did reverse it
        const QStringList shown = dialogs->messages();
        ASSERT_FALSE(shown.filter("数据执行错误").isEmpty()); // the database's own message
        const QString told = shown.last();
        EXPECT_TRUE(told.contains("医保平台已撤销结算")) << told.toStdString();
        EXPECT_TRUE(told.contains(c.setlId));
        EXPECT_TRUE(told.contains(reversal));
        EXPECT_TRUE(dayLog().contains(reversal));
    }
}

// A reversal whose outcome was not known, or that the platform made but the database refused,
// settled by the operator as done at the platform: the local record is written from what its
// request record kept, the platform's answer when there was one, in one transaction with the
// settling; without an answer the revoked settlement is only flagged as refunded.
TEST_F(ReversalTest, SettledAsBookedAReversalIsRecordedFromWhatItsRecordKept)
{
    openSignIn();
    struct Case
    {
        const char *name;
        std::optional<Failure> failure; // none: the platform answers, the database refuses
        bool pharmacy;
        const char *revoked; // the revoked row afterwards: tfbz|oldyylsh|oldjzlsh ("<msgid>")
        const char *row;     // the reversal row: yylsh|num|ylfze|tfbz; empty: none
        int lines;           // negated fee lines under the request's message id
    } cases[] = {
        {"2103 answered, not recorded", std::nullopt, true, "1|<msgid>|",
         "<msgid>|F001:1|-100.10|1", 10},
        {"2208 answered, not recorded", std::nullopt, false, "1||J002", "<msgid>||-50.20|1", 0},
        {"2103 without an answer", Failure::Reset, true, "1|<msgid>|", "", 0},
        {"2103 answered without infcode", Failure::Refuse, true, "1|<msgid>|", "", 0},
        {"2208 without an answer", Failure::Close, false, "1||J002", "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const char *setlId = c.pharmacy ? "S001" : "S002";
        ASSERT_TRUE(database->run("update yb_mzjs_gjpt set tfbz='',oldyylsh=null,oldjzlsh=null "
                                  "where jslsh in ('S001','S002')"));
        services = test::installFixtureSettlements(sim);
        sim.clearRequests();
        dialogs->clear();
        dialogs->acceptMessages();
        if (c.failure == Failure::Refuse) // stands for an answer that accepts nothing
            sim.setRawHandler("2103", [](const sim::Request &) { return R"({"output":{}})"; });
        else if (c.failure)
            sim.failNext(*c.failure);
        else
            ASSERT_TRUE(database->run("DELIMITER //\ncreate trigger refuse_reversal before "
                                      "insert on yb_mzjs_gjpt for each row if new.jylx=1 then "
                                      "signal sqlstate '45000' set message_text='refused'; "
                                      "end if//\nDELIMITER ;\n"));
        const QString before = localState();
        EXPECT_NE(c.pharmacy ? Tx2103DrugstoreSettleRevoke(query, "001", "S001", "", "P001", "M001")
                             : Tx2208CancleSettletment(query, "001", "S002", "", "M002"),
                  0);
        ASSERT_TRUE(database->run("drop trigger if exists refuse_reversal"));
        sim.setRawHandler("2103", nullptr);
        EXPECT_EQ(localState(), before);
        const auto sent = sim.requests(c.pharmacy ? "2103" : "2208");
        ASSERT_EQ(sent.size(), 1u);
        const QString msgId = QString::fromStdString(sent[0].json["msgid"].get<std::string>());

        ASSERT_EQ(SettleRequest(openRecord(), true), 0) << ctx().LastResponse.toStdString();
        EXPECT_EQ(openRecord(), 0);
        EXPECT_EQ(scalar(QString("select concat_ws('|',tfbz,ifnull(oldyylsh,''),"
                                 "ifnull(oldjzlsh,'')) from yb_mzjs_gjpt where jslsh='%1'")
                             .arg(setlId)),
                  QString(c.revoked).replace("<msgid>", msgId));
        const QString reversal = QString::fromStdString(services.reversalOf(setlId));
        EXPECT_EQ(count("select count(*) from yb_mzjs_gjpt where jylx=1 and jslsh like 'CX%'"),
                  *c.row ? 1 : 0);
        if (*c.row) {
            EXPECT_EQ(reversalRowOf(reversal, "yylsh,num,ylfze,tfbz"),
                      QString(c.row).replace("<msgid>", msgId));
            EXPECT_EQ(count("select count(*) from yb_card_bz where zxlsh='" + reversal + "'"), 1);
            EXPECT_EQ(count("select count(*) from yb_fund_pay where setl_id='" + reversal + "'"),
                      1);
        }
        EXPECT_EQ(count("select count(*) from kc22_new where yylsh='" + msgId + "'"), c.lines);
        ASSERT_TRUE(database->run("delete from yb_mzjs_gjpt where jylx=1 and jslsh like 'CX%';"
                                  "delete from kc22_new where kfsl<0;"
                                  "delete from yb_card_bz where zxlsh like 'CX%';"
                                  "delete from yb_fund_pay where setl_id like 'CX%'"));
    }
}

TEST_F(ReversalTest, AnExistingReversalIdGetsNoSecondRowButTheRestIsWritten)
{
    openSignIn();
    // The id the platform will give the reversal, already recorded.
    ASSERT_TRUE(database->run("insert into yb_mzjs_gjpt (orgid,uid,yylsh,jslsh,ylfze,jylx,tfbz)"
                              " values (1,1,'earlier','CX000000000001',-100.10,1,'1')"));
    ASSERT_EQ(Tx2103DrugstoreSettleRevoke(query, "001", "S001", "", "P001", "M001"), 0);
    ASSERT_EQ(services.reversalOf("S001"), "CX000000000001");
    const QString msgId
        = QString::fromStdString(sim.requests("2103")[0].json["msgid"].get<std::string>());
    EXPECT_EQ(count("select count(*) from yb_mzjs_gjpt where jslsh='CX000000000001'"), 1);
    EXPECT_EQ(scalar("select yylsh from yb_mzjs_gjpt where jslsh='CX000000000001'"), "earlier");
    EXPECT_EQ(count("select count(*) from kc22_new where yylsh='" + msgId + "'"), 10);
    EXPECT_EQ(count("select count(*) from yb_card_bz where zxlsh='CX000000000001'"), 1);
    EXPECT_EQ(scalar("select tfbz from yb_mzjs_gjpt where jslsh='S001'"), "1");
}

TEST_F(ReversalTest, RefusedUnreadableAndUnansweredReversalsWriteNothing)
{
    openSignIn();
    const QString before = localState();
    struct Case
    {
        const char *name;
        std::function<void()> arrange;
        const char *shownText;
    } cases[] = {
        {"refused",
         [&] {
             sim.setRefuseMessage("结算已进入清算，不能撤销");
             sim.failNext(Failure::Refuse);
         },
         "结算已进入清算，不能撤销"},
        // An answer to a booking without "infcode" accepts nothing: sent, no answer, and the
        // operator is told the platform may have reversed.
        {"no infcode",
         [&] {
             sim.setRawHandler("2103", [](const sim::Request &) { return R"({"output":{}})"; });
         },
         "平台可能已经办理"},
        // Accepted, but without the reversal's settlement id: what is known is said, and
        // nothing is written.
        {"accepted without an id",
         [&] {
             sim.setRawHandler("2103",
                               [](const sim::Request &) { return R"({"infcode":0,"output":{}})"; });
         },
         "医保平台接受了2103撤销请求，但应答中没有撤销结算号，无法确认结算是否已撤销，本地未做任何"
         "记录。原结算号：S001。"},
        {"empty infcode",
         [&] {
             sim.setRawHandler(
                 "2103", [](const sim::Request &) { return R"({"infcode":"","output":{}})"; });
         },
         "撤销交易未完成"},
        {"fractional infcode",
         [&] {
             sim.setRawHandler("2103", [](const sim::Request &) { return R"({"infcode":0.5})"; });
         },
         "撤销交易未完成"},
        {"html page", [&] { sim.failNext(Failure::NotJsonHtml); }, "撤销交易未完成"},
        {"reset after sending", [&] { sim.failNext(Failure::Reset); }, "撤销交易未完成"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dialogs->clear();
        dialogs->acceptMessages();
        sim.clearRequests();
        // Each case stands alone: the record the last one left open is not this one's.
        forgetOpenRecords();
        c.arrange();
        EXPECT_NE(Tx2103DrugstoreSettleRevoke(query, "001", "S001", "", "P001", "M001"), 0);
        EXPECT_EQ(sim.requests("2103").size(), 1u); // never resent
        EXPECT_EQ(localState(), before);
        ASSERT_EQ(dialogs->messages().size(), 1);
        EXPECT_TRUE(dialogs->messages()[0].contains(c.shownText))
            << dialogs->messages()[0].toStdString();
        EXPECT_FALSE(dialogs->messages()[0].contains("医保平台已撤销结算"));
        sim.setRawHandler("2103", nullptr);
    }
}

TEST_F(ReversalTest, ASecondReversalOfTheSameSettlementIsRefused)
{
    openSignIn();
    ASSERT_EQ(Tx2103DrugstoreSettleRevoke(query, "001", "S001", "", "P001", "M001"), 0);
    const QString after = localState();
    dialogs->acceptMessages();
    EXPECT_EQ(Tx2103DrugstoreSettleRevoke(query, "001", "S001", "", "P001", "M001"), -1);
    EXPECT_EQ(localState(), after);
    EXPECT_TRUE(dialogs->messages().last().contains("已撤销"));
}

TEST_F(ReversalTest, NoPersonNoSettlementOrNoSignInSendsNothing)
{
    dialogs->acceptMessages();
    // 2103 for a person never read, with a sign-in.
    openSignIn();
    EXPECT_EQ(Tx2103DrugstoreSettleRevoke(query, "001", "S001", "", "P404", "M001"), -1);
    EXPECT_EQ(dialogs->messages().last(), "人员信息获取失败，请先读卡！");
    // 2208 of a settlement that is not recorded: its person is empty.
    EXPECT_EQ(Tx2208CancleSettletment(query, "001", "S404", "", "M404"), -1);
    EXPECT_EQ(dialogs->messages().last(), "人员信息获取失败，请先读卡！");
    // Without an open sign-in the gate stops both.
    ASSERT_TRUE(database->run("update yb_qdjl_new set zzbz=1"));
    ctx().SignInNo.clear();
    EXPECT_EQ(Tx2103DrugstoreSettleRevoke(query, "001", "S001", "", "P001", "M001"), -1);
    EXPECT_EQ(Tx2601RevsMethod(query, "001", "S001", "P001", "2102"), -1);
    EXPECT_TRUE(sim.requests("2103").empty());
    EXPECT_TRUE(sim.requests("2208").empty());
    EXPECT_TRUE(sim.requests("2601").empty());
}

// The local lines and the settlement are found by the local serial: a settlement without one
// (or not recorded at all) is refused before anything is sent.
TEST_F(ReversalTest, ASettlementWithoutALocalSerialIsRefusedBeforeSending)
{
    openSignIn();
    dialogs->acceptMessages();
    const QString before = localState();
    for (const char *serial : {"''", "null"}) {
        SCOPED_TRACE(serial);
        ASSERT_TRUE(database->run(
            QString("update yb_mzjs_gjpt set yylsh=%1 where jslsh='S001'").arg(serial)));
        EXPECT_EQ(Tx2103DrugstoreSettleRevoke(query, "001", "S001", "", "P001", "M001"), -1);
        EXPECT_EQ(dialogs->messages().last(), "本地没有结算号为S001的结算记录或其流水号为空，"
                                              "不能撤销；未向医保平台发送撤销请求。");
    }
    EXPECT_EQ(Tx2103DrugstoreSettleRevoke(query, "001", "S404", "", "P001", "M404"), -1);
    EXPECT_TRUE(dialogs->messages().last().contains("S404"));
    EXPECT_TRUE(sim.requests("2103").empty());
    EXPECT_TRUE(services.reversalOf("S001").empty());
    EXPECT_EQ(localState(), before);
}

TEST_F(ReversalTest, ReverseByMessageIdSendsTheNonBlankMembers)
{
    openSignIn();
    ASSERT_EQ(Tx2601RevsMethod(query, "001", "S001", "", "2102"), 0);
    const auto sent = sim.requests("2601");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].input(),
              (nlohmann::ordered_json{{"data", {{"omsgid", "S001"}, {"oinfno", "2102"}}}}));
    EXPECT_EQ(sent[0].json["recer_admdvs"], "MBS_LOCAL");
    EXPECT_EQ(ctx().LastResponse.toStdString(), sent[0].answer);
    EXPECT_FALSE(services.reversalOf("S001").empty());
    // It writes nothing itself; an unknown id is refused.
    dialogs->acceptMessages();
    EXPECT_EQ(Tx2601RevsMethod(query, "001", "H330100000012024", "", "2102"), -1);
    EXPECT_TRUE(dialogs->messages().last().contains("原交易不存在"));
}

// A centre reversal's mark names the local settlement by its message id, or by its settlement
// id when it has none; with neither nothing is sent, since nothing could be marked afterwards.
TEST_F(ReversalTest, ACentreReversalIsSentOnlyWhenItsMarkNamesASettlement)
{
    openSignIn();
    ASSERT_TRUE(database->run("update yb_mzjs_gjpt set yylsh='' where jslsh in ('S001','S002')"));
    const struct
    {
        const char *name;
        CentreReversalMark mark;
        const char *removed; // flagged afterwards; nullptr: refused, nothing sent
    } cases[] = {
        {"neither id", {"", " "}, nullptr},
        {"the settlement id", {"", "S001"}, "S001"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sim.clearRequests();
        dialogs->clear();
        dialogs->acceptMessages();
        const int result = Tx2601RevsMethod(query, "001", "S001", "P001", "2102", &c.mark);
        EXPECT_EQ(sim.requests("2601").size(), c.removed ? 1u : 0u);
        EXPECT_EQ(database->column("select jslsh from yb_mzjs_gjpt where czbz=-1").join(','),
                  c.removed ? c.removed : "");
        if (c.removed) {
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(dialogs->messages().isEmpty());
        } else {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(dialogs->messages(),
                      QStringList{"该行既没有发送报文ID也没有结算ID，冲正后无法标记本地结算；"
                                  "未向医保中心发送冲正请求。"});
        }
        EXPECT_EQ(openRecord(), 0);
    }
}

TEST_F(ReversalTest, TheCallersQueryIsNotKeptAfterwards)
{
    openSignIn();
    auto *own = new db::Query(ctx().MainConnection);
    ASSERT_EQ(Tx2103DrugstoreSettleRevoke(*own, "001", "S001", "", "P001", "M001"), 0);
    EXPECT_NE(ctx().SharedQuery, own);
    delete own;
    // The module's own lookups still work after the caller's query is gone.
    EXPECT_EQ(LoadInsuredPerson("P002"), 0);
    EXPECT_EQ(ctx().InsuredPerson.psn_name, "欧'阳");
}
