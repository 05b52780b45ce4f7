/*
 * Writes and checks the list that lets a cached run skip generation. manifest_text prints sizes
 * and digests recorded during the run; manifest_problem parses that text, reads the files back and
 * stops at the first mismatch.
 */
#include "tools/citygen/manifest.h"

#include <charconv>

#include <fmt/format.h>

#include "engine/os/files.h"

namespace vel::citygen {

uint64_t file_digest(std::string_view bytes) {
    uint64_t h = 0xcbf29ce484222325ull;
    // Unsigned bytes matter: a sign-extended 0x80 would flip the upper bits of h too.
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

std::string manifest_text(const std::map<std::string, FileMark>& files) {
    std::string out;
    for (const auto& [path, m] : files)
        out += fmt::format("{} {:016x} {}\n", m.size, m.digest, path);
    return out;
}

std::string manifest_problem(const std::string& root, std::string_view text) {
    constexpr const char* DAMAGED = "the file list is damaged";
    size_t listed = 0;
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        // A last line without its newline counts as damage, which catches a list cut short.
        if (eol == std::string_view::npos) return DAMAGED;
        const std::string_view line = text.substr(0, eol);
        text.remove_prefix(eol + 1);
        FileMark want;
        const char* p = line.data();
        const char* end = line.data() + line.size();
        auto a = std::from_chars(p, end, want.size);
        if (a.ec != std::errc() || a.ptr == end || *a.ptr != ' ') return DAMAGED;
        auto b = std::from_chars(a.ptr + 1, end, want.digest, 16);
        if (b.ec != std::errc() || b.ptr == end || *b.ptr != ' ' || b.ptr + 1 == end)
            return DAMAGED;
        // The path runs to the end of the line, so it may contain spaces.
        const std::string path(b.ptr + 1, end);
        // Keeps the reads below root.
        if (path.find("..") != std::string::npos || path.front() == '/') return DAMAGED;
        ++listed;
        const std::optional<std::string> bytes = os::read_file(root + "/" + path, want.size + 1);
        if (!bytes)
            return path + (os::file_exists(root + "/" + path) ? " has changed" : " is missing");
        if (bytes->size() != want.size || file_digest(*bytes) != want.digest)
            return path + " has changed";
    }
    // An empty list is damage too, so a bare stamp head does not pass.
    return listed == 0 ? DAMAGED : "";
}

}  // namespace vel::citygen
