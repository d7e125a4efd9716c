#include "PlatformSimulator.h"

#include "GoodsLedger.h"
#include "Signature.h"
#include "SimSupport.h"

#include <httplib.h>

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <thread>

namespace htsys::sim {

using nlohmann::ordered_json;

namespace {

constexpr size_t OversizedBytes = 2200000; // past the module's 2 MB reply buffer
// Timestamps more than five minutes behind or ahead of the simulator's clock are refused in
// checkSignature.
constexpr auto TimestampWindow = std::chrono::minutes(5);
const char JsonType[] = "application/json;charset=utf-8";

// "yyyyMMddHHmmss" and the milliseconds.
std::string timestampMillis()
{
    const auto now = std::chrono::system_clock::now();
    // The remainder of the epoch milliseconds by 1000, so 0 to 999. It follows the 14 time digits
    // through numbered with width 3.
    const auto ms
        = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count()
          % 1000;
    return localTime("%Y%m%d%H%M%S", now) + numbered("", static_cast<unsigned long long>(ms), 3);
}

std::string lower(std::string_view text)
{
    // Used only to compare header names without regard to case.
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string trimmed(const std::string &text)
{
    // Example: "  9001\n" gives "9001", and text made only of spaces, tabs or line ends gives
    // empty.
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The transactions whose path is the request's path: one for most, several for the
// rows that share a path (the bare platform address, 1505 and 1812).
std::vector<std::string> transactionsForPath(const std::string &path)
{
    // Example: the base path, with or without a trailing slash, leaves rest empty and matches
    // every row whose path is empty. Base plus "/x" leaves "/x", slash kept, which must equal a
    // row's path exactly. A path outside the base gets no transaction, and respond later answers
    // it with 404.
    const std::string base = PlatformSimulator::BasePath;
    std::string rest;
    if (path == base || path == base + "/")
        rest.clear();
    else if (path.rfind(base + "/", 0) == 0)
        rest = path.substr(base.size());
    else
        return {};
    std::vector<std::string> numbers;
    for (const Transaction &row : PlatformSimulator::transactions()) {
        if (row.path == rest)
            numbers.push_back(row.infno);
    }
    return numbers;
}

const Transaction *transaction(const std::string &infno)
{
    // Linear search of the transaction table. It returns null for a number not in the table; url
    // turns that into an empty string, and checkEnvelope then applies no input rule.
    for (const Transaction &row : PlatformSimulator::transactions()) {
        if (row.infno == infno)
            return &row;
    }
    return nullptr;
}

// Closes the connection of a request without answering: the accepted socket is found by
// its two ports and shut down, with a zero linger (the client sees a reset) or, graceful, in
// order (the client sees the connection closed before any answer).
void dropConnection(const httplib::Request &in, bool graceful)
{
    // Scans every open descriptor of the process as listed under /proc/self/fd, so this needs that
    // directory to exist. Descriptors that are not connected IPv4 sockets fail getsockname,
    // getpeername or the family test and are skipped.
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::atoi(entry.path().filename().c_str());
        sockaddr_storage local{};
        sockaddr_storage peer{};
        socklen_t localSize = sizeof local;
        socklen_t peerSize = sizeof peer;
        if (getsockname(fd, reinterpret_cast<sockaddr *>(&local), &localSize) != 0
            || getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peerSize) != 0
            || local.ss_family != AF_INET || peer.ss_family != AF_INET)
            continue;
        const auto *l = reinterpret_cast<sockaddr_in *>(&local);
        const auto *p = reinterpret_cast<sockaddr_in *>(&peer);
        // The server's local port and the client's port together pick out this request's
        // connection among all accepted ones.
        if (ntohs(l->sin_port) == in.local_port && ntohs(p->sin_port) == in.remote_port) {
            if (!graceful) {
                // Linger on with a zero timeout makes the shutdown send a reset instead of an
                // orderly close.
                const linger noLinger{1, 0};
                setsockopt(fd, SOL_SOCKET, SO_LINGER, &noLinger, sizeof noLinger);
            }
            // Shutting down both directions ends the connection without closing the descriptor.
            shutdown(fd, SHUT_RDWR);
            return;
        }
    }
}

} // namespace

const ordered_json &member(const ordered_json &object, const char *name)
{
    // A shared null is returned for non-objects and for absent names, so lookups can be chained.
    // Example: member(member(x, "a"), "b") with a missing gives null and does not throw.
    static const ordered_json none;
    if (!object.is_object())
        return none;
    const auto it = object.find(name);
    return it == object.end() ? none : *it;
}

std::string text(const ordered_json &value)
{
    // Any non-string value, a number included, gives empty, so a numeric infno reads as empty.
    return value.is_string() ? value.get<std::string>() : std::string();
}

std::string Request::header(std::string_view name) const
{
    // Header names compare without regard to case. The first match wins, and a missing header
    // gives empty.
    const std::string wanted = lower(name);
    for (const auto &[key, value] : headers) {
        if (lower(key) == wanted)
            return value;
    }
    return {};
}

const ordered_json &Request::input() const
{
    return member(json, "input");
}

// Hidden state of the simulator. What request threads read or write is guarded by mutex, while
// start and stop set server, thread and port without the lock. goods and lineFailures carry their
// own locks.
struct PlatformSimulator::Private
{
    struct Reply
    {
        // One HTTP reply. With drop set there is no reply at all: the connection is closed instead
        // and status and body are ignored.
        int status = 200;
        std::string contentType = JsonType;
        std::string body;
        bool drop = false;
        bool graceful = false; // dropped with an orderly close, not a reset
    };
    struct SignIn
    {
        std::string opter;
        std::string institution;
        // Set false by sign-out. A closed sign number stays in the map, so it can be told apart
        // from an unknown one.
        bool open = true;
        std::string signTime;
    };

    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = 0;

