// The platform's answers to the person and service queries, from fixtures: two insured
// persons the person query 1101 knows by card, voucher or identity number (one with two
// enrolments and two identities, one with neither), their cumulative amounts (5206),
// three institutions found by type, name and code (1201), and canned answers of the
// treatment, department, practitioner, visit, settlement, fee, record, registration,
// designation, stay and referral queries.
#pragma once

#include "SimSupport.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace htsys::sim {

class PersonFixtures : public RefusableServices
{
public:
    // One insured person the platform knows.
    struct Person
    {
        std::string psnNo, name, certno;
        std::string cardNum, cardSn; // social security card: number and identification code
        std::string ecToken;         // electronic voucher
    };
    // 王小明: two enrolments (the first 310 of area 330102), two identities.
    static const Person &first();
    // 李华: no enrolment and no identity in the answer.
    static const Person &second();

    // Installs the handlers of 1101, 1201, 2001, 5101, 5102, 5201 to 5206 and 5301 to 5304.
    // They stay installed after this object is gone. (Refusals come from refuse(); transport
    // failures of the next request from PlatformSimulator::failNext.)
    explicit PersonFixtures(PlatformSimulator &simulator);

    // The 1101 answer of a person (the simulator fills the envelope members).
    static nlohmann::ordered_json personAnswer(const Person &person);
};

} // namespace htsys::sim
