// Clearing applications (3203, 3204) and fund settlement lists (4101A, 4102, 4103): what is
// sent, what is kept in yb_clr_appy and yb_jsqd, and that an accepted application or list
// that could not be recorded is not reported as done.
#include "transactions/Clearing.h"

#include "ClearingServices.h"
#include "RequestRecords.h"
#include "platform/PlatformFixture.h"

using namespace htsys;
using nlohmann::ordered_json;
using Failure = sim::PlatformSimulator::Failure;

class ClearingTest : public test::PlatformTest
{
protected:
    ClearingTest() { fixtures << QStringLiteral("clearing.sql"); }
    void SetUp() override
    {
        test::PlatformTest::SetUp();
        services.install(sim);
    }
    QString scalar(const QString &sql) const { return database->scalar(sql); }
    int apply(const QString &clrWay = QStringLiteral("1"))
    {
        return Tx3203LiquidationApply(query, "001", "11", clrWay, "202403", "3", "151.30", "91.00",
                                      "110.55", "35.65", "5.10", "2024-03-01", "2024-03-31");
    }
    // What the platform received as the input of the last request of a transaction.
    ordered_json lastInput(const char *infno) const
    {
        const auto sent = sim.requests(infno);
        return sent.empty() ? ordered_json() : sent.back().input();
    }

    sim::ClearingServices services;
    db::Query query{nullptr};
};

TEST_F(ClearingTest, ApplicationIsRecordedWithTheCentresEventId)
{
    openSignIn();
    ASSERT_EQ(apply(QStringLiteral(" ")), 0);
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
    // A blank clearing way is not sent but is kept as ''.
    EXPECT_EQ(lastInput("3203"), (ordered_json{{"data",
                                                {{"clr_type", "11"},
                                                 {"setlym", "202403"},
                                                 {"psntime", "3"},
                                                 {"medfee_sumamt", "151.30"},
                                                 {"med_sumfee", "91.00"},
                                                 {"fund_appy_sum", "110.55"},
                                                 {"cash_payamt", "35.65"},
                                                 {"acct_pay", "5.10"},
                                                 {"begndate", "2024-03-01"},
                                                 {"enddate", "2024-03-31"}}}}));
    ASSERT_EQ(services.applications().size(), 1u);
    const QString id = QString::fromStdString(services.applications()[0]);
    EXPECT_EQ(scalar("select concat_ws('|',clr_type,clr_way,setlym,psntime,medfee_sumamt,"
                     "med_sumfee,fund_appy_sum,cash_payamt,acct_pay,begndate,enddate,"
                     "clr_appy_evt_id) from yb_clr_appy"),
              "11| |202403|3|151.30|91.00|110.55|35.65|5.10|2024-03-01|2024-03-31|" + id);
    EXPECT_EQ(ctx().LastResponse, QString::fromStdString(sim.requests("3203")[0].answer));

    // Withdrawn at the centre and here.
    ASSERT_EQ(Tx3204LiquidationApplyRepeal(query, "001", id), 0);
    EXPECT_EQ(lastInput("3204"), (ordered_json{{"data", {{"clr_appy_evt_id", id.toStdString()}}}}));
    EXPECT_TRUE(services.applications().empty());
    EXPECT_EQ(scalar("select count(*) from yb_clr_appy"), "0");
}

