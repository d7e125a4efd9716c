// The platform's register of settlements and the services that reverse them: 2103
// (pharmacy settlements made by 2102), 2208 (outpatient settlements made by 2207) and 2601
// (any earlier transaction by its message id). A reversal answers with "setlinfo" and
// "setldetail", the settlement's amounts and fund parts negated; a settlement is reversed
// once, and an unknown or already reversed one is refused as the platform refuses it.
#pragma once

#include "PlatformSimulator.h"

#include <memory>
#include <string>
#include <vector>

namespace htsys::sim {

struct FundPayment
{
    std::string type; // fund_pay_type
    std::string name; // fund_pay_type_name
    long long inscpScpCents = 0, crtPaybLmtCents = 0, fundPayCents = 0;
};

// A settlement as the platform keeps it; amounts in hundredths.
struct Settlement
{
    std::string setlId, mdtrtId, psnNo;
    std::string infno = "2102"; // the transaction that made it: "2102" pharmacy, "2207" clinic
    std::string msgid;          // the message id that made it (2601 finds it by this too)
    std::string clrOptins = "330100", clrWay = "1", clrType = "11";
    long long medfeeSumamt = 0, fulamtOwnpayAmt = 0, overlmtSelfpay = 0, preselfpayAmt = 0;
    long long inscpScpAmt = 0, actPayDedc = 0, hifpPay = 0, poolPropSelfpay = 0;
    long long cvlservPay = 0, hifesPay = 0, hifmiPay = 0, hifobPay = 0, mafPay = 0, othPay = 0;
    long long fundPaySumamt = 0, psnPay = 0, acctPay = 0, cashPayamt = 0, balc = 0;
    long long acctMulaidPay = 0;
    std::vector<FundPayment> funds;
};

class SettlementServices
{
public:
    SettlementServices();
    void addSettlement(Settlement settlement);
    // Answers 2103, 2208 and 2601 on the simulator from now on.
    void install(PlatformSimulator &simulator);
    // The id of the reversal of a settlement; empty while it is not reversed.
    std::string reversalOf(const std::string &setlId) const;

private:
    struct State;
    std::shared_ptr<State> state;
};

} // namespace htsys::sim
