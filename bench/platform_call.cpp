// The cost of the call wrapper against bare HTTP: 1,000 requests through CallPlatform (with
// the day log and the local log) and 1,000 identical signed POSTs through a bare libcurl loop,
// both to one loopback simulator. Prints the ratio; the pause after each local log row is
// reported apart.
#include "PlatformSimulator.h"
#include "Signature.h"
#include "AppPaths.h"
#include "ModuleContext.h"
#include "SqliteStore.h"
#include "Envelope.h"
#include "PlatformCall.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <string>

using namespace htsys;
using Clock = std::chrono::steady_clock;

namespace {

const int requestCount = 1000;
const char key[] = "sim-key";
const char secret[] = "sim-secret";

size_t discard(char *, size_t size, size_t count, void *)
{
    return size * count;
}

// One POST signed as the transport signs it; a new handle per request, as the transport does
// unless keepAlive is given.
bool barePost(CURL *reused, const std::string &url, const std::string &body)
{
    using namespace ferrylink;
    CURL *c = reused ? reused : curl_easy_init();
    const SignAlgorithm algorithm = algorithmForSignType(signTypeOfBody(body));
    const std::string timestamp
        = std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count());
    static unsigned long counter = 0;
    const std::string nonce = "bench" + std::to_string(++counter);
    curl_slist *headers = nullptr;
    const std::string lines[] = {
        "Content-Type: application/json;charset=utf-8",
        "Expect:",
        std::string(header::Key) + ": " + key,
        std::string(header::Timestamp) + ": " + timestamp,
        std::string(header::Nonce) + ": " + nonce,
        std::string(header::SignType) + ": " + algorithmName(algorithm),
        std::string(header::Signature) + ": "
            + sign(algorithm, key, secret, timestamp, nonce, body),
    };
    for (const auto &line : lines)
        headers = curl_slist_append(headers, line.c_str());
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    const CURLcode code = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    if (!reused)
        curl_easy_cleanup(c);
    return code == CURLE_OK && status == 200;
}

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    AppPaths::setBaseDir(home.path());
    qputenv("HTSYS_HOME", home.path().toLocal8Bit());
    curl_global_init(CURL_GLOBAL_DEFAULT);

    sim::PlatformSimulator simulator;
    simulator.setInstitution("H33010000001");
    if (simulator.start() == 0) {
        std::fprintf(stderr, "the simulator could not listen\n");
        return 1;
    }
    ensureModuleLoaded(); // opens the local store in the temporary base folder
    ModuleContext &c = ctx();
    c.InstitutionCode = QStringLiteral("H33010000001");
    c.UnitName = QStringLiteral("城东诊所");
    c.InsuranceOperatorName = QStringLiteral("张三");
    c.PoolingAreaCode = QStringLiteral("330100");
    c.PlatformUrl = QString::fromStdString(simulator.baseUrl());
    c.PlatformKeyJson = QStringLiteral(R"({"key":"sim-key","secret":"sim-secret"})");
    c.InterfaceVersion = QStringLiteral("V1.0");
    c.ReceiverSysCode = QStringLiteral("FSI_LOCAL");
    c.SignType = QStringLiteral("SM3");
    c.SignInNo = QString::fromStdString(simulator.openSignIn("001"));

    const nlohmann::ordered_json input = {{"selinfo",
                                           {{"med_list_codg", "XA01ABD075A002010100483"},
                                            {"fixmedins_hilist_id", "G10001"},
                                            {"fixmedins_hilist_name", "阿莫西林胶囊"},
                                            {"sel_retn_cnt", 2},
                                            {"sel_retn_time", "2024-01-02 10:00:00"},
                                            {"prsc_dr_name", "王医生"}}}};
    // Warm up both paths (library load, first connection).
    QString answer;
    CallPlatform(QStringLiteral("3505"), QStringLiteral("001"), input, answer);
    const QByteArray body = BuildEnvelope(
        QStringLiteral("3505"), QStringLiteral("001"), c.SignInNo, NewMsgId(c.InstitutionCode),
        c.InstitutionCode, c.UnitName, c.InsuranceOperatorName, c.InterfaceVersion,
        c.ReceiverSysCode, c.SignType, c.PoolingAreaCode, c.PoolingAreaCode, 0, input);
    const std::string url = simulator.url("3505");
    const std::string request(body.constData(), size_t(body.size()));
    barePost(nullptr, url, request);

    int failures = 0;
    const auto pauseBefore = sqliteLogPauseTotal();
    auto start = Clock::now();
    for (int i = 0; i < requestCount; ++i) {
        if (CallPlatform(QStringLiteral("3505"), QStringLiteral("001"), input, answer) != 0
            || !parsePlatformReply(answer).succeeded())
            ++failures;
    }
    const auto wrapper = Clock::now() - start;
    const auto pause = sqliteLogPauseTotal() - pauseBefore;

    start = Clock::now();
    for (int i = 0; i < requestCount; ++i)
        if (!barePost(nullptr, url, request))
            ++failures;
    const auto bare = Clock::now() - start;

    CURL *keepAlive = curl_easy_init();
    start = Clock::now();
    for (int i = 0; i < requestCount; ++i)
        if (!barePost(keepAlive, url, request))
            ++failures;
    const auto bareKeepAlive = Clock::now() - start;
    curl_easy_cleanup(keepAlive);

    const double w = seconds(wrapper), p = seconds(pause), b = seconds(bare),
                 k = seconds(bareKeepAlive);
    std::printf("requests per loop:                         %d (failed: %d)\n", requestCount,
                failures);
    std::printf("CallPlatform with both logs:               %.3f s (%.3f ms per request)\n", w,
                w * 1000 / requestCount);
    std::printf("  of which the pause after each log row:   %.3f s (%.3f ms per request)\n", p,
                p * 1000 / requestCount);
    std::printf("bare libcurl, a new handle per request:    %.3f s (%.3f ms per request)\n", b,
                b * 1000 / requestCount);
    std::printf("bare libcurl, one kept-alive handle:       %.3f s (%.3f ms per request)\n", k,
                k * 1000 / requestCount);
    std::printf("ratio CallPlatform / bare:                 %.2f\n", w / b);
    std::printf("ratio without the log pause:               %.2f\n", (w - p) / b);
    std::printf("ratio CallPlatform / bare kept-alive:      %.2f\n", w / k);
    simulator.stop();
    resetModuleContext();
    curl_global_cleanup();
    return failures == 0 ? 0 : 2;
}
