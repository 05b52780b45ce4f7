/*
 * Checks path lookup, file reading and writing, and device queries against the real environment
 * and file system. File tests work in scratch folders that are wiped at the start, so leftovers of
 * an earlier run cannot affect them. Path tests change environment variables through a scope guard
 * that puts the old values back. Steps within a file test build on each other, because later
 * checks rely on what earlier ones left on disk.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "engine/os/device.h"
#include "engine/os/files.h"
#include "engine/os/paths.h"

namespace fs = std::filesystem;
using namespace vel::os;

namespace {

// Deletes the whole folder before creating it again, so two tests that share a name would destroy
// each other's files. Nothing removes it after the test.
std::string fresh_dir(const std::string& name) {
    const char* s = std::getenv("VELMORA_TEST_SCRATCH");
    std::string dir = std::string(s ? s : "/tmp/velmora-test") + "/os/" + name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Sets or clears an environment variable for one scope.
struct EnvGuard {
    std::string name;
    // Empty means the variable was not set, which differs from being set to an empty string. The
    // value is copied because a later setenv may invalidate the pointer from getenv.
    std::optional<std::string> old;
    EnvGuard(std::string n, const char* value) : name(std::move(n)) {
        if (const char* o = std::getenv(name.c_str())) old = o;
        if (value)
            setenv(name.c_str(), value, 1);
        else
            unsetenv(name.c_str());
    }
    ~EnvGuard() {
        if (old)
            setenv(name.c_str(), old->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

}  // namespace

TEST(Paths, UserDataDirFollowsOverrideThenXdgThenHome) {
    struct Case {
        const char* override_dir;
        const char* xdg;
        const char* home;
        std::string want;
    } cases[] = {
        {"/data/u", "/x", "/h", "/data/u/"},
        {"/data/u/", nullptr, "/h", "/data/u/"},
        {nullptr, "/xdg", "/h", "/xdg/velmora/"},
        {nullptr, "relative", "/h", "/h/.local/share/velmora/"},  // relative XDG is invalid
        {nullptr, nullptr, "/home/ana", "/home/ana/.local/share/velmora/"},
    };
    for (const Case& c : cases) {
        // nullptr unsets a variable. The guards end with each round, so every row starts from the
        // real environment.
        EnvGuard a("VELMORA_USER_DIR", c.override_dir), b("XDG_DATA_HOME", c.xdg),
            h("HOME", c.home);
        // The override is used as given, with a closing slash added only if it lacks one, while
        // the other two sources get the application's own folder appended.
        EXPECT_EQ(user_data_dir(), c.want);
    }
}

TEST(Paths, ResourcesBesideTheBinaryUnlessOverridden) {
    {
        // Clears any override set outside the test, so the default is what gets checked.
        EnvGuard g("VELMORA_RES_DIR", nullptr);
        // This link names the running binary, so the expected path does not depend on the current
        // folder.
        std::string exe = fs::read_symlink("/proc/self/exe").parent_path().string();
        EXPECT_EQ(res_dir(), exe + "/res/");
        EXPECT_EQ(executable_dir(), exe + "/");
    }
    EnvGuard g("VELMORA_RES_DIR", "/opt/res");
    EXPECT_EQ(res_dir(), "/opt/res/");
    EXPECT_EQ(res_path("config/economy.json"), "/opt/res/config/economy.json");
    EXPECT_EQ(join_path("a/", "/b"), "a/b");
    EXPECT_EQ(parent_dir("/a/b/c.txt"), "/a/b");
    EXPECT_EQ(parent_dir("c.txt"), "");
}

TEST(Files, WriteReadAndAtomicReplace) {
    std::string dir = fresh_dir("rw");
    std::string p = dir + "/deep/er/file.bin";
    // The explicit length keeps the zero byte, where a plain literal would end after "a". The last
    // byte is not valid UTF-8, so the data must pass through as raw bytes.
    std::string data("a\0b\xff", 4);
    ASSERT_TRUE(write_file(p, data));  // creates the missing folders
    EXPECT_EQ(read_file(p), data);
    EXPECT_EQ(file_size(p), 4u);
    // Four bytes against a limit of 3 give no result at all, not the first three bytes.
    EXPECT_FALSE(read_file(p, 3).has_value());  // over the limit
    EXPECT_FALSE(read_file(dir + "/missing").has_value());
    EXPECT_FALSE(read_file(dir).has_value());  // a directory is no file

    ASSERT_TRUE(write_file_atomic(p, "new", 0600));
    EXPECT_EQ(read_file(p), "new");
    EXPECT_EQ(file_mode(p), mode_t(0600));
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir + "/deep/er"), fs::directory_iterator{}), 1);

    // A link at the target is replaced, never written through.
    std::string victim = dir + "/victim";
    ASSERT_TRUE(write_file(victim, "keep"));
    std::string link = dir + "/link";
    fs::create_symlink(victim, link);
    // The name must end up as a regular file of its own, with the file the link pointed to
    // untouched.
    ASSERT_TRUE(write_file_atomic(link, "x"));
    EXPECT_EQ(read_file(victim), "keep");
    EXPECT_FALSE(fs::is_symlink(link));

    // An unwritable folder fails cleanly and leaves the old file alone.
    if (geteuid() != 0) {
        fs::permissions(dir + "/deep/er", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(write_file_atomic(p, "lost"));
        EXPECT_EQ(read_file(p), "new");
        // Write access has to come back before the file can be removed below, or the folder wiped
        // by the next run.
        fs::permissions(dir + "/deep/er", fs::perms::owner_all);
    }
    // A path that ends in a slash names no file to write.
    EXPECT_FALSE(write_file_atomic(dir + "/", "x"));
    EXPECT_TRUE(remove_file(p));
    EXPECT_TRUE(remove_file(p));  // already gone counts as removed
    EXPECT_FALSE(file_exists(p));
}

TEST(Files, MakeDirs) {
    std::string dir = fresh_dir("mk");
    EXPECT_TRUE(make_dirs(dir + "/a/b/c"));
    EXPECT_TRUE(dir_exists(dir + "/a/b/c"));
    // An existing folder and a trailing slash both count as success.
    EXPECT_TRUE(make_dirs(dir + "/a/b/c/"));
    ASSERT_TRUE(write_file(dir + "/f", "x"));
    EXPECT_FALSE(make_dirs(dir + "/f/sub"));  // a file is in the way
}

TEST(Device, QueriesGiveSaneValues) {
    EXPECT_GE(logical_processors(), 1);
    // 64 << 20 is 64 MiB, a floor low enough for any machine that can run the tests.
    EXPECT_GT(physical_memory(), 64ull << 20);
    auto free_bytes = free_disk_space(fresh_dir("df"));
    ASSERT_TRUE(free_bytes.has_value());
    EXPECT_FALSE(free_disk_space("/no/such/dir").has_value());
    EXPECT_FALSE(is_mobile());
}

TEST(Device, OnlyPlainWebAndMailAddressesOpen) {
    struct Case {
        const char* url;
        bool ok;
    } cases[] = {
        {"https://velmora.example/news", true},
        {"HTTP://velmora.example", true},
        {"mailto:help@velmora.example", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://", false},
        {"https://a b", false},
        {"https://a\nb", false},
        {"--help", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_openable_url(c.url), c.ok) << c.url;
    EXPECT_FALSE(open_url("file:///etc/passwd"));
}
