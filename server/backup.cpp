/*
 * Writes timestamped copies of the SQLite database into a folder and deletes the excess ones. A
 * timer thread and outside callers both go through take(), which copies, then prunes, under its
 * own mutex so that two backups cannot overlap. A second mutex guards only the stop flag that the
 * destructor sets before it joins the thread.
 */
#include "server/backup.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <vector>

#include "engine/core/log.h"
#include "server/store_sqlite.h"

namespace vel::server {

namespace fs = std::filesystem;

Backups::Backups(std::string db_path, std::string dir, int keep, double hours)
    : db_path_(std::move(db_path)), dir_(std::move(dir)), keep_(std::max(1, keep)), hours_(hours) {
    // Started in the constructor's body, once all the members the thread uses have been
    // initialised.
    if (hours_ > 0) thread_ = std::thread([this] { schedule(); });
}

Backups::~Backups() {
    {
        std::lock_guard lk(mu_);
        stop_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void Backups::schedule() {
    std::unique_lock lk(mu_);
    while (!cv_.wait_for(lk, std::chrono::duration<double>(hours_ * 3600), [&] { return stop_; })) {
        // The lock is dropped while copying. A stop set meanwhile is still noticed, since wait_for
        // tests the flag before it sleeps.
        lk.unlock();
        std::string err;
        take(&err);
        if (!err.empty()) warnf("[server] scheduled backup failed: {}", err);
        lk.lock();
    }
}

std::string Backups::take(std::string* error) {
    std::lock_guard lk(take_mu_);
    std::error_code ec;
    fs::create_directories(dir_, ec);
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    std::string path = (fs::path(dir_) / fmt::format("velmora-{}.db", stamp)).string();
    // Two on demand within one second: the later one gets a suffix rather than replacing.
    for (int i = 1; fs::exists(path, ec); ++i)
        path = (fs::path(dir_) / fmt::format("velmora-{}-{}.db", stamp, i)).string();
    std::string err = backup_sqlite(db_path_, path);
    if (!err.empty()) {
        if (error) *error = err;
        return {};
    }
    logf("[server]", "backup written to {}", path);
    prune();
    return path;
}

void Backups::prune() {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir_, ec)) {
        auto name = e.path().filename().string();
        if (name.rfind("velmora-", 0) == 0 && e.path().extension() == ".db")
            files.push_back(e.path());
    }
    // The names sort by time.
    std::sort(files.begin(), files.end());
    // With 12 files and keep_ 10, indexes 0 and 1 go. Adding instead of subtracting avoids
    // unsigned wrap-around when there are fewer files than keep_.
    for (size_t i = 0; i + size_t(keep_) < files.size(); ++i)
        fs::remove(files[i], ec);
}

}  // namespace vel::server
