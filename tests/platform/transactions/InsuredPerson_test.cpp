/*
 * Tests loading an insured person's record in two ways: from the local yb_prn_baseinfo table
 * through LoadInsuredPerson, and from the platform's 1101 query through Tx1101QueryPsnInfo against
 * the simulator. The first fixture stores three rows and checks which record fields are copied,
 * which are left alone, and how the area mode follows the insurance area. The second fixture sends
 * the query as the card dialog does. It then checks the request body, the record in the context,
 * the three tables written and the follow-up 5206 year-sum request. Answers for any box a call may
 * show are queued on the dialogs fixture before the call, and the simulator records each request
 * for inspection.
 */
#include "transactions/InsuredPerson.h"

#include "Dialogs.h"
#include "ModuleContext.h"
#include "PersonFixtures.h"
#include "platform/PlatformFixture.h"
#include "support/ModuleFixture.h"

#include <functional>

using namespace htsys;

namespace {

// Connects the module and stores three persons. P1 has every column filled. P2 has no age, card
// type 01 and a stored inner card number. The third row's number and name hold a single quote.
class InsuredPersonTest : public test::ModuleTest
{
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        connectModule();
        // The quote in O'Brien is doubled inside the SQL literal, so the row is stored with one
        // quote and a later load by that number shows whether the lookup copes with it.
        ASSERT_TRUE(database->run(
            "insert into yb_prn_baseinfo(psn_no,psn_cert_type,certno,psn_name,gend,naty,brdy,"
            "age,balc,insutype,psn_type,psn_insu_stas,psn_insu_date,paus_insu_date,"
            "cvlserv_flag,insuplc_admdvs,emp_name,psn_idet_type,psn_type_lv,memo,begntime,"
            "endtime,cardtype,vircardno,bnzhye,lnzhye,card_sn,ybkh) values"
            "('P1','01','330101199001011234','张三','1','01','1990-01-01',34,120.50,'310',"
            "'11','1','2010-01-01',null,'0','330100','某公司','2','1','备注','2020-01-01',"
            "'2099-12-31','03','C123',12.50,300.00,'SN9',''),"
            "('P2','01','330101','李四','2','01','1980-05-05',null,0,'310','11','1',null,"
            "null,'0','330000','','','','','','','01','E456',0,0,'SN-not-used',''),"
            "('O''Brien','01','x','O''Brien','1','','',40,0,'','','','','','','','','','','',"
            "'','','02','x',0,0,'','')"));
    }
};

} // namespace

TEST_F(InsuredPersonTest, FillsTheRecordFromTheStoredRow)
{
    // p refers to the context's record, so each expectation below reads what LoadInsuredPerson
    // left there.
    TYBGRXX &p = ctx().InsuredPerson;
    // insutype and exp_content are preset to values no stored row holds. Finding them unchanged
    // afterwards shows the load does not write them.
    p.insutype = "kept"; // not read from the row
    p.exp_content = "{}";
    ASSERT_EQ(LoadInsuredPerson("P1"), 0);
    EXPECT_EQ(p.psn_no, "P1");
    EXPECT_EQ(p.certno, "330101199001011234");
    EXPECT_EQ(p.psn_name, "张三");
    EXPECT_EQ(p.brdy, "1990-01-01");
    EXPECT_EQ(p.age, 34);
    EXPECT_DOUBLE_EQ(p.balc, 120.5);
    EXPECT_EQ(p.insutype, "kept");
    EXPECT_EQ(p.exp_content, "{}");
    EXPECT_EQ(p.psn_insu_date, "2010-01-01");
    // The stored NULL paus_insu_date comes back as an empty string.
    EXPECT_EQ(p.paus_insu_date, "");
    EXPECT_EQ(p.insuplc_admdvs, "330100");
    EXPECT_EQ(p.emp_name, "某公司");
    EXPECT_EQ(p.psn_type_lv, "1");
    EXPECT_EQ(p.memo, "备注");
    EXPECT_EQ(p.endtime, "2099-12-31");
    EXPECT_EQ(p.cardtype, "03");
    EXPECT_EQ(p.vircardno, "C123");
    // bnzhye 12.50 and lnzhye 300.00 of the row land in curYearBalance and lastYearsBalance, which
    // are cast to double before comparing.
    EXPECT_EQ(double(p.curYearBalance), 12.5);
    EXPECT_EQ(double(p.lastYearsBalance), 300.0);
    EXPECT_EQ(p.card_sn, "SN9"); // a card read keeps the card's inner number
    // No province setting is made in this test, and P1's area 330100 gives area mode 1.
    EXPECT_EQ(ctx().AreaMode, 1);
    // A successful load shows no box at all.
    EXPECT_TRUE(dialogs->shown().isEmpty());
}

