// Runs one download in a process of its own, so that tests can kill it mid-pack or run it
// under a file-size limit (a full disk). Usage: download_child CDN MANIFEST [FSIZE_LIMIT].
// Prints "<phase>|<error>" when the run ends.
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

#include "engine/core/json.h"
#include "engine/os/files.h"
#include "game/launcher/downloader.h"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    if (argc > 3) {
        // Writes past the limit fail with EFBIG instead of killing the process.
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim{rlim_t(std::atoll(argv[3])), rlim_t(std::atoll(argv[3]))};
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    auto text = vel::os::read_file(argv[2]);
    if (!text) return 2;
    vel::Downloader d;
    d.cdn = argv[1];
    d.retry_pause = 0.01;
    d.stall_timeout = 2;
    if (d.plan(vel::parse_json(*text)) < 0) return 3;
    if (!d.start()) return 4;
    d.wait();
    auto s = d.published();
    std::printf("%s|%s\n", s.phase.c_str(), s.error.c_str());
    return 0;
}
