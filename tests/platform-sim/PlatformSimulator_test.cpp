// The platform simulator as the module meets it: envelope and path checks, sign-in
// state, transaction handlers and the recorded requests.
#include "support/PlatformSimClient.h"

#include "Signature.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <set>

using namespace htsys;
using nlohmann::ordered_json;
using SignInState = sim::PlatformSimulator::SignInState;

namespace {

class PlatformSim : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(client.loaded());
        ASSERT_GT(simulator.start(), 0);
    }

    // Sends an envelope to the transaction's address; the reply parsed (null when not JSON).
    ordered_json send(const std::string &infno, const ordered_json &envelope)
    {
        return sendText(simulator.url(infno), envelope.dump(-1, ' ', true));
    }
    ordered_json sendText(const std::string &url, const std::string &body)
    {
        lastReply = client.ybjk("POST", test::simKeyJson(), url, body);
        const auto reply = ordered_json::parse(lastReply, nullptr, false);
        return reply.is_discarded() ? ordered_json() : reply;
    }
    std::string signIn(const std::string &opter = "001")
    {
        const auto reply
            = send("9001", test::simEnvelope("9001", {{"signin", {{"opter_no", opter}}}}));
        return reply["output"]["signinoutb"]["sign_no"].get<std::string>();
    }
    ordered_json signOut(const std::string &signNo)
    {
        return send("9002",
                    test::simEnvelope(
                        "9002", {{"signout", {{"opter_no", "001"}, {"sign_no", signNo}}}}, signNo));
    }

    sim::PlatformSimulator simulator;
    test::FerrylinkClient client;
    std::string lastReply;
};