TEST_F(InsuredPersonTest, VoucherPersonWithoutAgeAndAProvincialArea)
{
    // The province code is given with blanks around it. P2's area 330000 still gives mode 2 below,
    // so the blanks do not prevent the match. P1's 330100 keeps mode 1.
    ctx().ProvincialFlag = 1;
    ctx().ProvinceAreaCode = " 330000 ";
    ASSERT_EQ(LoadInsuredPerson("P1"), 0);
    EXPECT_EQ(ctx().AreaMode, 1);
    ASSERT_EQ(LoadInsuredPerson("P2"), 0);
    EXPECT_EQ(ctx().InsuredPerson.card_sn, ""); // voucher: the stored inner number is not used
    EXPECT_EQ(ctx().InsuredPerson.age, 1);      // no readable age
    EXPECT_EQ(ctx().AreaMode, 2);
    // Loading by a number that holds a quote must still find the row stored as O'Brien.
    ASSERT_EQ(LoadInsuredPerson("O'Brien"), 0);
    EXPECT_EQ(ctx().InsuredPerson.psn_name, "O'Brien");
}

TEST_F(InsuredPersonTest, APersonNotStoredYet)
{
    // A name already in the record; the failed load must leave it there, as checked at the end.
    ctx().InsuredPerson.psn_name = "张三";
    // The single box the failed load shows takes this queued IDOK.
    dialogs->answer(IDOK);
    EXPECT_EQ(LoadInsuredPerson("P9"), -1);
    ASSERT_EQ(dialogs->dialogs().size(), 1);
    EXPECT_EQ(dialogs->dialogs()[0].text, "人员信息获取失败，请先读卡！");
    EXPECT_EQ(dialogs->dialogs()[0].caption, "tarnsoft");
    EXPECT_EQ(ctx().InsuredPerson.psn_name, "张三");
}

// ---- the person query 1101 against the simulator's persons ---------------------------

namespace {

using Persons = sim::PersonFixtures;

// Drives Tx1101QueryPsnInfo against the simulator, whose persons come from sim::PersonFixtures.
// work is a query built with a null pointer.
class PersonQueryTest : public test::PlatformTest
{
protected:
    // 1101 as the card dialog sends it.
    int query(const QString &type, const QString &number, const QString &cardSn = QString(),
              const QString &certno = QString())
    {
        // Institution 001, begin date 2025-03-01 and certificate type 01 are fixed here; only the
        // medium type, its number, the inner card number and the certificate number vary. The
        // begin date reappears as begntime in the request body.
        return Tx1101QueryPsnInfo(work, "001", type, number, cardSn, "2025-03-01", "01", certno,
                                  QString());
    }
    // Turns the fixtures' std::string members into QString for calls and comparisons.
    static QString q(const std::string &s) { return QString::fromStdString(s); }

    db::Query work{nullptr};
    // Built on the fixture's simulator; the tests use it to make the simulator refuse or accept a
    // transaction.
    sim::PersonFixtures persons{sim};
};

} // namespace

