#pragma once
// Online backups of the SQLite store: on a schedule (a thread of its own) and on demand, each
// one a complete database file named velmora-YYYYMMDD-HHMMSS.db in the backup folder, the
// newest `keep` kept. The server goes on writing meanwhile.
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace vel::server {

class Backups {
  public:
    // hours: period of the scheduled backups, 0 = on demand only.
    Backups(std::string db_path, std::string dir, int keep, double hours);
    ~Backups();
    Backups(const Backups&) = delete;

    // Takes one backup now (callable from any thread; one at a time). Returns the file written,
    // or an empty text with error set.
    std::string take(std::string* error);

  private:
    void schedule();
    void prune();

    std::string db_path_, dir_;
    int keep_;
    double hours_;
    std::mutex take_mu_, mu_;
    std::condition_variable cv_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace vel::server
