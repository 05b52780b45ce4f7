// velmora-server: see --help.
#include <csignal>
#include <cstdio>

#include "engine/core/log.h"
#include "server/game_server.h"

namespace {
std::atomic<bool> g_stop{false};
// Sets a flag and nothing more, as little else is allowed in a signal handler; run sees it and
// shuts down.
void on_signal(int) {
    g_stop.store(true);
}
}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    vel::server::ServerConfig cfg;
    std::string err = vel::server::parse_config(args, cfg);
    // Tested before err, so a request for help exits with 0 even if parsing also reported an
    // error.
    if (cfg.show_help) {
        std::fputs(vel::server::server_help_text(), stdout);
        return 0;
    }
    if (!err.empty()) {
        std::fprintf(stderr, "velmora-server: %s\n", err.c_str());
        return 2;
    }
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // Otherwise writing to a closed socket could end the process instead of returning EPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    auto server = vel::server::GameServer::create(cfg, &err);
    if (!server) {
        std::fprintf(stderr, "velmora-server: %s\n", err.c_str());
        return 1;
    }
    server->run(g_stop);
    return 0;
}
