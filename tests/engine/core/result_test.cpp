/*
 * Checks a return type that holds either a value or the text of why there is none. Two small
 * functions give both outcomes, for a value and for void, and the tests read them back through ok,
 * value_or and error. A success has an empty error text.
 */
#include "engine/core/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vel {
namespace {

Result<int> parse_digit(const std::string& s) {
    // The length is tested first, so the character is read just when there is exactly one.
    if (s.size() != 1 || s[0] < '0' || s[0] > '9') return fail("'" + s + "' is not a digit");
    return s[0] - '0';
}

Result<void> check_even(int n) {
    if (n % 2) return fail(std::to_string(n) + " is odd");
    // For void, an empty result means success.
    return {};
}

TEST(Result, ValueOrWhyNot) {
    struct Case {
        std::string in;
        bool ok;
        int value;
        std::string error;
    };
    const Case cases[] = {
        {"7", true, 7, ""},
        {"0", true, 0, ""},
        {"", false, -1, "'' is not a digit"},
        {"12", false, -1, "'12' is not a digit"},
        {"x", false, -1, "'x' is not a digit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        const Result<int> r = parse_digit(c.in);
        EXPECT_EQ(r.ok(), c.ok);
        EXPECT_EQ(bool(r), c.ok);
        // -1 can't come from a digit, so it shows that the fallback was used.
        EXPECT_EQ(r.value_or(-1), c.value);
        EXPECT_EQ(r.error(), c.error);
    }
    EXPECT_TRUE(check_even(4));
    EXPECT_EQ(check_even(4).error(), "");
    EXPECT_FALSE(check_even(3));
    EXPECT_EQ(check_even(3).error(), "3 is odd");
}

TEST(Result, MoveOnlyValuesAndStrings) {
    Result<std::unique_ptr<int>> p = std::make_unique<int>(5);
    ASSERT_TRUE(p);
    // The result must be an rvalue here: a unique_ptr can be moved out but not copied.
    std::unique_ptr<int> taken = std::move(p).value();
    EXPECT_EQ(*taken, 5);
    // A string value is not mistaken for the failure text.
    Result<std::string> s = std::string("texto");
    EXPECT_TRUE(s.ok());
    EXPECT_EQ(*s, "texto");
    EXPECT_EQ(s->size(), 5u);
    EXPECT_EQ(s.error(), "");
}

#ifndef NDEBUG
// Built just where assertions are on. EXPECT_DEATH runs its statement in a child process, so the
// abort doesn't end the test run. The expected text is a regular expression, hence the escaped
// brackets and plus sign.
TEST(AssertDeathTest, BrokenInvariantStopsADebugBuild) {
    const Result<int> r = parse_digit("x");
    EXPECT_DEATH((void)r.value(), "assertion failed: the value of a failed Result");
    EXPECT_DEATH(VEL_ASSERT(1 + 1 == 3, "arithmetic holds"), "arithmetic holds \\(1 \\+ 1 == 3\\)");
}
#endif

}  // namespace
}  // namespace vel
