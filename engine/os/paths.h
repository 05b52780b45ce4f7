#pragma once
// Where the program keeps its files. Both directories are returned with a trailing "/".
//
// Per-user data directory: VELMORA_USER_DIR when set (tests point it at a scratch folder);
// on Android the app's internal storage; elsewhere $XDG_DATA_HOME/velmora/ or, without it,
// ~/.local/share/velmora/. The directory is not created here: the file writers create the
// folders they write into.
//
// Packaged resources: VELMORA_RES_DIR when set; on Android "res/" in the app's internal storage,
// where unpack_packaged_resources() copies them out of the APK; otherwise "res/" beside the
// running binary.
//
// Both are read from the environment on every call (cheap), so a test may repoint them.
// Any thread may call.
#include <string>
#include <string_view>

namespace vel::os {

std::string user_data_dir();
std::string res_dir();

// user_data_dir() / res_dir() followed by a relative path.
std::string user_path(std::string_view rel);
std::string res_path(std::string_view rel);

// On Android, copies the packaged resources out of the APK's assets into res_dir() when the APK
// is newer than the copy (the APK lists its files and a build stamp in "res_files.txt"); a
// no-op returning true elsewhere. False with *error set when the copy failed; the old copy, if
// any, is then left as it was. Main thread, before anything reads a resource.
[[nodiscard]] bool unpack_packaged_resources(std::string* error);

// The folder holding the running binary, with a trailing "/" (empty when unknown).
std::string executable_dir();

// Joins with exactly one "/" between the parts (b is appended as is when a is empty).
std::string join_path(std::string_view a, std::string_view b);
// The part before the last "/" ("" when there is none).
std::string parent_dir(std::string_view path);

}  // namespace vel::os
