// tools/install_android.sh against a fake adb that answers like a real one and records every call,
// so the script's checks and the paths it pushes to are seen without a phone.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// The code stays -1 when the shell could not be started or did not exit normally, so it matches
// none of the exit codes the tests expect.
struct ScriptRun {
    int code = -1;
    std::string out;  // stdout and stderr together
};

// Gives a test its own folder with the least demo data it needs. A test writes the fake adb with
// fake_adb, starts the script with run and then reads what reached adb from calls.
class InstallAndroid : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* s = std::getenv("VELMORA_TEST_SCRATCH");
        // The folder carries the test's name, so two tests do not mix their data or their call
        // logs.
        dir_ = fs::path(s ? s : "/tmp/velmora-test") / "install_android" /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The fake adb appends to calls.txt, so a log left by an earlier run would otherwise be
        // read as calls of this one.
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "data" / "world");
        std::ofstream(dir_ / "data" / "world" / "world.json") << "{}";
        fs::create_directories(dir_ / "data" / "models");
        std::ofstream(dir_ / "data" / "models" / "a.ktm") << "KTM1";
    }

    // A fake adb: `devices` lists what FAKE_DEVICES holds (serial:state pairs), `get-state` and
    // `shell ls` answer for a ready device, and every call is appended to calls.txt.
    void fake_adb(const std::string& devices) {
        fs::path adb = dir_ / "adb";
        std::ofstream f(adb);
        // The call is logged before -s and its serial are shifted away: for "-s R58M push a b" the
        // log keeps the serial while the case sees push. A pair such as AAA:device is printed as
        // serial, tab, state, and an empty list leaves just the header. Subcommands without a
        // branch, push and shell among them, print nothing and exit 0.
        f << "#!/usr/bin/env bash\n"
          << "echo \"$*\" >> '" << (dir_ / "calls.txt").string() << "'\n"
          << "if [ \"$1\" = -s ]; then shift 2; fi\n"
          << "case \"$1\" in\n"
          << "devices) echo 'List of devices attached'; for d in " << devices
          << "; do echo \"${d%%:*}	${d#*:}\"; done ;;\n"
          << "get-state) echo device ;;\n"
          << "esac\n"
          << "exit 0\n";
        // Closing writes the buffered text out, so bash finds a complete script when it is
        // started.
        f.close();
        fs::permissions(adb, fs::perms::owner_all);
    }

    // The fake is handed over in VELMORA_ADB for this one command. args goes into the shell line
    // as it is, so it splits into words there and a caller must quote what has to stay together.
    ScriptRun run(const std::string& args, const std::string& adb) {
        std::string cmd = "VELMORA_ADB='" + adb +
                          "' bash '" VELMORA_SOURCE_DIR "/tools/install_android.sh' " + args +
                          " 2>&1";
        ScriptRun r;
        FILE* p = popen(cmd.c_str(), "r");
        char buf[512];
        while (p && std::fgets(buf, sizeof buf, p))
            r.out += buf;
        // pclose returns a wait status, not the exit code: on Linux, exit 2 arrives as 512 and
        // WEXITSTATUS turns it back into 2. The -1 for a failed popen is not a normal exit, so the
        // code becomes -1 too.
        int status = p ? pclose(p) : -1;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return r;
    }

    // Gives an empty string when adb was not called at all, since calls.txt does not exist then.
    std::string calls() const {
        std::ifstream f(dir_ / "calls.txt");
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    std::string data() const { return (dir_ / "data").string(); }

    fs::path dir_;
};

TEST_F(InstallAndroid, SaysInOneLineWhatIsMissing) {
    // With no devices listed, the "no device" row gets past the adb and data checks and stops at
    // the device check.
    fake_adb("");
    struct Case {
        const char* what;
        std::string args, adb;
        int code;
        const char* says;
    } cases[] = {
        {"no adb", "--data " + data(), (dir_ / "no-such-adb").string(), 1, "adb is not installed"},
        {"no data", "--data " + (dir_ / "empty").string(), (dir_ / "adb").string(), 1,
         "no generated demo data"},
        {"no device", "--data " + data(), (dir_ / "adb").string(), 1, "no Android device"},
        {"unknown flag", "--bogus", (dir_ / "adb").string(), 2, "unknown argument '--bogus'"},
        {"package that is a path", "--data " + data() + " --package '../../x'",
         (dir_ / "adb").string(), 2, "is not an Android package id"},
    };
    // The rows expect exit code 1 when something is missing from the machine and 2 when an
    // argument is wrong.
    for (const Case& c : cases) {
        ScriptRun r = run(c.args, c.adb);
        EXPECT_EQ(r.code, c.code) << c.what << ": " << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.what << ": " << r.out;
        // One newline in stdout and stderr together means the whole output is a single line, with
        // no shell error beside the message.
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << c.what << ": " << r.out;
    }
    EXPECT_EQ(calls().find("push"), std::string::npos) << "nothing is pushed when a check fails";
}

TEST_F(InstallAndroid, TwoDevicesNeedASerial) {
    // Both devices are ready, so the script has no ground to pick one; it must stop and name the
    // option that settles it.
    fake_adb("AAA:device BBB:device");
    ScriptRun r = run("--data " + data(), (dir_ / "adb").string());
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("--serial"), std::string::npos) << r.out;
}

TEST_F(InstallAndroid, PushesTheDataWhereTheGameLooksForIt) {
    fake_adb("R58M:device OFF1:offline");
    ScriptRun r = run("--data " + data(), (dir_ / "adb").string());
    ASSERT_EQ(r.code, 0) << r.out;
    std::string c = calls();
    // The offline device is not counted; the ready one is addressed by its serial, and the
    // folder's contents land under files/assets, so world/world.json is the probe file there.
    EXPECT_NE(c.find("-s R58M shell mkdir -p /storage/emulated/0/Android/data/com.velmora.game/"
                     "files/assets"),
              std::string::npos)
        << c;
    // The "/." after the data folder makes the push copy its contents and not the folder itself,
    // so no extra "data" level appears under assets.
    EXPECT_NE(c.find("-s R58M push " + data() +
                     "/. /storage/emulated/0/Android/data/"
                     "com.velmora.game/files/assets"),
              std::string::npos)
        << c;
    EXPECT_NE(c.find("ls /storage/emulated/0/Android/data/com.velmora.game/files/assets/world/"
                     "world.json"),
              std::string::npos)
        << c;
}

}  // namespace
