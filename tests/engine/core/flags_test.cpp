/*
 * Runs a small made-up tool's command lines through the flag parser and checks the stored values,
 * the exit codes and the messages. make_flags binds one flag of each kind to a Parsed, and the
 * tests then call parse with word lists. An empty result from parse means carry on; a number is
 * the code to exit with, 0 after help and 2 after a refused line. The text to show is then read
 * from message().
 */
#include "engine/core/flags.h"

#include <gtest/gtest.h>

namespace vel {
namespace {

// The values given here are what stays when a flag is absent. The flags write through pointers
// into this struct, so it has to outlive the Flags built on it.
struct Parsed {
    bool quick = false;
    std::string out;
    int count = 5;
    double speed = 1.0;
    std::string size;
    std::vector<std::string> files;
};

// The default form takes both --count=7 and --count 7; equals_only takes just the first.
Flags make_flags(Parsed& p, Flags::ValueForm form = Flags::ValueForm::equals_or_separate) {
    Flags f("tool", "does things", form);
    f.text("--out", &p.out, "DIR", "where to write").required();
    f.toggle("--quick", &p.quick, "fewer files");
    f.integer("--count", &p.count, "N", "how many", 1, 100);
    f.number("--speed", &p.speed, "M/S", "how fast", 0.0, 50.0);
    f.custom("--size", "WxH", "picture size", [&p](const std::string& v) {
        int w = 0, h = 0;
        char x = 0;
        // Three conversions must succeed: "3x4" gives 3, 'x' and 4, while "3by4" stops after 3 and
        // 'b' and is refused.
        if (std::sscanf(v.c_str(), "%d%c%d", &w, &x, &h) != 3 || x != 'x')
            return std::string("expected WxH");
        p.size = v;
        // An empty string means the value was accepted; other text is the reason, which the parser
        // prints after the flag's name.
        return std::string();
    });
    return f;
}

TEST(Flags, AcceptsBothValueFormsAndStoresValues) {
    Parsed p;
    Flags f = make_flags(p);
    EXPECT_EQ(f.parse({"--out", "a", "--quick", "--count=7", "--speed", "2.5", "--size=3x4"}),
              std::nullopt);
    EXPECT_EQ(p.out, "a");
    EXPECT_TRUE(p.quick);
    EXPECT_EQ(p.count, 7);
    EXPECT_DOUBLE_EQ(p.speed, 2.5);
    EXPECT_EQ(p.size, "3x4");
    EXPECT_TRUE(f.given("--quick"));
    // Asking about a flag that was never declared answers false.
    EXPECT_FALSE(Flags("x", "y").given("--quick"));
}

TEST(Flags, RefusesBadCommandLinesNamingTheFlag) {
    struct Case {
        std::vector<std::string> args;
        // A part of the message is enough, so the long cases give just its start: "'9999" stands
        // for the twenty-digit count, which is too large for a 64-bit integer.
        std::string expected_in_message;
    } cases[] = {
        {{"--out=a", "--bogus"}, "unknown flag --bogus"},
        {{"--out=a", "--bogus=1"}, "unknown flag --bogus"},
        {{"--out=a", "-x"}, "unknown flag -x"},
        {{"--out=a", "stray"}, "unexpected argument 'stray'"},
        {{"--quick"}, "--out is required"},
        {{"--out"}, "--out needs a value"},
        {{"--out", "--quick"}, "--out needs a value"},
        {{"--out="}, "--out: needs a value"},
        {{"--out=a", "--quick=yes"}, "--quick takes no value"},
        {{"--out=a", "--count=abc"}, "--count: 'abc' is not a whole number from 1 to 100"},
        {{"--out=a", "--count=7x"}, "--count: '7x'"},
        {{"--out=a", "--count=0"}, "--count: '0'"},
        {{"--out=a", "--count=99999999999999999999"}, "--count: '9999"},
        {{"--out=a", "--speed=fast"}, "--speed: 'fast' is not a number from 0 to 50"},
        {{"--out=a", "--speed=nan"}, "--speed: 'nan'"},
        {{"--out=a", "--speed=51"}, "--speed: '51'"},
        {{"--out=a", "--size=3by4"}, "--size: expected WxH"},
    };
    for (const Case& c : cases) {
        // Fresh targets and flags for each line, so nothing stored by one case can satisfy --out
        // in the next.
        Parsed p;
        Flags f = make_flags(p);
        EXPECT_EQ(f.parse(c.args), 2) << c.args.back();
        EXPECT_TRUE(f.message().starts_with("tool: ")) << f.message();
        EXPECT_NE(f.message().find(c.expected_in_message), std::string::npos) << f.message();
        EXPECT_NE(f.message().find("--help"), std::string::npos) << f.message();
        EXPECT_EQ(f.message().find('\n'), std::string::npos) << "one line: " << f.message();
    }
}

TEST(Flags, HelpListsEveryFlagAndStopsWithZero) {
    Parsed p;
    Flags f = make_flags(p);
    f.also_usage("--check DIR");
    // --help wins over everything, even a bad flag before it and a missing required one.
    EXPECT_EQ(f.parse({"--bogus", "--help"}), 0);
    for (const char* want :
         {"tool: does things", "usage: tool --out DIR [--quick] [--count N]", "tool --check DIR",
          "--speed M/S", "how fast", "--size WxH", "picture size", "--help"})
        EXPECT_NE(f.message().find(want), std::string::npos) << want << "\n" << f.message();
    Parsed q;
    Flags g = make_flags(q);
    // The short form also wins over the missing --out, and the target stays untouched.
    EXPECT_EQ(g.parse({"-h"}), 0);
    EXPECT_TRUE(q.out.empty());
}

TEST(Flags, EqualsOnlyFormAndPositionals) {
    Parsed p;
    Flags f = make_flags(p, Flags::ValueForm::equals_only);
    std::vector<std::string> files;
    f.positionals(&files, "FILE...", "files to read");
    // With equals_only a separate word is never a value: here it is a positional.
    EXPECT_EQ(f.parse({"--out=o", "--count", "3"}), 2);
    // The message spells out the form to use, as a reader may expect the separate word to work.
    EXPECT_NE(f.message().find("--count needs a value: --count=N"), std::string::npos)
        << f.message();
    // Emptied so that words from the refused line cannot mix with those of the next.
    files.clear();
    // After "--" a word that looks like a flag is a file too, so --quick lands in files and
    // p.quick stays false.
    EXPECT_EQ(f.parse({"--out=o", "a", "--", "--quick", "-"}), std::nullopt);
    EXPECT_EQ(files, (std::vector<std::string>{"a", "--quick", "-"}));
    EXPECT_FALSE(p.quick);
    EXPECT_NE(f.help().find("--out=DIR"), std::string::npos);
    EXPECT_NE(f.help().find("FILE..."), std::string::npos);
}

TEST(Flags, RepeatedFlagsAreEachChecked) {
    Parsed p;
    Flags f = make_flags(p);
    // The last value wins when all are good.
    EXPECT_EQ(f.parse({"--out=a", "--count=2", "--count=3"}), std::nullopt);
    EXPECT_EQ(p.count, 3);
    // A good first value does not shield a bad second one.
    EXPECT_EQ(f.parse({"--out=a", "--size=1x1", "--size=zz"}), 2);
    // fail() lets the caller report a rule of its own with the same exit code and message shape as
    // a parse error.
    EXPECT_EQ(f.fail("--out and --check exclude each other"), 2);
    EXPECT_EQ(f.message(), "tool: --out and --check exclude each other (see tool --help)");
}

}  // namespace
}  // namespace vel