TEST_F(PersonQueryTest, APersonFillsTheRecordAndTheThreeTables)
{
    // Without this call the query first asks whether to sign in, as
    // ASignInDemandSignsInOnceAndAsksOnce shows. Here 1101 goes out directly.
    openSignIn();
    const Persons::Person &p = Persons::first();
    ASSERT_EQ(query("01", q(p.ecToken), QString(), q(p.certno)), 0);

    // requests with an infno returns only the recorded requests of that transaction.
    const auto sent = sim.requests("1101");
    ASSERT_EQ(sent.size(), 1u);
    // Only the members with a value, in their order.
    EXPECT_EQ(sent[0].input().dump(),
              R"({"data":{"mdtrt_cert_type":"01","mdtrt_cert_no":")" + p.ecToken
                  + R"(","begntime":"2025-03-01","psn_cert_type":"01","certno":")" + p.certno
                  + R"("}})");

    const TYBGRXX &r = ctx().InsuredPerson;
    EXPECT_EQ(r.psn_no, q(p.psnNo));
    EXPECT_EQ(r.psn_name, "王小明");
    EXPECT_EQ(r.age, 36); // 35.6 rounded
    EXPECT_EQ(double(r.curYearBalance), 12.5);
    EXPECT_EQ(double(r.lastYearsBalance), 300.0);
    // The first enrolment and the first identity.
    EXPECT_EQ(r.insutype, "310");
    EXPECT_EQ(r.insuplc_admdvs, "330102");
    EXPECT_DOUBLE_EQ(r.balc, 1234.56);
    EXPECT_EQ(r.emp_name, "杭州康宁贸易有限公司");
    EXPECT_EQ(r.psn_idet_type, "2201");
    // The record takes the text null for the first identity's missing end time, while yb_idetinfo
    // below stores SQL NULL for it.
    EXPECT_EQ(r.endtime, "null");
    EXPECT_EQ(r.cardtype, "01");
    EXPECT_EQ(r.vircardno, q(p.ecToken));
    // A voucher query without an inner card number leaves card_sn empty.
    EXPECT_EQ(r.card_sn, "");
    // 0.1 + 0.2 of this year's "Q1100" amounts, nothing of last year or of other types.
    EXPECT_EQ(r.cumulativeAmount10k, 3000);

    // The year's amounts were asked for the person, without a month.
    const auto sums = sim.requests("5206");
    ASSERT_EQ(sums.size(), 1u);
    EXPECT_EQ(sums[0].input().dump(), R"({"data":{"psn_no":")" + p.psnNo + R"("}})");
    // LastResponse holds the last reply, here the 5206 one with its cuminfo member.
    EXPECT_TRUE(ctx().LastResponse.contains("cuminfo"));

    const QString psn = q(p.psnNo);
    // Both enrolments of the answer are stored in answer order. ifnull writes SQL NULLs as the
    // text NULL, so a missing value can be told apart from an empty one.
    EXPECT_EQ(database->column("select concat_ws('|',balc,insutype,ifnull(psn_insu_stas,'NULL'),"
                               "ifnull(paus_insu_date,'NULL'),insuplc_admdvs,"
                               "ifnull(emp_name,'NULL')) from yb_insuinfo where psn_no='"
                               + psn + "' order by id"),
              QStringList({"1234.56|310|1|NULL|330102|杭州康宁贸易有限公司",
                           "0.10|390|NULL|NULL|330100|NULL"}));
    // Both identities are stored. The first has a NULL end time, the second an empty memo and a
    // real end time.
    EXPECT_EQ(database->column("select concat_ws('|',psn_idet_type,ifnull(psn_type_lv,'NULL'),"
                               "memo,ifnull(endtime,'NULL')) from yb_idetinfo where psn_no='"
                               + psn + "' order by id"),
              QStringList({"2201|1|低保对象|NULL", "2301|NULL||2030-12-31 23:59:59"}));
    // The base row combines the answer's person with the first enrolment's area and balance and
    // the first identity's type. MySQL's concat_ws skips NULLs, so the two bars before 2201 mean
    // ybkh was stored as an empty string, not NULL.
    EXPECT_EQ(database->scalar("select concat_ws('|',psn_name,certno,age,balc,bnzhye,lnzhye,"
                               "insuplc_admdvs,cardtype,vircardno,ybkh,psn_idet_type) "
                               "from yb_prn_baseinfo where psn_no='"
                               + psn + "'"),
              "王小明|330102199001011234|36|1234.56|12.50|300.00|330102|01|" + q(p.ecToken)
                  + "||2201");
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

TEST_F(PersonQueryTest, ACardWithoutItsInnerNumberIsRefusedBeforeAnythingIsSent)
{
    openSignIn();
    const Persons::Person &p = Persons::first();
    struct Case
    {
        QString type, number, cardSn;
        int result;
    } cases[] = {
        {"03", q(p.cardNum), "", -1},         // card: the inner number is needed
        {" 03 ", q(p.cardNum), "  ", -1},     // blanks are no number
        {"03", q(p.cardNum), q(p.cardSn), 0}, // with it
        {"01", q(p.ecToken), "", 0},          // voucher
        {"02", q(p.certno), "", 0},           // identity number
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type.toStdString() + "/" + c.cardSn.toStdString());
        // Requests and boxes are cleared per case, so each case's checks see only its own traffic.
        sim.clearRequests();
        dialogs->clear();
        // Only a refused case shows a box, so only then is an answer queued.
        if (c.result != 0)
            dialogs->answer(1);
        EXPECT_EQ(query(c.type, c.number, c.cardSn), c.result);
        if (c.result != 0) {
            // Called with no argument, requests lists every recorded request. It is empty, so the
            // inner number is checked before anything is sent.
            EXPECT_TRUE(sim.requests().empty());
            EXPECT_EQ(dialogs->messages(), QStringList{"未输入医保卡内卡号，请重新读卡！"});
            // The refusal text is also left in LastResponse.
            EXPECT_EQ(ctx().LastResponse, "未输入医保卡内卡号，请重新读卡！");
        } else {
            EXPECT_EQ(sim.requests("1101").size(), 1u);
        }
    }
}

