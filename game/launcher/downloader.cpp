/*
 * Brings the installed asset packs in line with a manifest. plan() validates the manifest on the
 * calling thread and fills fetch_ with packs whose digest differs from the state file; start()
 * then hands that list to one worker running run(). For each pack the worker downloads, verifies,
 * installs and records, in that order, so an interrupted run repeats unfinished packs. Worker and
 * caller meet in state_, guarded by mutex_, and in the atomic cancel flag. fetch_ has no lock and
 * must not change while the worker runs.
 */
#include "game/launcher/downloader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <set>

#include <fmt/format.h>

#include "engine/core/log.h"
#include "engine/crypto/sha256.h"
#include "engine/net/http_stream.h"
#include "engine/os/clock.h"
#include "engine/os/files.h"
#include "engine/os/paths.h"
#include "game/core/asset_path.h"
#include "game/launcher/pack_installer.h"

namespace vel {
namespace {

constexpr const char* INVALID_PACK = "pacote invalido";

// Uppercase digits are refused because digests are later compared as plain strings with the result
// of sha256_file_hex() and with the state file.
bool is_digest(const std::string& s) {
    if (s.size() != 64) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Removes all trailing slashes, so joining with "/" leaves exactly one.
std::string without_trailing_slash(std::string s) {
    while (!s.empty() && s.back() == '/')
        s.pop_back();
    return s;
}

// Writes the whole buffer, retrying short writes; false on any error (disk full, file limit).
bool write_all(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        // A signal interrupted the call before anything was written; try again with the same
        // bytes.
        if (w < 0 && errno == EINTR) continue;
        // Zero counts as failure too, otherwise the loop could spin without progress.
        if (w <= 0) return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

// Flushes the file system holding dir, so the state file never records a pack whose files
// are still only in memory.
void sync_dir_fs(const std::string& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::syncfs(fd);
    ::close(fd);
}

}  // namespace

// A NUL is refused as well, since c_str() would end the path there and a different file would be
// opened.
bool plain_file_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string::npos && name.find('\0') == std::string::npos;
}

// The flag must be set before the join, or closing would wait for the whole run. The join itself
// is required: destroying a joinable std::thread terminates the program.
Downloader::~Downloader() {
    cancel = true;
    wait();
}

std::string Downloader::state_path() {
    return os::user_path("assets/.packs.json");
}

std::string Downloader::dl_dir() {
    return os::user_path("dl/");
}

Json Downloader::load_state() {
    auto text = os::read_file(state_path(), 16u << 20);
    // With an empty state plan() finds no matching digest and lists all packs of the manifest
    // again.
    if (!text) return Json::object();
    auto obj = parse_json_object(*text);
    return obj ? *obj : Json::object();
}

int Downloader::plan(const Json& manifest) {
    fetch_.clear();
    total_bytes = unpacked_bytes = 0;
    if (!manifest.is_object()) return -1;
    const Json& packs = json_at(manifest, "packs");
    // A null list is a valid manifest with nothing to fetch; another non-array type is an error.
    if (packs.is_null()) return 0;
    if (!packs.is_array()) return -1;

    // Entries are collected here first, so a bad one late in the list returns -1 with fetch_ and
    // the byte totals still empty.
    std::vector<ManifestEntry> all;
    std::set<std::string> names;
    for (const Json& p : packs) {
        ManifestEntry e;
        e.name = json_str(p, "name");
        e.file = json_str(p, "file");
        e.sha256 = json_str(p, "sha256");
        const Json& size = json_at(p, "size");
        const Json& unpacked = json_at(p, "unpacked");
        // Two entries of one name would share a local file and a state key: refuse the list.
        if (!p.is_object() || e.name.empty() || e.file.empty() || !is_digest(e.sha256) ||
            !size.is_number_integer() || !unpacked.is_number_integer() ||
            !names.insert(e.name).second)
            return -1;
        e.size = size.get<int64_t>();
        e.unpacked = unpacked.get<int64_t>();
        if (e.size < 0 || e.unpacked < 0) return -1;
        all.push_back(std::move(e));
    }
    const Json state = load_state();
    for (ManifestEntry& e : all) {
        // Already installed at this digest. With A (10 bytes, unpacked 30) recorded and B (20
        // bytes, unpacked 50) not, the result is 1, total_bytes 20 and unpacked_bytes 50.
        if (json_str(state, e.name) == e.sha256) continue;
        total_bytes += e.size;
        unpacked_bytes += e.unpacked;
        fetch_.push_back(std::move(e));
    }
    return int(fetch_.size());
}

// run() deletes a pack file once it is unpacked, so the largest one is counted instead of the sum.
// Packs of 100 and 300 MiB unpacking to 150 and 500 MiB need 650 + 300 + 64 = 1014 MiB.
int64_t Downloader::space_needed() const {
    int64_t largest = 0;
    for (const ManifestEntry& e : fetch_)
        largest = std::max(largest, e.size);
    return unpacked_bytes + largest + SPACE_MARGIN;
}

bool Downloader::start() {
    if (started_) return false;
    if (!os::make_dirs(dl_dir()) || !os::make_dirs(AssetPath::internal_root())) return false;
    // Set before the thread exists, so a caller that saw start() succeed never reads "idle".
    set_phase("download");
    started_ = true;
    worker_ = std::thread([this] { run(); });
    return true;
}

// Blocks until run() returns; returns at once when no worker was started or it was already joined.
void Downloader::wait() {
    if (worker_.joinable()) worker_.join();
}

Downloader::State Downloader::published() const {
    std::lock_guard lock(mutex_);
    return state_;
}

void Downloader::set_phase(const char* phase) {
    std::lock_guard lock(mutex_);
    state_.phase = phase;
}

// Leaves the phase alone, so a retry message can show while the run goes on. fail() is the one
// that ends it.
void Downloader::set_error(std::string text) {
    std::lock_guard lock(mutex_);
    state_.error = std::move(text);
}

// Phase and text change under one lock, so a reader never sees "error" with an older text.
void Downloader::fail(std::string text) {
    std::lock_guard lock(mutex_);
    state_.phase = "error";
    state_.error = std::move(text);
}

// Returns false when cancelled during the wait. The monotonic clock keeps changes of the system
// time from stretching it.
bool Downloader::pause(double seconds) const {
    // Sleeps in slices so that closing the launcher does not wait out a long pause.
    const double end = os::monotonic_seconds() + seconds;
    while (os::monotonic_seconds() < end) {
        if (cancel) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The transfer fills the first 90 percent of a pack's share, unpacking the rest. With packs of 100
// and 300 bytes and the second half loaded, progress is (100 + 300 * 0.9 * 0.5) / 400 = 0.5875.
void Downloader::publish_transfer(const ManifestEntry& pack, int64_t in_file) {
    const double size = double(std::max<int64_t>(pack.size, 1));
    const double now_ms = os::monotonic_seconds() * 1000.0;
    std::lock_guard lock(mutex_);
    state_.downloaded = downloaded_base_ + in_file;
    state_.progress =
        (double(progress_base_) + size * 0.9 * double(in_file) / size) / weight_total_;
    const double elapsed = now_ms - window_start_;
    if (elapsed >= 1000.0) {
        const double rate = double(window_bytes_) * 1000.0 / elapsed;
        // Updated at most once a second. The first rate is taken as it is, later ones are averaged
        // with the old value: 2 MB/s followed by 4 MB/s shows 3.
        state_.speed = state_.speed == 0 ? rate : (state_.speed + rate) / 2.0;
        window_start_ = now_ms;
        window_bytes_ = 0;
    }
}

void Downloader::run() {
    int64_t weight = 0;
    for (const ManifestEntry& e : fetch_)
        weight += e.size;
    weight_total_ = double(std::max<int64_t>(weight, 1));
    progress_base_ = downloaded_base_ = 0;

    // One installer serves the whole run because it can keep the probe file back across packs.
    PackInstaller installer(AssetPath::internal_root());
    // Points into fetch_, one more reason why that list must stay unchanged during the run.
    std::vector<const ManifestEntry*> held_packs;  // installed, recorded once the probe is in
    auto record = [](const ManifestEntry& e) {
        // Reads the state again and changes one key, which keeps the entries of the other packs.
        Json state = load_state();
        state[e.name] = e.sha256;
        if (!os::write_file_atomic(state_path(), json_dump(state)))
            warnf("downloader: cannot write {}; {} will be fetched again", state_path(), e.name);
    };

    for (const ManifestEntry& pack : fetch_) {
        if (cancel) return;
        // The name becomes part of a local path on the next step, so one with a separator ends the
        // run here.
        if (!plain_file_name(pack.name)) {
            fail(fmt::format("Falha ao baixar {}: {}", pack.name, INVALID_PACK));
            return;
        }
        const std::string local = dl_dir() + pack.name + ".vmp";
        bool fetched = false;
        for (int attempt = 1; attempt <= RETRIES; ++attempt) {
            if (cancel) return;
            set_phase("download");
            // A failed transfer may leave a partial file behind, which the next attempt continues.
            std::string err = download(pack, local);
            if (err.empty()) {
                set_phase("verify");
                if (sha256_file_hex(local) == pack.sha256) {
                    fetched = true;
                    break;
                }
                err = "arquivo corrompido";
                // The file has its full size, so without the removal download() would accept it
                // again and no retry could help.
                os::remove_file(local);
            }
            if (cancel) return;
            set_error(fmt::format("{} (tentativa {} de {})", err, attempt, RETRIES));
            // The pauses grow by retry_pause each time: 1.5, 3, 4.5 up to 9 seconds after the
            // sixth attempt.
            if (!pause(retry_pause * attempt)) return;
        }
        if (!fetched) {
            fail(fmt::format("Falha ao baixar {}: {}", pack.name, published().error));
            return;
        }

        set_phase("extract");
        const double size = double(pack.size);
        std::string err = installer.install(
            local,
            [&](uint32_t k, uint32_t count) {
                {
                    std::lock_guard lock(mutex_);
                    // Halfway through the files of a single pack this gives 0.9 + 0.1 * 0.5 =
                    // 0.95.
                    state_.progress =
                        (double(progress_base_) +
                         size * (0.9 + 0.1 * double(k) / double(std::max<uint32_t>(count, 1)))) /
                        weight_total_;
                }
                // Returning false asks the installer to stop.
                return !cancel.load();
            },
            AssetPath::PROBE);
        if (err == "cancelado" && cancel) return;
        if (!err.empty()) {
            fail(fmt::format("Falha ao instalar {}: {}", pack.name, err));
            return;
        }
        os::remove_file(local);
        // The files must reach the disk before the state file names the pack as installed.
        sync_dir_fs(AssetPath::internal_root());
        // While the probe file is held back, packs stay unrecorded; if the run ends now, the next
        // plan() lists them again and the probe file gets another chance.
        if (installer.holding())
            held_packs.push_back(&pack);
        else
            record(pack);
        downloaded_base_ += pack.size;
        progress_base_ += pack.size;
    }

    if (!held_packs.empty()) {
        if (!installer.commit_held()) {
            fail(fmt::format("Falha ao instalar {}: sem espaco no aparelho",
                             held_packs.back()->name));
            return;
        }
        // Same order as in the loop: flush first, then record.
        sync_dir_fs(AssetPath::internal_root());
        for (const ManifestEntry* e : held_packs)
            record(*e);
    }
    std::lock_guard lock(mutex_);
    state_.progress = 1.0;
    state_.phase = "done";
    // Drops the message of an attempt that failed before a later one succeeded.
    state_.error.clear();
}

// Makes one attempt and returns an empty string on success, otherwise the reason. With 400 of 1000
// bytes on disk it asks for "bytes=400-" and appends the remaining 600.
std::string Downloader::download(const ManifestEntry& pack, const std::string& local) {
    int64_t offset = 0;
    if (auto have = os::file_size(local)) {
        // Complete by size alone; run() still checks the digest.
        if (int64_t(*have) == pack.size) return {};
        if (int64_t(*have) > pack.size)
            os::remove_file(local);
        else
            offset = int64_t(*have);
    }

    const std::string url = without_trailing_slash(cdn) + "/" + pack.file;
    HttpStream::Options opt;
    opt.headers = {"User-Agent: ZUDevudoVorezuvi/1", "Accept: */*"};
    if (offset > 0) opt.headers.push_back(fmt::format("Range: bytes={}-", offset));
    opt.connect_timeout = connect_timeout;
    opt.stall_timeout = stall_timeout;
    opt.chunk_bytes = 256 * 1024;
    opt.ca_file = ca_file;

    HttpStream stream;
    if (!stream.open(url, opt)) return "sem conexao";

    // Connecting.
    while (stream.poll(20) == HttpStream::Status::CONNECTING) {
        if (cancel) return "tempo esgotado ao conectar";
    }
    if (stream.status() == HttpStream::Status::FAILED) {
        switch (stream.error()) {
            case HttpStream::Error::CONNECT_TIMEOUT:
                return "tempo esgotado ao conectar";
            case HttpStream::Error::CONNECT_FAILED:
            case HttpStream::Error::TLS_FAILED:
                return "sem conexao com o servidor de arquivos";
            default:
                break;  // a reply came and broke off: its body is handled below
        }
    }
    // Request sent, waiting for the status line.
    while (stream.status() == HttpStream::Status::REQUESTING) {
        if (cancel) return "cancelado";
        stream.poll(10);
    }
    if (stream.response_code() == 0) return "servidor nao respondeu";

    const int code = stream.response_code();
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
    // 206 means the server honours the range, so the bytes are appended. 200 means it sends the
    // whole file, so the old part is cut off and counting starts at zero. Appending in that case
    // would corrupt the pack.
    if (code == 206 && offset > 0) {
        flags |= O_APPEND;
    } else if (code == 200) {
        flags |= O_TRUNC;
        offset = 0;
    } else {
        return fmt::format("HTTP {}", code);
    }
    int fd = ::open(local.c_str(), flags, 0644);
    if (fd < 0) return "sem espaco para salvar";

    {
        std::lock_guard lock(mutex_);
        // Restarted on each attempt so that retry pauses do not lower the measured speed.
        window_start_ = os::monotonic_seconds() * 1000.0;
        window_bytes_ = 0;
    }
    int64_t in_file = offset;
    std::vector<uint8_t> chunk;
    chunk.reserve(opt.chunk_bytes);
    std::string err;
    for (;;) {
        if (cancel) {
            err = "cancelado";
            break;
        }
        HttpStream::Status st = stream.poll(10);
        bool wrote = false;
        while (stream.read(chunk) > 0) {
            // Never let a server fill the disk past the pack's size.
            if (in_file + int64_t(chunk.size()) > pack.size) {
                // The chunk is counted but not written, which lets the check after the loop
                // recognise the excess: 900 bytes plus a chunk of 200 for a size of 1000 gives
                // 1100.
                in_file += int64_t(chunk.size());
                stream.cancel();
                break;
            }
            if (!write_all(fd, chunk.data(), chunk.size())) {
                err = "sem espaco para salvar";
                break;
            }
            in_file += int64_t(chunk.size());
            // Counts new bytes only; the resumed part would otherwise appear as a burst of speed.
            window_bytes_ += int64_t(chunk.size());
            wrote = true;
            if (cancel) break;
        }
        if (wrote) publish_transfer(pack, std::min(in_file, pack.size));
        if (!err.empty()) break;
        // Read again after draining the stream, so bytes that arrived together with the end are
        // stored before the loop leaves.
        st = stream.status();
        if (st == HttpStream::Status::DONE) break;
        // Failures other than a stall leave err empty and are reported by the size check below.
        if (st == HttpStream::Status::FAILED) {
            if (stream.error() == HttpStream::Error::STALLED) err = "conexao parada";
            break;
        }
    }
    ::close(fd);
    // The partial file stays on disk here, ready to be resumed.
    if (!err.empty()) return err;
    if (in_file > pack.size) {
        // An over-long file restarts the pack from zero next time.
        os::remove_file(local);
        return fmt::format("download incompleto ({} de {} bytes)", in_file, pack.size);
    }
    if (in_file != pack.size)
        return fmt::format("download incompleto ({} de {} bytes)", in_file, pack.size);
    return {};
}

}  // namespace vel
