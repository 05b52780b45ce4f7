// The programs' command lines as a user types them: --help answers with the options and exit 0,
// a wrong flag or value is refused with exit 2 and a line naming it, and the client's
// development runs stop with a clear line (exit 1) instead of waiting forever on missing or
// broken map data.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "engine/os/files.h"
#include "tests/support/test_city.h"

using namespace vel;
namespace fs = std::filesystem;

namespace {

struct Outcome {
    int status = -1;
    std::string out;  // stdout and stderr together
};

std::string scratch() {
    const char* s = std::getenv("VELMORA_TEST_SCRATCH");
    return s ? s : "/tmp/velmora-command-line-test";
}

// Runs a built program with these (shell-quoted) arguments and the environment prefix env.
Outcome run(const std::string& program, const std::string& args, const std::string& env = "") {
    const std::string log = scratch() + "/out.log";
    const std::string cmd = env + " timeout 120 '" + test::bin_dir() + "/" + program + "' " + args +
                            " > '" + log + "' 2>&1";
    const int raw = std::system(cmd.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, os::read_file(log).value_or("")};
}

TEST(CommandLine, HelpAndRefusedFlags) {
    ASSERT_FALSE(test::bin_dir().empty());
    fs::create_directories(scratch());
    struct Case {
        const char* program;
        const char* args;
        int status;
        const char* expected;  // in the output
    } cases[] = {
        {"velmora", "--help", 0, "--views=px,py,pz,tx,ty,tz;..."},
        {"velmora", "--bogus", 2, "velmora: unknown flag --bogus"},
        {"velmora", "'--views=abc;1,2'", 2, "velmora: --views: 'abc' is not a number"},
        {"velmora", "--views=1,2,3", 2, "velmora: --views: no view with six numbers"},
        {"velmora", "--frames=x", 2, "velmora: --frames: 'x' is not a whole number"},
        {"velmora", "--window=", 2, "velmora: --window: '' is not WxH"},
        {"velmora", "--window=10x10", 2, "velmora: --window: '10x10'"},
        {"velmora", "--hd=near", 2, "velmora: --hd: 'near' is not a number"},
        {"velmora", "--frames 5", 2, "velmora: --frames needs a value: --frames=N"},
        {"velmora", "--shot=1", 2, "velmora: --shot takes no value"},
        {"velmora", "--join=127.0.0.1:99999", 2, "velmora: --join: '127.0.0.1:99999' is not HOST"},
        {"velmora", "--join=:7777", 2, "velmora: --join: ':7777' names no host"},
        {"velmora", "--join=h --name=carlos_silva", 2, "velmora: --name: 'carlos_silva' is not"},
        {"velmora", "--name=Ana_Souza", 2, "velmora: --name goes with --join"},
        {"velmora-chargen", "--help", 0, "--reduced"},
        {"velmora-chargen", "--bogus", 2, "velmora-chargen: unknown flag --bogus"},
        {"velmora-chargen", "--out /tmp/x --seed abc", 2, "velmora-chargen: --seed: 'abc'"},
        {"velmora-chargen", "", 2, "velmora-chargen: give either --out or --check"},
        {"velmora-artgen", "--help", 0, "--check ASSET_ROOT RES_DIR [CONFIG_DIR]"},
        {"velmora-artgen", "--assets a --res", 2, "velmora-artgen: --res needs a value"},
        {"velmora-artgen", "--check a", 2, "velmora-artgen: --check needs ASSET_ROOT RES_DIR"},
        {"velmora-artgen", "--assets a --res b extra", 2, "velmora-artgen: unexpected argument"},
        {"velmora-artgen", "--assets /tmp/velmora-none/a --res /tmp/velmora-none/r", 1,
         "give --config res/config"},
        {"velmora_fuzz", "--help", 0, "[--seconds=S] [--seed=N]"},
        {"velmora_fuzz", "--seconds=x", 2, "velmora_fuzz: --seconds=x: not understood"},
        {"velmora-pack", "--help", 0, "--max-mb N"},
        {"velmora-pack", "--src a --out b --max-mb x", 2, "velmora-pack: --max-mb: 'x'"},
        {"velmora-pack", "--src a", 2, "velmora-pack: --out is required"},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.program, c.args);
        EXPECT_EQ(r.status, c.status) << c.program << " " << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find(c.expected), std::string::npos) << c.program << " " << c.args << "\n"
                                                             << r.out;
        if (c.status == 0) {
            EXPECT_NE(r.out.find("usage: "), std::string::npos) << r.out;
        }
    }
}

// Shaders but no assets, or a world description that is not an object: every development run
// prints why and exits 1, long before the timeout.
TEST(CommandLine, DevelopmentRunsStopOnMissingOrBrokenMapData) {
    ASSERT_FALSE(test::bin_dir().empty());
    const std::string res = scratch() + "/res", user = scratch() + "/user";
    fs::remove_all(res);
    fs::remove_all(user);
    fs::create_directories(res);
    fs::create_directories(user);
    fs::create_directory_symlink(fs::path(VELMORA_SOURCE_DIR) / "res" / "shaders",
                                 fs::path(res) / "shaders");
    const std::string env = "VELMORA_USER_DIR='" + user + "' VELMORA_RES_DIR='" + res + "/'";
    struct Case {
        const char* world_json;  // null: no asset folder at all
        const char* expected;
    } data_cases[] = {
        {nullptr, "world/world.json not found"},
        {"[]", "world/world.json is not a JSON object"},
        {"{\"spawn\":", "world/world.json is not valid JSON"},
    };
    for (const Case& d : data_cases) {
        if (d.world_json) {
            fs::create_directories(res + "/assets/world");
            ASSERT_TRUE(os::write_file(res + "/assets/world/world.json", d.world_json));
        }
        for (const char* dev_run : {"--shot", "'--views=0,50,0,10,50,10'", "--frames=3"}) {
            const Outcome r = run("velmora", std::string("--headless ") + dev_run, env);
            EXPECT_EQ(r.status, 1) << dev_run << "\n" << r.out;
            EXPECT_NE(r.out.find("[game] no usable map data: "), std::string::npos) << r.out;
            EXPECT_NE(r.out.find(d.expected), std::string::npos) << dev_run << "\n" << r.out;
        }
    }
}

// A picture that cannot be saved (here: the null renderer on an empty but valid world) is
// reported and makes the run fail; it is never announced as saved.
TEST(CommandLine, UnsavedPictureFailsTheRun) {
    ASSERT_FALSE(test::bin_dir().empty());
    const std::string res = scratch() + "/res_empty", user = scratch() + "/user_empty";
    fs::remove_all(res);
    fs::remove_all(user);
    fs::create_directories(res + "/assets/world");
    fs::create_directories(user);
    ASSERT_TRUE(os::write_file(res + "/assets/world/world.json", "{}"));
    const std::string env = "VELMORA_USER_DIR='" + user + "' VELMORA_RES_DIR='" + res + "/'";
    const Outcome r = run("velmora", "--headless '--views=0,50,0,10,50,10'", env);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("[shot] shot_view_0.png not saved: "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("[shot] view 0"), std::string::npos) << r.out;
}

}  // namespace
