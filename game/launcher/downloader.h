#pragma once
// The asset pack downloader. It compares the content server's manifest with the pack state
// file ("assets/.packs.json" in the per-user data directory: pack name -> installed sha256),
// plans the packs to fetch and, on one worker thread, downloads each into "dl/<name>.vmp"
// (resuming a partial file with a Range request, RETRIES attempts with growing pauses, a stall
// limit), checks its SHA-256, unpacks it into "assets/" (PackInstaller: every file through a
// temporary name and a rename) and records it in the state file, rewritten after each pack.
// The probe file "world/world.json" is put in place only after every other pack of the run, so
// a run cut short never leaves a partial tree that looks installed.
//
// Works against any static HTTP(S) server that answers byte ranges. TLS is always verified.
//
// Calling order (main thread): set cdn, plan(), optionally space_needed(), start(); poll
// published() every frame; wait() once the phase is "done" or "error", or after setting
// cancel. One downloader serves one run. Failures are texts, never exceptions.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/json.h"

namespace vel {

struct ManifestEntry {
    std::string name, file, sha256;
    int64_t size = 0, unpacked = 0;
};

class Downloader {
  public:
    static constexpr int RETRIES = 6;
    static constexpr int64_t SPACE_MARGIN = 64ll * 1024 * 1024;

    Downloader() = default;
    ~Downloader();  // cancels and joins a running worker
    Downloader(const Downloader&) = delete;
    Downloader& operator=(const Downloader&) = delete;

    static std::string state_path();  // the pack state file
    static std::string dl_dir();      // where pack files are downloaded, trailing "/"
    // The pack state file's object, or an empty one when missing or broken.
    static Json load_state();

    // Fills the fetch list from the manifest: every pack whose installed sha256 differs.
    // Returns the number of packs to fetch, or -1 when the manifest is unusable (not an
    // object, "packs" not an array, an entry without a name, file, sizes or a 64-digit
    // lowercase digest, or a name listed twice); the fetch list is then empty.
    int plan(const Json& manifest);
    int64_t space_needed() const;
    const std::vector<ManifestEntry>& fetch_list() const { return fetch_; }

    // Creates dl/ and assets/, sets the phase to "download" and starts the worker. False when
    // already started or the folders cannot be made.
    bool start();
    void wait();

    struct State {
        std::string phase = "idle";
        double progress = 0;
        int64_t downloaded = 0;
        double speed = 0;
        std::string error;
    };
    State published() const;

    std::string cdn;
    int64_t total_bytes = 0;
    int64_t unpacked_bytes = 0;
    std::atomic<bool> cancel{false};

    // Limits; tests shorten them.
    double connect_timeout = 15.0;
    double stall_timeout = 20.0;
    double retry_pause = 1.5;  // seconds times the attempt number
    std::string ca_file;       // trust these roots instead of the system's

  private:
    void run();
    std::string download(const ManifestEntry& pack, const std::string& local);
    void set_phase(const char* phase);
    void set_error(std::string text);
    void fail(std::string text);
    void publish_transfer(const ManifestEntry& pack, int64_t in_file);
    bool pause(double seconds) const;

    std::vector<ManifestEntry> fetch_;
    std::thread worker_;
    bool started_ = false;

    mutable std::mutex mutex_;
    State state_;

    // Worker-private.
    double weight_total_ = 1;
    int64_t progress_base_ = 0, downloaded_base_ = 0;
    int64_t window_bytes_ = 0;
    double window_start_ = 0;
};

// A pack name usable as a local file name: no "/" or "\", not "." or "..", not empty.
bool plain_file_name(const std::string& name);

}  // namespace vel