// The centre accepted but no revocable row could be written: the operator learns the event
// id (or that there is none), the day log keeps it, and the result is not success. Settled as
// booked once the database takes it, the application is recorded from the event id its
// request record kept (nothing without one).
TEST_F(ClearingTest, AnAcceptedApplicationThatCannotBeRecordedIsReportedWithItsId)
{
    struct Case
    {
        const char *name;
        bool answerWithoutId;
        bool idTakenLocally;
        const char *told;
        const char *rows;
        const char *settled; // setlym|clr_appy_evt_id of the rows after settling as booked
    } cases[] = {
        {"no event id in the answer", true, false, "应答中没有清算申请事件ID", "0", ""},
        {"the insert fails", false, true, "清算申请事件ID：QS0000000001", "1",
         "202403|QS0000000001"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        openSignIn();
        // Each case is a month of its own: the last one's open record is left behind.
        ASSERT_TRUE(database->run("delete from yb_clr_appy"));
        forgetOpenRecords();
        sim::ClearingServices fresh;
        fresh.install(sim);
        if (c.answerWithoutId)
            sim.setHandler("3203", [](const sim::Request &) {
                return ordered_json{{"output", {{"result", ordered_json::object()}}}};
            });
        if (c.idTakenLocally) {
            ASSERT_TRUE(database->run("insert into yb_clr_appy(clr_type,clr_appy_evt_id)"
                                      " values('41','QS0000000001')"));
        }
        dialogs->clear();
        dialogs->acceptMessages();
        EXPECT_EQ(apply(), ClearingNotRecorded);
        const QStringList shown = dialogs->messages();
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_TRUE(shown.last().contains(QString::fromUtf8(c.told))) << shown.last().toStdString();
        EXPECT_TRUE(dayLog().contains(QString::fromUtf8(c.told)));
        EXPECT_TRUE(shown.last().contains("待确认的请求"));
        EXPECT_EQ(scalar("select count(*) from yb_clr_appy"), c.rows);

        ASSERT_TRUE(database->run("delete from yb_clr_appy"));
        const std::size_t sent = sim.requests("3203").size();
        ASSERT_EQ(SettleRequest(openRecord(), true), 0) << ctx().LastResponse.toStdString();
        EXPECT_EQ(openRecord(), 0);
        EXPECT_EQ(scalar("select ifnull(group_concat(concat(setlym,'|',clr_appy_evt_id)),'') "
                         "from yb_clr_appy"),
                  c.settled);
        EXPECT_EQ(sim.requests("3203").size(), sent);
    }
}

// A list the centre took but that could not be recorded waits for confirmation; settled as
// booked, it is recorded with the list id its request record kept, without a request.
TEST_F(ClearingTest, AListTakenButNotRecordedIsRecordedWhenSettledAsBooked)
{
    openSignIn();
    ASSERT_TRUE(database->run("DELIMITER //\ncreate trigger refuse_list before insert on yb_jsqd "
                              "for each row signal sqlstate '45000' set message_text='refused'//\n"
                              "DELIMITER ;\n"));
    dialogs->acceptMessages();
    EXPECT_EQ(Tx4101ASetllistinfoupldA(query, "001", "", "C301"), -1);
    const QString listId = QString::fromStdString(services.listOf("C301"));
    ASSERT_FALSE(listId.isEmpty());
    EXPECT_TRUE(ctx().LastErrMsg.contains(listId));
    EXPECT_TRUE(ctx().LastErrMsg.contains("待确认的请求"));
    EXPECT_EQ(Tx4101ASetllistinfoupldA(query, "001", "", "C301"), PlatformRequestWaiting);
    EXPECT_EQ(services.uploadsOf("C301"), 1);

    ASSERT_TRUE(database->run("drop trigger refuse_list"));
    ASSERT_EQ(SettleRequest(openRecord(), true), 0) << ctx().LastResponse.toStdString();
    EXPECT_EQ(scalar("select setl_list_id from yb_jsqd where setl_id='C301'"), listId);
    EXPECT_EQ(services.uploadsOf("C301"), 1);
}

// Refusals and failed exchanges of 3203 and 3204 are shown; nothing changes locally.
TEST_F(ClearingTest, RefusedOrFailedApplicationsAndRevocationsAreShownAndChangeNothing)
{
    openSignIn();
    ASSERT_TRUE(database->run("insert into yb_clr_appy(clr_type,clr_appy_evt_id)"
                              " values('11','QS-KEPT')"));
    dialogs->acceptMessages();

    services.refuse("3203", "本月已提交清算申请");
    EXPECT_EQ(apply(), -1);
    EXPECT_EQ(dialogs->messages(), QStringList{"本月已提交清算申请"});
    services.accept("3203");

    dialogs->clear();
    sim.failNext(Failure::Reset);
    EXPECT_EQ(apply(), PlatformSentNoAnswer);
    ASSERT_EQ(dialogs->messages().size(), 1);
    EXPECT_TRUE(dialogs->messages()[0].contains("请求已发出"));

    dialogs->clear();
    EXPECT_EQ(Tx3204LiquidationApplyRepeal(query, "001", "QS-KEPT"), -1); // unknown there
    EXPECT_EQ(dialogs->messages(), QStringList{"清算申请不存在或已撤销：QS-KEPT"});
    EXPECT_EQ(scalar("select group_concat(clr_appy_evt_id) from yb_clr_appy"), "QS-KEPT");
}

// The list of a settlement: every view column but the last three, under its lower-case
// name, blanks left out; the first valid diagnosis (traditional, type 3) gives "21".
TEST_F(ClearingTest, ListUploadSendsTheViewRowAndTheValidDiagnoses)
{
    openSignIn();
    ctx().InsuredPerson.insuplc_admdvs.clear();
    ASSERT_EQ(Tx4101ASetllistinfoupldA(query, "001", "ignored", "C301"), 0);
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
    const ordered_json expected = {{"setlinfo",
                                    {{"psn_no", "P101"},
                                     {"mdtrt_id", "M301"},
                                     {"setl_id", "C301"},
                                     {"ntly", "CHN"},
                                     {"prfs", "17"},
                                     {"curr_addr", "杭州市西湖区文三路1号"},
                                     {"emp_name", "杭州某公司"},
                                     {"poscode", "310000"},
                                     {"coner_name", "王大明"},
                                     {"patn_rlts", "1"},
                                     {"coner_tel", "13800000001"},
                                     {"bill_code", "ZJ2024"},
                                     {"bill_no", "F301"},
                                     {"biz_sn", "Y301"},
                                     {"setl_begn_date", "2024-03-05"},
                                     {"setl_end_date", "2024-03-05"},
                                     {"medins_fill_dept", "医保办"},
                                     {"medins_fill_psn", "张三"},
                                     {"medcasno", "BA101"},
                                     {"hi_paymtd", "1"},
                                     {"adm_time", "2024-03-05"},
                                     {"dscg_time", "2024-03-05"},
                                     {"dscg_way", "1"},
                                     {"trt_type", "21"},
                                     {"otptcmdise", "感冒病"},
                                     {"tcmdisecode", "A01.03.01"}}},
                                   {"diseinfo",
                                    {{{"diag_type", "3"},
                                      {"diag_code", "A01.03.01"},
                                      {"diag_name", "感冒病"},
                                      {"adm_cond_type", "1"},
                                      {"maindiag_flag", "1"}},
                                     {{"diag_type", "1"},
                                      {"diag_code", "J06.900"},
                                      {"diag_name", "急性上呼吸道感染"},
                                      {"adm_cond_type", "1"},
                                      {"maindiag_flag", "0"}}}},
                                   {"opspdiseinfo", ordered_json::array()},
                                   {"oprninfo", ordered_json::array()},
                                   {"icuinfo", ordered_json::array()},
                                   {"bldinfo", ordered_json::array()}};
    EXPECT_EQ(lastInput("4101A"), expected);
    // The envelope carries the settlement's insured area (the view's xzqhm).
    EXPECT_EQ(sim.requests("4101A")[0].json["insuplc_admdvs"], "330102");
    EXPECT_EQ(scalar("select concat_ws('|',setl_list_id,stas_type,prfs,ntly,scsj is not null)"
                     " from yb_jsqd where setl_id='C301'"),
              QString::fromStdString(services.listOf("C301")) + "|0|0|0|1");
}

TEST_F(ClearingTest, TheFirstDiagnosisDecidesTheTreatmentType)
{
    openSignIn();
    struct Case
    {
        const char *setlId;
        int diagnoses;
        ordered_json treatment; // the setlinfo members the diagnosis adds
    } cases[] = {
        {"C302", 1, {{"trt_type", "10"}, {"otp_wm_dise", "高血压"}, {"wm_dise_code", "I10.x00"}}},
        {"C307", 0, ordered_json::object()}, // none: an empty diseinfo, no treatment type
        {"C308", 1, ordered_json::object()}, // a kind that is neither
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setlId);
        ASSERT_EQ(Tx4101ASetllistinfoupldA(query, "001", "", c.setlId), 0);
        const ordered_json input = lastInput("4101A");
        EXPECT_EQ(input["diseinfo"].size(), std::size_t(c.diagnoses));
        ordered_json added = ordered_json::object();
        for (const char *name :
             {"trt_type", "otp_wm_dise", "wm_dise_code", "otptcmdise", "tcmdisecode"})
            if (input["setlinfo"].contains(name))
                added[name] = input["setlinfo"][name];
        EXPECT_EQ(added, c.treatment);
    }
}

