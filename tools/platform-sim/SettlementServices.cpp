/*
 * Simulates the reversal of settlements. Settlements added through addSettlement are stored by
 * setl_id in a mutex-guarded State shared with the handlers that install registers. A shared
 * reverse lambda checks and records at most one reversal per settlement and builds the answer with
 * the amounts negated. 2103 and 2208 reverse by setl_id, each only for settlements made by its
 * paired transaction (2102 or 2207). 2601 finds the settlement by setl_id or msgid given as
 * omsgid, and otherwise accepts any earlier request the simulator recorded with that msgid.
 */
#include "SettlementServices.h"

#include "SimSupport.h"

#include <map>
#include <mutex>

namespace htsys::sim {

using nlohmann::ordered_json;

struct SettlementServices::State
{
    std::mutex mutex;
    std::map<std::string, Settlement> settlements; // by setl_id
    // Once a setl_id appears here, reverse refuses it again.
    std::map<std::string, std::string> reversals;  // setl_id -> reversal's setl_id
    unsigned long long counter = 0;
};

namespace {

// A member of an object as text (codes may come as numbers).
std::string field(const ordered_json &data, const char *name)
{
    return scalarText(member(data, name));
}

// An amount negated, as the platform writes amounts (a number with two decimals at most).
ordered_json negated(long long cents)
{
    // Converts hundredths to a JSON number: 1234 becomes -12.34.
    return double(-cents) / 100.0;
}

// The answer of a reversal: the settlement's amounts and fund parts negated.
ordered_json reversalAnswer(const Settlement &s, const std::string &reversalId,
                            const std::string &msgid, bool clinic)
{
    // The balance balc is the one amount not negated. A 2207 settlement uses the clinic key names
    // psn_part_amt and psn_cash_pay.
    ordered_json setl = {{"setl_id", reversalId},
                         {"mdtrt_id", s.mdtrtId},
                         {"psn_no", s.psnNo},
                         {"setl_time", localTime("%Y-%m-%d %H:%M:%S")},
                         {"medfee_sumamt", negated(s.medfeeSumamt)},
                         {"fulamt_ownpay_amt", negated(s.fulamtOwnpayAmt)},
                         {"overlmt_selfpay", negated(s.overlmtSelfpay)},
                         {"preselfpay_amt", negated(s.preselfpayAmt)},
                         {"inscp_scp_amt", negated(s.inscpScpAmt)},
                         {"act_pay_dedc", negated(s.actPayDedc)},
                         {"hifp_pay", negated(s.hifpPay)},
                         {"pool_prop_selfpay", negated(s.poolPropSelfpay)},
                         {"cvlserv_pay", negated(s.cvlservPay)},
                         {"hifes_pay", negated(s.hifesPay)},
                         {"hifmi_pay", negated(s.hifmiPay)},
                         {"hifob_pay", negated(s.hifobPay)},
                         {"maf_pay", negated(s.mafPay)},
                         {"oth_pay", negated(s.othPay)},
                         {"fund_pay_sumamt", negated(s.fundPaySumamt)},
                         {clinic ? "psn_part_amt" : "psn_pay", negated(s.psnPay)},
                         {"acct_pay", negated(s.acctPay)},
                         {clinic ? "psn_cash_pay" : "cash_payamt", negated(s.cashPayamt)},
                         {"balc", double(s.balc) / 100.0},
                         {"acct_mulaid_pay", negated(s.acctMulaidPay)},
                         {"medins_setl_id", msgid},
                         {"clr_optins", s.clrOptins},
                         {"clr_way", s.clrWay},
                         {"clr_type", s.clrType}};
    ordered_json detail = ordered_json::array();
    for (const FundPayment &f : s.funds)
        detail.push_back({{"fund_pay_type", f.type},
                          {"inscp_scp_amt", negated(f.inscpScpCents)},
                          {"crt_payb_lmt_amt", negated(f.crtPaybLmtCents)},
                          {"fund_payamt", negated(f.fundPayCents)},
                          {"fund_pay_type_name", f.name}});
    return {{"output", {{"setlinfo", setl}, {"setldetail", detail}}}};
}

} // namespace

SettlementServices::SettlementServices()
    : state(std::make_shared<State>())
{}

void SettlementServices::addSettlement(Settlement settlement)
{
    std::lock_guard lock(state->mutex);
    // A setl_id added again replaces the earlier settlement.
    state->settlements[settlement.setlId] = std::move(settlement);
}

std::string SettlementServices::reversalOf(const std::string &setlId) const
{
    std::lock_guard lock(state->mutex);
    const auto it = state->reversals.find(setlId);
    return it == state->reversals.end() ? std::string() : it->second;
}

void SettlementServices::install(PlatformSimulator &simulator)
{
    const std::shared_ptr<State> st = state;
    // Reverses the settlement once; made by another kind of transaction, unknown or
    // reversed already: refused.
    auto reverse = [st](const std::string &setlId, const std::string &psnNo,
                        const std::string &madeBy, const std::string &msgid) -> ordered_json {
        // Checks in order: existence, the making transaction when madeBy is given, the person when
        // psnNo is given, and an earlier reversal. Only after all pass is a CX number taken and
        // recorded.
        std::lock_guard lock(st->mutex);
        const auto it = st->settlements.find(setlId);
        if (setlId.empty() || it == st->settlements.end())
            return refusal("结算信息不存在：" + setlId);
        const Settlement &s = it->second;
        if (!madeBy.empty() && s.infno != madeBy)
            return refusal("该结算不是由" + madeBy + "交易办理的，不能用此交易撤销：" + setlId);
        if (!psnNo.empty() && psnNo != s.psnNo)
            return refusal("人员编号与结算记录不符：" + psnNo);
        if (st->reversals.count(setlId))
            return refusal("该结算已撤销，不能重复撤销：" + setlId);
        const std::string id = numbered("CX", ++st->counter, 12);
        st->reversals[setlId] = id;
        return reversalAnswer(s, id, msgid, s.infno == "2207");
    };
    simulator.setHandler("2103", [reverse](const Request &request) {
        const ordered_json &data = inputNode(request);
        return reverse(field(data, "setl_id"), field(data, "psn_no"), "2102",
                       field(request.json, "msgid"));
    });
    simulator.setHandler("2208", [reverse](const Request &request) {
        const ordered_json &data = inputNode(request);
        // 2208 needs psn_no, so its person check always runs; 2103 skips that check when psn_no is
        // empty.
        if (field(data, "psn_no").empty())
            return refusal("人员编号psn_no不能为空");
        return reverse(field(data, "setl_id"), field(data, "psn_no"), "2207",
                       field(request.json, "msgid"));
    });
    PlatformSimulator *sim = &simulator;
    simulator.setHandler("2601", [reverse, st, sim](const Request &request) -> ordered_json {
        const ordered_json &data = inputNode(request);
        const std::string omsgid = field(data, "omsgid");
        if (omsgid.empty())
            return refusal("原发送方报文ID omsgid不能为空");
        std::string setlId;
        {
            std::lock_guard lock(st->mutex);
            // Matches omsgid against setl_id or the stored msgid; when several match, the last in
            // setl_id order wins.
            for (const auto &[id, s] : st->settlements)
                if (id == omsgid || (!s.msgid.empty() && s.msgid == omsgid))
                    setlId = id;
        }
        // reverse takes the same non-recursive mutex, so it is called only after the block above
        // has released it.
        if (!setlId.empty())
            return reverse(setlId, field(data, "psn_no"), {}, field(request.json, "msgid"));
        // Any other transaction the platform has received and answered.
        for (const Request &earlier : sim->requests())
            if (earlier.number < request.number && field(earlier.json, "msgid") == omsgid)
                return accepted();
        return refusal("原交易不存在：" + omsgid);
    });
}

} // namespace htsys::sim
