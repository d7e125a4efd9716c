// What the simulator's service files share: reading request members as texts, the
// platform's plain answers and checks, numbered ids, local times, and the refusals a
// test queues per transaction.
#pragma once

#include "PlatformSimulator.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace htsys::sim {

// An accepted answer: {"output": output}.
nlohmann::ordered_json accepted(nlohmann::ordered_json output = nlohmann::ordered_json::object());
// A member of the request's input, "data" for most transactions (null when absent).
const nlohmann::ordered_json &inputNode(const Request &request, const char *node = "data");
// A value as the platform reads a code: a string as it is, an integer in digits,
// anything else empty.
std::string scalarText(const nlohmann::ordered_json &value);
// Empty when every named member of the node is a non-empty text, else the platform's
// complaint "<nodeName>.<name>不能为空".
std::string missingText(const nlohmann::ordered_json &node, const char *nodeName,
                        std::initializer_list<const char *> names);
// prefix + n in `width` digits, zero-padded.
std::string numbered(const char *prefix, unsigned long long n, int width);
// A local time formatted with strftime's format.
std::string localTime(const char *format,
                      std::chrono::system_clock::time_point at = std::chrono::system_clock::now());

// The refusals a test queues per transaction: every request refused until accepted
// again, or only the n-th one from now on. Each request of a transaction is counted.
class Refusals
{
public:
    void refuse(const std::string &infno, const std::string &errMsg);
    void refuseNth(const std::string &infno, int n, const std::string &errMsg);
    void accept(const std::string &infno);
    // Counts the request; the refusal due to it, if any.
    std::optional<nlohmann::ordered_json> due(const std::string &infno);

private:
    std::mutex mutex;
    std::map<std::string, std::string> always;              // infno -> err_msg
    std::map<std::string, std::pair<int, std::string>> nth; // infno -> (n, err_msg)
    std::map<std::string, int> counts;                      // requests per infno
};

// A service whose transactions a test can have refused; its handlers answer a refusal
// due first. The refusals outlive the service with the handlers that hold them.
class RefusableServices
{
public:
    // The transaction's requests are refused with err_msg until accepted again.
    void refuse(const std::string &infno, const std::string &errMsg);
    void accept(const std::string &infno);
    // Only the n-th request (from 1) of the transaction from now on is refused.
    void refuseNth(const std::string &infno, int n, const std::string &errMsg);

protected:
    RefusableServices();
    // The handler of a transaction: the refusal due first, else `answer`'s.
    PlatformSimulator::Handler guarded(std::string infno, PlatformSimulator::Handler answer) const;

private:
    std::shared_ptr<Refusals> refusals;
};

} // namespace htsys::sim