TEST_F(ClearingTest, ASecondUploadKeepsTheFirstListId)
{
    openSignIn();
    ASSERT_EQ(Tx4101ASetllistinfoupldA(query, "001", "", "C302"), 0);
    const QString first = QString::fromStdString(services.listOf("C302"));
    ASSERT_EQ(Tx4101ASetllistinfoupldA(query, "001", "", "C302"), 0);
    EXPECT_EQ(services.uploadsOf("C302"), 2);
    EXPECT_NE(QString::fromStdString(services.listOf("C302")), first);
    EXPECT_EQ(scalar("select group_concat(setl_list_id) from yb_jsqd where setl_id='C302'"), first);
}

// A failed upload leaves its own reason for the caller's memo line, never an earlier text,
// shows nothing itself (but the gate's warning) and records nothing.
TEST_F(ClearingTest, AFailedUploadLeavesItsOwnReason)
{
    struct Case
    {
        const char *name;
        bool signedIn;
        const char *setlId;
        const char *refusal;
        const char *reason;
        int dialogs;
    } cases[] = {
        {"no view row", true, "C999", nullptr, "结算清单数据(view_jsqd)中没有该结算：C999", 0},
        {"no sign-in", false, "C301", nullptr, "未签到，结算清单未上传", 1},
        {"refused", true, "C301", "清单数据校验不通过", "清单数据校验不通过", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(database->run("delete from yb_qdjl_new"));
        if (c.signedIn)
            openSignIn();
        if (c.refusal)
            services.refuse("4101A", c.refusal);
        dialogs->clear();
        dialogs->acceptMessages();
        sim.clearRequests();
        ctx().LastErrMsg = QStringLiteral("上一次的错误");
        EXPECT_EQ(Tx4101ASetllistinfoupldA(query, "001", "", c.setlId), -1);
        EXPECT_EQ(ctx().LastErrMsg, QString::fromUtf8(c.reason));
        EXPECT_EQ(dialogs->dialogs().size(), c.dialogs);
        EXPECT_EQ(sim.requests("4101A").size(), c.refusal ? 1u : 0u);
        EXPECT_EQ(scalar("select count(*) from yb_jsqd where setl_id='C301'"), "0");
        services.accept("4101A");
    }
}

TEST_F(ClearingTest, StateChangeMarksTheListAndARefusalLeavesTheAnswer)
{
    openSignIn();
    services.addList("C304", "QD-OLD-304", "P102");
    ASSERT_EQ(Tx4102UpdateStats(query, "001", "P102", "C304", "1"), 0);
    EXPECT_EQ(lastInput("4102"),
              (ordered_json{{"data",
                             {{"stastinfo",
                               {{"psn_no", "P102"}, {"setl_id", "C304"}, {"stas_type", "1"}}}}}}));
    EXPECT_EQ(services.stateOf("C304"), "1");
    EXPECT_EQ(scalar("select stas_type from yb_jsqd where setl_id='C304'"), "1");

    // Not uploaded at the centre: refused, the answer kept for the memo, nothing marked.
    EXPECT_EQ(Tx4102UpdateStats(query, "001", "P101", "C301", "1"), -1);
    EXPECT_EQ(ctx().LastResponse, QString::fromStdString(sim.requests("4102").back().answer));
    EXPECT_TRUE(ctx().LastResponse.contains("未上传该结算的结算清单：C301"));
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

TEST_F(ClearingTest, ListQueryShowsWhatTheCentreHolds)
{
    openSignIn();
    services.addList("C304", "QD-OLD-304", "P102");
    dialogs->acceptMessages();
    ASSERT_EQ(Tx4103QuerySetlListInfo(query, "001", "P102", "C304"), 0);
    EXPECT_EQ(lastInput("4103"),
              (ordered_json{{"data", {{"psn_no", "P102"}, {"setl_id", "C304"}}}}));
    ASSERT_EQ(dialogs->dialogs().size(), 1);
    EXPECT_EQ(dialogs->dialogs()[0].icon, "info");
    EXPECT_TRUE(dialogs->dialogs()[0].text.contains("QD-OLD-304"));

    dialogs->clear();
    EXPECT_EQ(Tx4103QuerySetlListInfo(query, "001", "P101", "C301"), -1);
    EXPECT_EQ(dialogs->messages(), QStringList{"未查询到结算清单：C301"});
}

// The centre took the list or the state change, the local record failed: the call fails with
// what is known, never as done.
TEST_F(ClearingTest, AnAcceptedListOrStateThatCannotBeRecordedSaysSo)
{
    openSignIn();
    services.addList("C304", "QD-OLD-304", "P102");
    ASSERT_TRUE(database->run("DELIMITER //\n"
                              "CREATE TRIGGER no_lists BEFORE INSERT ON yb_jsqd FOR EACH ROW "
                              "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'lists refused'//\n"
                              "CREATE TRIGGER no_states BEFORE UPDATE ON yb_jsqd FOR EACH ROW "
                              "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'states refused'//\n"
                              "DELIMITER ;\n"));
    dialogs->acceptMessages();

    EXPECT_EQ(Tx4101ASetllistinfoupldA(query, "001", "", "C302"), -1);
    const QString listId = QString::fromStdString(services.listOf("C302"));
    ASSERT_FALSE(listId.isEmpty()); // the centre has it
    // What is known, and where the operator settles it.
    EXPECT_TRUE(ctx().LastErrMsg.startsWith(
        QString("医保平台已接收结算清单（清单流水号：%1），但本地记录未能保存").arg(listId)))
        << ctx().LastErrMsg.toStdString();
    EXPECT_TRUE(ctx().LastErrMsg.contains("待确认的请求"));
    EXPECT_EQ(scalar("select count(*) from yb_jsqd where setl_id='C302'"), "0");

    EXPECT_EQ(Tx4102UpdateStats(query, "001", "P102", "C304", "1"), -1);
    EXPECT_EQ(services.stateOf("C304"), "1");
    EXPECT_EQ(ctx().LastResponse, "医保平台已变更审核状态，但本地状态未能保存：C304");
    EXPECT_EQ(scalar("select stas_type from yb_jsqd where setl_id='C304'"), "0");
    EXPECT_FALSE(dialogs->messages().filter("数据执行错误").isEmpty()); // the database's own
}
