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