    mutable std::mutex mutex;
    std::condition_variable wake; // ends a delay early when stopping
    bool stopping = false;
    std::string key = "sim-key";
    std::string secret = "sim-secret";
    std::vector<std::string> institutions;
    bool requireAscii = true;
    std::map<std::string, Handler> handlers;
    std::map<std::string, RawHandler> rawHandlers;
    ordered_json defaultAnswer = ordered_json::object();
    // Filled by failNext and taken one per arriving request, oldest first, whatever its
    // transaction.
    std::deque<Failure> failures;
    std::string refuseMessage = "交易处理失败：平台拒绝了该请求";
    // How long the Delay failure waits before the request goes on normally; stop() ends the wait
    // early.
    std::chrono::milliseconds delay{3000};
    std::map<std::string, std::string> files;
    std::map<std::string, SignIn> signIns;
    // Makes each sign number unique within the run. It is restored from the state file, so numbers
    // are not reused after a reload.
    unsigned long long signInCounter = 0;
    std::set<std::string> msgIds; // every message id received, for the uniqueness rule
    // Raised by one for each completed answer and written into its inf_refmsgid.
    unsigned long long answerCounter = 0;
    std::string stateFile;
    // Numbers the arriving requests from 1; serve uses the number to find a request's record
    // again.
    unsigned long long arrivals = 0;
    std::vector<Request> recorded;
    GoodsLedger goods;
    GoodsLineFailures<Failure> lineFailures;

    void serve(const httplib::Request &in, httplib::Response &out);
    Reply respond(Request &request, const std::vector<std::string> &numbers,
                  const std::optional<std::string> &body, std::optional<Failure> failure);
    std::string checkSignature(const Request &request) const;
    std::string checkEnvelope(const ordered_json &envelope,
                              const std::vector<std::string> &numbers);
    std::string checkSignNo(const ordered_json &envelope) const;
    Reply answerTransaction(const Request &request);
    ordered_json completed(const ordered_json &answer);
    ordered_json signIn(const Request &request);
    ordered_json signOut(const Request &request);
    std::optional<std::string> fileFor(const Request &request) const;

