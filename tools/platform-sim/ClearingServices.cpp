/*
 * Emulates the platform's clearing and settlement-list transactions over one shared State. install
 * turns each transaction number into a handler that locks State's mutex and hands the request's
 * input to one State method, whose answer is either a refusal or an accepted result. Applications
 * live in a vector of event ids and uploaded lists in a map keyed by setl_id. 4102 and 4103 only
 * find lists put there by 4101A or addList, and 3204 only ids issued by 3203. The accessors read
 * the same registers under the same mutex.
 */
#include "ClearingServices.h"

#include <map>
#include <mutex>

namespace htsys::sim {

using nlohmann::ordered_json;

namespace {

// One settlement's list: the latest list id, the person it was uploaded for, its review state ("0"
// after each upload) and its upload count.
struct SettlementList
{
    std::string listId, psnNo, state = "0";
    int uploads = 0;
};

// True only for exactly six ASCII digits, the "yyyyMM" shape of setlym, so "2024-3" or "20243a" is
// refused.
bool sixDigits(const std::string &text)
{
    if (text.size() != 6)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

struct ClearingServices::State
{
    mutable std::mutex mutex;
    std::vector<std::string> applications;       // event ids in force
    std::map<std::string, SettlementList> lists; // by setl_id
    // Shared by both id prefixes, so every "QS" or "QD" id takes the next number and no two ids
    // from one State share a number.
    unsigned long long counter = 0;

    std::string nextId(const char *prefix) { return numbered(prefix, ++counter, 10); }

    ordered_json apply(const ordered_json &data)
    {
        // Checks run in order and the first failure is the answer; nothing is recorded unless all
        // pass.
        if (!data.is_object())
            return refusal("输入参数data不能为空");
        if (text(member(data, "clr_type")).empty())
            return refusal("清算类别clr_type不能为空");
        if (!sixDigits(text(member(data, "setlym"))))
            return refusal("结算年月setlym格式错误：" + text(member(data, "setlym")));
        for (const char *name : {"begndate", "enddate"}) {
            // "yyyy-MM-dd" within the month applied for.
            const std::string date = text(member(data, name));
            const std::string month = text(member(data, "setlym"));
            // The year must equal setlym's first four characters and the month its last two: with
            // setlym "202403", "2024-03-31" passes and "2024-04-01" is refused naming begndate or
            // enddate.
            if (date.size() != 10 || date.compare(0, 4, month, 0, 4) != 0
                || date.compare(5, 2, month, 4, 2) != 0)
                return refusal(std::string("清算起止日期不在清算年月内：") + name);
        }
        const std::string id = nextId("QS");
        applications.push_back(id);
        return {{"output", {{"result", {{"clr_appy_evt_id", id}}}}}};
    }

    ordered_json withdraw(const ordered_json &data)
    {
        const std::string id = text(member(data, "clr_appy_evt_id"));
        // Ids come from the counter, so at most one entry matches; a second withdrawal of the same
        // id finds nothing and is refused.
        for (auto it = applications.begin(); it != applications.end(); ++it) {
            if (*it == id) {
                applications.erase(it);
                return accepted();
            }
        }
        return refusal("清算申请不存在或已撤销：" + id);
    }

    ordered_json upload(const ordered_json &input)
    {
        const ordered_json &setlinfo = member(input, "setlinfo");
        if (!setlinfo.is_object())
            return refusal("结算清单信息setlinfo不能为空");
        for (const char *name : {"setl_id", "mdtrt_id", "psn_no"})
            if (text(member(setlinfo, name)).empty())
                return refusal(std::string("结算清单信息缺少") + name);
        // Only the array type is checked; the contents of these arrays are neither read nor kept.
        for (const char *name : {"diseinfo", "opspdiseinfo", "oprninfo", "icuinfo", "bldinfo"})
            if (!member(input, name).is_array())
                return refusal(std::string(name) + "必须是数组");
        // operator[] creates the entry on the first upload; a later upload of the same setl_id
        // replaces the list id and person, resets the state to "0" and adds one to the count.
        SettlementList &list = lists[text(member(setlinfo, "setl_id"))];
        list.listId = nextId("QD");
        list.psnNo = text(member(setlinfo, "psn_no"));
        list.state.assign(1, '0');
        ++list.uploads;
        return {{"output", {{"setl_list_id", list.listId}}}};
    }

    ordered_json changeState(const ordered_json &data)
    {
        const ordered_json &info = member(data, "stastinfo");
        const std::string setlId = text(member(info, "setl_id"));
        const auto it = lists.find(setlId);
        if (it == lists.end())
            return refusal("未上传该结算的结算清单：" + setlId);
        const std::string state = text(member(info, "stas_type"));
        if (state.empty())
            return refusal("审核状态stas_type不能为空");
        // The person must match the one recorded at upload, so a state change for another person's
        // settlement is refused.
        if (text(member(info, "psn_no")) != it->second.psnNo)
            return refusal("人员编号与结算清单不符：" + text(member(info, "psn_no")));
        it->second.state = state;
        return accepted();
    }

    ordered_json query(const ordered_json &data) const
    {
        const std::string setlId = text(member(data, "setl_id"));
        const auto it = lists.find(setlId);
        if (it == lists.end())
            return refusal("未查询到结算清单：" + setlId);
        return {{"output",
                 {{"setlinfo",
                   {{"setl_list_id", it->second.listId},
                    {"setl_id", setlId},
                    {"psn_no", it->second.psnNo},
                    {"stas_type", it->second.state}}}}}};
    }
};

ClearingServices::ClearingServices()
    : state(std::make_shared<State>())
{}

void ClearingServices::install(PlatformSimulator &simulator)
{
    const std::shared_ptr<State> st = state;
    // Each handler keeps its own reference to State, so the registers outlive this object; every
    // request is served under the one mutex.
    auto handle = [this, st](const char *infno, auto serve) {
        return guarded(infno, [st, serve](const Request &request) {
            std::lock_guard lock(st->mutex);
            return serve(*st, request.input());
        });
    };
    simulator.setHandler("3203", handle("3203", [](State &s, const ordered_json &input) {
                             return s.apply(member(input, "data"));
                         }));
    simulator.setHandler("3204", handle("3204", [](State &s, const ordered_json &input) {
                             return s.withdraw(member(input, "data"));
                         }));
    simulator.setHandler("4101A", handle("4101A", [](State &s, const ordered_json &input) {
                             return s.upload(input);
                         }));
    simulator.setHandler("4102", handle("4102", [](State &s, const ordered_json &input) {
                             return s.changeState(member(input, "data"));
                         }));
    simulator.setHandler("4103", handle("4103", [](State &s, const ordered_json &input) {
                             return s.query(member(input, "data"));
                         }));
}

// Overwrites any list of that setl_id and sets its count to 1, as if it had been uploaded once.
void ClearingServices::addList(const std::string &setlId, const std::string &listId,
                               const std::string &psnNo, const std::string &stas)
{
    std::lock_guard lock(state->mutex);
    SettlementList &list = state->lists[setlId];
    list.listId = listId;
    list.psnNo = psnNo;
    list.state = stas;
    list.uploads = 1;
}

std::vector<std::string> ClearingServices::applications() const
{
    std::lock_guard lock(state->mutex);
    return state->applications;
}

std::string ClearingServices::listOf(const std::string &setlId) const
{
    std::lock_guard lock(state->mutex);
    const auto it = state->lists.find(setlId);
    return it == state->lists.end() ? std::string() : it->second.listId;
}

std::string ClearingServices::stateOf(const std::string &setlId) const
{
    std::lock_guard lock(state->mutex);
    const auto it = state->lists.find(setlId);
    return it == state->lists.end() ? std::string() : it->second.state;
}

int ClearingServices::uploadsOf(const std::string &setlId) const
{
    std::lock_guard lock(state->mutex);
    const auto it = state->lists.find(setlId);
    return it == state->lists.end() ? 0 : it->second.uploads;
}

} // namespace htsys::sim
