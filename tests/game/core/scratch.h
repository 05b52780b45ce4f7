/*
 * Gives each test its own directories through environment variables, and a helper that writes
 * files into them.
 */
#pragma once
// A fresh per-user data directory for each test, so tests never see each other's files.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace vel::test {

// Call it only inside a running test, because the path uses the current test's name. A second call
// in one test wipes what the first one held.
inline std::string fresh_user_dir() {
    const char* s = std::getenv("VELMORA_TEST_SCRATCH");
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string dir = std::string(s ? s : "/tmp/velmora-test") + "/game_core/" +
                      info->test_suite_name() + "." + info->name();
    std::filesystem::remove_all(dir);
    // Only the user directory is made; the resource directory stays absent until a test writes
    // there.
    std::filesystem::create_directories(dir + "/user");
    setenv("VELMORA_USER_DIR", (dir + "/user").c_str(), 1);
    setenv("VELMORA_RES_DIR", (dir + "/res").c_str(), 1);
    return dir;
}

// ASSERT_TRUE returns from this function only, so the calling test carries on after a failed open.
inline void put(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

}  // namespace vel::test
