// The platform's service for the organisation's goods-to-catalogue matches: a batch of
// matches uploaded (3301A, at most 100, each naming its goods and catalogue code) and a
// match withdrawn (3302, one goods or, with "0000", every match of a list type). Matches
// are kept by goods id; any of the two can be refused.
#pragma once

#include "SimSupport.h"

#include <map>
#include <memory>
#include <string>

namespace htsys::sim {

class MatchServices : public RefusableServices
{
public:
    static constexpr std::size_t MaxBatch = 100;

    // Installs the handlers; they stay installed after this object is gone.
    explicit MatchServices(PlatformSimulator &simulator);

    // The matches the platform holds: goods id -> catalogue code.
    std::map<std::string, std::string> matches() const;

private:
    struct State;
    std::shared_ptr<State> state;
};

} // namespace htsys::sim
