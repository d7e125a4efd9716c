/*
 * Supplies the helpers the simulator's services share: accepted answers, input members, scalar
 * codes as text, required-text checks, zero-padded ids and local times. Refusals counts each
 * request per transaction under one mutex, and due() decides whether a standing refusal or an n-th
 * refusal applies, with the standing one checked first. RefusableServices keeps its Refusals in a
 * shared_ptr that every guarded handler copies, and each handler asks due() before running its
 * answer.
 */
#include "SimSupport.h"

#include <cstdio>
#include <ctime>

namespace htsys::sim {

using nlohmann::ordered_json;

ordered_json accepted(ordered_json output)
{
    return {{"output", std::move(output)}};
}

const ordered_json &inputNode(const Request &request, const char *node)
{
    return member(request.input(), node);
}

std::string scalarText(const ordered_json &value)
{
    if (value.is_string())
        return value.get<std::string>();
    // Unsigned is tested before signed, so values above the long long range keep their digits;
    // floats, booleans and null give empty text.
    if (value.is_number_unsigned())
        return std::to_string(value.get<unsigned long long>());
    if (value.is_number_integer())
        return std::to_string(value.get<long long>());
    return {};
}

std::string missingText(const ordered_json &node, const char *nodeName,
                        std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        const ordered_json &v = member(node, name);
        // Only the first failing name is reported, and a number counts as missing just like an
        // empty string.
        if (!v.is_string() || text(v).empty())
            return std::string(nodeName) + "." + name + "不能为空";
    }
    return {};
}

std::string numbered(const char *prefix, unsigned long long n, int width)
{
    char id[48];
    // The prefix "JS" with n 7 and width 4 gives "JS0007". Wider numbers are not cut, but anything
    // past 47 characters is.
    std::snprintf(id, sizeof id, "%s%0*llu", prefix, width, n);
    return id;
}

std::string localTime(const char *format, std::chrono::system_clock::time_point at)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
    std::tm local{};
    // localtime_r writes into the local tm, so concurrent handlers don't share a static result.
    localtime_r(&seconds, &local);
    char out[64];
    std::strftime(out, sizeof out, format, &local);
    return out;
}

void Refusals::refuse(const std::string &infno, const std::string &errMsg)
{
    std::lock_guard lock(mutex);
    always[infno] = errMsg;
}

void Refusals::refuseNth(const std::string &infno, int n, const std::string &errMsg)
{
    std::lock_guard lock(mutex);
    // The n counts from the requests seen so far: with 5 counted and n 2, the 7th request is
    // refused. A later call replaces the earlier plan.
    nth[infno] = {counts[infno] + n, errMsg};
}

void Refusals::accept(const std::string &infno)
{
    std::lock_guard lock(mutex);
    always.erase(infno);
    nth.erase(infno);
}

std::optional<ordered_json> Refusals::due(const std::string &infno)
{
    std::lock_guard lock(mutex);
    // The request is counted even when it is refused.
    const int number = ++counts[infno];
    if (const auto it = always.find(infno); it != always.end())
        return refusal(it->second);
    if (const auto it = nth.find(infno); it != nth.end() && it->second.first == number)
        return refusal(it->second.second);
    return std::nullopt;
}

RefusableServices::RefusableServices()
    : refusals(std::make_shared<Refusals>())
{}

void RefusableServices::refuse(const std::string &infno, const std::string &errMsg)
{
    refusals->refuse(infno, errMsg);
}

void RefusableServices::accept(const std::string &infno)
{
    refusals->accept(infno);
}

void RefusableServices::refuseNth(const std::string &infno, int n, const std::string &errMsg)
{
    refusals->refuseNth(infno, n, errMsg);
}

PlatformSimulator::Handler RefusableServices::guarded(std::string infno,
                                                      PlatformSimulator::Handler answer) const
{
    // The lambda copies the shared_ptr, so the Refusals stay alive as long as the handler does.
    return [refusals = refusals, infno = std::move(infno),
            answer = std::move(answer)](const Request &request) {
        if (auto refused = refusals->due(infno))
            return std::move(*refused);
        return answer(request);
    };
}

} // namespace htsys::sim