TEST_F(PersonQueryTest, ASecondPersonWithoutEnrolmentsOrIdentitiesShowsNoneOfTheFirsts)
{
    openSignIn();
    // The first person is read before the second, so any of its fields that the second read did
    // not clear would show through.
    ASSERT_EQ(query("01", q(Persons::first().ecToken)), 0);
    ASSERT_EQ(query("01", q(Persons::second().ecToken)), 0);
    const TYBGRXX &r = ctx().InsuredPerson;
    EXPECT_EQ(r.psn_name, "李华");
    EXPECT_EQ(r.naty, ""); // "null"
    // Every enrolment and identity field is emptied, because the second person has none.
    for (const QString &value :
         {r.insutype, r.psn_type, r.psn_insu_stas, r.insuplc_admdvs, r.emp_name, r.cvlserv_flag,
          r.psn_idet_type, r.psn_type_lv, r.memo, r.begntime, r.endtime})
        EXPECT_EQ(value, "");
    EXPECT_EQ(r.balc, 0.0);
    EXPECT_EQ(double(r.curYearBalance), 0.0);
    EXPECT_EQ(r.cumulativeAmount10k, 0);
    const QString psn = q(Persons::second().psnNo);
    // No enrolment rows are written for the second person.
    EXPECT_EQ(database->scalar("select count(*) from yb_insuinfo where psn_no='" + psn + "'"), "0");
    // concat_ws skips NULLs, so two bars for three values mean the area and insutype were stored
    // as empty strings and balc as 0.00.
    EXPECT_EQ(database->scalar("select concat_ws('|',insuplc_admdvs,balc,insutype) from "
                               "yb_prn_baseinfo where psn_no='"
                               + psn + "'"),
              "|0.00|");
    // The first person's rows stay.
    EXPECT_EQ(database->scalar("select count(*) from yb_insuinfo"), "2");
}

TEST_F(PersonQueryTest, APersonReadAgainKeepsWhatWasStoredFirstAndRefreshesTheRest)
{
    openSignIn();
    const Persons::Person &p = Persons::first();
    // An older base row for the same person and an enrolment of type 999 are stored before the
    // query.
    ASSERT_TRUE(database->run(
        "insert into yb_prn_baseinfo(psn_no,certno,psn_name,balc,age) values('" + q(p.psnNo)
        + "','旧证件号','旧名字',1.00,20);"
          "insert into yb_insuinfo(psn_no,insutype) values('"
        + q(p.psnNo) + "','999');"));
    ASSERT_EQ(query("01", q(p.ecToken)), 0);
    // certno and psn_name keep their stored values, while balc and age are refreshed from the
    // answer: 1.00 becomes 1234.56 and 20 becomes 36.
    EXPECT_EQ(database->scalar("select concat_ws('|',certno,psn_name,balc,age) from "
                               "yb_prn_baseinfo where psn_no='"
                               + q(p.psnNo) + "'"),
              "旧证件号|旧名字|1234.56|36");
    // The old 999 enrolment is gone and the answer's two take its place, so enrolments are
    // replaced, not added to.
    EXPECT_EQ(database->column("select insutype from yb_insuinfo order by id"),
              QStringList({"310", "390"}));
}

