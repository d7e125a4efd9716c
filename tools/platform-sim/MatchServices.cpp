/*
 * Stores goods-to-catalogue matches behind two platform handlers, 3301A and 3302, which share one
 * State through a shared pointer. 3301A checks a whole batch before it stores any of it, so a
 * refused batch leaves the matches unchanged. 3302 removes one goods id or, with the id 0000,
 * every id of one list type. Both handlers run under State's mutex, and matches() copies the map
 * under the same lock.
 */
#include "MatchServices.h"

#include <mutex>

namespace htsys::sim {

using nlohmann::ordered_json;

// Two maps keyed by the same goods id. Every id in matches also has an entry in listTypes, because
// each handler writes both maps together and erases from both together.
struct MatchServices::State
{
    std::mutex mutex;
    std::map<std::string, std::string> matches;   // gid -> med_list_codg
    std::map<std::string, std::string> listTypes; // gid -> list_type
};

namespace {

// Empty when the item is an object whose named members are texts, the required ones
// non-empty.
std::string fault(const ordered_json &item, std::initializer_list<const char *> required,
                  std::initializer_list<const char *> texts)
{
    // A non-object item is refused before any of its members is looked at.
    if (!item.is_object())
        return "入参data的元素应为对象";
    if (std::string missing = missingText(item, "data", required); !missing.empty())
        return missing;
    for (const char *name : texts)
        if (!member(item, name).is_string())
            return std::string("data.") + name + "应为字符串";
    return {};
}

} // namespace

MatchServices::MatchServices(PlatformSimulator &simulator)
    : state(std::make_shared<State>())
{
    // The lambdas capture a copy of the shared pointer, so State lives as long as any installed
    // handler does.
    const std::shared_ptr<State> s = state;
    simulator.setHandler("3301A", guarded("3301A", [s](const Request &r) {
                             std::lock_guard lock(s->mutex);
                             const ordered_json &data = inputNode(r);
                             if (!data.is_array())
                                 return refusal("入参data应为数组");
                             // A batch of 101 items is refused; a batch of exactly 100 passes.
                             if (data.size() > MaxBatch)
                                 return refusal("目录对照批量上传每次不能超过100条");
                             for (const ordered_json &item : data)
                                 if (const std::string f
                                     = fault(item, {"fixmedins_hilist_id", "med_list_codg"},
                                             {"fixmedins_hilist_name", "list_type", "begndate"});
                                     !f.empty())
                                     return refusal(f);
                             // Reached only when every item has passed. A goods id repeated within
                             // one batch keeps the values of its last item.
                             for (const ordered_json &item : data) {
                                 const std::string gid = text(member(item, "fixmedins_hilist_id"));
                                 s->matches[gid] = text(member(item, "med_list_codg"));
                                 s->listTypes[gid] = text(member(item, "list_type"));
                             }
                             return accepted();
                         }));
    simulator.setHandler(
        "3302", guarded("3302", [s](const Request &r) {
            std::lock_guard lock(s->mutex);
            const ordered_json &data = inputNode(r);
            if (const std::string f
                = fault(data, {"fixmedins_code", "fixmedins_hilist_id", "list_type"}, {});
                !f.empty())
                return refusal(f);
            const std::string gid = text(member(data, "fixmedins_hilist_id"));
            const std::string listType = text(member(data, "list_type"));
            // With 0000 the removal goes by list type and is always accepted, even when no match
            // had that type.
            if (gid == "0000") {
                for (auto it = s->listTypes.begin(); it != s->listTypes.end();)
                    if (it->second == listType) {
                        s->matches.erase(it->first);
                        it = s->listTypes.erase(it);
                    } else {
                        ++it;
                    }
                return accepted();
            }
            // erase returns how many entries it removed. That is 0 for an unknown id, which is
            // refused.
            if (s->matches.erase(gid) == 0)
                return refusal("未查询到该目录对照信息：" + gid);
            s->listTypes.erase(gid);
            return accepted();
        }));
}

// Returns a copy taken under the lock, so a test can read it while handlers run.
std::map<std::string, std::string> MatchServices::matches() const
{
    std::lock_guard lock(state->mutex);
    return state->matches;
}

} // namespace htsys::sim
