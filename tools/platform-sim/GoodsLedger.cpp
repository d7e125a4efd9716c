#include "GoodsLedger.h"

namespace htsys::sim {

using nlohmann::ordered_json;

namespace {

struct GoodsService
{
    const char *infno;
    const char *node;
    std::vector<const char *> required; // members that must be present and not empty
};

const std::vector<GoodsService> &goodsServices()
{
    static const std::vector<GoodsService> table = {
        {"3501", "invinfo", {"med_list_codg", "fixmedins_hilist_id", "fixmedins_bchno", "inv_cnt"}},
        {"3502", "invinfo", {"med_list_codg", "fixmedins_hilist_id", "inv_chg_type", "cnt"}},
        {"3503", "purcinfo", {"med_list_codg", "fixmedins_hilist_id", "purc_retn_cnt"}},
        {"3504", "purcinfo", {"med_list_codg", "fixmedins_hilist_id", "purc_retn_cnt"}},
        {"3505", "selinfo", {"med_list_codg", "fixmedins_hilist_id", "sel_retn_cnt"}},
        {"3506", "selinfo", {"med_list_codg", "fixmedins_hilist_id", "sel_retn_cnt"}},
        {"3507", "data", {"fixmedins_bchno", "inv_data_type"}},
    };
    return table;
}

const GoodsService *service(const std::string &infno)
{
    for (const GoodsService &s : goodsServices())
        if (infno == s.infno)
            return &s;
    return nullptr;
}

ordered_json refusal(const std::string &errMsg)
{
    return {{"infcode", -1}, {"err_msg", errMsg}};
}

} // namespace

bool GoodsLedger::handles(const std::string &infno)
{
    return service(infno) != nullptr;
}

ordered_json GoodsLedger::answer(const std::string &infno, const ordered_json &input)
{
    const GoodsService *s = service(infno);
    if (!s || !input.is_object() || !input.contains(s->node) || !input[s->node].is_object())
        return refusal(std::string("交易") + infno + "的入参input缺少商品节点");
    const ordered_json &line = input[s->node];
    for (const auto &[name, value] : line.items()) {
        if (!value.is_string())
            return refusal("商品节点" + std::string(s->node) + "的" + name + "应为字符串");
    }
    for (const char *name : s->required) {
        if (!line.contains(name) || line[name].get<std::string>().empty())
            return refusal("商品节点" + std::string(s->node) + "缺少" + name);
    }
    std::lock_guard lock(mutex);
    kept[infno].push_back(line);
    return ordered_json::object();
}

std::vector<ordered_json> GoodsLedger::lines(const std::string &infno) const
{
    std::lock_guard lock(mutex);
    const auto it = kept.find(infno);
    return it == kept.end() ? std::vector<ordered_json>() : it->second;
}

void GoodsLedger::clear()
{
    std::lock_guard lock(mutex);
    kept.clear();
}

} // namespace htsys::sim
