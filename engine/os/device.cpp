/*
 * Answers questions about the machine from statvfs, sysconf and /proc, and keeps what the platform
 * layer reports about the app: the background flag and two sets of insets. The setters store a
 * report and the getters read it back; the flag is one atomic, while the insets are several floats
 * each and share a mutex. open_url passes on only what is_openable_url accepts. On Android the
 * cutout report comes in through the JNI function at the end, which forwards it to
 * set_cutout_insets.
 */
#include "engine/os/device.h"

#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <spawn.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>

#ifdef __ANDROID__
#include <SDL.h>
#endif

extern char** environ;

namespace vel::os {

namespace {
// Relaxed loads and stores are enough because the flag stands alone; a reader must not conclude
// from it that other data written earlier is visible.
std::atomic<bool> g_background{false};
}  // namespace

bool app_in_background() {
    return g_background.load(std::memory_order_relaxed);
}
void set_app_in_background(bool background) {
    g_background.store(background, std::memory_order_relaxed);
}

std::optional<uint64_t> free_disk_space(const std::string& path) {
    struct statvfs st {};
    if (::statvfs(path.c_str(), &st) != 0) return std::nullopt;
    // f_bavail counts blocks in units of f_frsize, not f_bsize. Both are widened first so the
    // product is formed in 64 bits.
    return uint64_t(st.f_bavail) * uint64_t(st.f_frsize);
}

uint64_t physical_memory() {
    long pages = ::sysconf(_SC_PHYS_PAGES);
    long page = ::sysconf(_SC_PAGESIZE);
    // sysconf gives -1 for an unknown value, which would turn into a huge unsigned size.
    if (pages <= 0 || page <= 0) return 0;
    return uint64_t(pages) * uint64_t(page);
}

int logical_processors() {
    long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    // hardware_concurrency may itself return 0, hence the clamp to 1 below.
    if (n < 1) n = long(std::thread::hardware_concurrency());
    return n < 1 ? 1 : int(n);
}

bool is_mobile() {
#ifdef __ANDROID__
    return true;
#else
    return false;
#endif
}

namespace {
std::mutex g_insets_lock;
// Two sources, kept apart so that neither report overwrites the other: with tops of 40 and 90 the
// answer is 90, and it falls back to 40 once the second reports 0.
SafeInsets g_safe_insets, g_cutout_insets;

SafeInsets cleaned(SafeInsets s) {
    // The isfinite test drops infinities as well as NaN, so the std::max calls in safe_insets
    // compare ordinary numbers only.
    auto side = [](float v) { return std::isfinite(v) && v > 0 ? v : 0.0f; };
    return {side(s.left), side(s.top), side(s.right), side(s.bottom)};
}
}  // namespace

SafeInsets safe_insets() {
    std::lock_guard<std::mutex> hold(g_insets_lock);
    const SafeInsets& a = g_safe_insets;
    const SafeInsets& b = g_cutout_insets;
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

void set_safe_insets(SafeInsets s) {
    std::lock_guard<std::mutex> hold(g_insets_lock);
    g_safe_insets = cleaned(s);
}

void set_cutout_insets(SafeInsets s) {
    std::lock_guard<std::mutex> hold(g_insets_lock);
    g_cutout_insets = cleaned(s);
}

bool is_openable_url(std::string_view url) {
    auto starts = [&](std::string_view scheme) {
        // Also refuses a bare scheme such as "mailto:", and keeps url[i] below within range.
        if (url.size() <= scheme.size()) return false;
        for (size_t i = 0; i < scheme.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
        return true;
    };
    if (!starts("http://") && !starts("https://") && !starts("mailto:")) return false;
    // The cast lets bytes from 0x80 up pass; as signed chars they would compare below 0x20.
    for (char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
    return true;
}

bool open_url(std::string_view url) {
    if (!is_openable_url(url)) return false;
    // A string_view need not end in a NUL; the copy does, and gives argv the writable buffer it
    // wants.
    std::string arg(url);
#ifdef __ANDROID__
    return SDL_OpenURL(arg.c_str()) == 0;
#else
    char prog[] = "xdg-open";
    char* argv[] = {prog, arg.data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp looks the helper up in PATH and returns an error number, 0 meaning it started.
    // Its later exit status is not reported.
    if (::posix_spawnp(&pid, prog, nullptr, nullptr, argv, environ) != 0) return false;
    // Reap the helper when it ends so it does not linger as a zombie.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
#endif
}

}  // namespace vel::os

namespace vel::os {

void return_freed_memory_promptly() {
#if defined(__GLIBC__)
    // glibc raises its mmap threshold each time a mapped block is freed, after which big
    // blocks come from the heap and fragment it; a fixed threshold keeps them mapped.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

uint64_t process_memory() {
#if defined(__linux__)
    // statm: sizes in pages; the second field is the resident set.
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        unsigned long long size = 0, resident = 0;
        int n = std::fscanf(f, "%llu %llu", &size, &resident);
        std::fclose(f);
        // With 4096-byte pages, 2500 resident pages give 10,240,000 bytes.
        if (n == 2) return uint64_t(resident) * uint64_t(sysconf(_SC_PAGESIZE));
    }
#endif
    return 0;
}

}  // namespace vel::os

#ifdef __ANDROID__
#include <jni.h>

// The activity's report of the display cutout's safe insets, in window pixels.
extern "C" JNIEXPORT void JNICALL Java_com_velmora_game_VelmoraActivity_nativeSetCutoutInsets(
    JNIEnv*, jclass, jfloat left, jfloat top, jfloat right, jfloat bottom) {
    vel::os::set_cutout_insets({left, top, right, bottom});
}
#endif
