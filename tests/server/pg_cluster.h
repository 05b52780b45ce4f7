#pragma once
// A real PostgreSQL for a test: initdb into a scratch folder, the server on a Unix socket in
// that folder (no TCP port), stopped and removed at the end. PostgreSQL refuses to run as root,
// so under root its programs run as the "postgres" user, which gets the folder. `available()`
// is false when the programs are not installed; the tests then skip with one line.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vel::test {

class PgCluster {
  public:
    PgCluster() {
        namespace fs = std::filesystem;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator("/usr/lib/postgresql", ec))
            if (fs::exists(e.path() / "bin" / "initdb")) bin_ = (e.path() / "bin").string();
        if (bin_.empty()) return;
        char tmpl[] = "/tmp/velmora-pg-XXXXXX";
        if (!mkdtemp(tmpl)) return;
        dir_ = tmpl;
        std::string as;
        if (geteuid() == 0) {
            passwd* pw = getpwnam("postgres");
            if (!pw || chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) return;
            as = "runuser -u postgres -- ";
        }
        // The server's own user writes its log, so the log file is its to create.
        std::string log = dir_ + "/server.log";
        std::string init = as + bin_ + "/initdb -D " + dir_ + "/data -A trust -U velmora " +
                           "--no-sync -E UTF8 > /dev/null 2>&1";
        std::string start = as + bin_ + "/pg_ctl -D " + dir_ + "/data -l " + log + " -w -o \"-k " +
                            dir_ + " -c listen_addresses='' -F\" start > /dev/null 2>&1";
        stop_cmd_ = as + bin_ + "/pg_ctl -D " + dir_ + "/data -m immediate stop > /dev/null 2>&1";
        running_ = std::system(init.c_str()) == 0 && std::system(start.c_str()) == 0;
    }
    ~PgCluster() {
        if (running_) std::system(stop_cmd_.c_str());
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
    }
    bool installed() const { return !bin_.empty(); }
    bool running() const { return running_; }
    // A URL to a fresh database of that name.
    std::string database(const std::string& name) {
        std::string psql = bin_ + "/psql";
        std::string cmd = psql + " -q -h " + dir_ + " -U velmora -d postgres -c 'CREATE DATABASE " +
                          name + "' > /dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) return {};
        return "postgresql:///" + name + "?host=" + dir_ + "&user=velmora";
    }

  private:
    std::string bin_, dir_, stop_cmd_;
    bool running_ = false;
};

// Skips the test with one line when PostgreSQL is not installed; fails when it is there but
// would not start.
#define VELMORA_NEED_POSTGRES(pg)                                                                  \
    do {                                                                                           \
        if (!(pg).installed()) GTEST_SKIP() << "PostgreSQL is not installed (package postgresql)"; \
        ASSERT_TRUE((pg).running()) << "PostgreSQL did not start";                                 \
    } while (0)

}  // namespace vel::test
