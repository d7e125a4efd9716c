// The provincial cross-region service's register of the institution's cross-region
// settlements: 1505 reconciles a batch of them (at most 2000) settlement by settlement, and
// 1812 hands out those not reconciled yet, a page of 100 at a time in the order of their data
// version, from the version asked on. Every request is checked for the members the service
// reads; a test refuses a transaction or its n-th request, and the simulator's failures
// (no answer after booking, garbage) apply as to any transaction.
#pragma once

#include "SimSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace htsys::sim {

// A cross-region settlement as the service keeps it; amounts in hundredths.
struct CrossRegionSettlement
{
    std::string setlSn, mdtrtSeq, psnNo, fixmedinsNo, senderMsgId;
    std::string mdtrtareaAdmdvs = "330000", insuplcAdmdvs = "440100", medType = "11";
    std::string day; // "yyyyMMdd", the settlement's day
    long long medfeeCents = 0, optinsPayCents = 0, psnCashpayCents = 0;
    long long version = 0; // loclDataVer; 0: the next one
    bool reconciled = false;
};

class CrossRegionServices : public RefusableServices
{
public:
    static constexpr std::size_t MaxBatch = 2000;
    static constexpr std::size_t PageSize = 100;

    // Installs 1505 and 1812 on the simulator (in place of any earlier answers); they stay
    // installed after this object is gone.
    explicit CrossRegionServices(PlatformSimulator &simulator);
    void add(CrossRegionSettlement settlement);
    // The settlement ids reconciled so far (matched by 1505), in order.
    std::vector<std::string> reconciled() const;
    // The number of records of each 1505 request, in order of arrival.
    std::vector<std::size_t> batchSizes() const;

private:
    struct State;
    std::shared_ptr<State> state;
};

} // namespace htsys::sim
