// The person and service queries against the simulator: what each sends, the gate, the
// refusals and the treatments 2001 keeps.
#include "transactions/ServiceQueries.h"

#include "Dialogs.h"
#include "PersonFixtures.h"
#include "platform/PlatformFixture.h"

#include <functional>

using namespace htsys;

namespace {

// The query is built without a connection. persons sets refusals on the same simulator the fixture
// uses.
class ServiceQueryTest : public test::PlatformTest
{
protected:
    db::Query work{nullptr};
    sim::PersonFixtures persons{sim};
};

// One query per case: its transaction number, the call that sends it, and the exact JSON its input
// must dump to.
struct Case
{
    const char *infno;
    std::function<int(db::Query &)> send;
    const char *input; // the request's input exactly
};

// A text that does not match "yyyy-MM-dd HH:mm:ss" gives an invalid QDateTime.
QDateTime at(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

} // namespace

// Inputs are compared as dumped text, so member order and which empty or blank members appear are
// pinned. For example, 1201 keeps an empty type but drops a one-space name, and 5102 keeps a
// two-space name.
TEST_F(ServiceQueryTest, EachSendsItsNonBlankMembersUnderItsNode)
{
    openSignIn();
    const Case cases[] = {
        {"1201", [](db::Query &q) { return Tx1201QueryFixMedIns(q, "001", "", "康宁", " "); },
         R"({"medinsinfo":{"fixmedins_type":"","fixmedins_name":"康宁"}})"},
        {"2001",
         [](db::Query &q) {
             return Tx2001QueryPsnPriorityInfo(q, "001", "P1", "310", "H1", "医疗类别填  11",
                                               "2025-03-01 10:00:00", "", "", "", "", "", "", "",
                                               "");
         },
         R"({"data":{"psn_no":"P1","insutype":"310","fixmedins_code":"H1","med_type":"医疗类别填  11","begntime":"2025-03-01 10:00:00"}})"},
        {"5101", [](db::Query &q) { return Tx5101QueryFixmedinsDept(q, "001"); }, R"({})"},
        {"5102", [](db::Query &q) { return Tx5102QueryFixmedinsPracPsn(q, "001", "1", "  "); },
         R"({"data":{"prac_psn_type":"1","prac_psn_name":"  "}})"},
        {"5102", [](db::Query &q) { return Tx5102QueryFixmedinsPracPsn(q, "001", "", ""); },
         R"({"data":{"prac_psn_type":""}})"},
        {"5201", [](db::Query &q) { return Tx5201QueryMdtrtInfo(q, "001", "P1", "", " ", "", ""); },
         R"({"data":{"psn_no":"P1"}})"},
        {"5202", [](db::Query &q) { return Tx5202QuerySetlDiseList(q, "001", "P1", "MD1"); },
         R"({"data":{"psn_no":"P1","mdtrt_id":"MD1"}})"},
        {"5203", [](db::Query &q) { return Tx5203QuerySetlInfo(q, "001", "P1", "", "MD1"); },
         R"({"data":{"psn_no":"P1","mdtrt_id":"MD1"}})"},
        {"5204", [](db::Query &q) { return Tx5204QueryFeeList(q, "001", "P1", "ST1", "MD1"); },
         R"({"data":{"psn_no":"P1","setl_id":"ST1","mdtrt_id":"MD1"}})"},
        {"5205",
         [](db::Query &q) {
             return Tx5205Querypsnmedcrcd(q, "001", "P1", "2025-01-01 00:00:00",
                                          "2025-03-31 23:59:59");
         },
         R"({"data":{"psn_no":"P1","begntime":"2025-01-01 00:00:00","endtime":"2025-03-31 23:59:59"}})"},
        {"5206", [](db::Query &q) { return Tx5206QueryFixmedinsPracPsnSum(q, "001", "P1", ""); },
         R"({"data":{"psn_no":"P1"}})"},
        {"5301", [](db::Query &q) { return Tx5301QueryPsnOpspReg(q, "001", "P1"); },
         R"({"data":{"psn_no":"P1"}})"},
        {"5302", [](db::Query &q) { return Tx5302Query(q, "001", "P1", "02"); },
         R"({"data":{"psn_no":"P1","biz_appy_type":"02"}})"},
        // The same day from its first to its last second, whatever the times given.
        {"5303",
         [](db::Query &q) {
             // A start later than its end on the same day still goes out as that whole day, from
             // 00:00:00 to 23:59:59.
             return Tx5303QueryInhospInfo(q, "001", "P1", at("2025-03-05 15:30:00"),
                                          at("2025-03-05 08:10:00"));
         },
         R"({"data":{"psn_no":"P1","begntime":"2025-03-05 00:00:00","endtime":"2025-03-05 23:59:59"}})"},
        {"5304",
         [](db::Query &q) {
             // The empty person is left out. Each time widens to the start or end of its own day.
             return Tx5304QueryTranferhospRegis(q, "001", "", at("2025-01-01 12:00:00"),
                                                at("2025-02-01 12:00:00"));
         },
         R"({"data":{"begntime":"2025-01-01 00:00:00","endtime":"2025-02-01 23:59:59"}})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.infno);
        // Requests are cleared so that each case sees only its own single request.
        sim.clearRequests();
        ASSERT_EQ(c.send(work), 0);
        const auto sent = sim.requests(c.infno);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].input().dump(), c.input);
        // The whole reply for the caller.
        EXPECT_EQ(ctx().LastResponse.toStdString(), sent[0].answer);
    }
    // No case showed any dialog.
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

TEST_F(ServiceQueryTest, WithoutASignInTheGatedQueriesSendNothing)
{
    for (const char *infno : {"1201", "2001", "5201", "5206", "5303"}) {
        SCOPED_TRACE(infno);
        dialogs->clear();
        // The answer given to the gate's question is 1.
        dialogs->answer(1);
        // The chained choice picks the call for each number, and the last branch covers 5303.
        const int result
            = QString(infno) == "1201"   ? Tx1201QueryFixMedIns(work, "001", "1", "", "")
              : QString(infno) == "2001" ? Tx2001QueryPsnPriorityInfo(
                    work, "001", "P1", "310", "", "", "", "", "", "", "", "", "", "", "")
              : QString(infno) == "5201" ? Tx5201QueryMdtrtInfo(work, "001", "P1", "", "", "", "")
              : QString(infno) == "5206"
                  ? Tx5206QueryFixmedinsPracPsnSum(work, "001", "P1", "")
                  : Tx5303QueryInhospInfo(work, "001", "P1", QDateTime::currentDateTime(),
                                          QDateTime::currentDateTime());
        EXPECT_EQ(result, -1);
        // Each gated query is refused before sending, with the gate's own question.
        EXPECT_EQ(dialogs->messages(), QStringList{"无签到记录，请先签到？"});
    }
    EXPECT_TRUE(sim.requests().empty());
}

TEST_F(ServiceQueryTest, DepartmentsAndPractitionersAskForTheSignInThemselves)
{
    // No gate: the call wrapper's own question, and nothing sent when the operator declines.
    dialogs->answer(IDNO);
    EXPECT_EQ(Tx5101QueryFixmedinsDept(work, "001"), -1);
    EXPECT_EQ(dialogs->messages(), QStringList{"无签到记录，是否签到？"});
    EXPECT_TRUE(sim.requests().empty());

    // Yes: signed in, and the query goes out.
    dialogs->clear();
    dialogs->answer(IDYES);
    EXPECT_EQ(Tx5102QueryFixmedinsPracPsn(work, "001", "1", "张医生"), 0);
    QStringList order;
    for (const auto &r : sim.requests())
        order << QString::fromStdString(r.infno);
    // After IDYES the sign-in, 9001, is sent before the query, 5102.
    EXPECT_EQ(order, QStringList({"9001", "5102"}));
    EXPECT_EQ(dialogs->messages(), QStringList{"无签到记录，是否签到？"});
}

TEST_F(ServiceQueryTest, RefusalsAreShownExceptTheInstitutionQuerys)
{
    openSignIn();
    // A 5201 refusal is shown once as an error box, with the simulator's text and the caption
    // "tarnsoft", and is kept in LastErrMsg.
    persons.refuse("5201", "人员编号不存在");
    dialogs->answer(1);
    EXPECT_EQ(Tx5201QueryMdtrtInfo(work, "001", "P9", "", "", "", ""), -1);
    ASSERT_EQ(dialogs->dialogs().size(), 1);
    EXPECT_EQ(dialogs->dialogs()[0].text, "人员编号不存在");
    EXPECT_EQ(dialogs->dialogs()[0].caption, "tarnsoft");
    EXPECT_EQ(dialogs->dialogs()[0].icon, "error");
    EXPECT_EQ(ctx().LastErrMsg, "人员编号不存在");

    dialogs->clear();
    persons.refuse("1201", "机构类型不正确");
    EXPECT_EQ(Tx1201QueryFixMedIns(work, "001", "9", "", ""), -1);
    // A 1201 refusal shows nothing; its text is left in LastResponse for the caller.
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
    EXPECT_EQ(ctx().LastResponse, "机构类型不正确");
}

TEST_F(ServiceQueryTest, AFailedExchangeIsShownOnceAndReturnsTheWrappersCode)
{
    openSignIn();
    // An HTTP 500 gives a non-zero result and one dialog, with no second box from the query
    // itself.
    sim.failNext(sim::PlatformSimulator::Failure::Http500);
    dialogs->answer(1);
    EXPECT_NE(Tx5202QuerySetlDiseList(work, "001", "P1", "MD1"), 0);
    EXPECT_EQ(dialogs->dialogs().size(), 1);
}

TEST_F(ServiceQueryTest, TheInstitutionQueryCarriesThePoolingAreaNotThePersons)
{
    openSignIn();
    // The person's area is set so that it can be told apart from the one sent.
    ctx().InsuredPerson.insuplc_admdvs = "339900";
    ASSERT_EQ(Tx1201QueryFixMedIns(work, "001", "1", "", ""), 0);
    // 1201 carries 330100, not the person's 339900, and the person's area is emptied afterwards.
    EXPECT_EQ(sim.requests("1201")[0].json["insuplc_admdvs"], "330100");
    EXPECT_EQ(ctx().InsuredPerson.insuplc_admdvs, "");
}

TEST_F(ServiceQueryTest, TheTreatmentCheckKeepsOnlyTheEnjoyedTreatmentsOfThePerson)
{
    openSignIn();
    // P1 has two earlier rows and P2 one, so the test can show that only the queried person's rows
    // are replaced.
    ASSERT_TRUE(database->run("insert into yb_trtinfo(psn_no,trt_chk_type,trt_enjymnt_flag) values"
                              "('P1','9','1'),('P1','8','1'),('P2','9','1')"));
    ASSERT_EQ(Tx2001QueryPsnPriorityInfo(work, "001", "P1", "310", "H1", "11", "", "", "", "", "",
                                         "", "", "", ""),
              0);
    // Three treatments answered, one enjoyed; its open end stored as null.
    EXPECT_EQ(database->column("select concat_ws('|',psn_no,trt_chk_type,fund_pay_type,"
                               "trt_enjymnt_flag,begndate,ifnull(enddate,'NULL'),trt_chk_rslt) "
                               "from yb_trtinfo order by id"),
              QStringList({"P2|9|1|NULL", "P1|1|310100|1|2025-01-01|NULL|享受统筹基金待遇"}));

    // A refusal leaves the rows alone.
    persons.refuse("2001", "待遇检查失败");
    dialogs->answer(1);
    EXPECT_EQ(Tx2001QueryPsnPriorityInfo(work, "001", "P2", "310", "", "", "", "", "", "", "", "",
                                         "", "", ""),
              -1);
    // After the refusal, both rows from the first query remain.
    EXPECT_EQ(database->scalar("select count(*) from yb_trtinfo"), "2");

    // An answer without treatments still removes the person's earlier rows.
    sim.setHandler("2001", [](const sim::Request &) {
        // The answer is an output with no treatments at all.
        return nlohmann::ordered_json{{"output", nlohmann::ordered_json::object()}};
    });
    ASSERT_EQ(Tx2001QueryPsnPriorityInfo(work, "001", "P1", "310", "", "", "", "", "", "", "", "",
                                         "", "", ""),
              0);
    // P1's rows are gone and P2's row remains.
    EXPECT_EQ(database->column("select psn_no from yb_trtinfo"), QStringList{"P2"});
}
