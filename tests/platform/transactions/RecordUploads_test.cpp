// The department, record, report, filing and cross-region procedures against the
// simulator: what each sends, the gate, the refusals and what each leaves for its caller.
#include "transactions/Departments.h"
#include "transactions/RecordUploads.h"

#include "Dialogs.h"
#include "RecordServices.h"
#include "platform/PlatformFixture.h"

#include <functional>

using namespace htsys;
using nlohmann::ordered_json;
using Failure = sim::PlatformSimulator::Failure;

namespace {

// Fixture that adds records.sql to the base fixtures and binds a RecordServices to the simulator,
// so a test can make any procedure number refused with its own text.
class RecordUploadTest : public test::PlatformTest
{
protected:
    void SetUp() override
    {
        // The script is appended before the base SetUp runs, so that setup sees it in the list.
        fixtures << QStringLiteral("records.sql");
        PlatformTest::SetUp();
    }
    db::Query work{nullptr};
    sim::RecordServices records{sim};
};

// One procedure's expectation: its number, a call, the exact dump of its input, and its return,
// which is 0 unless the case lists -1.
struct Case
{
    const char *infno;
    std::function<int(db::Query &)> send;
    const char *input; // the request's input exactly
    int result = 0;
};

// Shared department for 3401, 3401A, 3402 and the gate test. Its empty dept_resper_name must still
// be sent as "".
const ordered_json department
    = {{"hosp_dept_codg", "101"},           {"caty", "A03"},          {"hosp_dept_name", "内科"},
       {"begntime", "2025-03-01 08:00:00"}, {"dept_resper_name", ""}, {"poolarea_no", "330100"}};

} // namespace

// Each procedure must send exactly one request with exactly the listed input, and must leave the
// simulator's raw answer in LastResponse.
TEST_F(RecordUploadTest, EachSendsItsInputUnderItsNode)
{
    openSignIn();
    const Case cases[] = {
        {"3401", [](db::Query &q) { return Tx3401SaveDepartmentManageInfo(q, "001", department); },
         R"({"deptinfo":{"hosp_dept_codg":"101","caty":"A03","hosp_dept_name":"内科","begntime":"2025-03-01 08:00:00","dept_resper_name":"","poolarea_no":"330100"}})"},
        {"3401A",
         [](db::Query &q) {
             // The batch puts the same department, wrapped in an array, under the same deptinfo
             // node.
             return Tx3401ASaveDepartmentManageBatch(q, "001", ordered_json::array({department}));
         },
         R"({"deptinfo":[{"hosp_dept_codg":"101","caty":"A03","hosp_dept_name":"内科","begntime":"2025-03-01 08:00:00","dept_resper_name":"","poolarea_no":"330100"}]})"},
        {"3403",
         [](db::Query &q) { return Tx3403PauseDepartmentInfo(q, "001", "101", "", "2025-03-01"); },
         R"({"data":{"hosp_dept_codg":"101","hosp_dept_name":"","begntime":"2025-03-01"}})", -1},
        {"4301",
         [](db::Query &q) {
             return Tx4301AddFixmedinsOtpTrt(q, "001",
                                             {{"rgstinfo", {{"mdtrt_sn", "MZ001"}}},
                                              {"caseinfo", ordered_json::array()},
                                              {"diseinfo", ordered_json::array()},
                                              {"rxinfo", ordered_json::array()}});
         },
         R"({"rgstinfo":{"mdtrt_sn":"MZ001"},"caseinfo":[],"diseinfo":[],"rxinfo":[]})"},
        // Bytes 0, 127, 128 and 255 as signed integers.
        {"7011",
         [](db::Query &q) {
             return Tx7011Opsp(q, "001", QByteArray("\x00\x7f\x80\xff", 4), InstitutionCode,
                               "鉴定材料.pdf");
         },
         R"({"data":{"in":[0,127,-128,-1],"filename":"鉴定材料.pdf","fixmedins_code":"H33010000001"}})"},
        // Blank members are sent as empty texts (the platform refuses the missing file).
        {"7012",
         [](db::Query &q) {
             return Tx7012Opsp(q, "001", "P0001", "310", "M03900", "高血压", "", "", "330100",
                               "H33010000001", "诊所", "2025-03-01", "D1", "李医生", "2025-03-01",
                               "2026-02-28", "");
         },
         R"({"data":{"psn_no":"P0001","insutype":"310","opsp_dise_code":"M03900","opsp_dise_name":"高血压","tel":"","addr":"","insu_optins":"330100","ide_fixmedins_no":"H33010000001","ide_fixmedins_name":"诊所","hosp_ide_date":"2025-03-01","diag_dr_codg":"D1","diag_dr_name":"李医生","begndate":"2025-03-01","enddate":"2026-02-28","file_no":""}})",
         -1},
        {"7013", [](db::Query &q) { return Tx7013Opsp(q, "001", "SN9", "P0001", ""); },
         R"({"data":{"psn_no":"P0001","trt_dcla_detl_sn":"SN9","memo":""}})", -1},
        {"1505", [](db::Query &q) { return Tx1505Medicine(q, "001", ordered_json::array()); },
         R"({"data":[]})"},
        {"1812",
         [](db::Query &q) {
             // The empty version and end date are still sent as "" rather than omitted.
             return Tx1812Medicine(q, "001", "", "H33010000001", "2025-03-01", "");
         },
         R"({"data":{"locldataver":"","fixmedinsno":"H33010000001","begndate":"2025-03-01","enddate":""}})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.infno);
        sim.clearRequests();
        dialogs->clear();
        // A case expecting a non-zero result raises one box, so one answer is queued for it. The
        // pending() check then proves that answer was consumed and no box was left unanswered.
        if (c.result != 0)
            dialogs->answer(1); // the refusal's box
        EXPECT_EQ(c.send(work), c.result);
        const auto sent = sim.requests(c.infno);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].input().dump(), c.input);
        EXPECT_EQ(ctx().LastResponse.toStdString(), sent[0].answer);
        EXPECT_EQ(dialogs->pending(), 0);
    }
}

