// The platform's answers to the person and service queries, from fixtures: two insured
// persons the person query 1101 knows by card, voucher or identity number (one with two
// enrolments and two identities, one with neither), their cumulative amounts (5206),
// three institutions found by type, name and code (1201), and canned answers of the
// treatment, department, practitioner, visit, settlement, fee, record, registration,
// designation, stay and referral queries.
#pragma once

#include "PlatformSimulator.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace htsys::sim {

class PersonFixtures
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
    // They stay installed after this object is gone.
    explicit PersonFixtures(PlatformSimulator &simulator);

    // The transaction's requests are refused with err_msg until accepted again. (Transport
    // failures of the next request: PlatformSimulator::failNext.)
    void refuse(const std::string &infno, const std::string &errMsg);
    void accept(const std::string &infno);

    // The 1101 answer of a person (the simulator fills the envelope members).
    static nlohmann::ordered_json personAnswer(const Person &person);

private:
    struct State;
    std::shared_ptr<State> state;
};

} // namespace htsys::sim
