// The platform's clearing and settlement-list services: clearing applications (3203) and
// their withdrawal (3204); fund settlement lists (4101A), their review state (4102) and
// their query (4103). Applications get an event id of the platform and lists a list id;
// each upload of a settlement's list is registered anew with a new list id. Any of them
// can be refused with a message until accepted again.
#pragma once

#include "SimSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace htsys::sim {

class ClearingServices : public RefusableServices
{
public:
    ClearingServices();
    // Answers 3203, 3204, 4101A, 4102 and 4103 on the simulator from now on; the handlers
    // stay installed after this object is gone.
    void install(PlatformSimulator &simulator);

    // A list the platform holds already (uploaded before the simulator started).
    void addList(const std::string &setlId, const std::string &listId, const std::string &psnNo,
                 const std::string &state = "0");

    // The event ids of the applications in force, oldest first.
    std::vector<std::string> applications() const;
    // The latest list id of a settlement, and its review state ("0" uploaded, else the
    // state last set); empty while none was uploaded.
    std::string listOf(const std::string &setlId) const;
    std::string stateOf(const std::string &setlId) const;
    // How many times a settlement's list was uploaded.
    int uploadsOf(const std::string &setlId) const;

private:
    struct State;
    std::shared_ptr<State> state;
};

} // namespace htsys::sim
