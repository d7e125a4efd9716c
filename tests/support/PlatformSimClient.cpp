/*
 * Drives libferrylink.so from tests the way the module does, and builds request envelopes for the
 * platform simulator. FerrylinkClient opens the library once and resolves its four entry points.
 * ybjk passes mutable NUL-terminated copies of its arguments and a fixed-size reply buffer
 * preloaded with the entry text. ybjkEx takes a reply that the library allocates and hands it back
 * through ybjk_free. simEnvelope stamps each envelope with the local time and a rotating message
 * id, and SimPeer stamps the sign number it opened on every envelope it builds.
 */
#include "support/PlatformSimClient.h"

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

namespace htsys::test {

FerrylinkClient::FerrylinkClient()
{
    // RTLD_NOW resolves every symbol at load, so an unresolved dependency fails here rather than
    // at the first call; on failure every entry point stays null and loaded() answers false.
    handle = dlopen(HTSYS_BINARY_DIR "/bin/libferrylink.so", RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return;
    send = reinterpret_cast<ybjk_fn>(dlsym(handle, "ybjk"));
    sendEx = reinterpret_cast<ybjk_ex_fn>(dlsym(handle, "ybjk_ex"));
    release = reinterpret_cast<ybjk_free_fn>(dlsym(handle, "ybjk_free"));
    status = reinterpret_cast<ferrylink_last_status_fn>(dlsym(handle, "ferrylink_last_status"));
}

FerrylinkClient::~FerrylinkClient()
{
    if (handle)
        dlclose(handle);
}

std::string FerrylinkClient::ybjk(const std::string &method, const std::string &keyJson,
                                  const std::string &url, const std::string &request,
                                  const std::string &entry) const
{
    // The five buffers as the module hands them over.
    std::vector<char> m(method.begin(), method.end());
    std::vector<char> k(keyJson.begin(), keyJson.end());
    std::vector<char> u(url.begin(), url.end());
    std::vector<char> r(request.begin(), request.end());
    // Zero-filled, so the entry text copied in without a terminator still ends in a NUL, and the
    // reply is read up to its first NUL.
    std::vector<char> reply(FERRYLINK_REPLY_BUFFER_SIZE, '\0');
    m.push_back('\0');
    k.push_back('\0');
    u.push_back('\0');
    r.push_back('\0');
    entry.copy(reply.data(), entry.size());
    send(m.data(), k.data(), u.data(), r.data(), reply.data());
    return std::string(reply.data());
}

std::string FerrylinkClient::ybjkEx(const std::string &method, const std::string &keyJson,
                                    const std::string &url, const std::string &request,
                                    const std::string &target) const
{
    char *reply = nullptr;
    const long long size = sendEx(method.c_str(), keyJson.c_str(), url.c_str(), request.c_str(),
                                  target.c_str(), &reply);
    // A negative size or a null reply gives empty text; otherwise exactly size bytes are copied,
    // embedded NULs included, before the buffer goes back to the library.
    std::string text
        = size >= 0 && reply ? std::string(reply, static_cast<size_t>(size)) : std::string();
    release(reply);
    return text;
}

std::string simKeyJson(const std::string &key, const std::string &secret)
{
    return nlohmann::json{{"key", key}, {"secret", secret}}.dump();
}

nlohmann::ordered_json simEnvelope(const std::string &infno, nlohmann::ordered_json input,
                                   const std::string &signNo)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[16];
    char time[24];
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
    std::strftime(time, sizeof time, "%Y-%m-%d %H:%M:%S", &local);
    // The 901 suffixes in turn: ids repeat only after 901 envelopes in one second.
    static std::atomic<unsigned> counter{0};
    char suffix[8];
    // Suffixes run from 100 to 1000, padded to four digits: counter 0 gives "0100", counter 900
    // gives "1000", and counter 901 gives "0100" again.
    std::snprintf(suffix, sizeof suffix, "%04u", 100 + counter++ % 901);
    const std::string code = SimInstitution;
    nlohmann::ordered_json e;
    e["infno"] = infno;
    // The message id is the institution code, then the 14-digit stamp, then the 4-digit suffix.
    e["msgid"] = code + stamp + suffix;
    e["mdtrtarea_admvs"] = "440106";
    e["insuplc_admdvs"] = "440106";
    e["recer_sys_code"] = "FSI_LOCAL";
    e["dev_no"] = "";
    e["dev_safe_info"] = "";
    e["cainfo"] = "";
    e["signtype"] = "SM3";
    e["infver"] = "V1.0";
    e["opter_type"] = "1";
    e["opter"] = SimOperator;
    e["opter_name"] = "张三";
    e["inf_time"] = time;
    e["fixmedins_code"] = code;
    e["fixmedins_name"] = "测试诊所";
    e["fixmedins_soft_fcty"] = "htsys";
    if (infno == "2601")
        e["recer_admdvs"] = "MBS_LOCAL";
    e["sign_no"] = infno == "9001" ? std::string() : signNo;
    e["input"] = std::move(input);
    return e;
}

SimPeer::SimPeer(sim::PlatformSimulator &simulator)
{
    simulator.setInstitution(SimInstitution);
    signNo = simulator.openSignIn(SimOperator);
}

nlohmann::ordered_json SimPeer::envelope(const std::string &infno,
                                         nlohmann::ordered_json input) const
{
    // With no input given, each simulator transaction row of this infno that names a non-empty
    // input node adds an empty object under that node; rows without a node add nothing.
    if (input.is_null()) {
        input = nlohmann::ordered_json::object();
        for (const sim::Transaction &row : sim::PlatformSimulator::transactions()) {
            if (row.infno == infno && row.inputNode && !row.inputNode->empty())
                input[*row.inputNode] = nlohmann::ordered_json::object();
        }
        // operator[] creates the nested signin object, so the 9001 input carries the operator's
        // number.
        if (infno == "9001")
            input["signin"]["opter_no"] = SimOperator;
    }
    return simEnvelope(infno, std::move(input), signNo);
}

} // namespace htsys::test
