// Test helpers around the platform simulator: libferrylink.so loaded from the build's
// bin folder and called the way the module calls it, and request envelopes the
// simulator accepts.
#pragma once

#include "PlatformSimulator.h"
#include "ferrylink.h"

#include <nlohmann/json.hpp>

#include <string>

namespace htsys::test {

class FerrylinkClient
{
public:
    FerrylinkClient();
    ~FerrylinkClient();
    FerrylinkClient(const FerrylinkClient &) = delete;
    FerrylinkClient &operator=(const FerrylinkClient &) = delete;

    bool loaded() const { return send != nullptr; }
    // Through ybjk's fixed reply buffer; entry is the buffer's text on entry (POST2: file name).
    std::string ybjk(const std::string &method, const std::string &keyJson, const std::string &url,
                     const std::string &request, const std::string &entry = {}) const;
    // Through ybjk_ex; the reply of any size.
    std::string ybjkEx(const std::string &method, const std::string &keyJson,
                       const std::string &url, const std::string &request,
                       const std::string &target = {}) const;
    int lastStatus() const { return status(); }

    ybjk_fn send = nullptr;
    ybjk_ex_fn sendEx = nullptr;
    ybjk_free_fn release = nullptr;
    ferrylink_last_status_fn status = nullptr;

private:
    void *handle = nullptr;
};

// {"key":..,"secret":..} as the module keeps it.
std::string simKeyJson(const std::string &key = "sim-key",
                       const std::string &secret = "sim-secret");

// The institution and operator of simEnvelope.
inline constexpr const char *SimInstitution = "H44010600001";
inline constexpr const char *SimOperator = "001";

// An envelope of SimInstitution and SimOperator: every member, a message id not used
// before in this process, sign_no empty for 9001 and "recer_admdvs" for 2601. The
// simulator accepts it when it serves SimInstitution, signNo is open for SimOperator and
// the input holds the transaction's node.
nlohmann::ordered_json simEnvelope(const std::string &infno, nlohmann::ordered_json input,
                                   const std::string &signNo);

// A simulator that serves SimInstitution, and an open sign-in of SimOperator there;
// envelope() makes the envelopes it accepts (with the transaction's node when no input
// is given).
class SimPeer
{
public:
    explicit SimPeer(sim::PlatformSimulator &simulator);
    nlohmann::ordered_json envelope(const std::string &infno,
                                    nlohmann::ordered_json input = nullptr) const;
    std::string signNo;
};

} // namespace htsys::test
