// The platform simulator as the module meets it: the platform's rules for an envelope,
// its paths, sign-in state, transaction handlers, raw answers and the recorded requests.
#include "ReconciliationServices.h"
#include "support/PlatformSimClient.h"

#include "Signature.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <set>
#include <thread>

using namespace htsys;
using nlohmann::ordered_json;
using SignInState = sim::PlatformSimulator::SignInState;

namespace {

class PlatformSim : public ::testing::Test
{
protected:
    // SetUp stops the test when the client library is not loaded or start() does not return a
    // positive value, so no test runs against a simulator that is not serving.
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
    // The raw reply is kept in lastReply for failure messages and for checks on the exact text.
    ordered_json sendText(const std::string &url, const std::string &body)
    {
        lastReply = client.ybjk("POST", test::simKeyJson(), url, body);
        const auto reply = ordered_json::parse(lastReply, nullptr, false);
        // Parsing without exceptions yields a discarded value for non-JSON text. It is turned into
        // null so callers can test is_null().
        return reply.is_discarded() ? ordered_json() : reply;
    }
    std::string signIn(const std::string &opter = test::SimOperator)
    {
        ordered_json envelope = peer.envelope("9001", {{"signin", {{"opter_no", opter}}}});
        // The operator is set both in the sign-in input and on the envelope, because the simulator
        // refuses a sign-in for an operator other than the envelope's.
        envelope["opter"] = opter;
        const auto reply = send("9001", envelope);
        return reply["output"]["signinoutb"]["sign_no"].get<std::string>();
    }
    ordered_json signOut(const std::string &signNo)
    {
        // Sign-out always names operator 001 and travels under the peer's own sign number, with
        // the number to close in the input.
        return send("9002", test::simEnvelope(
                                "9002", {{"signout", {{"opter_no", "001"}, {"sign_no", signNo}}}},
                                peer.signNo));
    }

