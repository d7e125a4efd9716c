// htsys-platform-sim: runs the platform simulator on a loopback port until interrupted.
//   --port N             port to listen on (0, the default: a free port)
//   --key K              app key the requests must carry
//   --secret-file F      the secret the signatures are made with, the first line of F;
//                        without it the environment's HTSYS_SIM_SECRET, else "sim-secret".
//                        Never on the command line, where every user of the machine sees it.
//   --institution CODE   an institution the platform serves (repeatable; at least one)
//   --state-file F       keeps the sign-ins in F across runs
//   --allow-gbk          accepts GBK request bodies (the plain character mode)
//   --catalogues         serves generated catalogue version files (three per catalogue)
//                        and pages of the paged catalogue queries
//   --fail-line T:N:HOW  the N-th request of transaction T fails: close (done, then the
//                        connection closed without an answer), reset, truncated, refuse
//                        (repeatable)
#include "ClearingServices.h"
#include "MatchServices.h"
#include "PersonFixtures.h"
#include "PlatformSimulator.h"
#include "ReconciliationServices.h"
#include "RecordServices.h"
#include "SimCatalogues.h"
#include "SimSupport.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: htsys-platform-sim --institution CODE [--institution CODE...] "
                         "[--port N] [--key K] [--secret-file FILE] [--state-file FILE] "
                         "[--allow-gbk] [--catalogues] [--fail-line T:N:HOW]\n"
                         "The secret comes from --secret-file or HTSYS_SIM_SECRET.\n");
    return 2;
}

std::optional<std::string> firstLine(const char *path)
{
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line))
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// "3505:2:close": the second 3505 from now on is done and gets no answer.
bool planFailure(htsys::sim::PlatformSimulator &simulator, const std::string &plan)
{
    using Failure = htsys::sim::PlatformSimulator::Failure;
    const size_t first = plan.find(':');
    const size_t second = plan.find(':', first == std::string::npos ? 0 : first + 1);
    if (first == std::string::npos || second == std::string::npos)
        return false;
    const std::string how = plan.substr(second + 1);
    const int line = std::atoi(plan.substr(first + 1, second - first - 1).c_str());
    Failure failure;
    if (how == "close")
        failure = Failure::Close;
    else if (how == "reset")
        failure = Failure::Reset;
    else if (how == "truncated")
        failure = Failure::NotJsonTruncated;
    else if (how == "refuse")
        failure = Failure::Refuse;
    else
        return false;
    if (line < 1)
        return false;
    simulator.failLine(plan.substr(0, first), line, failure);
    return true;
}

// A day as "yyyy-MM-dd", days from today (local time).
std::string day(int offset)
{
    return htsys::sim::localTime("%Y-%m-%d", std::chrono::system_clock::now()
                                                 + std::chrono::hours(24 * offset));
}

// The demo clinic's settlements as the centre keeps them: yesterday's agree with the
// clinic's; today the centre also has a settlement the clinic lacks.
void installDemoCentre(htsys::sim::PlatformSimulator &simulator)
{
    htsys::sim::ReconciliationServices centre;
    const std::string yesterday = day(-1), today = day(0);
    centre.addSettlement({"YJS0001", "YMD0001", "33000000000000001", "H33010500001202501000001",
                          "310", "11", "330105", yesterday, 3000, 2000, 500});
    centre.addSettlement({"YJS0002", "YMD0002", "33000000000000002", "H33010500001202501000002",
                          "390", "11", "330105", yesterday, 1200, 600, 0});
    centre.addSettlement({"JS0001", "MD0001", "33000000000000001", "H33010500001202501010001",
                          "310", "11", "330105", today, 5860, 3600, 1000});
    centre.addSettlement({"JS0002", "MD0002", "33000000000000002", "H33010500001202501010002",
                          "390", "11", "330105", today, 2600, 0, 0});
    centre.addSettlement({"JS0003", "MD0003", "33000000000000003", "H33010500001202501010003",
                          "310", "11", "330105", today, 4500, 3000, 0});
    centre.install(simulator);
}

} // namespace

int main(int argc, char **argv)
{
    htsys::sim::PlatformSimulator simulator;
    int port = 0;
    std::string key = "sim-key";
    std::string secret = "sim-secret";
    if (const char *fromEnvironment = std::getenv("HTSYS_SIM_SECRET");
        fromEnvironment && *fromEnvironment)
        secret = fromEnvironment;
    bool institution = false;
    std::unique_ptr<htsys::sim::CatalogueService> catalogues;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--port" && hasValue)
            port = std::atoi(argv[++i]);
        else if (option == "--key" && hasValue)
            key = argv[++i];
        else if (option == "--secret-file" && hasValue) {
            const auto line = firstLine(argv[++i]);
            if (!line || line->empty()) {
                std::fprintf(stderr, "cannot read a secret from %s\n", argv[i]);
                return 1;
            }
            secret = *line;
        } else if (option == "--institution" && hasValue) {
            simulator.addInstitution(argv[++i]);
            institution = true;
        } else if (option == "--state-file" && hasValue) {
            if (!simulator.setStateFile(argv[++i])) {
                std::fprintf(stderr, "cannot read the state file %s\n", argv[i]);
                return 1;
            }
        } else if (option == "--fail-line" && hasValue) {
            if (!planFailure(simulator, argv[++i]))
                return usage();
        } else if (option == "--allow-gbk") {
            simulator.setRequireAscii(false);
        } else if (option == "--catalogues") {
            catalogues = std::make_unique<htsys::sim::CatalogueService>(simulator);
            catalogues->fillForDemonstration(3, 400, 1500);
        } else {
            return usage();
        }
    }
    if (!institution)
        return usage();
    simulator.setCredentials(key, secret);
    // The persons and service answers of the demo.
    htsys::sim::PersonFixtures persons(simulator);
    // Clearing applications and fund settlement lists.
    htsys::sim::ClearingServices clearing;
    clearing.install(simulator);
    installDemoCentre(simulator);
    // Departments, reports, records and chronic-disease filings.
    htsys::sim::RecordServices records(simulator);
    // The organisation's goods-to-catalogue matches.
    htsys::sim::MatchServices matches(simulator);

    // Block the stop signals before the server threads start, then wait for one.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    if (simulator.start(port) == 0) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("listening on http://127.0.0.1:%d\n", simulator.port());
    std::printf("platform address: %s\n", simulator.baseUrl().c_str());
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    simulator.stop();
    return 0;
}
