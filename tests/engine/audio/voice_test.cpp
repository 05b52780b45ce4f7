/*
 * Checks two calculations against fixed numbers, with no audio device opened. choose_voices marks
 * which ranked voices get a source under a limit, and distance_gain turns a distance into a
 * loudness. The forty-footstep test joins them: gains from the second become the ranks given to
 * the first.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/audio/voice_policy.h"

namespace vel::audio {
namespace {

using P = VoicePriority;

// expected runs parallel to ranks, one flag for each voice. The last number of a rank settles
// exact ties, and the lower one wins.
struct LimitCase {
    const char* what;
    int limit;
    std::vector<VoiceRank> ranks;
    std::vector<bool> expected;
};

TEST(VoicePolicy, LimitAndPriorities) {
    const std::vector<LimitCase> cases = {
        {"room for all", 4, {{P::Normal, 0.5f, 1}, {P::Low, 0.1f, 2}}, {true, true}},
        {"the loudest of equals win",
         2,
         {{P::Normal, 0.2f, 1}, {P::Normal, 0.9f, 2}, {P::Normal, 0.5f, 3}},
         {false, true, true}},
        {"priority beats loudness", 1, {{P::Low, 1.0f, 1}, {P::Critical, 0.05f, 2}}, {false, true}},
        {"a loud high voice beats a quiet one of the same priority",
         2,
         {{P::High, 0.3f, 1}, {P::Normal, 1.0f, 2}, {P::High, 0.8f, 3}, {P::Critical, 0.1f, 4}},
         {false, false, true, true}},
        {"silent voices are never mixed",
         4,
         {{P::Critical, 0.0f, 1}, {P::Low, 0.01f, 2}},
         {false, true}},
        {"exact ties: the older voice keeps its source",
         1,
         {{P::Normal, 0.5f, 7}, {P::Normal, 0.5f, 3}},
         {false, true}},
        {"no sources", 0, {{P::Critical, 1.0f, 1}}, {false}},
    };
    for (const LimitCase& c : cases) {
        // Eight flags cover the longest case here, which has four voices. The span takes its
        // length from ranks, so a case of more than eight needs a larger array.
        bool chosen[8] = {};
        const int n = choose_voices(c.ranks, c.limit, std::span<bool>(chosen, c.ranks.size()));
        int expected_count = 0;
        for (size_t i = 0; i < c.ranks.size(); i++) {
            EXPECT_EQ(chosen[i], c.expected[i]) << c.what << ", voice " << i;
            expected_count += c.expected[i];
        }
        EXPECT_EQ(n, expected_count) << c.what;
    }
}

TEST(VoicePolicy, NearestOfFortyFootstepsWinThirtyTwoSources) {
    // Forty equal footsteps at 1..40 m: the 32 nearest are mixed.
    std::vector<VoiceRank> ranks;
    // Beyond 2 m the gain is 2 / distance, so the cut falls between 32 m (0.0625) and 33 m (about
    // 0.0606).
    for (int i = 0; i < 40; i++)
        ranks.push_back({P::Low, distance_gain(float(i + 1), 2.0f, 100.0f, 1.0f), uint64_t(i)});
    bool chosen[40] = {};
    EXPECT_EQ(choose_voices(ranks, 32, chosen), 32);
    for (int i = 0; i < 40; i++)
        EXPECT_EQ(chosen[i], i < 32) << i;
}

TEST(VoicePolicy, DistanceFalloff) {
    // Inverse distance, clamped: full within the reference distance, fixed past the maximum.
    EXPECT_FLOAT_EQ(distance_gain(1.0f, 4.0f, 100.0f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ(distance_gain(8.0f, 4.0f, 100.0f, 1.0f), 0.5f);
    EXPECT_FLOAT_EQ(distance_gain(16.0f, 4.0f, 100.0f, 1.0f), 0.25f);
    // Past 100 m the distance counts as 100: 4 / 100 = 0.04.
    EXPECT_FLOAT_EQ(distance_gain(500.0f, 4.0f, 100.0f, 1.0f), 0.04f);
    // With a last argument of 0 distance no longer lowers the gain.
    EXPECT_FLOAT_EQ(distance_gain(16.0f, 4.0f, 100.0f, 0.0f), 1.0f);
}

}  // namespace
}  // namespace vel::audio
