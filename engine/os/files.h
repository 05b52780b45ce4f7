#pragma once
// Whole-file reads and writes. No function throws; failures return nullopt or false, and a
// failure that matters is not to be dropped ([[nodiscard]]).
// Writers create the missing folders of the target path first. Any thread may call, but two
// threads writing the same path at once get one of the two contents (never a mix, with the
// atomic replace).
#include <sys/types.h>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vel::os {

// The whole file; nullopt when it cannot be opened or read, or is larger than max_bytes.
[[nodiscard]] std::optional<std::string> read_file(const std::string& path,
                                                   uint64_t max_bytes = UINT64_MAX);

// Truncates and writes in place (a crash midway leaves a partial file).
[[nodiscard]] bool write_file(const std::string& path, std::string_view data);

// Writes data to a fresh temporary file beside path (created with mode, then set to exactly
// mode whatever the umask), flushes it to disk and renames it over path, so readers see either
// the old or the new content. A symbolic link at path is replaced, not followed. On failure the
// old file is untouched and the temporary file is removed.
[[nodiscard]] bool write_file_atomic(const std::string& path, std::string_view data,
                                     mode_t mode = 0644);

// mkdir -p; true when the directory exists afterwards.
[[nodiscard]] bool make_dirs(const std::string& path);

bool file_exists(const std::string& path);  // a regular file (or a link to one)
bool dir_exists(const std::string& path);
[[nodiscard]] std::optional<uint64_t> file_size(const std::string& path);
bool remove_file(const std::string& path);  // true when the file is gone afterwards
// Permission bits of an existing path (nullopt when it does not exist).
[[nodiscard]] std::optional<mode_t> file_mode(const std::string& path);

}  // namespace vel::os