    std::string issueSignIn(const std::string &opter, const std::string &institution,
                            std::string &signTime);
    bool loadState();
    void saveState() const;
};

ordered_json refusal(const std::string &errMsg)
{
    // Error answers carry infcode -1; completed adds the other envelope members.
    return {{"infcode", -1}, {"err_msg", errMsg}};
}

// The answer with its missing members filled in; inf_refmsgid is the platform's own
// message id, never the request's.
ordered_json PlatformSimulator::Private::completed(const ordered_json &answer)
{
    // The counter rises by one per completed answer, so two answers within the same second still
    // get different inf_refmsgid values.
    std::string counter;
    {
        std::lock_guard lock(mutex);
        counter = numbered("", ++answerCounter, 10);
    }
    ordered_json full = {{"infcode", 0},
                         {"err_msg", ""},
                         {"respond_time", timestampMillis()},
                         {"inf_refmsgid", localTime("%Y%m%d%H%M%S") + counter},
                         {"output", ordered_json::object()}};
    // Members of the answer override the defaults. A non-object answer, such as a null default
    // answer, yields a bare success with an empty output. Example: refusal("x") becomes infcode -1
    // and err_msg x, plus respond_time, inf_refmsgid and an empty output.
    if (answer.is_object()) {
        for (const auto &[name, value] : answer.items())
            full[name] = value;
    }
    return full;
}

void PlatformSimulator::Private::serve(const httplib::Request &in, httplib::Response &out)
{
    Request request;
    request.path = in.path;
    request.body = in.body;
    request.time = std::chrono::system_clock::now();
    for (const auto &[name, value] : in.headers)
        request.headers.emplace_back(name, value);

    // Read what the request is first, so that every recorded request names its transaction.
    const std::vector<std::string> numbers = transactionsForPath(request.path);
    // A path shared by several transactions leaves infno empty here; the envelope's infno below
    // fills it.
    if (numbers.size() == 1)
        request.infno = numbers.front();
    std::optional<std::string> body = request.body;
    // A body that is not UTF-8 is tried as GBK. If that fails too, body is empty and respond later
    // refuses the request as neither encoding.
    if (!ferrylink::isUtf8(request.body))
        body = ferrylink::gbkToUtf8(request.body);
    // Parsing with exceptions off does not throw. Anything that is not an object becomes null,
    // which respond refuses.
    if (body)
        request.json = ordered_json::parse(*body, nullptr, false);
    if (!request.json.is_object())
        request.json = nullptr;
    // A string infno in the envelope overrides the one from the path. A request whose infno
    // contradicts its path is therefore recorded under the envelope's number, then refused by
    // checkEnvelope.
    if (member(request.json, "infno").is_string())
        request.infno = text(member(request.json, "infno"));

    // Recorded as it arrives: a request whose answer is late or never comes still counts.
    std::optional<Failure> failure;
    {
        std::lock_guard lock(mutex);
        // A queued failure is taken at arrival, before any check, so this request uses it up
        // whatever becomes of the request.
        if (!failures.empty()) {
            failure = failures.front();
            failures.pop_front();
        }
        request.number = ++arrivals;
        recorded.push_back(request);
    }
    // The arrival counts toward the transaction's lines whether or not a queued failure was taken.
    // When both exist, the queued one wins and the planned one is used up anyway.
    if (const auto planned = lineFailures.arrived(request.infno); planned && !failure)
        failure = planned;
    Reply reply;
    // An exception from the checks or the handlers becomes a plain-text 500 carrying its message.
    try {
        reply = respond(request, numbers, body, failure);
    } catch (const std::exception &e) {
        reply = {500, "text/plain", std::string("simulator failure: ") + e.what()};
    }

    // A dropped reply records status 0 and no answer, and out is left untouched.
    if (reply.drop) {
        dropConnection(in, reply.graceful);
        request.status = 0;
    } else {
        out.status = reply.status;
        out.set_content(reply.body, reply.contentType);
        request.status = reply.status;
        request.answer = reply.body;
    }
    // The record is found again by its number, searching from the newest. If clearRequests ran in
    // the meantime the record is gone and nothing is updated.
    std::lock_guard lock(mutex);
    const auto it = std::find_if(recorded.rbegin(), recorded.rend(),
                                 [&](const Request &r) { return r.number == request.number; });
    if (it != recorded.rend()) {
        it->status = request.status;
        it->answer = std::move(request.answer);
    }
}

PlatformSimulator::Private::Reply
PlatformSimulator::Private::respond(Request &request, const std::vector<std::string> &numbers,
                                    const std::optional<std::string> &body,
                                    std::optional<Failure> failure)
{
    // With no failure the switch takes the default branch and the request goes through the checks.
    // Transport failures return before any check, so they answer even a request with a bad
    // signature. Delay waits, then carries on like a normal request.
    switch (failure ? *failure : Failure::Refuse) {
    case Failure::Http401:
        return {401, "text/plain", "Unauthorized"};
    case Failure::Http404:
        return {404, "text/plain", "Not Found"};
    case Failure::Http500:
        return {500, "text/plain", "upstream service failed"};
    case Failure::NotJsonHtml:
        return {200, "text/html",
                "<html><head><title>502 Bad Gateway</title></head>"
                "<body><h1>502 Bad Gateway</h1></body></html>"};
    case Failure::NotJsonEmpty:
        return {200, JsonType, ""};
    case Failure::Reset:
        return {0, "", "", true};
    case Failure::Delay: {
        std::unique_lock lock(mutex);
        // Waits for the configured delay, or less if stop() sets stopping. The lock is released
        // during the wait, and the predicate also covers spurious wakeups.
        wake.wait_for(lock, delay, [this] { return stopping; });
        break;
    }
    default:
        break;
    }

    // A signature problem is an HTTP 401 before anything else is checked. An unknown path gets 404
    // only after the signature has passed.
    if (const std::string why = checkSignature(request); !why.empty())
        return {401, "text/plain", "Unauthorized: " + why};
    if (numbers.empty())
        return {404, "text/plain", "Not Found: no service at " + request.path};

    const auto refuse = [&](const std::string &errMsg) {
        return Reply{200, JsonType, completed(refusal(errMsg)).dump()};
    };
    bool asciiOnly = true;
    std::string refuseText;
    {
        std::lock_guard lock(mutex);
        asciiOnly = requireAscii;
        refuseText = refuseMessage;
    }
    // When requireAscii is on, which is the default, non-ASCII bytes are tested on the raw body
    // before any decoding.
    if (asciiOnly && !ferrylink::isAscii(request.body))
        return refuse("请求报文含有非ASCII字节：中文须以\\u转义后发送");
    if (!body)
        return refuse("请求报文既不是UTF-8也不是GBK编码");
    if (request.json.is_null())
        return refuse("请求报文不是JSON对象");
    // The envelope rules run before the Refuse and SignInQuery failures, so those failures hit
    // only well-formed requests.
    if (const std::string why = checkEnvelope(request.json, numbers); !why.empty())
        return refuse(why);

    if (failure == Failure::Refuse)
        return refuse(refuseText);
    if (failure == Failure::SignInQuery)
        return refuse("当前签到信息已失效，请重新调用签到信息查询后再办理业务");
    // Close, NotJsonTruncated and Oversized act after the answer is built. The transaction
    // therefore takes effect, for example a sign-in is issued or a goods line kept, even though
    // the module gets no usable answer.
    Reply reply = answerTransaction(request);
    if (failure == Failure::Close) {
        reply.drop = reply.graceful = true; // done, and the answer never sent
    } else if (failure == Failure::NotJsonTruncated) {
        // Example: a 41-byte body keeps its first 20 bytes.
        reply.body.resize(reply.body.size() / 2);
    } else if (failure == Failure::Oversized && reply.contentType == JsonType) {
        ordered_json padded = ordered_json::parse(reply.body);
        padded["padding"] = std::string(OversizedBytes, 'x');
        reply.body = padded.dump();
    }
    return reply;
}

std::string PlatformSimulator::Private::checkSignature(const Request &request) const
{
    using namespace ferrylink;
    // All four headers are required; an empty value counts as missing.
    const std::string appKey = request.header(header::Key);
    const std::string timestamp = request.header(header::Timestamp);
    const std::string nonce = request.header(header::Nonce);
    const std::string signature = request.header(header::Signature);
    if (appKey.empty() || timestamp.empty() || nonce.empty() || signature.empty())
        return "signature headers missing";
    std::string expectedKey;
    std::string expectedSecret;
    {
        std::lock_guard lock(mutex);
        expectedKey = key;
        expectedSecret = secret;
    }
    if (appKey != expectedKey)
        return "unknown app key";
    // The timestamp header holds milliseconds since the epoch. Text that is not a number parses as
    // 0 and falls outside the window.
    const auto sent = std::chrono::system_clock::time_point(
        std::chrono::milliseconds(std::strtoll(timestamp.c_str(), nullptr, 10)));
    const auto skew = std::chrono::system_clock::now() - sent;
    // Example: a timestamp six minutes old or six minutes ahead is refused, while four minutes
    // either way passes.
    if (skew > TimestampWindow || skew < -TimestampWindow)
        return "timestamp outside the allowed window";
    // The algorithm comes from the signtype inside the body, and the sign-type header must name
    // that same algorithm.
    const SignAlgorithm algorithm = algorithmForSignType(signTypeOfBody(request.body));
    if (request.header(header::SignType) != algorithmName(algorithm))
        return "sign type differs from the envelope's signtype";
    // The signature covers the key, the secret, the timestamp, the nonce and the raw body bytes as
    // received.
    if (signature != sign(algorithm, appKey, expectedSecret, timestamp, nonce, request.body))
        return "signature mismatch";
    return {};
}

// The platform's rules for an envelope; the refusal's text when one is broken.
std::string PlatformSimulator::Private::checkEnvelope(const ordered_json &envelope,
                                                      const std::vector<std::string> &numbers)
{
    static const char *const textMembers[] = {
        "infno",
        "msgid",
        "mdtrtarea_admvs",
        "insuplc_admdvs",
        "recer_sys_code",
        "dev_no",
        "dev_safe_info",
        "cainfo",
        "signtype",
        "infver",
        "opter_type",
        "opter",
        "opter_name",
        "inf_time",
        "fixmedins_code",
        "fixmedins_name",
        "fixmedins_soft_fcty",
        "sign_no",
    };
    // Every listed member must be present and a string, and may be empty. A missing member is
    // reported before a wrong type, in list order.
    for (const char *name : textMembers) {
        if (!envelope.contains(name))
            return std::string("报文缺少节点：") + name;
        if (!envelope[name].is_string())
            return std::string("报文节点不是字符串：") + name;
    }
    if (!member(envelope, "input").is_object())
        return "报文节点input不是JSON对象";

    // A message id is taken once it arrives, whatever becomes of its request.
    const std::string code = text(member(envelope, "fixmedins_code"));
    const std::string msgid = text(member(envelope, "msgid"));
    // Example: with code H1, H1 followed by 14 digits and 0100 passes, as do endings 0999 and
    // 1000; endings 0099 and 1001 fail.
    static const std::regex suffix("[0-9]{14}(0100|0[1-9][0-9]{2}|1000)");
    if (code.empty() || msgid.rfind(code, 0) != 0
        || !std::regex_match(msgid.substr(code.size()), suffix))
        return "报文ID msgid应为机构编码+14位时间+0100至1000的4位序号：" + msgid;
    {
        std::lock_guard lock(mutex);
        // The id is stored before the later checks. A request refused below still uses up its
        // msgid, and a retry with the same id is refused as a duplicate.
        if (!msgIds.insert(msgid).second)
            return "报文ID msgid重复：" + msgid;
    }

    const std::string infno = text(member(envelope, "infno"));
    // infno must be one of the path's transactions. A path with no match never gets here, because
    // respond has already answered 404.
    if (std::find(numbers.begin(), numbers.end(), infno) == numbers.end())
        return "交易编号infno与请求地址不符：" + infno;
    if (trimmed(text(member(envelope, "signtype"))).empty())
        return "签名类型signtype不能为空";
    // These three members were required above, and here they must also be empty.
    for (const char *name : {"dev_no", "dev_safe_info", "cainfo"}) {
        if (!text(member(envelope, name)).empty())
            return std::string("报文节点应为空：") + name;
    }
    if (text(member(envelope, "opter_type")) != "1")
        return "经办人类别opter_type应为1";
    const bool hasReceiver = envelope.contains("recer_admdvs");
    // recer_admdvs is required on 2601 and forbidden on every other transaction. On 2601 it must
    // equal the text MBS_LOCAL.
    if (hasReceiver != (infno == "2601"))
        return hasReceiver ? "只有2601交易可带recer_admdvs" : "2601交易缺少recer_admdvs";
    if (hasReceiver && member(envelope, "recer_admdvs") != "MBS_LOCAL")
        return "2601交易的recer_admdvs应为MBS_LOCAL";
    static const std::regex time("[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}");
    // Only the shape is checked, so an impossible date such as month 13 passes.
    if (!std::regex_match(text(member(envelope, "inf_time")), time))
        return "交易时间inf_time格式应为yyyy-MM-dd HH:mm:ss";

    // The rest runs under the lock because it reads institutions and signIns, and checkSignNo
    // relies on the lock being held.
    std::lock_guard lock(mutex);
    if (std::find(institutions.begin(), institutions.end(), code) == institutions.end())
        return "定点医药机构编号fixmedins_code未在平台登记：" + code;
    if (const std::string why = checkSignNo(envelope); !why.empty())
        return why;

    const Transaction *row = transaction(infno);
    const ordered_json &input = member(envelope, "input");
    // Rows without an input rule skip this check. An empty rule demands an empty input object; any
    // other rule names the member that must hold an object or an array.
    if (row && row->inputNode) {
        if (row->inputNode->empty() && !input.empty())
            return "交易" + infno + "不带入参，input应为空对象";
        if (!row->inputNode->empty()) {
            const ordered_json &node = member(input, row->inputNode->c_str());
            if (!node.is_object() && !node.is_array())
                return "交易" + infno + "的入参input缺少节点" + *row->inputNode;
        }
    }
    return {};
}

// Every transaction but the sign-in carries an open sign number issued to the envelope's
// operator and institution. Called with the mutex held.
std::string PlatformSimulator::Private::checkSignNo(const ordered_json &envelope) const
{
    const std::string signNo = text(member(envelope, "sign_no"));
    // Only the sign-in, 9001 after trimming spaces, goes without a sign number, and it must send
    // none.
    if (trimmed(text(member(envelope, "infno"))) == "9001") {
        return signNo.empty() ? std::string() : "签到交易的sign_no应为空";
    }
    if (signNo.empty())
        return "报文缺少签到编号sign_no";
    const auto it = signIns.find(signNo);
    if (it == signIns.end())
        return "签到编号sign_no不存在：" + signNo;
    if (!it->second.open)
        return "签到编号sign_no已签退：" + signNo;
    // A sign number is bound to the operator and the institution it was issued for, and both must
    // match the envelope exactly.
    if (it->second.opter != text(member(envelope, "opter")))
        return "签到编号sign_no不属于经办人" + text(member(envelope, "opter")) + "：" + signNo;
    if (it->second.institution != text(member(envelope, "fixmedins_code")))
        return "签到编号sign_no不属于定点医药机构" + text(member(envelope, "fixmedins_code")) + "："
               + signNo;
    return {};
}

PlatformSimulator::Private::Reply
PlatformSimulator::Private::answerTransaction(const Request &request)
{
    // Handlers are copied out under the lock and run without it, so a handler may call the
    // simulator's setters without deadlock.
    Handler handler;
    RawHandler rawHandler;
    ordered_json fallback;
    {
        std::lock_guard lock(mutex);
        if (const auto it = rawHandlers.find(request.infno); it != rawHandlers.end())
            rawHandler = it->second;
        if (const auto it = handlers.find(request.infno); it != handlers.end())
            handler = it->second;
        fallback = defaultAnswer;
    }
    ordered_json answer;
    // Order of choice: raw handler, then handler, then the built-in 9001, 9002 and 9102, then the
    // default answer. A handler installed for 9001 therefore replaces the built-in sign-in.
    if (rawHandler) {
        // Raw answers go out exactly as returned. They are not completed and never reach the goods
        // ledger.
        return {200, JsonType, rawHandler(request)};
    } else if (handler) {
        answer = handler(request);
    } else if (request.infno == "9001") {
        answer = signIn(request);
    } else if (request.infno == "9002") {
        answer = signOut(request);
    } else if (request.infno == "9102") {
        if (auto bytes = fileFor(request))
            return {200, "application/octet-stream", std::move(*bytes)};
        answer = refusal("文件不存在或已过期");
    } else {
        answer = fallback;
    }
    answer = completed(answer);
    // Every successful answer hands its input to the ledger, whatever its transaction. A handler
    // answer without infcode counts as success, because completed fills in 0.
    if (answer["infcode"] == 0)
        goods.keep(request.infno, request.input());
    return {200, JsonType, answer.dump()};
}

ordered_json PlatformSimulator::Private::signIn(const Request &request)
{
    const std::string opter = text(member(member(request.input(), "signin"), "opter_no"));
    if (opter.empty())
        return refusal("签到入参signin缺少opter_no");
    // opter_no must equal the envelope's operator, so the sign number is bound to the same
    // operator that checkSignNo compares later.
    if (opter != text(member(request.json, "opter")))
        return refusal("签到入参opter_no与经办人opter不符：" + opter);
    std::string signTime;
    // Takes the envelope's institution; issueSignIn replaces an empty one with the first
    // registered institution.
    const std::string signNo
        = issueSignIn(opter, text(member(request.json, "fixmedins_code")), signTime);
    return {{"output", {{"signinoutb", {{"sign_time", signTime}, {"sign_no", signNo}}}}}};
}

ordered_json PlatformSimulator::Private::signOut(const Request &request)
{
    const std::string signNo = text(member(member(request.input(), "signout"), "sign_no"));
    const std::string signTime = localTime("%Y-%m-%d %H:%M:%S");
    std::lock_guard lock(mutex);
    const auto it = signIns.find(signNo);
    // Unknown and already closed sign numbers are refused, so a second 9002 for the same number
    // fails the second check.
    if (it == signIns.end())
        return refusal("签到编号不存在：" + signNo);
    if (!it->second.open)
        return refusal("该签到编号已签退：" + signNo);
    it->second.open = false;
    // Saved at once, while the lock that saveState needs is still held.
    saveState();
    return {{"output", {{"signoutoutb", {{"sign_time", signTime}}}}}};
}

std::optional<std::string> PlatformSimulator::Private::fileFor(const Request &request) const
{
    const ordered_json &in = member(request.input(), "fsdownloadin");
    // The name is looked for in three places, in this order: fsdownloadin.file_qury_no,
    // fsdownloadin.filename, input.fs. Empty names are skipped and the first stored name wins.
    const std::string names[] = {text(member(in, "file_qury_no")), text(member(in, "filename")),
                                 text(member(request.input(), "fs"))};
    std::lock_guard lock(mutex);
    for (const auto &name : names) {
        if (const auto it = files.find(name); !name.empty() && it != files.end())
            return it->second;
    }
    return std::nullopt;
}

std::string PlatformSimulator::Private::issueSignIn(const std::string &opter,
                                                    const std::string &institution,
                                                    std::string &signTime)
{
    // sign_time is read before the lock is taken, so it can differ by a second from the time
    // digits in the sign number.
    signTime = localTime("%Y-%m-%d %H:%M:%S");
    std::lock_guard lock(mutex);
    // The 14 time digits followed by the raised counter, formatted by numbered with width 16. The
    // counter makes numbers issued within the same second differ.
    const std::string signNo = localTime("%Y%m%d%H%M%S") + numbered("", ++signInCounter, 16);
    signIns[signNo]
        = {opter, institution.empty() && !institutions.empty() ? institutions.front() : institution,
           true, signTime};
    // Saved on every issue, so a simulator that loads the same state file knows this sign number.
    saveState();
    return signNo;
}

bool PlatformSimulator::Private::loadState()
{
    std::ifstream in(stateFile);
    // A missing file is not an error. A file that does not parse to an object is, and it leaves
    // the state unchanged.
    if (!in)
        return true; // nothing kept yet
    const auto state = ordered_json::parse(in, nullptr, false);
    if (!state.is_object())
        return false;
    // A counter that is missing or not an unsigned number restarts at 0.
    signInCounter = member(state, "counter").is_number_unsigned()
                        ? state["counter"].get<unsigned long long>()
                        : 0;
    // Rows merge into the existing map and replace equal sign numbers. A row without a boolean
    // open loads as closed, and a missing signins member loads nothing.
    for (const auto &row : member(state, "signins")) {
        signIns[text(member(row, "sign_no"))]
            = {text(member(row, "opter")), text(member(row, "institution")),
               member(row, "open").is_boolean() && row["open"].get<bool>(),
               text(member(row, "sign_time"))};
    }
    return true;
}

// Called with the mutex held.
void PlatformSimulator::Private::saveState() const
{
    // Nothing is written when no state file is set.
    if (stateFile.empty())
        return;
    ordered_json rows = ordered_json::array();
    for (const auto &[signNo, row] : signIns) {
        rows.push_back({{"sign_no", signNo},
                        {"opter", row.opter},
                        {"institution", row.institution},
                        {"open", row.open},
                        {"sign_time", row.signTime}});
    }
    const ordered_json state = {{"counter", signInCounter}, {"signins", rows}};
    // The data goes to a .part file that is then renamed over the state file, so a reader sees
    // either the old content or the new.
    const std::string temp = stateFile + ".part";
    {
        std::ofstream out(temp, std::ios::trunc);
        out << state.dump(2) << '\n';
    }
    std::rename(temp.c_str(), stateFile.c_str());
}

PlatformSimulator::PlatformSimulator()
    : d(std::make_unique<Private>())
{}

PlatformSimulator::~PlatformSimulator()
{
    stop();
}

int PlatformSimulator::start(int port)
{
    // A second start returns the running port without binding again.
    if (d->server)
        return d->port;
    {
        std::lock_guard lock(d->mutex);
        d->stopping = false;
    }
    d->server = std::make_unique<httplib::Server>();
    d->server->set_tcp_nodelay(true);
    d->server->Post(
        ".*", [this](const httplib::Request &in, httplib::Response &out) { d->serve(in, out); });
    // Binds only the loopback address. Port 0 picks a free port; a fixed port that is taken makes
    // start return 0.
    if (port == 0)
        port = d->server->bind_to_any_port("127.0.0.1");
    else if (!d->server->bind_to_port("127.0.0.1", port))
        port = 0;
    if (port <= 0) {
        d->server.reset();
        return 0;
    }
    d->port = port;
    // The accept loop runs on its own thread. The lambda captures the raw server pointer, which
    // stays valid until stop resets it after the join.
    d->thread = std::thread([server = d->server.get()] { server->listen_after_bind(); });
    // stop() only reaches a server whose accept loop runs.
    while (!d->server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return port;
}

void PlatformSimulator::stop()
{
    if (!d->server)
        return;
    {
        std::lock_guard lock(d->mutex);
        d->stopping = true;
    }
    // Wakes requests that are waiting out a Delay so they carry on at once.
    d->wake.notify_all();
    d->server->stop();
    if (d->thread.joinable())
        d->thread.join();
    d->server.reset();
    d->port = 0;
}

int PlatformSimulator::port() const
{
    return d->port;
}

std::string PlatformSimulator::baseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(d->port) + BasePath;
}

std::string PlatformSimulator::url(const std::string &infno) const
{
    const Transaction *row = transaction(infno);
    // Empty for a number that is not in the transaction table.
    return row ? baseUrl() + row->path : std::string();
}

void PlatformSimulator::setCredentials(std::string key, std::string secret)
{
    std::lock_guard lock(d->mutex);
    d->key = std::move(key);
    d->secret = std::move(secret);
}

void PlatformSimulator::setInstitution(std::string code)
{
    std::lock_guard lock(d->mutex);
    // Replaces every registered institution with this one; addInstitution appends instead.
    d->institutions = {std::move(code)};
}

void PlatformSimulator::addInstitution(std::string code)
{
    std::lock_guard lock(d->mutex);
    d->institutions.push_back(std::move(code));
}

void PlatformSimulator::setRequireAscii(bool require)
{
    std::lock_guard lock(d->mutex);
    d->requireAscii = require;
}

void PlatformSimulator::setHandler(const std::string &infno, Handler handler)
{
    std::lock_guard lock(d->mutex);
    d->handlers[infno] = std::move(handler);
}

void PlatformSimulator::setRawHandler(const std::string &infno, RawHandler handler)
{
    std::lock_guard lock(d->mutex);
    d->rawHandlers[infno] = std::move(handler);
}

void PlatformSimulator::setDefaultAnswer(ordered_json answer)
{
    std::lock_guard lock(d->mutex);
    d->defaultAnswer = std::move(answer);
}

void PlatformSimulator::failNext(Failure failure)
{
    std::lock_guard lock(d->mutex);
    // Failures queue in call order, and each arriving request takes the oldest, whatever its
    // transaction.
    d->failures.push_back(failure);
}

void PlatformSimulator::setRefuseMessage(std::string errMsg)
{
    std::lock_guard lock(d->mutex);
    d->refuseMessage = std::move(errMsg);
}

void PlatformSimulator::setDelay(std::chrono::milliseconds delay)
{
    std::lock_guard lock(d->mutex);
    d->delay = delay;
}

void PlatformSimulator::addFile(const std::string &name, std::string bytes)
{
    std::lock_guard lock(d->mutex);
    d->files[name] = std::move(bytes);
}

void PlatformSimulator::removeFile(const std::string &name)
{
    std::lock_guard lock(d->mutex);
    d->files.erase(name);
}

PlatformSimulator::SignInState PlatformSimulator::signInState(const std::string &signNo) const
{
    std::lock_guard lock(d->mutex);
    const auto it = d->signIns.find(signNo);
    if (it == d->signIns.end())
        return SignInState::Unknown;
    return it->second.open ? SignInState::Open : SignInState::Closed;
}

std::string PlatformSimulator::openSignIn(const std::string &opter, const std::string &institution)
{
    std::string signTime;
    // Opens a sign-in without a 9001 request; it is saved like one.
    return d->issueSignIn(opter, institution, signTime);
}

bool PlatformSimulator::setStateFile(const std::string &path)
{
    std::lock_guard lock(d->mutex);
    d->stateFile = path;
    // Runs loadState with the mutex held. It returns false when the file exists but is not a JSON
    // object.
    return d->loadState();
}

std::vector<ordered_json> PlatformSimulator::goodsLines(const std::string &infno) const
{
    return d->goods.lines(infno);
}

void PlatformSimulator::failLine(const std::string &infno, int line, Failure failure)
{
    // Example: failLine(x, 2, f) called after three x requests have arrived fails the fifth x
    // request.
    d->lineFailures.failLine(infno, line, failure);
}

std::vector<Request> PlatformSimulator::requests() const
{
    std::lock_guard lock(d->mutex);
    // A copy. A request still being answered shows its status only once serve has updated its
    // record.
    return d->recorded;
}

std::vector<Request> PlatformSimulator::requests(std::string_view infno) const
{
    std::lock_guard lock(d->mutex);
    std::vector<Request> matching;
    for (const auto &request : d->recorded) {
        // Matches the infno recorded at arrival, so a request to a shared path with no envelope
        // infno carries an empty one.
        if (request.infno == infno)
            matching.push_back(request);
    }
    return matching;
}

void PlatformSimulator::clearRequests()
{
    std::lock_guard lock(d->mutex);
    d->recorded.clear();
}

} // namespace htsys::sim