// Before any sign-in, each gated procedure asks the sign-in question, returns -1 and clears
// LastResponse. None of the five sends a request.
TEST_F(RecordUploadTest, WithoutASignInTheGatedProceduresSendNothing)
{
    const std::function<int()> sends[] = {
        [&] { return Tx3401SaveDepartmentManageInfo(work, "001", department); },
        [&] {
            return Tx4501Clncexamrcdupld(work, "001", {{"examinfo", ordered_json::object()}});
        },
        [&] { return Tx4701InsertFixmedinsMedrcdInfo(work, "001", "MZ001"); },
        [&] { return Tx7013Opsp(work, "001", "SN1", "P0001", "重复备案"); },
        [&] { return Tx1505Medicine(work, "001", ordered_json::array()); },
    };
    // Seeded with text so that the per-call isEmpty check proves the procedure cleared it.
    ctx().LastResponse = "an earlier answer";
    for (const auto &send : sends) {
        dialogs->clear();
        dialogs->answer(1);
        EXPECT_EQ(send(), -1);
        EXPECT_EQ(dialogs->messages(), QStringList{"无签到记录，请先签到？"});
        // Nothing of an earlier exchange is left for the caller's memo.
        EXPECT_TRUE(ctx().LastResponse.isEmpty());
    }
    EXPECT_TRUE(sim.requests().empty());
}

