/*
 * Builds the test city by running the generator programs through the shell and hands a failure
 * back as text, leaving the caller to assert on it.
 */
#include "tests/support/test_city.h"

#include <cstdlib>
#include <filesystem>

namespace vel::test {

std::string bin_dir() {
    const char* b = std::getenv("VELMORA_BIN_DIR");
    return b ? b : "";
}

std::string generate_small_city(const std::string& out) {
    const std::string tool = bin_dir() + "/velmora-citygen";
    // The folder is tested by itself because an empty one would make the tool path
    // /velmora-citygen, at the file system root.
    if (bin_dir().empty() || !std::filesystem::exists(tool)) return "velmora-citygen is not built";
    const std::string cmd =
        "'" + tool + "' --small --seed 1 --cached --out '" + out + "' >/dev/null";
    if (std::system(cmd.c_str()) != 0) return "velmora-citygen failed for " + out;
    // The sounds beside the city, as the demo content has them.
    const std::string sounds = bin_dir() + "/velmora-soundgen";
    // A missing sound generator is skipped and still counts as success; one that runs and fails
    // does not.
    if (std::filesystem::exists(sounds)) {
        const std::string snd = "'" + sounds + "' --cached --out '" + out + "/sounds' >/dev/null";
        if (std::system(snd.c_str()) != 0) return "velmora-soundgen failed for " + out;
    }
    return {};
}

}  // namespace vel::test
