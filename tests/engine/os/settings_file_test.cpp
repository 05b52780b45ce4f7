/*
 * Checks the settings store from both ends: values set in code are saved, reloaded and compared,
 * and hand-written or broken text is parsed directly and through files. The strict parse refuses
 * text with a bad line, parse_lines lists what it skipped, and load tells through a flag whether
 * anything was lost. Tests that touch the disk take their paths from one helper, each under its
 * own file name, so they do not read one another's files.
 */
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/os/files.h"
#include "engine/os/settings_file.h"

using vel::os::SettingsFile;
using vel::os::SettingValue;

namespace {
// Returns a path at which no file exists yet, creating the directory when needed. Calling it again
// with the same name deletes what was written there, so keep the returned path while the file is
// still wanted.
std::string scratch(const std::string& name) {
    const char* s = std::getenv("VELMORA_TEST_SCRATCH");
    std::string dir = std::string(s ? s : "/tmp/velmora-test") + "/settings";
    std::filesystem::create_directories(dir);
    std::string p = dir + "/" + name;
    std::filesystem::remove(p);
    return p;
}

// Compares reals by bit pattern, because == calls -0.0 and 0.0 equal and would miss a lost sign.
uint64_t bits(double d) {
    uint64_t b;
    std::memcpy(&b, &d, 8);
    return b;
}
}  // namespace

