// velmora-cdn: serves a directory over HTTP for the demo and the downloader's tests. Binds
// 127.0.0.1 unless --host says otherwise; --port 0 picks a free port and prints it. SIGINT and
// SIGTERM stop it cleanly.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/log.h"
#include "tools/cdn/content_server.h"

int main(int argc, char** argv) {
    std::string dir, host = "127.0.0.1";
    int port = 8080;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--dir" && i + 1 < argc) {
            dir = argv[++i];
        } else if (a == "--port" && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else if (a == "--host" && i + 1 < argc) {
            host = argv[++i];
        } else {
            dir.clear();
            break;
        }
    }
    if (dir.empty() || port < 0 || port > 65535) {
        std::fprintf(stderr, "usage: velmora-cdn --dir DIR [--port N (0 = any)] [--host ADDR]\n");
        return 2;
    }
    // Block the stop signals in every thread; the main thread waits for them below.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    vel::cdn::ContentServer server;
    int bound = server.start(dir, host, port);
    if (bound <= 0) {
        vel::warnf("velmora-cdn: cannot serve {} on {}:{}", dir, host, port);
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