    sim::PlatformSimulator simulator;
    // The peer is built from the simulator, which is declared first and therefore exists when the
    // peer is constructed.
    test::SimPeer peer{simulator};
    test::FerrylinkClient client;
    std::string lastReply;
};

TEST_F(PlatformSim, EnvelopeChecksRefuseBadBodies)
{
    // Sign numbers the operator may not use: another operator's, a closed one and one of
    // another institution the platform also serves.
    const std::string otherOperators = simulator.openSignIn("002");
    const std::string closed = signIn();
    ASSERT_EQ(signOut(closed)["infcode"], 0);
    simulator.addInstitution("H44010600009");
    const std::string otherInstitutions = simulator.openSignIn("001", "H44010600009");

    using Edit = std::function<void(ordered_json &)>;
    // A second of its own, so that no other envelope of this process has its id.
    const auto suffix = [](const char *digits) {
        return [digits](ordered_json &e) {
            // The msgid is the 12-character institution code, a 14-digit time and a 4-digit
            // suffix, 30 characters in all. The accepted 0100 and 1000 and the refused 0099 and
            // 1001 mark the ends of the allowed suffix range.
            e["msgid"] = std::string(test::SimInstitution) + "20200101000000" + digits;
        };
    };
    const auto signNo = [](const std::string &number) {
        return [number](ordered_json &e) {
            e["sign_no"] = number;
        };
    };
    struct Case
    {
        std::string name;
        std::string infno;
        Edit edit;
        // The refusal is a text that must appear in err_msg.
        std::string refusal; // empty: accepted
    };
    const Case cases[] = {
        {"valid 1101", "1101", [](ordered_json &) {}, ""},
        {"valid 2601", "2601", [](ordered_json &) {}, ""},
        {"valid 9001", "9001", [](ordered_json &) {}, ""},
        {"valid 5101 without input", "5101", [](ordered_json &) {}, ""},
        {"valid 3301A with an array", "3301A",
         [](ordered_json &e) {
             e["input"] = {{"data", ordered_json::array()}};
         },
         ""},
        {"valid 1101 with a further member", "1101",
         [](ordered_json &e) { e["input"]["fs"] = "plc"; }, ""},
        {"suffix 0100", "1101", suffix("0100"), ""},
        {"suffix 1000", "1101", suffix("1000"), ""},
        {"member missing", "1101", [](ordered_json &e) { e.erase("dev_no"); }, "dev_no"},
        {"member null", "1101", [](ordered_json &e) { e["cainfo"] = nullptr; }, "cainfo"},
        {"dev_no not empty", "1101", [](ordered_json &e) { e["dev_no"] = "D1"; }, "dev_no"},
        {"dev_safe_info not empty", "1101", [](ordered_json &e) { e["dev_safe_info"] = "x"; },
         "dev_safe_info"},
        {"cainfo not empty", "1101", [](ordered_json &e) { e["cainfo"] = " "; }, "cainfo"},
        {"signtype empty", "1101", [](ordered_json &e) { e["signtype"] = ""; }, "signtype"},
        {"input not an object", "1101", [](ordered_json &e) { e["input"] = "{}"; }, "input"},
        {"infno differs from the path", "1101", [](ordered_json &e) { e["infno"] = "3505"; },
         "infno"},
        {"sign_no empty", "1101", signNo(""), "sign_no"},
        {"sign_no never issued", "1101", signNo("1001"), "sign_no"},
        {"sign_no of another operator", "1101", signNo(otherOperators), "sign_no"},
        {"sign_no signed out", "1101", signNo(closed), "sign_no"},
        {"sign_no of another institution", "1101", signNo(otherInstitutions), "sign_no"},
        {"sign_no on 9001", "9001", signNo(peer.signNo), "sign_no"},
        {"sign-in for another operator", "9001",
         [](ordered_json &e) { e["input"]["signin"]["opter_no"] = "002"; }, "opter_no"},
        {"recer_admdvs outside 2601", "1101",
         [](ordered_json &e) { e["recer_admdvs"] = "MBS_LOCAL"; }, "recer_admdvs"},
        {"2601 without recer_admdvs", "2601", [](ordered_json &e) { e.erase("recer_admdvs"); },
         "recer_admdvs"},
        {"2601 with another receiver", "2601",
         [](ordered_json &e) { e["recer_admdvs"] = "FSI_LOCAL"; }, "recer_admdvs"},
        {"msgid of another institution", "1101",
         [](ordered_json &e) { e["fixmedins_code"] = "H44010600009"; }, "msgid"},
        {"institution not served", "1101",
         [](ordered_json &e) {
             e["fixmedins_code"] = "P44010600002";
             // substr(12) drops the old 12-character institution prefix, so the msgid still agrees
             // with the new code and only the unserved institution is at fault.
             e["msgid"] = "P44010600002" + e["msgid"].get<std::string>().substr(12);
         },
         "fixmedins_code"},
        {"msgid suffix short", "1101",
         [](ordered_json &e) { e["msgid"] = e["msgid"].get<std::string>().substr(0, 28); },
         "msgid"},
        {"msgid suffix 0099", "1101", suffix("0099"), "msgid"},
        {"msgid suffix 1001", "1101", suffix("1001"), "msgid"},
        {"inf_time with slashes", "1101",
         [](ordered_json &e) { e["inf_time"] = "2024/01/02 10:00:00"; }, "inf_time"},
        {"opter_type not 1", "1101", [](ordered_json &e) { e["opter_type"] = "2"; }, "opter_type"},
        {"input without the node", "1101",
         [](ordered_json &e) { e["input"] = ordered_json::object(); }, "data"},
        {"input under another transaction's node", "3505",
         [](ordered_json &e) {
             // A 3505 body carrying the node that 1101 takes must be refused, with the reason
             // naming the node 3505 expects.
             e["input"] = {{"data", {{"a", 1}}}};
         },
         "selinfo"},
        {"node that is a text", "3501", [](ordered_json &e) { e["input"]["invinfo"] = "x"; },
         "invinfo"},
        {"input to a transaction without one", "5101",
         [](ordered_json &e) {
             // Even an empty data node is refused for 5101, which takes no input.
             e["input"] = {{"data", ordered_json::object()}};
         },
         "input"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Requests are cleared for each case, so exactly one recorded request shows the envelope
        // reached the simulator once.
        simulator.clearRequests();
        ordered_json envelope = peer.envelope(c.infno);
        c.edit(envelope);
        const auto reply = send(c.infno, envelope);
        ASSERT_TRUE(reply.is_object()) << lastReply;
        EXPECT_EQ(simulator.requests().size(), 1u);
        // A refusal is still HTTP 200. The platform reports it in the body, not in the status.
        EXPECT_EQ(client.lastStatus(), 200);
        if (c.refusal.empty()) {
            EXPECT_EQ(reply["infcode"], 0) << reply["err_msg"];
        } else {
            // The platform's kind of refusal: infcode -1 and a reason naming the member.
            EXPECT_EQ(reply["infcode"], -1);
            ASSERT_TRUE(reply["err_msg"].is_string());
            EXPECT_NE(reply["err_msg"].get<std::string>().find(c.refusal), std::string::npos)
                << reply["err_msg"];
        }
    }
}

TEST_F(PlatformSim, AMessageIdIsTakenOnce)
{
    const ordered_json envelope = peer.envelope("1101");
    EXPECT_EQ(send("1101", envelope)["infcode"], 0);
    // Resending the identical envelope reuses its msgid and is refused.
    const auto again = send("1101", envelope);
    EXPECT_EQ(again["infcode"], -1);
    EXPECT_NE(again["err_msg"].get<std::string>().find("msgid"), std::string::npos);
    // Also when the first use was refused for another reason.
    ordered_json refused = peer.envelope("1101");
    refused["opter_type"] = "2";
    EXPECT_EQ(send("1101", refused)["infcode"], -1);
    refused["opter_type"] = "1";
    // The msgid was taken by the refused first attempt, so a corrected resend is still refused.
    // The four sends are all recorded.
    EXPECT_EQ(send("1101", refused)["infcode"], -1);
    EXPECT_EQ(simulator.requests().size(), 4u);
}

TEST_F(PlatformSim, BodyEncodingFollowsTheCharacterMode)
{
    const std::string url = simulator.url("1101");

    // Escaped mode (the default): only ASCII bytes pass.
    EXPECT_EQ(sendText(url, peer.envelope("1101").dump())["infcode"], -1); // Chinese as raw bytes
    EXPECT_NE(lastReply.find("ASCII"), std::string::npos);
    EXPECT_EQ(sendText(url, peer.envelope("1101").dump(-1, ' ', true))["infcode"], 0);

    // Plain mode: raw bytes pass; broken JSON is still refused.
    simulator.setRequireAscii(false);
    EXPECT_EQ(sendText(url, peer.envelope("1101").dump())["infcode"], 0);
    // In plain mode the raw UTF-8 name is decoded into the recorded JSON unchanged.
    EXPECT_EQ(simulator.requests().back().json["fixmedins_name"], "测试诊所");
    EXPECT_EQ(sendText(url, "{\"infno\":")["infcode"], -1);
}

TEST_F(PlatformSim, EveryTransactionIsServedAtItsOwnPathOnly)
{
    // The sign-out and the download answer for themselves; here only their paths count.
    simulator.setHandler("9002", [](const sim::Request &) { return ordered_json::object(); });
    simulator.setHandler("9102", [](const sim::Request &) { return ordered_json::object(); });
    const auto &rows = sim::PlatformSimulator::transactions();
    ASSERT_EQ(rows.size(), 141u); // the platform's 140 numbers and the batch form 3301A
    std::set<std::string> numbers;
    size_t atTheAddress = 0;
    for (const sim::Transaction &row : rows) {
        SCOPED_TRACE(row.infno);
        // set::insert returns false for a number already seen, which catches duplicate rows.
        EXPECT_TRUE(numbers.insert(row.infno).second);
        // An empty path means the transaction is served at the base address itself. The count of
        // such rows is checked after the loop.
        atTheAddress += row.path.empty() ? 1 : 0;
        // A non-empty path starts with one slash and has no trailing slash, so baseUrl() + path
        // gives a well-formed URL.
        EXPECT_TRUE(row.path.empty() || (row.path[0] == '/' && row.path.back() != '/'));
        EXPECT_EQ(simulator.url(row.infno), simulator.baseUrl() + row.path);
        // Accepted at its own address; a number sent to another service's address is refused.
        EXPECT_EQ(send(row.infno, peer.envelope(row.infno))["infcode"], 0) << lastReply;
        EXPECT_EQ(simulator.requests().back().infno, row.infno);
        // The envelope goes to another transaction's address, 5101 only when the row is 1101
        // itself. The refusal must name infno.
        const std::string elsewhere = row.infno == "1101" ? "5101" : "1101";
        EXPECT_EQ(sendText(simulator.url(elsewhere),
                           peer.envelope(row.infno).dump(-1, ' ', true))["infcode"],
                  -1);
        EXPECT_NE(lastReply.find("infno"), std::string::npos) << lastReply;
    }
    EXPECT_EQ(atTheAddress, 14u);
    // Spellings the platform keeps; rows that share a path.
    EXPECT_EQ(simulator.url("2201"),
              simulator.baseUrl() + "/fsi/api/outpatientDocInfoService/outpatientRregistration");
    EXPECT_EQ(simulator.url("1505"), simulator.url("1812"));
    EXPECT_EQ(simulator.url("7014"), simulator.baseUrl() + "/mbs-opsp/api/hiOpspRegService/N7014");
    // An unknown number, one with a trailing space or lowercase letter, and the empty number all
    // give an empty URL.
    for (const std::string unknown : {"2101", "3301 ", "4101a", ""})
        EXPECT_EQ(simulator.url(unknown), "") << unknown;

    simulator.clearRequests();
    const std::string nowhere = simulator.baseUrl() + "/fsi/api/nosuchService/nothing";
    // A path no transaction uses gets 404, yet the request is still recorded.
    EXPECT_EQ(
        client.ybjk("POST", test::simKeyJson(), nowhere, peer.envelope("1101").dump(-1, ' ', true)),
        "HTTP/1.1 404 Not Found");
    EXPECT_EQ(simulator.requests().size(), 1u);
}

TEST_F(PlatformSim, SignInIssuesNumbersAndSignOutClosesThem)
{
    const auto envelope = peer.envelope("9001");
    const auto reply = send("9001", envelope);

    // The members every answer carries; the reference id is the platform's own.
    ASSERT_TRUE(reply["infcode"].is_number_integer());
    EXPECT_EQ(reply["infcode"], 0);
    EXPECT_EQ(reply["err_msg"], "");
    EXPECT_TRUE(
        std::regex_match(reply["respond_time"].get<std::string>(), std::regex("[0-9]{17}")));
    ASSERT_TRUE(reply["inf_refmsgid"].is_string());
    EXPECT_FALSE(reply["inf_refmsgid"].get<std::string>().empty());
    // The reference id is issued by the simulator and does not echo the request's msgid.
    EXPECT_NE(reply["inf_refmsgid"], envelope["msgid"]);
    const auto &signinoutb = reply["output"]["signinoutb"];
    EXPECT_TRUE(
        std::regex_match(signinoutb["sign_time"].get<std::string>(),
                         std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}")));
    const std::string first = signinoutb["sign_no"];
    // A sign number is 30 digits. The sign-in on the next line must get a different one.
    EXPECT_TRUE(std::regex_match(first, std::regex("[0-9]{30}")));
    EXPECT_EQ(simulator.signInState(first), SignInState::Open);
    EXPECT_NE(signIn(), first);

    // The number serves its operator's requests until it is closed.
    EXPECT_EQ(send("1101",
                   test::simEnvelope("1101", {{"data", ordered_json::object()}}, first))["infcode"],
              0);
    const auto closed = signOut(first);
    EXPECT_EQ(closed["infcode"], 0);
    EXPECT_FALSE(closed["output"]["signoutoutb"]["sign_time"].get<std::string>().empty());
    EXPECT_EQ(simulator.signInState(first), SignInState::Closed);
    // Once closed, the number can no longer carry the operator's requests.
    EXPECT_EQ(send("1101",
                   test::simEnvelope("1101", {{"data", ordered_json::object()}}, first))["infcode"],
              -1);

    // A closed or unknown number is refused.
    EXPECT_EQ(signOut(first)["infcode"], -1);
    EXPECT_EQ(signOut("999")["infcode"], -1);
    EXPECT_EQ(simulator.signInState("999"), SignInState::Unknown);
}

TEST_F(PlatformSim, SignInsSurviveARestartWithTheStateFile)
{
    QTemporaryDir dir;
    const std::string file = dir.filePath("state.json").toStdString();
    // The state file is set before the sign-ins so that both are written to it, then the first
    // simulator is stopped.
    ASSERT_TRUE(simulator.setStateFile(file));
    const std::string kept = signIn();
    const std::string closed = signIn();
    signOut(closed);
    simulator.stop();

    sim::PlatformSimulator restarted;
    // Setting the file on a fresh simulator loads the saved states, and new numbers must not
    // repeat the saved ones.
    ASSERT_TRUE(restarted.setStateFile(file));
    EXPECT_EQ(restarted.signInState(kept), SignInState::Open);
    EXPECT_EQ(restarted.signInState(closed), SignInState::Closed);
    const std::string next = restarted.openSignIn("001");
    EXPECT_NE(next, kept);
    EXPECT_NE(next, closed);
    // The kept number still belongs to its operator and institution.
    restarted.setInstitution(test::SimInstitution);
    ASSERT_GT(restarted.start(), 0);
    const std::string body
        = test::simEnvelope("1101", {{"data", ordered_json::object()}}, kept).dump(-1, ' ', true);
    const auto reply = ordered_json::parse(
        client.ybjk("POST", test::simKeyJson(), restarted.url("1101"), body), nullptr, false);
    EXPECT_EQ(reply["infcode"], 0) << reply.dump();
}

TEST_F(PlatformSim, HandlersAnswerTransactionsAndMissingMembersAreFilledIn)
{
    // The handler answers only with output. The checks on the person reply show infcode 0, an
    // empty err_msg and respond_time being added.
    simulator.setHandler("1101", [](const sim::Request &request) {
        const std::string certno = request.input()["data"]["certno"];
        return ordered_json{{"output", {{"baseinfo", {{"psn_name", "李四"}, {"certno", certno}}}}}};
    });
    simulator.setHandler("2001", [](const sim::Request &) {
        // A handler's own infcode and err_msg are passed on rather than overwritten.
        return ordered_json{{"infcode", -1}, {"err_msg", "无待遇信息"}};
    });
    // The default answer serves transactions with no handler, such as 3505 here.
    simulator.setDefaultAnswer({{"output", {{"result", "ok"}}}});

    const auto person = send("1101", peer.envelope("1101", {{"data", {{"certno", "110101"}}}}));
    EXPECT_EQ(person["output"]["baseinfo"]["psn_name"], "李四");
    EXPECT_EQ(person["output"]["baseinfo"]["certno"], "110101");
    EXPECT_EQ(person["infcode"], 0);
    EXPECT_EQ(person["err_msg"], "");
    EXPECT_TRUE(person.contains("respond_time"));

    const auto refused = send("2001", peer.envelope("2001"));
    EXPECT_EQ(refused["infcode"], -1);
    EXPECT_EQ(refused["err_msg"], "无待遇信息");

    EXPECT_EQ(send("3505", peer.envelope("3505"))["output"]["result"], "ok");
}

TEST_F(PlatformSim, RawAnswersGoOutAsTheyAreAfterTheChecks)
{
    simulator.setRawHandler("3505", [](const sim::Request &request) {
        return "{\"output\":{\"seen\":\"" + request.infno + "\"}}";
    });
    // With both kinds of handler set, the raw one still answers, even though setHandler came
    // later.
    simulator.setHandler("3505", [](const sim::Request &) { return ordered_json{{"x", 1}}; });
    EXPECT_EQ(send("3505", peer.envelope("3505")), (ordered_json{{"output", {{"seen", "3505"}}}}));
    // The raw text goes out byte for byte, with no members added.
    EXPECT_EQ(lastReply, "{\"output\":{\"seen\":\"3505\"}}");

    // A request the platform refuses gets the refusal, not the raw answer.
    ordered_json bad = peer.envelope("3505");
    bad["dev_no"] = "D1";
    // The envelope checks run before the raw handler, so a bad dev_no gets the platform's refusal.
    EXPECT_EQ(send("3505", bad)["infcode"], -1);
}

TEST_F(PlatformSim, RequestsAreRecordedAsTheyArriveWithTheirAnswers)
{
    const std::string body = peer.envelope("3505").dump(-1, ' ', true);
    sendText(simulator.url("3505"), body);
    // A wrong secret gets 401, and that request is recorded as the second.
    client.ybjk("POST", test::simKeyJson("sim-key", "wrong"), simulator.url("3505"), body);

    const auto all = simulator.requests();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].number, 1u);
    // The recorded path is the whole request path, with a /platform part ahead of the service
    // path.
    EXPECT_EQ(all[0].path, "/platform/fsi/api/goodsService/goodsSell");
    EXPECT_EQ(all[0].infno, "3505");
    EXPECT_EQ(all[0].body, body);
    EXPECT_EQ(all[0].json["opter"], "001");
    EXPECT_EQ(all[0].status, 200);
    EXPECT_EQ(ordered_json::parse(all[0].answer)["infcode"], 0);
    EXPECT_EQ(all[1].status, 401);
    // Both requests count under 3505, including the one refused with 401.
    EXPECT_EQ(simulator.requests("3505").size(), 2u);
    EXPECT_TRUE(simulator.requests("1101").empty());

    simulator.clearRequests();
    EXPECT_TRUE(simulator.requests().empty());

    // A request whose answer is delayed counts at once, its answer pending.
    simulator.setDelay(std::chrono::milliseconds(1500));
    // The delay applies to the next request only.
    simulator.failNext(sim::PlatformSimulator::Failure::Delay);
    const std::string url = simulator.url("1101");
    const std::string delayed = peer.envelope("1101").dump(-1, ' ', true);
    // The thread captures locals by reference, and it is joined before they go out of scope.
    std::thread late([&] { client.ybjk("POST", test::simKeyJson(), url, delayed); });
    // Polls for up to 100 × 10 ms = 1 s, well inside the 1.5 s delay, so the request is seen while
    // its answer is still pending.
    for (int i = 0; i < 100 && simulator.requests().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(simulator.requests().size(), 1u);
    // While the answer is pending, the status is -1 and the answer is empty. Both are filled in
    // once the request completes.
    EXPECT_EQ(simulator.requests()[0].status, -1);
    EXPECT_TRUE(simulator.requests()[0].answer.empty());
    late.join();
    EXPECT_EQ(simulator.requests()[0].status, 200);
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
    // HMAC-SM3 gives 32 bytes, 64 hex characters, even with an empty key and empty data.
    EXPECT_EQ(hmacHex(SignAlgorithm::Sm3, "", "").size(), 64u);
    // The same key and data must give a different result for each algorithm.
    EXPECT_NE(hmacHex(SignAlgorithm::Sm3, "k", "data"),
              hmacHex(SignAlgorithm::Sha256, "k", "data"));
}

} // namespace

TEST_F(PlatformSim, GoodsLinesAreKeptPerTransactionAndAnyLineCanFail)
{
    using Failure = sim::PlatformSimulator::Failure;
    const auto line = [](const char *gid) {
        return ordered_json{
            {"selinfo", {{"fixmedins_hilist_id", gid}, {"sel_retn_cnt", "1.0000"}}}};
    };
    // Lines are counted per transaction: the second line sent to 3505 is refused, and the third
    // gets an empty, non-JSON answer, which send() turns into null.
    simulator.failLine("3505", 2, Failure::Refuse);
    simulator.failLine("3505", 3, Failure::NotJsonEmpty);
    EXPECT_EQ(send("3505", peer.envelope("3505", line("1")))["infcode"], 0);
    EXPECT_EQ(send("3505", peer.envelope("3505", line("2")))["infcode"], -1);
    EXPECT_TRUE(send("3505", peer.envelope("3505", line("3"))).is_null());
    EXPECT_EQ(send("3505", peer.envelope("3505", line("4")))["infcode"], 0);
    // Other transactions count their own lines.
    EXPECT_EQ(send("3506", peer.envelope("3506", line("5")))["infcode"], 0);

    const auto kept = simulator.goodsLines("3505");
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0], line("1")["selinfo"]);
    EXPECT_EQ(kept[1], line("4")["selinfo"]);
    EXPECT_EQ(simulator.goodsLines("3506").size(), 1u);
    // All four sends are recorded as requests, failed ones included.
    EXPECT_EQ(simulator.requests("3505").size(), 4u);

    // A line whose answer is cut on its way was still taken by the platform.
    simulator.failLine("3505", 1, Failure::NotJsonTruncated);
    EXPECT_TRUE(send("3505", peer.envelope("3505", line("6"))).is_null());
    // The truncated line was kept, bringing 3505 to three lines.
    EXPECT_EQ(simulator.goodsLines("3505").size(), 3u);
}

TEST_F(PlatformSim, AnUploadedFileTakesOnlySignedBytes)
{
    sim::ReconciliationServices centre;
    // Installing the reconciliation services on the simulator provides the 9101 upload handler.
    centre.install(simulator);
    struct Case
    {
        ordered_json in;
        int infcode;
    };
    // Each element of in must be an integer from -128 to 127. Out-of-range values, a huge value
    // whose low 32 bits are 65, a fraction and a numeric string are all refused.
    const Case cases[] = {
        {{-128, 0, 127}, 0}, {{128}, -1},
        {{-129}, -1},        {{4294967296LL + 65}, -1}, // would read 65 as a 32-bit int
        {{1.5}, -1},         {{"65"}, -1},
    };
    for (const Case &c : cases) {
        ordered_json envelope = peer.envelope("9101");
        envelope["input"] = {{"fsuploadin",
                              {{"in", c.in},
                               {"filename", "a.zip"},
                               {"fixmedins_code", envelope["fixmedins_code"]}}}};
        EXPECT_EQ(send("9101", envelope)["infcode"], c.infcode) << c.in.dump() << " " << lastReply;
    }
}