TEST(SettingsFile, TypedValuesRoundTripExactly) {
    // 5e-324 is the smallest positive double. 9007199254740993 is 2^53 + 1, which a double cannot
    // hold, so the literal itself becomes 9007199254740992 and that is the value that must come
    // back.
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
    // The text with the NUL needs an explicit length, or it would end at "nul". Its 11 bytes take
    // in the literal's own terminator, so there is a second NUL at the end.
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
    // The smallest int64 is written as a subtraction because 9223372036854775808 does not fit a
    // long long before the minus is applied.
    ASSERT_TRUE(f.set_int("launcher", "server", -9223372036854775807ll - 1));
    ASSERT_TRUE(f.set_int("launcher", "max", 9223372036854775807ll));
    for (size_t i = 0; i < std::size(reals); ++i)
        f.set_real("reals", fmt::format("r{}", i), reals[i]);
    for (size_t i = 0; i < std::size(texts); ++i)
        f.set_text("texts", fmt::format("t{}", i), texts[i]);
    // Kept out of the array because the loop below compares exact bits, while a NaN only has to
    // come back as some NaN.
    f.set_real("reals", "nan", std::nan(""));
    f.set_int("", "top", 7);  // before any header

    std::string path = scratch("round.cfg");
    ASSERT_TRUE(f.save(path));
    SettingsFile g = SettingsFile::load(path);
    EXPECT_EQ(g.to_text(), f.to_text());
    // The empty section was set last but comes back first. No header can name it, so its keys have
    // to stand ahead of every header in the file.
    EXPECT_EQ(g.sections(),
              (std::vector<std::string>{"", "graphics", "launcher", "reals", "texts"}));
    EXPECT_TRUE(g.get_bool("graphics", "performance", false));
    EXPECT_EQ(g.get_int("launcher", "server", 0), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(g.get_int("launcher", "max", 0), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(g.get_int("", "top", 0), 7);
    for (size_t i = 0; i < std::size(reals); ++i) {
        const SettingValue* v = g.get("reals", fmt::format("r{}", i));
        ASSERT_TRUE(v && std::holds_alternative<double>(*v)) << i;  // 1.0 stays a real
        EXPECT_EQ(bits(std::get<double>(*v)), bits(reals[i])) << i;
    }
    EXPECT_TRUE(std::isnan(g.get_real("reals", "nan", 0)));
    // The default "?" matches none of the texts, so a missing key cannot pass for the empty one.
    for (size_t i = 0; i < std::size(texts); ++i)
        EXPECT_EQ(g.get_text("texts", fmt::format("t{}", i), "?"), texts[i]) << i;
}

TEST(SettingsFile, ReadsHandWrittenFilesAndDefaults) {
    // Mixes a CRLF line end, both comment marks, a blank line and spaces around a key and its
    // value. The second [graphics] header adds to the first: performance and level are both found
    // below.
    auto f = SettingsFile::parse(
        "; comment\r\n# another\n\n[graphics]\n  performance = false  \n[player]\nname=\"Bia\"\n"
        "[graphics]\nlevel=+3\nscale=2.5e-1\n");
    ASSERT_TRUE(f);
    // The default is the opposite of the stored value, so a key that was not read would fail here.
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

// One broken line costs that line only: the keys around it are kept, the strict parse refuses
// the text, and a file with nothing readable (or none at all) reads as empty.
TEST(SettingsFile, BrokenLinesAreSkippedAndTheRestIsKept) {
    // The number in the n= case has 20 digits, past the int64 maximum of 9223372036854775807, and
    // is refused instead of being clamped or read as a real.
    struct Case {
        const char* broken_line;
        const char* why;
    } cases[] = {
        {"performance", "not key=value"},
        {"name=unquoted", "not a value"},
        {"name=\"open", "not a value"},
        {"name=\"bad\\q\"", "not a value"},
        {"name=\"x\" trailing", "not a value"},
        {"n=99999999999999999999", "not a value"},
        {"=1", "not a valid key"},
        {"x=1.2.3", "not a value"},
        {"x=\"\\x4\"", "not a value"},
        {"x=", "not a value"},
        {"[", "not a [section] header"},
    };
    for (const Case& c : cases) {
        // The broken line is always the third. A good header follows it directly, so even the
        // broken "[" has no keys beneath it to lose and exactly one line is skipped.
        const std::string text = std::string("[graphics]\nperformance=true\n") + c.broken_line +
                                 "\n[player]\nname=\"Ana\"\n";
        EXPECT_FALSE(SettingsFile::parse(text).has_value()) << text;
        SettingsFile::Parsed p = SettingsFile::parse_lines(text);
        ASSERT_EQ(p.skipped.size(), 1u) << text;
        EXPECT_NE(p.skipped[0].find("line 3: "), std::string::npos) << p.skipped[0];
        EXPECT_NE(p.skipped[0].find(c.why), std::string::npos) << p.skipped[0];
        std::string path = scratch("broken.cfg");
        ASSERT_TRUE(vel::os::write_file(path, text));
        // Starts as the opposite of the expected answer, so the check passes only if load really
        // sets it.
        bool whole = true;
        SettingsFile f = SettingsFile::load(path, &whole);
        EXPECT_FALSE(whole);
        EXPECT_TRUE(f.get_bool("graphics", "performance", false)) << text;
        EXPECT_EQ(f.get_text("player", "name", ""), "Ana") << text;
    }
    // A broken header hides the keys below it (their section is unknown), not those after the
    // next good header.
    auto p = SettingsFile::parse_lines("[graphics\nperformance=true\n[player]\nname=\"Bo\"\n");
    // One for the header and one for the key under it, which must not fall back to the section
    // before or to the empty one.
    EXPECT_EQ(p.skipped.size(), 2u);
    EXPECT_FALSE(p.file.has("graphics", "performance"));
    EXPECT_FALSE(p.file.has("", "performance"));
    EXPECT_EQ(p.file.get_text("player", "name", ""), "Bo");
    // The length of 9 keeps the NUL inside the text, where it follows the 1 and spoils the value.
    EXPECT_FALSE(SettingsFile::parse(std::string("[a]\nx=1\0\n", 9)).has_value());
    EXPECT_TRUE(SettingsFile::parse_lines("garbage\n[x\n").file.empty());
    bool whole = false;
    EXPECT_TRUE(SettingsFile::load(scratch("missing.cfg"), &whole).empty());
    EXPECT_TRUE(whole) << "a missing file loses nothing when written";
}

// A binary line is shown with '?' for every byte that is not text, and a broken file warns once
// however often it is read.
TEST(SettingsFile, WarningsShowNoRawBytesAndComeOnce) {
    // The first four bytes each become '?', z stays, and 0x7f becomes '?'. The two-byte ã is kept
    // whole, while the last 0xc3 starts a character that never finishes and becomes '?'.
    const std::string binary = std::string("\x01\xff\xfe\x80z\x7f", 6) + "ã\xc3";
    auto p = SettingsFile::parse_lines("[player]\n" + binary + "\n");
    ASSERT_EQ(p.skipped.size(), 1u);
    EXPECT_NE(p.skipped[0].find("'????z?ã?'"), std::string::npos) << p.skipped[0];
    const std::string path = scratch("warn_once.cfg");
    ASSERT_TRUE(vel::os::write_file(path, "[player]\n" + binary + "\nname=\"Ana\"\n"));
    // Capture has to start before the first load, since that is the one that prints.
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(SettingsFile::load(path).get_text("player", "name", ""), "Ana");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[settings] " + path + " line 2: '????z?ã?': not key=value (skipped)\n");
}

// A writer never drops what it could not read: the file as it was goes to ".broken" first.
TEST(SettingsFile, UpdateKeepsAFileItCouldNotReadWhole) {
    // The helper clears only the file it names, so a ".broken" copy from an earlier run is removed
    // separately; otherwise the checks could read a stale one.
    const std::string path = scratch("update.cfg"), kept = path + ".broken";
    std::filesystem::remove(kept);
    const std::string hand_edit = "[launcher]\nserver=7\n[graphics]\nperformance=yes please\n";
    ASSERT_TRUE(vel::os::write_file(path, hand_edit));
    // The callback's result decides the outcome: when the setter refuses a name and returns false,
    // update returns false as well.
    ASSERT_TRUE(SettingsFile::update(
        path, [](SettingsFile& f) { return f.set_bool("graphics", "performance", true); }));
    EXPECT_EQ(vel::os::read_file(kept), hand_edit);
    bool whole = false;
    SettingsFile f = SettingsFile::load(path, &whole);
    // The unreadable performance line is gone from the rewritten file, replaced by the value set
    // in the callback, while server=7 was carried over.
    EXPECT_TRUE(whole);
    EXPECT_EQ(f.get_int("launcher", "server", 0), 7);
    EXPECT_TRUE(f.get_bool("graphics", "performance", false));
    // A clean file is rewritten in place and the kept copy stays as it was.
    ASSERT_TRUE(SettingsFile::update(
        path, [](SettingsFile& f) { return f.set_int("launcher", "server", 2); }));
    EXPECT_EQ(vel::os::read_file(kept), hand_edit);
    EXPECT_EQ(SettingsFile::load(path).get_int("launcher", "server", 0), 2);
    // A refused change writes nothing.
    EXPECT_FALSE(
        SettingsFile::update(path, [](SettingsFile& f) { return f.set_int("a]", "k", 1); }));
    // A file too large to read is moved aside whole, never overwritten.
    ASSERT_TRUE(vel::os::write_file(path, std::string(2 << 20, 'x')));
    ASSERT_TRUE(SettingsFile::update(
        path, [](SettingsFile& f) { return f.set_int("launcher", "server", 1); }));
    // 2 << 20 is 2097152 bytes. The copy made earlier in this test is replaced, so ".broken" holds
    // only the latest file that could not be read whole.
    EXPECT_EQ(vel::os::file_size(kept), uint64_t(2 << 20));
    EXPECT_EQ(SettingsFile::load(path).get_int("launcher", "server", 0), 1);
}

TEST(SettingsFile, SetReplacesEraseRemovesAndBadNamesAreRefused) {
    SettingsFile f;
    EXPECT_TRUE(f.set_int("launcher", "server", 1));
    EXPECT_TRUE(f.set_text("launcher", "server", "two"));  // replaced, type and all
    EXPECT_EQ(f.keys("launcher"), std::vector<std::string>{"server"});
    EXPECT_EQ(f.get_text("launcher", "server", ""), "two");
    // Each refused name would not survive being written: '=' would split the key early, a line
    // break would cut the line, ']' would close the header, and a leading space would be trimmed
    // on reading.
    EXPECT_FALSE(f.set_int("a", "", 1));
    EXPECT_FALSE(f.set_int("a", "k=v", 1));
    EXPECT_FALSE(f.set_int("a", "line\nbreak", 1));
    EXPECT_FALSE(f.set_int("a]", "k", 1));
    EXPECT_FALSE(f.set_int("a", " k", 1));
    // Refused calls leave no empty section "a" behind.
    EXPECT_EQ(f.sections(), std::vector<std::string>{"launcher"});
    EXPECT_TRUE(f.erase("launcher", "server"));
    EXPECT_FALSE(f.erase("launcher", "server"));
    // Erasing the last key takes its section along, so no bare header is written.
    EXPECT_TRUE(f.empty());
    EXPECT_EQ(f.to_text(), "");
}
