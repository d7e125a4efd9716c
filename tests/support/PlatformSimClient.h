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

// An envelope the simulator accepts for the transaction: every member, sign_no empty
// for 9001 and "recer_admdvs" for 2601.
nlohmann::ordered_json simEnvelope(const std::string &infno,
                                   nlohmann::ordered_json input = nlohmann::ordered_json::object(),
                                   const std::string &signNo = "1001");

} // namespace htsys::test