TEST_F(PlatformSim, EnvelopeChecksRefuseBadBodies)
{
    using Edit = std::function<void(ordered_json &)>;
    struct Case
    {
        std::string name;
        std::string infno;
        Edit edit;
        std::string refusal; // empty: accepted
    };
    const Case cases[] = {
        {"valid 1101", "1101", [](ordered_json &) {}, ""},
        {"valid 2601", "2601", [](ordered_json &) {}, ""},
        {"valid 9001", "9001",
         [](ordered_json &e) {
             e["input"] = {{"signin", {{"opter_no", "1"}}}};
         },
         ""},
        {"member missing", "1101", [](ordered_json &e) { e.erase("dev_no"); }, "dev_no"},
        {"member null", "1101", [](ordered_json &e) { e["cainfo"] = nullptr; }, "cainfo"},
        {"input not an object", "1101", [](ordered_json &e) { e["input"] = "{}"; }, "input"},
        {"infno differs from the path", "1101", [](ordered_json &e) { e["infno"] = "3505"; },
         "infno"},
        {"sign_no empty", "1101", [](ordered_json &e) { e["sign_no"] = ""; }, "sign_no"},
        {"sign_no on 9001", "9001", [](ordered_json &e) { e["sign_no"] = "1001"; }, "sign_no"},
        {"recer_admdvs outside 2601", "1101",
         [](ordered_json &e) { e["recer_admdvs"] = "MBS_LOCAL"; }, "recer_admdvs"},
        {"2601 without recer_admdvs", "2601", [](ordered_json &e) { e.erase("recer_admdvs"); },
         "recer_admdvs"},
        {"msgid of another institution", "1101",
         [](ordered_json &e) { e["fixmedins_code"] = "P44010600002"; }, "msgid"},
        {"msgid suffix short", "1101",
         [](ordered_json &e) { e["msgid"] = e["msgid"].get<std::string>().substr(0, 28); },
         "msgid"},
        {"inf_time with slashes", "1101",
         [](ordered_json &e) { e["inf_time"] = "2024/01/02 10:00:00"; }, "inf_time"},
        {"opter_type not 1", "1101", [](ordered_json &e) { e["opter_type"] = "2"; }, "opter_type"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ordered_json envelope = test::simEnvelope(c.infno);
        c.edit(envelope);
        const auto reply = send(c.infno, envelope);
        ASSERT_TRUE(reply.is_object()) << lastReply;
        if (c.refusal.empty()) {
            EXPECT_EQ(reply["infcode"], 0) << reply["err_msg"];
        } else {
            EXPECT_EQ(reply["infcode"], -1);
            EXPECT_NE(reply["err_msg"].get<std::string>().find(c.refusal), std::string::npos)
                << reply["err_msg"];
        }
    }
}

TEST_F(PlatformSim, BodyEncodingFollowsTheCharacterMode)
{
    const std::string url = simulator.url("1101");
    const std::string utf8Body = test::simEnvelope("1101").dump(); // Chinese as raw bytes

    // Escaped mode (the default): only ASCII bytes pass.
    EXPECT_EQ(sendText(url, utf8Body)["infcode"], -1);
    EXPECT_NE(lastReply.find("ASCII"), std::string::npos);
    EXPECT_EQ(sendText(url, test::simEnvelope("1101").dump(-1, ' ', true))["infcode"], 0);

    // Plain mode: raw bytes pass; broken JSON is still refused.
    simulator.setRequireAscii(false);
    EXPECT_EQ(sendText(url, utf8Body)["infcode"], 0);
    EXPECT_EQ(simulator.requests().back().json["fixmedins_name"], "测试诊所");
    EXPECT_EQ(sendText(url, "{\"infno\":")["infcode"], -1);
}

TEST_F(PlatformSim, PathsMapToTransactions)
{
    // Rows without a path go to the platform address itself; 1505 and 1812 share one.
    for (const std::string infno : {"2303", "6202", "1505", "1812", "7014", "1301"}) {
        SCOPED_TRACE(infno);
        EXPECT_EQ(send(infno, test::simEnvelope(infno))["infcode"], 0) << lastReply;
        EXPECT_EQ(simulator.requests().back().infno, infno);
    }
    const std::string unknown = simulator.baseUrl() + "/fsi/api/nosuchService/nothing";
    EXPECT_EQ(client.ybjk("POST", test::simKeyJson(), unknown,
                          test::simEnvelope("1101").dump(-1, ' ', true)),
              "HTTP/1.1 404 Not Found");
}

TEST_F(PlatformSim, SignInIssuesNumbersAndSignOutClosesThem)
{
    const auto envelope = test::simEnvelope("9001", {{"signin", {{"opter_no", "001"}}}});
    const auto reply = send("9001", envelope);

    // The members every answer carries.
    ASSERT_TRUE(reply["infcode"].is_number_integer());
    EXPECT_EQ(reply["infcode"], 0);
    EXPECT_EQ(reply["err_msg"], "");
    EXPECT_TRUE(
        std::regex_match(reply["respond_time"].get<std::string>(), std::regex("[0-9]{17}")));
    EXPECT_EQ(reply["inf_refmsgid"], envelope["msgid"]);
    const auto &signinoutb = reply["output"]["signinoutb"];
    EXPECT_TRUE(
        std::regex_match(signinoutb["sign_time"].get<std::string>(),
                         std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}")));
    const std::string first = signinoutb["sign_no"];
    EXPECT_TRUE(std::regex_match(first, std::regex("[0-9]{30}")));
    EXPECT_EQ(simulator.signInState(first), SignInState::Open);
    EXPECT_NE(signIn(), first);

    const auto closed = signOut(first);
    EXPECT_EQ(closed["infcode"], 0);
    EXPECT_FALSE(closed["output"]["signoutoutb"]["sign_time"].get<std::string>().empty());
    EXPECT_EQ(simulator.signInState(first), SignInState::Closed);

    // A closed or unknown number is refused.
    EXPECT_EQ(signOut(first)["infcode"], -1);
    EXPECT_EQ(signOut("999")["infcode"], -1);
    EXPECT_EQ(simulator.signInState("999"), SignInState::Unknown);
}

TEST_F(PlatformSim, SignInsSurviveARestartWithTheStateFile)
{
    QTemporaryDir dir;
    const std::string file = dir.filePath("state.json").toStdString();
    ASSERT_TRUE(simulator.setStateFile(file));
    const std::string kept = signIn();
    const std::string closed = signIn();
    signOut(closed);
    simulator.stop();

    sim::PlatformSimulator restarted;
    ASSERT_TRUE(restarted.setStateFile(file));
    EXPECT_EQ(restarted.signInState(kept), SignInState::Open);
    EXPECT_EQ(restarted.signInState(closed), SignInState::Closed);
    const std::string next = restarted.openSignIn("001");
    EXPECT_NE(next, kept);
    EXPECT_NE(next, closed);
}

TEST_F(PlatformSim, HandlersAnswerTransactionsAndMissingMembersAreFilledIn)
{
    simulator.setHandler("1101", [](const sim::Request &request) {
        const std::string certno = request.input()["data"]["certno"];
        return ordered_json{{"output", {{"baseinfo", {{"psn_name", "李四"}, {"certno", certno}}}}}};
    });
    simulator.setHandler("2001", [](const sim::Request &) {
        return ordered_json{{"infcode", -1}, {"err_msg", "无待遇信息"}};
    });
    simulator.setDefaultAnswer({{"output", {{"result", "ok"}}}});

    const auto person = send("1101", test::simEnvelope("1101", {{"data", {{"certno", "110101"}}}}));
    EXPECT_EQ(person["output"]["baseinfo"]["psn_name"], "李四");
    EXPECT_EQ(person["output"]["baseinfo"]["certno"], "110101");
    EXPECT_EQ(person["infcode"], 0);
    EXPECT_EQ(person["err_msg"], "");
    EXPECT_TRUE(person.contains("respond_time"));

    const auto refused = send("2001", test::simEnvelope("2001"));
    EXPECT_EQ(refused["infcode"], -1);
    EXPECT_EQ(refused["err_msg"], "无待遇信息");

    EXPECT_EQ(send("3505", test::simEnvelope("3505"))["output"]["result"], "ok");
}

TEST_F(PlatformSim, RequestsAreRecordedWithTheirAnswers)
{
    const std::string body = test::simEnvelope("3505").dump(-1, ' ', true);
    sendText(simulator.url("3505"), body);
    client.ybjk("POST", test::simKeyJson("sim-key", "wrong"), simulator.url("3505"), body);

    const auto all = simulator.requests();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].path, "/platform/fsi/api/goodsService/goodsSell");
    EXPECT_EQ(all[0].infno, "3505");
    EXPECT_EQ(all[0].body, body);
    EXPECT_EQ(all[0].json["opter"], "001");
    EXPECT_EQ(all[0].status, 200);
    EXPECT_EQ(ordered_json::parse(all[0].answer)["infcode"], 0);
    EXPECT_EQ(all[1].status, 401);
    EXPECT_EQ(simulator.requests("3505").size(), 2u);
    EXPECT_TRUE(simulator.requests("1101").empty());

    simulator.clearRequests();
    EXPECT_TRUE(simulator.requests().empty());
}

TEST(FerrylinkSignature, DigestsMatchKnownVectors)
{
    using namespace ferrylink;
    EXPECT_EQ(hexDigest(SignAlgorithm::Sm3, "abc"),
              "66c7f0f462eeedd9d1f2d46bdc10e4e24167c4875cf2f7a2297da02b8f4ba8e0");
    // RFC 4231, test case 2.
    EXPECT_EQ(hmacHex(SignAlgorithm::Sha256, "Jefe", "what do ya want for nothing?"),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    // The signature of a request, computed independently (HMAC-SM3 over
    // "key\ntimestamp\nnonce\n" + SM3 hex digest of the body).
    EXPECT_EQ(sign(SignAlgorithm::Sm3, "sim-key", "sim-secret", "1700000000000",
                   "00112233445566778899aabbccddeeff", "{}"),
              "ec30510040d5de90a55455cdebbc64fa66defb0cbe02d654550020cfeb1ba6cc");
    EXPECT_EQ(hmacHex(SignAlgorithm::Sm3, "", "").size(), 64u);
    EXPECT_NE(hmacHex(SignAlgorithm::Sm3, "k", "data"),
              hmacHex(SignAlgorithm::Sha256, "k", "data"));
}

} // namespace
