// The platform's goods services (3501 to 3507): each request carries one goods line, which
// the platform keeps when it answers the request with success (also when the answer then
// fails to reach the module: cut, late or dropped). Tests read the kept lines per
// transaction, and can have the k-th line of a transaction fail in any of the simulator's
// ways.
#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace htsys::sim {

template<typename Failure>
class GoodsLineFailures
{
public:
    // The line-th request of the transaction from now on (from 1) gets the failure.
    void failLine(const std::string &infno, int line, Failure failure)
    {
        std::lock_guard lock(mutex);
        planned[{infno, arrivals[infno] + line}] = failure;
    }
    // Counts one arrival of the transaction; the failure planned for it, if any.
    std::optional<Failure> arrived(const std::string &infno)
    {
        std::lock_guard lock(mutex);
        const int line = ++arrivals[infno];
        const auto it = planned.find({infno, line});
        if (it == planned.end())
            return std::nullopt;
        const Failure failure = it->second;
        planned.erase(it);
        return failure;
    }

private:
    std::mutex mutex;
    std::map<std::pair<std::string, int>, Failure> planned;
    std::map<std::string, int> arrivals;
};

class GoodsLedger
{
public:
    // The input node of a goods transaction; null for any other number.
    static const char *nodeOf(const std::string &infno);
    // Keeps the line of a request answered with success.
    void keep(const std::string &infno, const nlohmann::ordered_json &input);
    std::vector<nlohmann::ordered_json> lines(const std::string &infno) const;
    void clear();

private:
    mutable std::mutex mutex;
    std::map<std::string, std::vector<nlohmann::ordered_json>> kept;
};

} // namespace htsys::sim
