/*
 * Wraps the POSIX file calls so that each failure comes back as nullopt or false with the
 * descriptor closed. Both writers create the parent folders through make_parent and send their
 * bytes through write_all. write_file_atomic depends on its order of steps: write the temporary
 * file, flush it, close it, rename it, then flush the folder. The query functions ask stat afresh
 * on each call and cache nothing.
 */
#include "engine/os/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include <fmt/format.h>

#include "engine/os/paths.h"

namespace vel::os {
namespace {

// write may accept only part of the data, so the view shrinks by what was taken until it is empty.
// A signal before any byte was written only means trying again.
bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(size_t(n));
    }
    return true;
}

bool make_parent(const std::string& path) {
    std::string parent = parent_dir(path);
    // An empty parent means a bare file name in the current directory, so there is nothing to
    // create.
    return parent.empty() || make_dirs(parent);
}

}  // namespace

std::optional<std::string> read_file(const std::string& path, uint64_t max_bytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    // Opening a directory read-only succeeds, so it has to be refused here.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string out;
    // Files such as those under /proc report size 0 yet have content; they, pipes and devices go
    // to the chunked loop below.
    if (S_ISREG(st.st_mode) && st.st_size > 0) {
        // A regular file of known size: read straight into place, in one call as a rule.
        if (uint64_t(st.st_size) > max_bytes) {
            ::close(fd);
            return std::nullopt;
        }
        out.resize(size_t(st.st_size));
        size_t got = 0;
        while (got < out.size()) {
            ssize_t n = ::read(fd, out.data() + got, out.size() - got);
            if (n < 0) {
                if (errno == EINTR) continue;
                ::close(fd);
                return std::nullopt;
            }
            if (n == 0) break;  // shorter than it said: what is there
            got += size_t(n);
        }
        // Cuts off the zero bytes left by resize when the file shrank during the read.
        out.resize(got);
        ::close(fd);
        return out;
    }
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        // Checked before appending, so out never grows beyond max_bytes even when the size was not
        // known in advance.
        if (out.size() + uint64_t(n) > max_bytes) {
            ::close(fd);
            return std::nullopt;
        }
        out.append(buf, size_t(n));
    }
    ::close(fd);
    return out;
}

bool write_file(const std::string& path, std::string_view data) {
    if (!make_parent(path)) return false;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = write_all(fd, data);
    // close stands first so that it runs after a failed write too; an error it reports also counts
    // as a failed write.
    return (::close(fd) == 0) && ok;
}

bool write_file_atomic(const std::string& path, std::string_view data, mode_t mode) {
    if (path.empty() || path.back() == '/' || !make_parent(path)) return false;
    static std::atomic<uint64_t> counter{0};
    // The process id separates processes and the counter separates calls within one: "a.cfg" in
    // process 77 gives "a.cfg.tmp77.0", then "a.cfg.tmp77.1". The name stays in the same folder
    // because rename cannot cross file systems.
    std::string tmp = fmt::format("{}.tmp{}.{}", path, ::getpid(), counter.fetch_add(1));
    // O_EXCL | O_NOFOLLOW: never write through a link or a file planted under the temp name.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return false;
    // fchmod undoes the umask's effect on open. fsync must come before the rename, or a crash
    // could leave the final name pointing at incomplete data.
    bool ok = ::fchmod(fd, mode) == 0 && write_all(fd, data) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(tmp.c_str());
        return false;
    }
    // Make the rename itself durable.
    std::string parent = parent_dir(path);
    // The new content is already in place here, so a folder that cannot be opened or flushed does
    // not turn the result into false.
    int dfd = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

bool make_dirs(const std::string& path) {
    if (path.empty()) return false;
    if (dir_exists(path)) return true;
    std::string cur;
    size_t i = 0;
    // Creates each prefix in turn: "/a/b" yields "" (skipped), "/a" and "/a/b". The <= only
    // matters for a trailing slash, where it adds one harmless repeat.
    while (i <= path.size()) {
        size_t slash = path.find('/', i);
        if (slash == std::string::npos) slash = path.size();
        cur = path.substr(0, slash);
        // EEXIST covers both existing folders and another thread creating one first. It also
        // covers a plain file in the way, which the final dir_exists catches.
        if (!cur.empty() && ::mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST) return false;
        i = slash + 1;
    }
    return dir_exists(path);
}

bool file_exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool dir_exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<uint64_t> file_size(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return uint64_t(st.st_size);
}

bool remove_file(const std::string& path) {
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

std::optional<mode_t> file_mode(const std::string& path) {
    struct stat st {};
    // lstat describes a symbolic link itself, unlike the stat calls above, which follow it.
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    // 07777 keeps the setuid, setgid and sticky bits with the permissions and drops the file type.
    return mode_t(st.st_mode & 07777);
}

}  // namespace vel::os
