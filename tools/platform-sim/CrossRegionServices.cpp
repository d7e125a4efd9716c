/*
 * Emulates the provincial cross-region services 1505 and 1812 over a register of settlements
 * filled by add. 1505 checks the whole batch first, and only then locks the register, records the
 * batch size and marks each settlement it matches as reconciled. 1812 lists the institution's
 * unreconciled settlements in a day range above a data version, so settlements reconciled through
 * 1505 drop out of later 1812 pages. The reconciled ids and batch sizes are kept for the tests to
 * read.
 */
#include "CrossRegionServices.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace htsys::sim {

using nlohmann::ordered_json;

struct CrossRegionServices::State
{
    std::mutex mutex;
    std::vector<CrossRegionSettlement> settlements;
    std::vector<std::string> reconciled;
    std::vector<std::size_t> batches;
    long long lastVersion = 0;
};

namespace {

// The envelope's insured area of the provincial services.
std::string notProvincial(const Request &request)
{
    // Empty when the envelope names area "330000"; otherwise the message used to refuse the
    // request.
    const std::string area = text(member(request.json, "insuplc_admdvs"));
    return area == "330000" ? std::string()
                            : "省级跨区服务的参保地insuplc_admdvs应为330000：" + area;
}

// Hundredths as a decimal with two places: -1234 gives "-12.34" and 5 gives "0.05".
std::string amountText(long long cents)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%s%lld.%02lld", cents < 0 ? "-" : "",
                  (cents < 0 ? -cents : cents) / 100, (cents < 0 ? -cents : cents) % 100);
    return buffer;
}

// Milliseconds since 1970 of noon of the day ("yyyyMMdd"), the platform's local time (UTC+8).
long long noonOf(const std::string &day)
{
    // Assumes an eight-digit day; the caller checks its settlements' days with isDay only for the
    // request's range.
    const int y = std::stoi(day.substr(0, 4)), m = std::stoi(day.substr(4, 2)),
              d = std::stoi(day.substr(6, 2));
    // Days from the civil date (Howard Hinnant's algorithm).
    const int yy = y - (m <= 2);
    const int era = (yy >= 0 ? yy : yy - 399) / 400;
    const unsigned yoe = unsigned(yy - era * 400);
    const unsigned doy = unsigned((153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1);
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long long days = era * 146097LL + doe - 719468;
    // 04:00 UTC is 12:00 at UTC+8. Example: "19700101" gives yy 1969, era 4, yoe 369, doy 306, doe
    // 135080, days 0, so the result is 14400000.
    return (days * 86400 + 4 * 3600) * 1000; // 12:00 at UTC+8
}

bool isDay(const std::string &text)
{
    return text.size() == 8 && std::all_of(text.begin(), text.end(), ::isdigit);
}

// The members 1505 requires as strings in every record; any other member passes unchecked.
const char *const RecordMembers[] = {"mdtrtareaAdmdvs", "insuplcAdmdvs", "fixmedinsNo",
                                     "psnNo",           "medfeeSumamt",  "optinsPaySumamt",
                                     "mdtrtSetlTime",   "trnsType",      "mdtrtSeq",
                                     "setlSn"};

} // namespace

