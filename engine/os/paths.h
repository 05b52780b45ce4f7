#pragma once
// Where the program keeps its files. Both directories are returned with a trailing "/".
//
// Per-user data directory: VELMORA_USER_DIR when set (tests point it at a scratch folder);
// on Android the app's internal storage; elsewhere $XDG_DATA_HOME/velmora/ or, without it,
// ~/.local/share/velmora/. The directory is not created here: the file writers create the
// folders they write into.
//
// Packaged resources: VELMORA_RES_DIR when set; otherwise "res/" beside the running binary.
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

// The folder holding the running binary, with a trailing "/" (empty when unknown).
std::string executable_dir();

// Joins with exactly one "/" between the parts (b is appended as is when a is empty).
std::string join_path(std::string_view a, std::string_view b);
// The part before the last "/" ("" when there is none).
std::string parent_dir(std::string_view path);

}  // namespace vel::os