TEST_F(PersonQueryTest, AFailedRowLeavesThePersonsStoredRowsAsTheyWere)
{
    openSignIn();
    const Persons::Person &p = Persons::first();
    // A first successful read stores two enrolments and some identities; these rows must survive
    // the failing read.
    ASSERT_EQ(query("01", q(p.ecToken)), 0);
    // The second enrolment and the identity of the next read are refused by the database.
    ASSERT_TRUE(
        database->run("DELIMITER //\n"
                      "CREATE TRIGGER no_enrolment BEFORE INSERT ON yb_insuinfo FOR EACH ROW "
                      "IF NEW.insutype = '390' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = "
                      "'enrolment refused'; END IF//\n"
                      "CREATE TRIGGER no_identity BEFORE INSERT ON yb_idetinfo FOR EACH ROW "
                      "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'identity refused'//\n"
                      "DELIMITER ;\n"));
    // The snapshot is taken after the triggers exist but before the second read.
    const QStringList enrolments = database->column("select insutype from yb_insuinfo order by id");
    const QString identities = database->scalar("select count(*) from yb_idetinfo");
    ASSERT_EQ(enrolments, QStringList({"310", "390"}));
    ASSERT_NE(identities, "0");
    dialogs->clear();
    // The failing read's boxes are let through without queued answers.
    dialogs->acceptMessages();
    // Its result is not checked here; only the tables and the boxes are.
    query("01", q(p.ecToken));
    // The enrolments equal the snapshot, so no row the second read wrote before failing was kept.
    EXPECT_EQ(database->column("select insutype from yb_insuinfo order by id"), enrolments);
    EXPECT_EQ(database->scalar("select count(*) from yb_idetinfo"), identities);
    // Each refused statement was shown once.
    EXPECT_EQ(dialogs->messages().filter("refused").size(), 2)
        << dialogs->messages().join("\n").toStdString();
}

