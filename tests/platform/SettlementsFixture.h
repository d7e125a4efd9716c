// The platform's side of tests/fixtures/settlements.sql: S001 (a pharmacy sale of P001, made
// by 2102) and S002 (an outpatient visit of P002, made by 2207), as the simulator settled them.
#pragma once

#include "SettlementServices.h"

namespace htsys::test {

inline sim::Settlement platformSettlement(const char *setlId, const char *psnNo, const char *madeBy,
                                          long long total, long long fund, long long cash)
{
    sim::Settlement s;
    s.setlId = setlId;
    s.psnNo = psnNo;
    s.mdtrtId = std::string("M") + (setlId + 1);
    s.infno = madeBy;
    s.clrOptins = "33010099"; // longer than the six characters kept
    s.medfeeSumamt = total;
    s.fundPaySumamt = fund;
    s.hifpPay = fund;
    s.cashPayamt = cash;
    s.psnPay = cash;
    s.balc = 50000;
    s.funds = {{"310100", "职工基本医疗保险统筹基金", total - cash, 0, fund}};
    return s;
}

// Settlement services that know S001 and S002 and have reversed nothing, installed.
inline sim::SettlementServices installFixtureSettlements(sim::PlatformSimulator &simulator)
{
    sim::SettlementServices services;
    services.addSettlement(platformSettlement("S001", "P001", "2102", 10010, 7005, 3005));
    services.addSettlement(platformSettlement("S002", "P002", "2207", 5020, 5010, 10));
    services.install(simulator);
    return services;
}

} // namespace htsys::test
