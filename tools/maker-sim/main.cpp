// htsys-maker-sim: runs the stand-in of the maker's web and download servers on loopback ports
// until interrupted.
//   --web-port N        port of the web server (0, the default: a free port)
//   --download-port N   port of the download server (0: a free port)
//   --demo              serves the demo's files and drugs
//   --fail NAME:HOW     the file NAME is answered with html, empty, truncated or notfound
//                       (repeatable)
#include "MakerServer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void onSignal(int)
{
    stopRequested = 1;
}

int usage()
{
    std::fprintf(stderr, "usage: htsys-maker-sim [--web-port N] [--download-port N] [--demo] "
                         "[--fail NAME:html|empty|truncated|notfound]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    using htsys::sim::MakerServer;
    MakerServer server;
    int webPort = 0, downloadPort = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--web-port" && hasValue) {
            webPort = std::atoi(argv[++i]);
        } else if (option == "--download-port" && hasValue) {
            downloadPort = std::atoi(argv[++i]);
        } else if (option == "--demo") {
            server.installDemo();
        } else if (option == "--fail" && hasValue) {
            const std::string plan = argv[++i];
            const size_t colon = plan.rfind(':');
            if (colon == std::string::npos)
                return usage();
            const std::string how = plan.substr(colon + 1);
            MakerServer::FileFailure failure;
            if (how == "html")
                failure = MakerServer::FileFailure::HtmlPage;
            else if (how == "empty")
                failure = MakerServer::FileFailure::EmptyBody;
            else if (how == "truncated")
                failure = MakerServer::FileFailure::Truncated;
            else if (how == "notfound")
                failure = MakerServer::FileFailure::NotFound;
            else
                return usage();
            server.failFile(plan.substr(0, colon), failure);
        } else {
            return usage();
        }
    }
    if (!server.start(webPort, downloadPort)) {
        std::fprintf(stderr, "cannot listen\n");
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::printf("web address: %s\ndownload address: %s\n", server.webUrl().c_str(),
                server.downloadUrl().c_str());
    std::fflush(stdout);
    while (!stopRequested)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server.stop();
    return 0;
}