TEST_F(RecordUploadTest, TheTreatmentRecordPassesNoGateAndLoadsTheConfigurationItself)
{
    // As right after the host opened the module: nothing loaded, the sign-in only in the table.
    const QString signNo = openSignIn();
    // Clearing both leaves the sign-in only in the table. 4301 must then find the sign_no itself
    // and restore InstitutionCode, with no dialog at all.
    ctx().InstitutionCode.clear();
    ctx().SignInNo.clear();
    ASSERT_EQ(Tx4301AddFixmedinsOtpTrt(work, "001",
                                       {{"rgstinfo", {{"mdtrt_sn", "MZ001"}}},
                                        {"caseinfo", ordered_json::array()},
                                        {"diseinfo", ordered_json::array()},
                                        {"rxinfo", ordered_json::array()}}),
              0);
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
    ASSERT_EQ(sim.requests("4301").size(), 1u);
    // The sign_no sent is the number openSignIn returned, read back despite the cleared context.
    EXPECT_EQ(sim.requests("4301")[0].json["sign_no"], signNo.toStdString());
    EXPECT_EQ(ctx().InstitutionCode, InstitutionCode);
}

// Every refused procedure returns -1, sets LastErrMsg to the refusal text and keeps the raw
// answer. Only 3402, 4502 and 1812 also show it, as one error box with the caption checked below.
// 4701 and 1505 show nothing.
TEST_F(RecordUploadTest, RefusalsAreShownExceptTheMedicalRecordsAndTheCrossRegionBatch)
{
    openSignIn();
    struct Refused
    {
        const char *infno;
        std::function<int()> send;
        bool shown;
    } cases[] = {
        {"3402", [&] { return Tx3402ModifyDepartmentInfo(work, "001", department); }, true},
        {"4502",
         [&] {
             return Tx4502Clnctestrcdupld(work, "001", {{"labinfo", {{"mdtrt_sn", "MZ002"}}}});
         },
         true},
        {"1812", [&] { return Tx1812Medicine(work, "001", "", "", "", ""); }, true},
        {"4701", [&] { return Tx4701InsertFixmedinsMedrcdInfo(work, "001", "MZ001"); }, false},
        {"1505", [&] { return Tx1505Medicine(work, "001", ordered_json::array()); }, false},
    };
    for (const Refused &c : cases) {
        SCOPED_TRACE(c.infno);
        dialogs->clear();
        // The refusal text ends with the procedure number, so each case's expected LastErrMsg is
        // distinct; 1812's, for example, ends in "1812".
        records.refuse(c.infno, "平台拒绝：" + std::string(c.infno));
        if (c.shown)
            dialogs->answer(1);
        EXPECT_EQ(c.send(), -1);
        const QString errMsg = QStringLiteral("平台拒绝：") + c.infno;
        EXPECT_EQ(ctx().LastErrMsg, errMsg);
        EXPECT_EQ(ctx().LastResponse.toStdString(), sim.requests(c.infno).back().answer);
        if (c.shown) {
            ASSERT_EQ(dialogs->dialogs().size(), 1);
            EXPECT_EQ(dialogs->dialogs()[0].text, errMsg);
            EXPECT_EQ(dialogs->dialogs()[0].caption, "tarnsoft");
            EXPECT_EQ(dialogs->dialogs()[0].icon, "error");
        } else {
            EXPECT_TRUE(dialogs->dialogs().isEmpty());
        }
    }
}

TEST_F(RecordUploadTest, FailedExchangesAreNoSuccessAndOnlyTheTreatmentRecordShowsThem)
{
    openSignIn();
    // An answer that is not JSON is no accepted upload: sent, no answer.
    sim.failNext(Failure::NotJsonHtml);
    // An HTML page yields PlatformSentNoAnswer, not 0. The page stays in LastResponse and no box
    // appears.
    EXPECT_EQ(Tx3401SaveDepartmentManageInfo(work, "001", department), PlatformSentNoAnswer);
    EXPECT_FALSE(ctx().LastResponse.isEmpty());
    EXPECT_TRUE(dialogs->dialogs().isEmpty());

    sim.failNext(Failure::Http500);
    // After an HTTP 500, 4701 gives a non-zero result and copies the response into LastErrMsg
    // without showing it.
    EXPECT_NE(Tx4701InsertFixmedinsMedrcdInfo(work, "001", "MZ001"), 0);
    EXPECT_EQ(ctx().LastErrMsg, ctx().LastResponse);
    EXPECT_FALSE(ctx().LastErrMsg.isEmpty());
    EXPECT_TRUE(dialogs->dialogs().isEmpty());

    // Nothing on a screen tells of 4301: its procedure says it.
    sim.failNext(Failure::Http500);
    // 4301 shows its failure itself, so one answer is queued and exactly one dialog is expected.
    dialogs->answer(1);
    EXPECT_NE(Tx4301AddFixmedinsOtpTrt(work, "001", {{"rgstinfo", {{"mdtrt_sn", "MZ001"}}}}), 0);
    EXPECT_EQ(dialogs->dialogs().size(), 1);
}

