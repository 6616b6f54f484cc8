// Runs the stand-in services on 127.0.0.1 so the whole program can be used on one machine:
//   quillbird-stand-ins [--port N] [--port-file FILE] [--access-token-lifetime SECONDS] [--reject-refreshes]
// Point the program at it with QUILLBIRD_SIGN_IN_BASE_URL (builds with test hooks). Ends on SIGINT or SIGTERM.
#include "fakes/sign_in_site.hpp"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

namespace {

std::atomic<bool> stop{false};

extern "C" void request_stop(int)
{
    stop = true;
}

}  // namespace

int main(int argc, char** argv)
{
    quillbird::fakes::SignInSiteOptions options;
    std::string port_file;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        const bool has_value = i + 1 < argc;
        if (flag == "--port" && has_value) {
            options.port = static_cast<std::uint16_t>(std::stoi(argv[++i]));
        } else if (flag == "--port-file" && has_value) {
            port_file = argv[++i];
        } else if (flag == "--access-token-lifetime" && has_value) {
            options.access_token_lifetime = std::stoull(argv[++i]);
        } else if (flag == "--reject-refreshes") {
            options.reject_refreshes = true;
        } else {
            std::cerr << "usage: quillbird-stand-ins [--port N] [--port-file FILE] [--access-token-lifetime S] "
                         "[--reject-refreshes]\n";
            return 2;
        }
    }
    std::signal(SIGINT, request_stop);
    std::signal(SIGTERM, request_stop);
    quillbird::fakes::SignInSite site(options);
    std::cout << "sign-in site: " << site.base_url() << std::endl;
    if (!port_file.empty()) {
        std::ofstream(port_file + ".tmp") << site.base_url() << '\n';
        std::rename((port_file + ".tmp").c_str(), port_file.c_str());
    }
    while (!stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}
