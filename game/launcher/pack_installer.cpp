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

bool write_through_temp(const std::string& path, const char* data, size_t size, bool keep_temp) {
    const std::string temp = path + PackInstaller::TEMP_SUFFIX;
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = write_all(fd, data, size);
    ok = (::close(fd) == 0) && ok;
    if (ok && !keep_temp) ok = ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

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
        std::optional<pack::PackEntry> e = reader.next();
        if (!e) {
            if (!reader.error().empty()) return INVALID;
            break;
        }
        // Stored data is written as it is; only compressed entries are inflated.
        std::optional<std::string> bytes;
        if (e->method == pack::METHOD_ZLIB)
            bytes = pack::entry_contents(*e);
        else
            bytes = std::move(e->data);
        if (!bytes) return "arquivo corrompido (" + e->path + ")";
        e->data.clear();
        const std::string target = root_ + e->path;
        const std::string dir = os::parent_dir(target);
        if (made_dirs.insert(dir).second && !os::make_dirs(dir)) return NO_SPACE;
        const bool held = !hold.empty() && e->path == hold;
        if (!write_through_temp(target, bytes->data(), bytes->size(), held)) return NO_SPACE;
        if (held) held_ = e->path;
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
