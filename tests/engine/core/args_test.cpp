/*
 * Checks how a command line is split into arguments found by exact name or by prefix.
 */
#include "engine/core/args.h"

#include <gtest/gtest.h>

using namespace vel;

TEST(Args, UserArgumentsAndPrefixes) {
    const char* argv[] = {"velmora", "--test", "--", "--views=a,b", "--hd=300", "--views=c"};
    Args::set(6, argv);
    // Six words less the program name and the bare "--".
    EXPECT_EQ(Args::all().size(), 4u);
    EXPECT_TRUE(Args::has("--test"));
    EXPECT_FALSE(Args::has("--shot"));
    EXPECT_FALSE(Args::has("velmora"));
    EXPECT_EQ(Args::value("--hd="), "300");
    EXPECT_FALSE(Args::value("--low").has_value());
    EXPECT_EQ(Args::values("--views="), (std::vector<std::string>{"a,b", "c"}));
    // The arguments are static state, so they are emptied for later tests.
    Args::set({});
}
