/*
 * Keeps, by transaction number, a copy of the inventory member (invinfo, purcinfo, selinfo or
 * data) of each 3501 to 3507 request given to keep, so a test can read back what was sent. Other
 * numbers, and inputs lacking that member, are ignored. All access is under one mutex.
 */
#include "GoodsLedger.h"

#include <cstring>

namespace htsys::sim {

using nlohmann::ordered_json;

const char *GoodsLedger::nodeOf(const std::string &infno)
{
    static const std::pair<const char *, const char *> nodes[] = {
        {"3501", "invinfo"}, {"3502", "invinfo"}, {"3503", "purcinfo"}, {"3504", "purcinfo"},
        {"3505", "selinfo"}, {"3506", "selinfo"}, {"3507", "data"},
    };
    for (const auto &[number, node] : nodes)
        if (infno == number)
            return node;
    return nullptr;
}

void GoodsLedger::keep(const std::string &infno, const ordered_json &input)
{
    const char *node = nodeOf(infno);
    if (!node || !input.is_object() || !input.contains(node))
        return;
    std::lock_guard lock(mutex);
    kept[infno].push_back(input[node]);
}

std::vector<ordered_json> GoodsLedger::lines(const std::string &infno) const
{
    std::lock_guard lock(mutex);
    const auto it = kept.find(infno);
    // Returns a copy; an unseen number gives an empty vector.
    return it == kept.end() ? std::vector<ordered_json>() : it->second;
}

void GoodsLedger::clear()
{
    std::lock_guard lock(mutex);
    kept.clear();
}

} // namespace htsys::sim
