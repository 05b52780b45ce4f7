#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>

#include <gtest/gtest.h>

#include "engine/os/files.h"
#include "engine/os/settings_file.h"

using vel::os::SettingsFile;
using vel::os::SettingValue;

namespace {
std::string scratch(const std::string& name) {
    const char* s = std::getenv("VELMORA_TEST_SCRATCH");
    std::string dir = std::string(s ? s : "/tmp/velmora-test") + "/settings";
    std::filesystem::create_directories(dir);
    std::string p = dir + "/" + name;
    std::filesystem::remove(p);
    return p;
}

uint64_t bits(double d) {
    uint64_t b;
    std::memcpy(&b, &d, 8);
    return b;
}
}  // namespace

TEST(SettingsFile, TypedValuesRoundTripExactly) {
    const double reals[] = {0.1,
                            -0.0,
                            1.0,
                            1e300,
                            5e-324,
                            123456789.125,
                            1.0 / 3.0,
                            -2.5,
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            9007199254740993.0};
    const std::string texts[] = {"",
                                 "Ana_Souza",
                                 "with \"quotes\" and \\ slash",
                                 "tab\tnew\nline\r",
                                 std::string("nul\0byte\x01\x7f", 11),
                                 "acentuação ✓",
                                 " padded ",
                                 "=[x]; #"};
    SettingsFile f;
    ASSERT_TRUE(f.set_bool("graphics", "performance", true));
    ASSERT_TRUE(f.set_int("launcher", "server", -9223372036854775807ll - 1));
    ASSERT_TRUE(f.set_int("launcher", "max", 9223372036854775807ll));
    for (size_t i = 0; i < std::size(reals); ++i)
        f.set_real("reals", "r" + std::to_string(i), reals[i]);
    for (size_t i = 0; i < std::size(texts); ++i)
        f.set_text("texts", "t" + std::to_string(i), texts[i]);
    f.set_real("reals", "nan", std::nan(""));
    f.set_int("", "top", 7);  // before any header

    std::string path = scratch("round.cfg");
    ASSERT_TRUE(f.save(path));
    SettingsFile g = SettingsFile::load(path);
    EXPECT_EQ(g.to_text(), f.to_text());
    EXPECT_EQ(g.sections(),
              (std::vector<std::string>{"", "graphics", "launcher", "reals", "texts"}));
    EXPECT_TRUE(g.get_bool("graphics", "performance", false));
    EXPECT_EQ(g.get_int("launcher", "server", 0), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(g.get_int("launcher", "max", 0), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(g.get_int("", "top", 0), 7);
    for (size_t i = 0; i < std::size(reals); ++i) {
        const SettingValue* v = g.get("reals", "r" + std::to_string(i));
        ASSERT_TRUE(v && std::holds_alternative<double>(*v)) << i;  // 1.0 stays a real
        EXPECT_EQ(bits(std::get<double>(*v)), bits(reals[i])) << i;
    }
    EXPECT_TRUE(std::isnan(g.get_real("reals", "nan", 0)));
    for (size_t i = 0; i < std::size(texts); ++i)
        EXPECT_EQ(g.get_text("texts", "t" + std::to_string(i), "?"), texts[i]) << i;
}

TEST(SettingsFile, ReadsHandWrittenFilesAndDefaults) {
    auto f = SettingsFile::parse(
        "; comment\r\n# another\n\n[graphics]\n  performance = false  \n[player]\nname=\"Bia\"\n"
        "[graphics]\nlevel=+3\nscale=2.5e-1\n");
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->get_bool("graphics", "performance", true));
    EXPECT_EQ(f->get_int("graphics", "level", 0), 3);
    EXPECT_EQ(f->get_real("graphics", "scale", 0), 0.25);
    EXPECT_EQ(f->get_real("graphics", "level", 0), 3.0);  // an integer also reads as a real
    EXPECT_EQ(f->get_text("player", "name", ""), "Bia");
    // Wrong type or missing: the default.
    EXPECT_EQ(f->get_int("player", "name", 42), 42);
    EXPECT_TRUE(f->get_bool("graphics", "missing", true));
    EXPECT_EQ(f->get_text("nope", "name", "d"), "d");
}

TEST(SettingsFile, BrokenOrMissingFilesReadAsEmpty) {
    const char* broken[] = {
        "[graphics\nperformance=true\n",
        "performance\n",
        "[a]\nname=unquoted\n",
        "[a]\nname=\"open\n",
        "[a]\nname=\"bad\\q\"\n",
        "[a]\nname=\"x\" trailing\n",
        "[a]\nn=99999999999999999999\n",
        "[a]\n=1\n",
        "[a]\nx=1.2.3\n",
        "[a]\nx=\"\\x4\"\n",
        "[a]\nx=\n",
    };
    for (const char* text : broken) {
        EXPECT_FALSE(SettingsFile::parse(text).has_value()) << text;
        std::string path = scratch("broken.cfg");
        ASSERT_TRUE(vel::os::write_file(path, text));
        SettingsFile f = SettingsFile::load(path);
        EXPECT_TRUE(f.empty()) << text;
    }
    EXPECT_FALSE(SettingsFile::parse(std::string("[a]\nx=1\0\n", 9)).has_value());
    EXPECT_TRUE(SettingsFile::load(scratch("missing.cfg")).empty());
}

TEST(SettingsFile, SetReplacesEraseRemovesAndBadNamesAreRefused) {
    SettingsFile f;
    EXPECT_TRUE(f.set_int("launcher", "server", 1));
    EXPECT_TRUE(f.set_text("launcher", "server", "two"));  // replaced, type and all
    EXPECT_EQ(f.keys("launcher"), std::vector<std::string>{"server"});
    EXPECT_EQ(f.get_text("launcher", "server", ""), "two");
    EXPECT_FALSE(f.set_int("a", "", 1));
    EXPECT_FALSE(f.set_int("a", "k=v", 1));
    EXPECT_FALSE(f.set_int("a", "line\nbreak", 1));
    EXPECT_FALSE(f.set_int("a]", "k", 1));
    EXPECT_FALSE(f.set_int("a", " k", 1));
    EXPECT_EQ(f.sections(), std::vector<std::string>{"launcher"});
    EXPECT_TRUE(f.erase("launcher", "server"));
    EXPECT_FALSE(f.erase("launcher", "server"));
    EXPECT_TRUE(f.empty());
    EXPECT_EQ(f.to_text(), "");
}
