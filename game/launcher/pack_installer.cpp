/*
 * Installs a pack in two passes over one reader: a scan of the headers that refuses a bad pack,
 * then a rewind and a streaming pass. In the second pass each entry goes through a temporary file
 * beside its target and is renamed over it. The one path named by the caller stays under its
 * temporary name, remembered in held_, until commit_held() renames it or the destructor removes
 * it.
 */
#include "game/launcher/pack_installer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <set>

#include "engine/os/files.h"
#include "engine/os/paths.h"
#include "game/launcher/pack_format.h"

namespace vel {
namespace {

constexpr const char* INVALID = "pacote invalido";
constexpr const char* NO_SPACE = "sem espaco no aparelho";

// Loops because write() may take only part of the data. An interrupted call is tried again, and a
// return of 0 counts as failure so the loop cannot spin.
bool write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

}  // namespace

PackInstaller::~PackInstaller() {
    if (!held_.empty()) os::remove_file(root_ + held_ + TEMP_SUFFIX);
}

std::string PackInstaller::install(const std::string& pack_file,
                                   const std::function<bool(uint32_t, uint32_t)>& on_entry,
                                   const std::string& hold) {
    pack::PackReader reader;
    if (!reader.open(pack_file)) return INVALID;
    // A first pass over the headers only: one unsafe path refuses the whole pack before any
    // file is touched.
    while (reader.next(false)) {
    }
    if (!reader.error().empty()) return INVALID;
    if (!reader.rewind()) return INVALID;

    const uint32_t count = reader.count();
    std::set<std::string> made_dirs;
    for (uint32_t k = 0;; ++k) {
        std::optional<pack::PackEntry> e = reader.next_header();
        if (!e) {
            if (!reader.error().empty()) return INVALID;
            break;
        }
        const std::string target = root_ + e->path;
        const std::string dir = os::parent_dir(target);
        // The insert succeeds only for a directory not yet seen in this run, so each is created
        // once however many entries share it.
        if (made_dirs.insert(dir).second && !os::make_dirs(dir)) return NO_SPACE;
        // The entry streams into its temporary file: memory stays small whatever size the
        // entry claims, and a lie about it ends as a broken file, never as a huge buffer.
        const std::string temp = target + TEMP_SUFFIX;
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return NO_SPACE;
        pack::Unpack r = pack::unpack_entry(
            reader, *e, [&](const char* d, size_t n) { return write_all(fd, d, n); });
        // close() can report a write error that the earlier writes did not, so its result is
        // checked before the rename puts the file in place.
        const bool closed = ::close(fd) == 0;
        if (r == pack::Unpack::ok && !closed) r = pack::Unpack::sink_failed;
        if (r != pack::Unpack::ok) {
            ::unlink(temp.c_str());
            if (r == pack::Unpack::corrupt) return "arquivo corrompido (" + e->path + ")";
            return NO_SPACE;
        }
        const bool held = !hold.empty() && e->path == hold;
        if (held) {
            held_ = e->path;
        } else if (::rename(temp.c_str(), target.c_str()) != 0) {
            ::unlink(temp.c_str());
            return NO_SPACE;
        }
        // Asked after the entry is in place, so a cancel keeps what was installed so far. With 130
        // entries it runs at k = 0, 64 and 128.
        if (k % 64 == 0 && on_entry && !on_entry(k, count)) return "cancelado";
    }
    return {};
}

bool PackInstaller::commit_held() {
    if (held_.empty()) return true;
    const std::string target = root_ + held_;
    bool ok = ::rename((target + TEMP_SUFFIX).c_str(), target.c_str()) == 0;
    if (!ok) os::remove_file(target + TEMP_SUFFIX);
    held_.clear();
    return ok;
}

}  // namespace vel
