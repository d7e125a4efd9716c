// libferrylink.so against the platform simulator: signing, the reply texts the module's
// mapping expects, the reply size limit, file downloads and bad arguments.
#include "support/PlatformSimClient.h"
#include "support/RawHttpServer.h"

#include "Gbk.h"
#include "Signature.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <regex>
#include <set>
#include <thread>

using namespace htsys;
using Failure = sim::PlatformSimulator::Failure;
using nlohmann::ordered_json;

namespace {

bool startsWith(const std::string &text, const std::string &prefix)
{
    // rfind starting at position 0 can only match at index 0, so this is true exactly when text
    // begins with prefix. An empty prefix always matches, which the NotJsonEmpty case below relies
    // on.
    return text.rfind(prefix, 0) == 0;
}

// Each test gets a fresh temporary home, a settings file there, a loaded client library and a
// running platform simulator. peer builds envelopes the simulator accepts, and client calls into
// libferrylink.so.
class Ferrylink : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // Set before the settings file is written and before any call. Several tests rewrite
        // ferrylink.ini between calls and expect the new time-outs and limits to apply on the next
        // request.
        qputenv("HTSYS_HOME", home.path().toUtf8());
        writeFile("ferrylink.ini", "[http]\nconnect_timeout_ms=1000\ntimeout_ms=1000\n");
        ASSERT_TRUE(client.loaded()) << "libferrylink.so not found in the bin folder";
        ASSERT_GT(simulator.start(), 0);
        // 3000 ms is three times the 1000 ms read time-out written above, so a delayed reply can
        // only end in a time-out, never in an answer.
        simulator.setDelay(std::chrono::milliseconds(3000));
    }
    void TearDown() override
    {
        // Unset so no later test sees a home whose QTemporaryDir is removed with this fixture.
        simulator.stop();
        qunsetenv("HTSYS_HOME");
    }

    void writeFile(const QString &relative, const QByteArray &content)
    {
        QFile file(QDir(home.path()).filePath(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // A missing file reads as empty, so comparisons against it fail instead of aborting the test.
    QByteArray readFile(const QString &relative) const
    {
        QFile file(QDir(home.path()).filePath(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QStringList downloadFolder() const
    {
        // Hidden entries are listed too, so a leftover temporary file whose name starts with a dot
        // is still caught by the emptiness checks.
        return QDir(QDir(home.path()).filePath("dl"))
            .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    std::string post(const std::string &infno, const ordered_json &envelope,
                     const std::string &keyJson = test::simKeyJson())
    {
        return client.ybjk("POST", keyJson, simulator.url(infno), envelope.dump(-1, ' ', true));
    }
    std::string download(const std::string &target, const std::string &fileQuryNo)
    {
        // The target name goes both into fsdownloadin.filename and, as the fifth argument, to the
        // library, which saves the file under dl in the home.
        const ordered_json input = {{"fsdownloadin",
                                     {{"file_qury_no", fileQuryNo},
                                      {"filename", target},
                                      {"fixmedins_code", "H44010600001"}}}};
        return client.ybjk("POST2", test::simKeyJson(), simulator.url("9102"),
                           peer.envelope("9102", input).dump(-1, ' ', true), target);
    }

    QTemporaryDir home;
    sim::PlatformSimulator simulator;
    test::SimPeer peer{simulator};
    test::FerrylinkClient client;
};

TEST_F(Ferrylink, SignsThePostSoThePlatformAcceptsIt)
{
    const ordered_json envelope = peer.envelope("9001", {{"signin", {{"opter_no", "001"}}}});
    const auto reply = ordered_json::parse(post("9001", envelope));

    EXPECT_EQ(reply["infcode"], 0);
    // A successful sign-in reply carries a sign_no of 30 characters.
    EXPECT_EQ(reply["output"]["signinoutb"]["sign_no"].get<std::string>().size(), 30u);
    EXPECT_EQ(client.lastStatus(), 200);

    const auto requests = simulator.requests();
    ASSERT_EQ(requests.size(), 1u);
    const sim::Request &sent = requests.front();
    EXPECT_EQ(sent.body, envelope.dump(-1, ' ', true));
    EXPECT_EQ(sent.header("Content-Type"), "application/json;charset=utf-8");
    EXPECT_EQ(sent.header("X-Fl-Key"), "sim-key");
    EXPECT_EQ(sent.header("X-Fl-Sign-Type"), "SM3");
    EXPECT_TRUE(std::regex_match(sent.header("X-Fl-Nonce"), std::regex("[0-9a-f]{32}")));
    const long long sentAt = std::stoll(sent.header("X-Fl-Timestamp"));
    const long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    // The timestamp header is in milliseconds since the epoch and must lie within 10 s of this
    // process's clock.
    EXPECT_LE(std::llabs(now - sentAt), 10000);

    // The wire format the platform checks: HMAC over key, timestamp, nonce, body digest.
    using namespace ferrylink;
    const std::string text = "sim-key\n" + sent.header("X-Fl-Timestamp") + "\n"
                             + sent.header("X-Fl-Nonce") + "\n"
                             + hexDigest(SignAlgorithm::Sm3, sent.body);
    EXPECT_EQ(sent.header("X-Fl-Signature"), hmacHex(SignAlgorithm::Sm3, "sim-secret", text));

    // Every request carries a nonce of its own, on this thread and on another.
    post("9001", peer.envelope("9001", {{"signin", {{"opter_no", "001"}}}}));
    // A second thread is used so a nonce source kept per thread or seeded per thread would show up
    // as a repeat.
    std::thread([&] {
        post("9001", peer.envelope("9001", {{"signin", {{"opter_no", "001"}}}}));
    }).join();
    std::set<std::string> nonces;
    for (const sim::Request &r : simulator.requests()) {
        EXPECT_TRUE(std::regex_match(r.header("X-Fl-Nonce"), std::regex("[0-9a-f]{32}")));
        nonces.insert(r.header("X-Fl-Nonce"));
    }
    // Three requests in all, the first one and the two just made, so three distinct nonces means
    // none was reused.
    EXPECT_EQ(nonces.size(), 3u);
}

TEST_F(Ferrylink, SignatureAlgorithmFollowsTheEnvelopesSignType)
{
    struct Case
    {
        std::optional<std::string> signType;
        std::string header;
    };
    // SM3 and SHA256 pass through, HMACSHA256 and lowercase sha256 both become SHA256, and every
    // other value, including a missing signtype, falls back to SM3.
    const Case cases[] = {
        {"SM3", "SM3"}, {"SHA256", "SHA256"}, {"HMACSHA256", "SHA256"}, {"sha256", "SHA256"},
        {"SM2", "SM3"}, {"MD5", "SM3"},       {std::nullopt, "SM3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.signType.value_or("(none)"));
        simulator.clearRequests();
        ordered_json envelope = peer.envelope("1101");
        if (c.signType)
            envelope["signtype"] = *c.signType;
        else
            envelope.erase("signtype");
        post("1101", envelope);
        // Accepted past the signature check (200) even where the envelope is then refused.
        EXPECT_EQ(client.lastStatus(), 200);
        ASSERT_EQ(simulator.requests().size(), 1u);
        EXPECT_EQ(simulator.requests().front().header("X-Fl-Sign-Type"), c.header);
    }
}

TEST_F(Ferrylink, WrongCredentialsComeBackUnauthorized)
{
    // Each pair differs from the simulator's sim-key and sim-secret in only one half, so a wrong
    // secret and a wrong key must each fail the signature check on their own.
    const std::string keys[] = {test::simKeyJson("sim-key", "other-secret"),
                                test::simKeyJson("other-key", "sim-secret")};
    for (const auto &keyJson : keys) {
        SCOPED_TRACE(keyJson);
        simulator.clearRequests();
        // The reply is the status line itself, and the single recorded request shows it was sent
        // and refused by the platform, not stopped in the library.
        EXPECT_EQ(post("1101", peer.envelope("1101"), keyJson), "HTTP/1.1 401 Unauthorized");
        EXPECT_EQ(client.lastStatus(), 401);
        EXPECT_EQ(simulator.requests().size(), 1u);
    }
}

TEST_F(Ferrylink, PlatformFailuresComeBackAsTheTextsTheModuleMaps)
{
    struct Case
    {
        Failure failure;
        int status;
        std::string prefix;   // the reply begins with it
        std::string contains; // and holds it
    };
    // An empty contains is always found, because find of an empty string returns 0. For example,
    // Http401 only checks the prefix and the status.
    const Case cases[] = {
        {Failure::Refuse, 200, "{", "\"infcode\":-1"},
        {Failure::SignInQuery, 200, "{", "调用签到信息查询"},
        {Failure::NotJsonHtml, 200, "<html>", "502 Bad Gateway"},
        {Failure::NotJsonEmpty, 200, "", ""},
        {Failure::NotJsonTruncated, 200, "{\"infcode\":0", ""},
        {Failure::Http401, 401, "HTTP/1.1 401 Unauthorized", ""},
        {Failure::Http404, 404, "HTTP/1.1 404 Not Found", ""},
        {Failure::Http500, 500, "HTTP/1.1 500 Internal Server Error", "upstream service failed"},
        {Failure::Reset, FERRYLINK_STATUS_NO_ANSWER, "No answer after sending: ", ""},
        {Failure::Delay, FERRYLINK_STATUS_NO_ANSWER, "No answer after sending: ", "timed out"},
    };
    simulator.setRefuseMessage("参保人信息不存在");
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.failure));
        simulator.clearRequests();
        // failNext applies to the next request only, so each case sees exactly one failure.
        simulator.failNext(c.failure);
        const auto started = std::chrono::steady_clock::now();
        const std::string reply = post("1101", peer.envelope("1101"));
        const auto elapsed = std::chrono::steady_clock::now() - started;

        EXPECT_TRUE(startsWith(reply, c.prefix)) << reply;
        EXPECT_NE(reply.find(c.contains), std::string::npos) << reply;
        EXPECT_EQ(client.lastStatus(), c.status);
        // Time-outs are bounded by the settings file, well before the 3 s delay ends.
        EXPECT_LT(elapsed, std::chrono::milliseconds(2500));
        const bool isJson = ordered_json::accept(reply);
        // Only replies beginning with a lone brace must parse as JSON. NotJsonTruncated also
        // begins with a brace, but its prefix is longer than one character, so its reply must not
        // parse.
        EXPECT_EQ(isJson, c.prefix == "{") << reply;
        // Sent once: the library never repeats a request, whatever became of it.
        EXPECT_EQ(simulator.requests().size(), 1u);
    }
    // A time-out must not read as a socket error: the module maps the two differently.
    simulator.failNext(Failure::Delay);
    // The Delay failure is set again here because the loop's last failNext was used up by its own
    // request.
    EXPECT_EQ(post("1101", peer.envelope("1101")).find("Socket Error"), std::string::npos);
}

// Whether anything of the request left decides whether the platform may have booked it.
TEST_F(Ferrylink, TheStatusSaysWhetherTheRequestWasSent)
{
    using Behaviour = test::RawHttpServer::Behaviour;
    struct Case
    {
        std::optional<Behaviour> peer; // none: a port nobody listens on
        int status;
        std::string prefix;
        int requestsRead;
    };
    // requestsRead is what the raw server counts per call. Nothing is read when the connection
    // never opened, and one request is read when it opened and then died.
    const Case cases[] = {
        {std::nullopt, FERRYLINK_STATUS_NOT_SENT, "Socket Error # 7 ", 0},
        {Behaviour::NeverAccept, FERRYLINK_STATUS_NOT_SENT, "Connect timed out", 0},
        {Behaviour::CloseAfterRequest, FERRYLINK_STATUS_NO_ANSWER, "No answer after sending: ", 1},
        {Behaviour::ResetAfterRequest, FERRYLINK_STATUS_NO_ANSWER, "No answer after sending: ", 1},
    };
    // A 300 ms connect time-out keeps the NeverAccept case short, while the 1000 ms read time-out
    // still bounds the cases that accept.
    writeFile("ferrylink.ini", "[http]\nconnect_timeout_ms=300\ntimeout_ms=1000\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.prefix);
        test::RawHttpServer peer;
        std::string url;
        if (c.peer) {
            ASSERT_TRUE(peer.start(*c.peer));
            url = peer.url("/platform/x");
        } else {
            // The simulator is started only to get a free port and is stopped again, so nothing
            // listens at that url and the connect is refused.
            sim::PlatformSimulator gone;
            ASSERT_GT(gone.start(), 0);
            url = gone.url("1101");
            gone.stop();
        }
        // Both entry points, ybjk with the fixed buffer and ybjkEx, must report the same prefix
        // and status.
        for (bool ex : {false, true}) {
            const std::string body = test::simEnvelope("1101", nullptr, "").dump(-1, ' ', true);
            const std::string reply = ex ? client.ybjkEx("POST", test::simKeyJson(), url, body)
                                         : client.ybjk("POST", test::simKeyJson(), url, body);
            EXPECT_TRUE(startsWith(reply, c.prefix)) << reply;
            EXPECT_EQ(client.lastStatus(), c.status) << reply;
        }
        peer.stop();
        // Two calls per case, one per entry point, so a case that reads one request expects 1 * 2
        // = 2.
        EXPECT_EQ(peer.requestCount(), c.requestsRead * 2);
    }
}

// A request never goes out on a connection that an earlier one used, even to a peer that
// offers to keep it: a dropped kept connection could make the HTTP library send it again.
TEST_F(Ferrylink, EveryRequestHasAConnectionOfItsOwn)
{
    test::RawHttpServer peer;
    ASSERT_TRUE(peer.start(test::RawHttpServer::Behaviour::AnswerKeepingAlive));
    peer.setAnswer(R"({"infcode":0})");
    const std::string body = test::simEnvelope("1101", nullptr, "").dump(-1, ' ', true);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(client.ybjkEx("POST", test::simKeyJson(), peer.url(), body), R"({"infcode":0})");
        EXPECT_EQ(client.ybjk("POST", test::simKeyJson(), peer.url(), body), R"({"infcode":0})");
    }
    peer.stop();
    EXPECT_EQ(peer.requestCount(), 6);
    // Six requests over six connections, even though the peer keeps each connection alive after
    // answering.
    EXPECT_EQ(peer.connectionCount(), 6);
}

TEST_F(Ferrylink, AnAnswerLabelledGbkComesBackAsUtf8)
{
    test::RawHttpServer peer;
    ASSERT_TRUE(peer.start(test::RawHttpServer::Behaviour::Answer));
    const std::string utf8 = "{\"infcode\":-1,\"err_msg\":\"参保人不存在\"}";
    // Re-encoded from UTF-8, so decoding by the charset label must give back exactly utf8.
    const std::string gbk = gbk::encode(QString::fromStdString(utf8)).toStdString();
    const std::string body = test::simEnvelope("1101", nullptr, "").dump(-1, ' ', true);
    // The labels vary in letter case, spacing after the semicolon, charset name and media type.
    for (const char *type : {"application/json;charset=GBK", "application/json; charset=gb18030",
                             "text/plain;charset=gb2312"}) {
        SCOPED_TRACE(type);
        peer.setAnswer(gbk, type);
        EXPECT_EQ(client.ybjkEx("POST", test::simKeyJson(), peer.url(), body), utf8);
        EXPECT_EQ(client.ybjk("POST", test::simKeyJson(), peer.url(), body), utf8);
        EXPECT_EQ(client.lastStatus(), 200);
    }
    // Without such a label the bytes are handed over as they came.
    peer.setAnswer(gbk, "application/json");
    // A plain application/json label leaves the GBK bytes untouched, even though they are not
    // valid UTF-8.
    EXPECT_EQ(client.ybjkEx("POST", test::simKeyJson(), peer.url(), body), gbk);
}

TEST_F(Ferrylink, AReplyOverTheSizeLimitIsRefusedAsSentWithoutAnswer)
{
    // The time-outs are long so only the size limit can stop the read. max_reply_bytes lowers the
    // cap to 100000 bytes.
    writeFile("ferrylink.ini",
              "[http]\nconnect_timeout_ms=10000\ntimeout_ms=30000\nmax_reply_bytes=100000\n");
    simulator.failNext(Failure::Oversized);
    const std::string reply = client.ybjkEx("POST", test::simKeyJson(), simulator.url("1101"),
                                            peer.envelope("1101").dump(-1, ' ', true));
    EXPECT_TRUE(startsWith(reply, "Socket Error: reply too large")) << reply.substr(0, 200);
    // The refusal text names the configured limit.
    EXPECT_NE(reply.find("100000"), std::string::npos) << reply;
    // NO_ANSWER rather than NOT_SENT, because the request had already reached the platform when
    // the reply was refused.
    EXPECT_EQ(client.lastStatus(), FERRYLINK_STATUS_NO_ANSWER);
    // Under the limit the reply arrives as usual.
    EXPECT_EQ(
        ordered_json::parse(client.ybjkEx("POST", test::simKeyJson(), simulator.url("1101"),
                                          peer.envelope("1101").dump(-1, ' ', true)))["infcode"],
        0);
    EXPECT_EQ(client.lastStatus(), 200);
}

TEST_F(Ferrylink, OversizedReplyFailsInTheFixedBufferAndArrivesWholeThroughEx)
{
    // Two megabytes over loopback must not race the short time-out of the other tests.
    writeFile("ferrylink.ini", "[http]\nconnect_timeout_ms=10000\ntimeout_ms=30000\n");
    const std::string request = peer.envelope("1101").dump(-1, ' ', true);
    simulator.failNext(Failure::Oversized);
    // Without max_reply_bytes, the fixed buffer of ybjk is what overflows, and it is reported as a
    // Socket Error.
    const std::string fixed
        = client.ybjk("POST", test::simKeyJson(), simulator.url("1101"), request);
    EXPECT_TRUE(startsWith(fixed, "Socket Error: ")) << fixed.substr(0, 200);
    EXPECT_NE(fixed.find("too large"), std::string::npos);
    EXPECT_EQ(simulator.requests().size(), 1u);
    EXPECT_EQ(client.lastStatus(), FERRYLINK_STATUS_NO_ANSWER); // the platform had it

    simulator.failNext(Failure::Oversized);
    // The same oversized reply through ybjkEx arrives whole, since its size is above
    // FERRYLINK_REPLY_BUFFER_SIZE.
    const std::string whole = client.ybjkEx("POST", test::simKeyJson(), simulator.url("1101"),
                                            peer.envelope("1101").dump(-1, ' ', true));
    EXPECT_GT(whole.size(), static_cast<size_t>(FERRYLINK_REPLY_BUFFER_SIZE));
    // With no callback and exceptions off, a parse failure yields a discarded value instead of
    // throwing, so the is_object check reports it.
    const auto reply = ordered_json::parse(whole, nullptr, false);
    ASSERT_TRUE(reply.is_object());
    EXPECT_EQ(reply["infcode"], 0);
}

TEST_F(Ferrylink, DownloadSavesTheFileUnderDlAndReplacesAnOlderOne)
{
    std::string bytes(100000, '\0');
    // i * 7 wraps into a char, so i = 0 gives a zero byte and i = 37 gives 259, stored as 3.
    // Comparing std::string keeps the embedded zeros.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    simulator.addFile("FQ001", bytes);
    simulator.addFile("FQ002", "second version");

    const std::string reply = download("result.zip", "FQ001");
    EXPECT_EQ(reply, "{\"infcode\":0,\"file\":\"result.zip\",\"size\":100000}");
    EXPECT_EQ(readFile("dl/result.zip").toStdString(), bytes);

    // Through ybjk_ex, the target name comes as its own argument.
    const ordered_json input = {{"fsdownloadin",
                                 {{"file_qury_no", "FQ002"},
                                  {"filename", "result.zip"},
                                  {"fixmedins_code", "H44010600001"}}}};
    client.ybjkEx("POST2", test::simKeyJson(), simulator.url("9102"),
                  peer.envelope("9102", input).dump(-1, ' ', true), "result.zip");
    // The second download overwrites the first file in place.
    EXPECT_EQ(readFile("dl/result.zip"), "second version");
    // No temporary file is left beside it.
    EXPECT_EQ(downloadFolder(), QStringList{"result.zip"});
}

TEST_F(Ferrylink, DownloadRefusalIsReturnedAndNothingIsSaved)
{
    // An unknown file_qury_no is refused by the platform. The refusal text is returned, one
    // request went out, and dl stays empty.
    const std::string reply = download("result.zip", "UNKNOWN");
    const auto answer = ordered_json::parse(reply, nullptr, false);
    ASSERT_TRUE(answer.is_object()) << reply;
    EXPECT_EQ(answer["infcode"], -1);
    EXPECT_EQ(simulator.requests().size(), 1u);
    EXPECT_TRUE(downloadFolder().isEmpty());
}

TEST_F(Ferrylink, DownloadRefusesTargetNamesOutsideDl)
{
    simulator.addFile("FQ001", "payload");
    // The names cover a parent directory, a subfolder, a backslash path, a bare .. and an empty
    // name. All must be refused.
    const std::string names[] = {"../evil.zip", "sub/evil.zip", "..\\evil.zip", "..", ""};
    for (const auto &name : names) {
        SCOPED_TRACE(name);
        const std::string reply = download(name, "FQ001");
        EXPECT_TRUE(startsWith(reply, "Socket Error")) << reply;
    }
    // Refused before sending, so the simulator saw nothing.
    EXPECT_TRUE(simulator.requests().empty()); // refused before anything was sent
    EXPECT_TRUE(downloadFolder().isEmpty());
    EXPECT_FALSE(QFile::exists(QDir(home.path()).filePath("evil.zip")));
}

TEST_F(Ferrylink, GbkBodyIsLabelledAsSuchAndReadByThePlatform)
{
    simulator.setRequireAscii(false);
    // dump() without ensure_ascii keeps the Chinese characters as UTF-8, and gbk::encode turns
    // them into GBK bytes.
    const std::string utf8 = peer.envelope("1101").dump();
    const QByteArray gbk = gbk::encode(QString::fromStdString(utf8));
    // The envelope must hold non-ASCII text; otherwise GBK and UTF-8 bytes would be equal and the
    // test would prove nothing.
    ASSERT_NE(gbk.toStdString(), utf8);

    const std::string answer
        = client.ybjk("POST", test::simKeyJson(), simulator.url("1101"), gbk.toStdString());
    EXPECT_EQ(ordered_json::parse(answer)["infcode"], 0) << answer;
    const auto sent = simulator.requests().at(0);
    // The caller passed bare GBK bytes with no label, and the request went out labelled GBK with
    // its body byte for byte unchanged.
    EXPECT_EQ(sent.header("Content-Type"), "application/json;charset=GBK");
    EXPECT_EQ(sent.body, gbk.toStdString());
    // The simulator decodes the body by that label, so the name field reads back as the original
    // text.
    EXPECT_EQ(sent.json["opter_name"], "张三");
}

TEST_F(Ferrylink, BadArgumentsComeBackAsTextsWithoutCrashing)
{
    const std::string url = simulator.url("1101");
    const std::string body = peer.envelope("1101").dump(-1, ' ', true);
    struct Case
    {
        const char *method;
        const char *keyJson;
        const char *url;
    };
    const std::string key = test::simKeyJson();
    // A key holding CR LF, which, copied into a header value, would start a new header line.
    const std::string brokenKey = test::simKeyJson("sim-key\r\nX-Other: 1", "sim-secret");
    // The cases are a null method, GET, a null key, a key that is not JSON, a key of the wrong
    // type, a key with CR LF, a null url and an empty url.
    const Case cases[] = {
        {nullptr, key.c_str(), url.c_str()},  {"GET", key.c_str(), url.c_str()},
        {"POST", nullptr, url.c_str()},       {"POST", "not json", url.c_str()},
        {"POST", "{\"key\":1}", url.c_str()}, {"POST", brokenKey.c_str(), url.c_str()},
        {"POST", key.c_str(), nullptr},       {"POST", key.c_str(), ""},
    };
    for (const Case &c : cases) {
        // A fresh zeroed buffer for each case, so reply.data() is always NUL-terminated for
        // startsWith.
        std::vector<char> reply(FERRYLINK_REPLY_BUFFER_SIZE, '\0');
        client.send(const_cast<char *>(c.method), const_cast<char *>(c.keyJson),
                    const_cast<char *>(c.url), const_cast<char *>(body.c_str()), reply.data());
        EXPECT_TRUE(startsWith(reply.data(), "Socket Error")) << reply.data();
    }
    // None of the bad arguments let a request out.
    EXPECT_TRUE(simulator.requests().empty());

    // A missing body is sent as an empty one; a missing reply buffer is left alone.
    std::vector<char> reply(FERRYLINK_REPLY_BUFFER_SIZE, '\0');
    client.send(const_cast<char *>("POST"), const_cast<char *>(key.c_str()),
                const_cast<char *>(url.c_str()), nullptr, reply.data());
    // A null body goes out as an empty one, which the platform refuses with infcode -1.
    EXPECT_NE(std::string(reply.data()).find("\"infcode\":-1"), std::string::npos);
    client.send(const_cast<char *>("POST"), const_cast<char *>(key.c_str()),
                const_cast<char *>(url.c_str()), const_cast<char *>(body.c_str()), nullptr);
    // sendEx given null for its last two pointers reports -1.
    EXPECT_EQ(client.sendEx("POST", key.c_str(), url.c_str(), body.c_str(), nullptr, nullptr), -1);
}

} // namespace
