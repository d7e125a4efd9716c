// A stand-in for the national insurance platform on a loopback port: checks each
// request's signature, path and envelope as the platform does (with its own table of
// paths and input nodes), answers sign-in, sign-out and file downloads itself, takes
// other answers from handlers, and can be told to fail the next requests in chosen ways.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace htsys::sim {

// One request as received, with the answer given.
struct Request
{
    unsigned long long number = 0; // order of arrival, from 1
    std::string path;              // URL path as received
    std::string infno; // the body's "infno" (or the path's only transaction when the body has none)
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;            // raw bytes
    nlohmann::ordered_json json; // the body parsed (GBK decoded), null when not JSON
    std::chrono::system_clock::time_point time;
    // HTTP status answered; 0 when the connection was dropped, -1 while the answer is
    // pending (a request is recorded as it arrives).
    int status = -1;
    std::string answer; // body answered

    std::string header(std::string_view name) const; // case-insensitive, empty when absent
    const nlohmann::ordered_json &input() const;     // the envelope's "input" (null when absent)
};

// One service of the platform.
struct Transaction
{
    std::string infno;
    std::string path; // below the platform address; empty for the address itself
    // The input member the platform reads the transaction from; empty for a transaction
    // that takes no input, none when the platform reads any input object.
    std::optional<std::string> inputNode;
};

// For handlers reading requests: a member of an object (null when absent or when the value
// is no object) and the text of a string value (empty for any other value).
const nlohmann::ordered_json &member(const nlohmann::ordered_json &object, const char *name);
std::string text(const nlohmann::ordered_json &value);
// The platform's refusal: {"infcode":-1,"err_msg":errMsg}.
nlohmann::ordered_json refusal(const std::string &errMsg);

class PlatformSimulator
{
public:
    // What the next request gets instead of its normal answer.
    enum class Failure {
        Refuse,           // {"infcode":-1,"err_msg":<refuse message>}
        NotJsonHtml,      // an HTML error page with status 200
        NotJsonEmpty,     // an empty body with status 200
        NotJsonTruncated, // the normal answer cut in half
        Http401,
        Http404,
        Http500,
        Delay,       // the normal answer after the configured delay
        Reset,       // the connection is closed without an answer
        Oversized,   // the normal answer padded past 2 MB
        SignInQuery, // a refusal asking to query the sign-in again
        Close,       // the request is done (booked), then the connection closed without an answer
    };
    enum class SignInState { Unknown, Open, Closed };
    // Gives the answer for one transaction: a JSON object whose missing members
    // (infcode 0, err_msg "", respond_time, inf_refmsgid, output {}) are filled in.
    using Handler = std::function<nlohmann::ordered_json(const Request &)>;
    // Gives the answer's body exactly as it is sent (nothing filled in).
    using RawHandler = std::function<std::string(const Request &)>;

    // The path below the port where the platform address begins; the module's platform
    // address is baseUrl() with no trailing slash.
    static constexpr const char *BasePath = "/platform";

    PlatformSimulator();
    ~PlatformSimulator();
    PlatformSimulator(const PlatformSimulator &) = delete;
    PlatformSimulator &operator=(const PlatformSimulator &) = delete;

    // Listens on 127.0.0.1 (port 0: a free port) in a background thread; returns the
    // port, or 0 when it could not listen.
    int start(int port = 0);
    void stop();
    int port() const;
    std::string baseUrl() const; // "http://127.0.0.1:PORT/platform"
    // The full address of a transaction: baseUrl() + its path; empty for an unknown number.
    std::string url(const std::string &infno) const;
    // The platform's services, one row per transaction number.
    static const std::vector<Transaction> &transactions();

    void setCredentials(std::string key, std::string secret); // default "sim-key" / "sim-secret"
    // The institutions the platform serves (fixmedins_code); none until set, and a
    // request of any other institution is refused.
    void setInstitution(std::string code);
    void addInstitution(std::string code);
    // Refuse bodies with bytes >= 0x80 (the escaped character mode); default true.
    // When off, such bodies are decoded as GBK unless the Content-Type says UTF-8.
    void setRequireAscii(bool require);
    void setHandler(const std::string &infno, Handler handler);
    // Answers the transaction with a body of the handler's making, sent as it is; the
    // request is checked first as always.
    void setRawHandler(const std::string &infno, RawHandler handler);
    void setDefaultAnswer(nlohmann::ordered_json answer); // for transactions without a handler
    // Queues a failure for the next request (one request per call, in order).
    void failNext(Failure failure);
    void setRefuseMessage(std::string errMsg);      // err_msg of Failure::Refuse
    void setDelay(std::chrono::milliseconds delay); // Failure::Delay; default 3 s
    // A file served to 9102 downloads naming it in fsdownloadin.file_qury_no, .filename or "fs".
    void addFile(const std::string &name, std::string bytes);
    void removeFile(const std::string &name);

    // Sign-ins: the state of a number, and a sign-in opened directly (tests that start
    // with an open sign-in row in the host database). A sign number is valid only for the
    // operator and institution it was issued to; an empty institution is the first one set.
    SignInState signInState(const std::string &signNo) const;
    std::string openSignIn(const std::string &opter, const std::string &institution = {});
    // Keeps the sign-ins in a JSON file: loaded now, written after each change.
    bool setStateFile(const std::string &path);

    // Goods lines (3501 to 3507) the platform accepted, in order of arrival.
    std::vector<nlohmann::ordered_json> goodsLines(const std::string &infno) const;
    // The line-th request (from 1) of a transaction arriving from now on gets the failure
    // instead of its answer (a failure queued by failNext comes first).
    void failLine(const std::string &infno, int line, Failure failure);

    std::vector<Request> requests() const;
    std::vector<Request> requests(std::string_view infno) const;
    void clearRequests();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace htsys::sim
