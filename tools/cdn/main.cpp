// velmora-cdn: serves a directory over HTTP for the demo and the downloader's tests. Binds
// 127.0.0.1 unless --host says otherwise; --port 0 picks a free port and prints it. A port in
// use is refused. SIGINT and SIGTERM stop it cleanly.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/core/flags.h"
#include "engine/core/log.h"
#include "tools/cdn/content_server.h"

int main(int argc, char** argv) {
    std::string dir, host = "127.0.0.1";
    int port = 8080;
    vel::Flags flags("velmora-cdn", "serves a folder over HTTP with byte ranges");
    flags.text("--dir", &dir, "DIR", "the folder to serve (the packs)").required();
    flags.integer("--port", &port, "N", "TCP port (default 8080, 0 = any free port)", 0, 65535);
    flags.text("--host", &host, "ADDR", "address to listen on (default 127.0.0.1)");
    if (auto rc = flags.parse(argc, argv)) return *rc;
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec))
        return flags.fail("--dir: there is no folder " + dir);
    // Block the stop signals in every thread; the main thread waits for them below.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    vel::cdn::ContentServer server;
    int bound = server.start(dir, host, port);
    if (bound <= 0) {
        vel::warnf(
            "velmora-cdn: cannot listen on {}:{}: the port is in use or the address is not one "
            "of this machine's",
            host, port);
        return 1;
    }
    vel::logf("[cdn]", "serving {} on http://{}:{}/", dir, host, bound);
    vel::logf("[cdn]", "port {}", bound);
    int sig = 0;
    sigwait(&set, &sig);
    server.stop();
    vel::logf("[cdn]", "stopped");
    return 0;
}