// An answer the module cannot keep is no success: a person the database refused (a
// nationality longer than its column), or an amount it cannot read (wider than an amount
// column holds, or no number), which would otherwise be stored as 0.
TEST_F(PersonQueryTest, APersonNotStoredOrWithAnUnreadableAmountIsNoSuccess)
{
    openSignIn();
    using nlohmann::ordered_json;
    const Persons::Person &p = Persons::first();
    struct Case
    {
        const char *name;
        std::function<void(ordered_json &)> change; // of the first person's answer
        const char *says;
        bool databaseBox; // the refused statement shown by the database first
        bool personStored;
    } cases[] = {
        {"a nationality longer than its column",
         [](ordered_json &a) { a["baseinfo"]["naty"] = std::string(30, 'N'); },
         "人员信息未能保存到本地数据库", true, false},
        {"a balance of 17 whole digits",
         [](ordered_json &a) { a["insuinfo"][1]["balc"] = 12345678901234567LL; }, "balc=", false,
         false},
        {"a balance of 18 digits as text",
         [](ordered_json &a) { a["insuinfo"][0]["balc"] = "123456789012345678.00"; },
         "balc=", false, false},
        {"a year's balance that is no number",
         [](ordered_json &a) {
             // The comma makes 12,5 no number, and the expected message names the field with its
             // raw value.
             a["baseinfo"]["exp_content"] = R"({"crtYearBalc":"12,5","calYearBalc":300})";
         },
         "crtYearBalc=12,5", false, false},
        {"the answer as it comes", [](ordered_json &) {}, "", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both tables are emptied per case, so the stored count reflects only this case's query.
        ASSERT_TRUE(database->run("delete from yb_prn_baseinfo; delete from yb_insuinfo;"));
        // Each case starts from the unchanged answer for the first person, taken from its output
        // member.
        ordered_json answer = Persons::personAnswer(p)["output"];
        c.change(answer);
        // The handler captures the changed answer by copy and returns it under output for each
        // 1101 request.
        sim.setHandler("1101", [answer](const sim::Request &) {
            return ordered_json{{"output", answer}};
        });
        dialogs->clear();
        dialogs->acceptMessages();
        const int result = query("01", q(p.ecToken));
        const QString stored = database->scalar(
            "select count(*) from yb_prn_baseinfo where psn_no='" + q(p.psnNo) + "'");
        EXPECT_EQ(stored, c.personStored ? "1" : "0");
        if (c.personStored) {
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(dialogs->dialogs().isEmpty());
            continue;
        }
        EXPECT_EQ(result, -1);
        EXPECT_TRUE(ctx().LastResponse.contains(QString::fromUtf8(c.says)))
            << ctx().LastResponse.toStdString();
        // A database refusal shows the database's own box first and the module's message second;
        // the other cases show only the module's box.
        EXPECT_EQ(dialogs->messages().size(), c.databaseBox ? 2 : 1);
        // The last box shown carries the same text as LastResponse.
        EXPECT_EQ(dialogs->messages().value(c.databaseBox ? 1 : 0), ctx().LastResponse);
        if (!c.databaseBox) { // nothing of an unreadable answer is kept
            EXPECT_EQ(database->scalar("select count(*) from yb_insuinfo"), "0");
        }
    }
}

TEST_F(PersonQueryTest, ASignInDemandSignsInOnceAndAsksOnce)
{
    // No openSignIn here, so the query asks whether to sign in. IDYES answers it, and 9001, 1101
    // and 5206 then go once each, in that order.
    dialogs->answer(IDYES);
    ASSERT_EQ(query("01", q(Persons::first().ecToken)), 0);
    QStringList order;
    for (const auto &r : sim.requests())
        order << QString::fromStdString(r.infno);
    EXPECT_EQ(order, QStringList({"9001", "1101", "5206"}));
    // The sign-in request carries the mac 00-00-00-00-00.
    EXPECT_EQ(sim.requests("9001")[0].input()["signin"]["mac"], "00-00-00-00-00");
    EXPECT_EQ(dialogs->messages(), QStringList{"无签到记录，是否签到？"});
}

TEST_F(PersonQueryTest, AFailedSignInIsShownAndNothingIsResent)
{
    // IDYES answers the sign-in question and 1 answers the box that shows the refusal.
    dialogs->answer(IDYES).answer(1);
    sim.setRefuseMessage("签到被中心拒绝");
    // Only the next exchange, the 9001 sign-in, is refused, with the message set above.
    sim.failNext(sim::PlatformSimulator::Failure::Refuse);
    EXPECT_EQ(query("01", q(Persons::first().ecToken)), -1);
    EXPECT_EQ(sim.requests("9001").size(), 1u);
    // After the failed sign-in, 1101 is never sent.
    EXPECT_TRUE(sim.requests("1101").empty());
    ASSERT_EQ(dialogs->messages().size(), 2);
    EXPECT_EQ(dialogs->messages()[1], "签到被中心拒绝");
}

TEST_F(PersonQueryTest, RefusalsAndFailedExchangesAreShownAndChangeNothing)
{
    openSignIn();
    ctx().InsuredPerson.psn_name = "张三";
    // The simulator answers 1101 with a refusal carrying this message and infcode -1.
    persons.refuse("1101", "未查询到人员参保信息");
    dialogs->answer(1);
    EXPECT_EQ(query("01", q(Persons::first().ecToken)), -1);
    EXPECT_EQ(dialogs->messages(), QStringList{"未查询到人员参保信息"});
    EXPECT_TRUE(ctx().LastResponse.contains("\"infcode\":-1")); // the whole reply
    // A refused 1101 sends no 5206.
    EXPECT_TRUE(sim.requests("5206").empty());

    // 1101 is accepted again, so the next failure comes from the HTTP error alone.
    persons.accept("1101");
    dialogs->clear();
    sim.failNext(sim::PlatformSimulator::Failure::Http500);
    dialogs->answer(1);
    // Only a non-zero result is required for the failed exchange.
    EXPECT_NE(query("01", q(Persons::first().ecToken)), 0);
    EXPECT_EQ(dialogs->messages().size(), 1); // the failed exchange is said once
    EXPECT_EQ(ctx().InsuredPerson.psn_name, "张三");
    // Neither failure stored a base row, and the record keeps the name set before.
    EXPECT_EQ(database->scalar("select count(*) from yb_prn_baseinfo"), "0");
}

TEST_F(PersonQueryTest, ARefusedYearSumLeavesTheAmountAtNought)
{
    openSignIn();
    // Preset to 99, so the 0 afterwards shows that a refused 5206 resets the amount rather than
    // leaving it.
    ctx().InsuredPerson.cumulativeAmount10k = 99;
    persons.refuse("5206", "累计信息查询失败");
    dialogs->answer(1);
    // The query still succeeds and the person is stored; only the refusal's box is shown.
    EXPECT_EQ(query("01", q(Persons::first().ecToken)), 0);
    EXPECT_EQ(ctx().InsuredPerson.cumulativeAmount10k, 0);
    EXPECT_EQ(dialogs->messages(), QStringList{"累计信息查询失败"});
    EXPECT_EQ(database->scalar("select psn_name from yb_prn_baseinfo"), "王小明");
}