TEST_F(RecordUploadTest, TheMedicalRecordSendsEveryColumnOfTheViewAsText)
{
    openSignIn();
    // MZ001 comes from the records.sql view, whose row supplies every member of the expected
    // adminfo.
    ASSERT_EQ(Tx4701InsertFixmedinsMedrcdInfo(work, "001", "MZ001"), 0);
    const auto sent = sim.requests("4701");
    ASSERT_EQ(sent.size(), 1u);
    // Every column in the view's order, empty and null ones as "", numbers and times as text.
    EXPECT_EQ(
        sent[0].input().dump(),
        R"({"adminfo":{"mdtrt_sn":"MZ001","mdtrt_id":"ZX0001","psn_no":"P0001","name":"王小明","gend":"1","age":"35","adm_rec_no":"BL001","dept_code":"A03","dept_name":"内科","bedno":"","adm_time":"2025-03-01 09:10:00","chfcomp":"发热伴咳嗽","dise_now":"咳嗽三天","dise_his":"既往体健","alg_his":"","vali_flag":"1"}})");
    EXPECT_TRUE(ctx().LastErrMsg.isEmpty());

    // A visit the view lacks: nothing sent, no box, the reason for the caller.
    sim.clearRequests();
    // A visit missing from the view returns -1 before sending. It raises no box and leaves a
    // non-empty reason in LastErrMsg.
    EXPECT_EQ(Tx4701InsertFixmedinsMedrcdInfo(work, "001", "MZ999"), -1);
    EXPECT_TRUE(sim.requests("4701").empty());
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
    EXPECT_FALSE(ctx().LastErrMsg.isEmpty());
}

TEST_F(RecordUploadTest, TheCrossRegionServicesSendTheProvincesAreaAndKeepIt)
{
    openSignIn();
    ctx().InsuredPerson.insuplc_admdvs = "330102";
    // The person's 330102 is sent as insuplc_admdvs 330000 and is also written back to the person.
    // mdtrtarea_admvs is 330100 and AreaMode becomes 1.
    ASSERT_EQ(Tx1505Medicine(work, "001", ordered_json::array({{{"setl_id", "S1"}}})), 0);
    EXPECT_EQ(sim.requests("1505")[0].json["insuplc_admdvs"], "330000");
    EXPECT_EQ(sim.requests("1505")[0].json["mdtrtarea_admvs"], "330100");
    EXPECT_EQ(ctx().InsuredPerson.insuplc_admdvs, "330000");
    EXPECT_EQ(ctx().AreaMode, 1);

    // 1812 sends the same insured area, but 339900 as mdtrtarea_admvs, and it leaves AreaMode at
    // 3.
    ASSERT_EQ(Tx1812Medicine(work, "001", "0", InstitutionCode, "2025-03-01", "2025-03-31"), 0);
    EXPECT_EQ(sim.requests("1812")[0].json["insuplc_admdvs"], "330000");
    EXPECT_EQ(sim.requests("1812")[0].json["mdtrtarea_admvs"], "339900");
    EXPECT_EQ(ctx().AreaMode, 3);
}
