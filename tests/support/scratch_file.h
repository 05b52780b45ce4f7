#pragma once
// A path for a file a test leaves behind (a picture to look at), in the test's scratch folder.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace vel::test {

inline std::string scratch_file(const std::string& name) {
    const char* s = std::getenv("VELMORA_TEST_SCRATCH");
    std::string dir = s ? s : "/tmp";
    std::filesystem::create_directories(dir);
    return dir + "/" + name;
}

}  // namespace vel::test
