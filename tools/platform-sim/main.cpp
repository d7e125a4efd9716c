// htsys-platform-sim: runs the platform simulator on a loopback port until interrupted.
//   --port N             port to listen on (0, the default: a free port)
//   --key K              app key the requests must carry
//   --secret-file F      the secret the signatures are made with, the first line of F;
//                        without it the environment's HTSYS_SIM_SECRET, else "sim-secret".
//                        Never on the command line, where every user of the machine sees it.
//   --institution CODE   an institution the platform serves (repeatable; at least one)
//   --state-file F       keeps the sign-ins in F across runs
//   --allow-gbk          accepts GBK request bodies (the plain character mode)
#include "PersonFixtures.h"
#include "PlatformSimulator.h"
#include "RecordServices.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: htsys-platform-sim --institution CODE [--institution CODE...] "
                         "[--port N] [--key K] [--secret-file FILE] [--state-file FILE] "
                         "[--allow-gbk]\n"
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
        } else if (option == "--allow-gbk")
            simulator.setRequireAscii(false);
        else
            return usage();
    }
    if (!institution)
        return usage();
    simulator.setCredentials(key, secret);
    // The persons and service answers of the demo.
    htsys::sim::PersonFixtures persons(simulator);
    // Departments, reports, records and chronic-disease filings.
    htsys::sim::RecordServices records(simulator);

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
