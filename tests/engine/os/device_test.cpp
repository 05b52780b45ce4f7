// The safe area from its two sources: the window's usable bounds (or the development flag) and
// the phone's display cutout, reported from the activity's own thread.
#include "engine/os/device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace vel::os {

TEST(SafeInsets, EachSideIsTheLargerOfBothSources) {
    set_safe_insets({0, 24, 0, 48});   // status and gesture bars
    set_cutout_insets({96, 0, 0, 0});  // a notch on the left in landscape
    EXPECT_EQ(safe_insets(), (SafeInsets{96, 24, 0, 48}));
    set_cutout_insets({96, 30, 0, 10});
    EXPECT_EQ(safe_insets(), (SafeInsets{96, 30, 0, 48}));
    // Turning the phone round moves the cutout: the old side is free again.
    std::thread activity([] { set_cutout_insets({0, 0, 96, 0}); });
    activity.join();
    EXPECT_EQ(safe_insets(), (SafeInsets{0, 24, 96, 48}));
    // Nonsense from either source counts as no inset.
    set_cutout_insets({-5, NAN, INFINITY, 0});
    set_safe_insets({});
    EXPECT_EQ(safe_insets(), (SafeInsets{0, 0, 0, 0}));
}

}  // namespace vel::os
