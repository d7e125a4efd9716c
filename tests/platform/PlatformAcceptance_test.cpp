// The module's requests against the platform's own table of services and its envelope
// rules: the simulator keeps a copy of its own, so a path or member the module gets wrong
// is refused here.
#include "PlatformFixture.h"

#include "Envelope.h"
#include "InsuranceConfig.h"

using namespace htsys;
using nlohmann::ordered_json;

namespace {

class PlatformAcceptanceTest : public test::PlatformTest
{
};

} // namespace

TEST_F(PlatformAcceptanceTest, EveryTransactionReachesItsServiceAndIsAccepted)
{
    openSignIn();
    ASSERT_EQ(LoadInsuranceConfig("001"), 0);
    // The sign-out and the download answer for themselves; here only paths and envelopes count.
    sim.setHandler("9002", [](const sim::Request &) { return ordered_json::object(); });
    sim.setHandler("9102", [](const sim::Request &) { return ordered_json::object(); });

    const auto &rows = sim::PlatformSimulator::transactions();
    ASSERT_EQ(rows.size(), 141u);
    for (const sim::Transaction &row : rows) {
        SCOPED_TRACE(row.infno);
        ordered_json input = ordered_json::object();
        if (row.inputNode && !row.inputNode->empty())
            input[*row.inputNode] = ordered_json::object();
        if (row.infno == "9001")
            input["signin"] = {{"opter_no", "001"}, {"mac", "AA"}, {"ip", "10.0.0.5"}};
        sim.clearRequests();
        QString answer;
        ASSERT_EQ(CallPlatform(QString::fromStdString(row.infno), "001", input, answer), 0)
            << ctx().LastResponse.toStdString();
        const auto requests = sim.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].path, sim::PlatformSimulator::BasePath + row.path);
        EXPECT_EQ(requests[0].infno, row.infno);
        const PlatformReply reply = parsePlatformReply(answer);
        EXPECT_TRUE(reply.succeeded()) << answer.toStdString();
    }
}

// The wrappers for another institution send its code, name and sign number as given: the
// platform accepts them under that institution's own sign-in, and only there.
TEST_F(PlatformAcceptanceTest, AnotherInstitutionsRequestsCarryItsOwnSignIn)
{
    const QString ownSign = openSignIn();
    ASSERT_EQ(LoadInsuranceConfig("001"), 0);
    const std::string other = "H33010000099";
    sim.addInstitution(other);
    const QString otherSign = QString::fromStdString(sim.openSignIn("001", other));
    sim.addFile("stmt.zip", "PK");
    const ordered_json download
        = {{"fsdownloadin",
            {{"file_qury_no", "stmt.zip"}, {"filename", "stmt.zip"}, {"fixmedins_code", other}}}};
    const ordered_json totals = {{"data", {{"setl_optins", "330100"}}}};
    struct Case
    {
        QString signNo;
        bool accepted;
    } cases[] = {{otherSign, true}, {ownSign, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.signNo.toStdString());
        sim.clearRequests();
        QString answer;
        ASSERT_EQ(CallPlatformDirect("3201", "001", QString::fromStdString(other), "别家诊所",
                                     c.signNo, totals, answer),
                  0);
        EXPECT_EQ(parsePlatformReply(answer).succeeded(), c.accepted) << answer.toStdString();
        answer = "stmt.zip";
        EXPECT_EQ(CallPlatformPost2Direct("9102", "001", QString::fromStdString(other), "别家诊所",
                                          c.signNo, download, answer),
                  c.accepted ? 0 : -1);
        EXPECT_EQ(sim.requests().size(), 2u);
    }
}

// A download the platform refuses is a failure, though a file of the target's name was
// saved moments before (within the second the file times can tell apart).
TEST_F(PlatformAcceptanceTest, ARefusedDownloadFailsThoughAFileOfItsNameIsThere)
{
    openSignIn();
    ASSERT_EQ(LoadInsuranceConfig("001"), 0);
    sim.addFile("FQ1", "PK");
    const auto input = [](const char *fileQuryNo) {
        return ordered_json{{"fsdownloadin",
                             {{"file_qury_no", fileQuryNo},
                              {"filename", "stmt.zip"},
                              {"fixmedins_code", InstitutionCode}}}};
    };
    using Download = int (*)(const ordered_json &, QString &);
    const Download wrappers[] = {
        [](const ordered_json &in, QString &answer) {
            return CallPlatformPost2("9102", "001", in, answer);
        },
        [](const ordered_json &in, QString &answer) {
            return CallPlatformPost2Direct("9102", "001", InstitutionCode, "城东诊所",
                                           ctx().SignInNo, in, answer);
        },
    };
    for (const Download download : wrappers) {
        QString answer = "stmt.zip";
        ASSERT_EQ(download(input("FQ1"), answer), 0) << answer.toStdString();
        answer = "stmt.zip";
        EXPECT_EQ(download(input("GONE"), answer), -1);
        EXPECT_TRUE(ctx().LastResponse.contains("文件不存在")) << ctx().LastResponse.toStdString();
    }
}
