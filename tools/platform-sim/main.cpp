// htsys-platform-sim: runs the platform simulator on a loopback port until interrupted.
//   --port N        port to listen on (0, the default: a free port)
//   --key K         app key the requests must carry
//   --secret S      secret the signatures are made with
//   --state-file F  keeps the sign-ins in F across runs
//   --allow-gbk     accepts GBK request bodies (the plain character mode)
#include "PlatformSimulator.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: htsys-platform-sim [--port N] [--key K] [--secret S] "
                         "[--state-file FILE] [--allow-gbk]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    htsys::sim::PlatformSimulator simulator;
    int port = 0;
    std::string key = "sim-key";
    std::string secret = "sim-secret";
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--port" && hasValue)
            port = std::atoi(argv[++i]);
        else if (option == "--key" && hasValue)
            key = argv[++i];
        else if (option == "--secret" && hasValue)
            secret = argv[++i];
        else if (option == "--state-file" && hasValue) {
            if (!simulator.setStateFile(argv[++i])) {
                std::fprintf(stderr, "cannot read the state file %s\n", argv[i]);
                return 1;
            }
        } else if (option == "--allow-gbk")
            simulator.setRequireAscii(false);
        else
            return usage();
    }
    simulator.setCredentials(key, secret);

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