CrossRegionServices::CrossRegionServices(PlatformSimulator &simulator)
    : state(std::make_shared<State>())
{
    const std::shared_ptr<State> s = state;
    simulator.setHandler("1505", guarded("1505", [s](const Request &r) {
        if (const std::string fault = notProvincial(r); !fault.empty())
            return refusal(fault);
        const ordered_json &data = inputNode(r);
        if (!data.is_array())
            return refusal("入参data应为数组");
        if (data.size() > MaxBatch)
            return refusal("每批对账数据不能超过2000条");
        for (const ordered_json &record : data) {
            if (!record.is_object())
                return refusal("对账数据应为对象");
            for (const char *name : RecordMembers)
                if (!member(record, name).is_string())
                    return refusal(std::string("对账数据") + name + "应为字符串");
        }
        // Reached only when every record passed, so a refused batch leaves no trace in batchSizes
        // or the register.
        std::lock_guard lock(s->mutex);
        s->batches.push_back(data.size());
        ordered_json results = ordered_json::array();
        for (const ordered_json &record : data) {
            const std::string id = text(member(record, "setlSn"));
            auto it = std::find_if(s->settlements.begin(), s->settlements.end(),
                                   [&](const CrossRegionSettlement &c) { return c.setlSn == id; });
            std::string flag = "1", message;
            if (it == s->settlements.end()) {
                flag = "0";
                message = "中心无此结算";
            } else if (text(member(record, "medfeeSumamt")) != amountText(it->medfeeCents)) {
                flag = "0";
                message = "费用总额不符：中心" + amountText(it->medfeeCents);
            } else if (!it->reconciled) {
                it->reconciled = true;
                s->reconciled.push_back(id);
            }
            results.push_back({{"setlSn", id}, {"succFlag", flag}, {"prmmsg", message}});
        }
        return accepted({{"data", results}});
    }));
    simulator.setHandler("1812", guarded("1812", [s](const Request &r) {
        if (const std::string fault = notProvincial(r); !fault.empty())
            return refusal(fault);
        const ordered_json &data = inputNode(r);
        if (const std::string fault
            = missingText(data, "data", {"locldataver", "fixmedinsno", "begndate", "enddate"});
            !fault.empty())
            return refusal(fault);
        const std::string begin = text(member(data, "begndate")),
                          end = text(member(data, "enddate"));
        // The days are compared as text below; with eight digits each, text order equals date
        // order.
        if (!isDay(begin) || !isDay(end))
            return refusal("begndate、enddate应为yyyyMMdd");
        long long from = 0;
        try {
            from = std::stoll(text(member(data, "locldataver")));
        } catch (...) {
            return refusal("locldataver应为数字");
        }
        const std::string institution = text(member(data, "fixmedinsno"));
        std::lock_guard lock(s->mutex);
        std::vector<const CrossRegionSettlement *> due;
        for (const CrossRegionSettlement &c : s->settlements)
            if (!c.reconciled && c.fixmedinsNo == institution && c.day >= begin && c.day <= end
                && c.version > from)
                due.push_back(&c);
        // Ascending versions, so the last record's loclDataVer is what the next request passes as
        // locldataver to get the following page.
        std::sort(due.begin(), due.end(),
                  [](const auto *a, const auto *b) { return a->version < b->version; });
        // No settlement due is answered with a null data member rather than an empty array.
        if (due.empty())
            return accepted({{"data", nullptr}});
        ordered_json page = ordered_json::array();
        for (std::size_t i = 0; i < due.size() && i < PageSize; ++i) {
            const CrossRegionSettlement &c = *due[i];
            page.push_back({{"mdtrtareaAdmdvs", c.mdtrtareaAdmdvs},
                            {"insuplcAdmdvs", c.insuplcAdmdvs},
                            {"fixmedinsNo", c.fixmedinsNo},
                            {"psnNo", c.psnNo},
                            {"medfeeSumamt", double(c.medfeeCents) / 100},
                            {"optinsPaySumamt", double(c.optinsPayCents) / 100},
                            {"psnCashpay", double(c.psnCashpayCents) / 100},
                            {"mdtrtSetlTime", noonOf(c.day)},
                            {"trnsType", c.medfeeCents > 0 ? "1" : "-1"},
                            {"mdtrtSeq", c.mdtrtSeq},
                            {"setlSn", c.setlSn},
                            {"senderMsgId", c.senderMsgId},
                            {"medType", c.medType},
                            {"loclDataVer", c.version}});
        }
        return accepted({{"data", page}});
    }));
}

void CrossRegionServices::add(CrossRegionSettlement settlement)
{
    std::lock_guard lock(state->mutex);
    // Version 0 takes the next after the highest seen: after versions 5 and then 3, an added 0
    // gets 6.
    if (settlement.version == 0)
        settlement.version = state->lastVersion + 1;
    state->lastVersion = std::max(state->lastVersion, settlement.version);
    state->settlements.push_back(std::move(settlement));
}

std::vector<std::string> CrossRegionServices::reconciled() const
{
    std::lock_guard lock(state->mutex);
    return state->reconciled;
}

std::vector<std::size_t> CrossRegionServices::batchSizes() const
{
    std::lock_guard lock(state->mutex);
    return state->batches;
}

} // namespace htsys::sim
